// A timeline as games see it, worked out apart from the runner: its moments
// in one plain array searched from the first (or the last) moment, the
// builtins' edits, and the step of an instance that runs it.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace timelinemodel {

struct Moment {
    int32_t time;
    int32_t script;
};

struct Timeline {
    std::vector<Moment> moments;

    int32_t Count() const { return int32_t(moments.size()); }
    int32_t Find(int32_t t) const {
        for (int32_t i = 0; i < Count(); ++i)
            if (moments[size_t(i)].time == t) return i;
        return -1;
    }
    int32_t AtOrAfter(double x) const {
        for (int32_t i = 0; i < Count(); ++i)
            if (double(moments[size_t(i)].time) >= x) return i;
        return Count();
    }
    int32_t AtOrBefore(double x) const {
        for (int32_t i = Count() - 1; i >= 0; --i)
            if (double(moments[size_t(i)].time) <= x) return i;
        return -1;
    }
    // timeline_moment_add_script: a moment at that time now runs the
    // script; else a new moment goes in one past the last moment whose time
    // is not above t (at 0 when t is below the first).
    void AddScript(int32_t t, int32_t script) {
        if (int32_t at = Find(t); at >= 0) {
            moments[size_t(at)].script = script;
            return;
        }
        size_t at = 0;
        for (size_t i = 0; i < moments.size(); ++i)
            if (moments[i].time <= t) at = i + 1;
        moments.insert(moments.begin() + ptrdiff_t(at), Moment{t, script});
    }
    // timeline_moment_clear: the first moment not below t, when it is at t.
    void Clear(int32_t t) {
        int32_t at = AtOrAfter(t);
        if (at < Count() && moments[size_t(at)].time == t) moments.erase(moments.begin() + at);
    }
};

// An instance running a timeline.
struct Runner {
    float position = 0, previous = 0, speed = 1;
    bool loop = false;
};

// One step: the indices of the moments performed, in order. Going forward
// the moments in [p, p + s) run, going back those in (p + s, p], stopped
// those from the previous position up to p; then the position moves on by
// the speed and a looping timeline wraps.
inline std::vector<int32_t> Step(const Timeline& t, Runner& r) {
    std::vector<int32_t> ran;
    if (t.Count() == 0) return ran;
    const float p = r.position, s = r.speed;
    const double next = double(p) + double(s);
    if (s >= 0) {
        const int32_t from = t.AtOrAfter(s == 0 ? double(r.previous) : double(p));
        const int32_t to = t.AtOrAfter(s == 0 ? double(p) : next);
        for (int32_t i = from; i < to; ++i) ran.push_back(i);
    } else {
        for (int32_t i = t.AtOrBefore(p); i > t.AtOrBefore(next); --i) ran.push_back(i);
    }
    r.position = float(next);
    r.previous = p;
    if (r.loop) {
        const float last = float(t.moments.back().time);
        if (s >= 0 && r.position > last) r.position = 0;
        else if (s < 0 && r.position < 0) r.position = last;
    }
    return ran;
}

// What a game may do to a runner between two steps, now and then: jump to
// a position in [low, high) (whole or half way), take another speed
// (forward, backward or stopped), switch looping.
inline void Disturb(std::mt19937& random, Runner& r, int32_t low, int32_t high) {
    static const float speeds[] = {1, 2.5f, 0.25f, 17, 25, -1, -3.5f, -7.5f, -40, 0};
    switch (random() % 10) {
    case 0:
        r.position = float(low + int32_t(random() % uint32_t(high - low))) + (random() % 2 ? 0.5f : 0);
        break;
    case 1:
        r.speed = speeds[random() % 10];
        break;
    case 2:
        r.loop = !r.loop;
        break;
    default:
        break;
    }
}

// The runner's position, speed and looping given to an instance.
template <typename Instance>
void Apply(const Runner& r, Instance* instance) {
    instance->i_timelineposition = r.position;
    instance->i_timelinespeed = r.speed;
    instance->i_timelineloop = r.loop;
}

}  // namespace timelinemodel
