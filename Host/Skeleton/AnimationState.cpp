#include "Host/Skeleton/AnimationState.h"

#include <cmath>

#include "Host/Skeleton/Skeleton.h"

namespace skel {

namespace {

// An angle difference brought into -180 .. 180.
float Wrap(float degrees) {
    degrees = std::fmod(degrees, 360.0f);
    if (degrees > 180) degrees -= 360;
    else if (degrees < -180) degrees += 360;
    return degrees;
}

// The key at or before the time (the caller checked time >= the first key).
size_t KeyAt(const std::vector<float>& times, float time) {
    size_t lo = 0, hi = times.size();
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (times[mid] <= time) lo = mid;
        else hi = mid;
    }
    return lo;
}

// The values of a keyed timeline at the time, interpolated between keys.
void Sample(const Timeline& t, float time, size_t stride, float* out) {
    size_t k = KeyAt(t.times, time);
    if (k + 1 >= t.times.size()) {
        for (size_t i = 0; i < stride; ++i) out[i] = t.values[k * stride + i];
        return;
    }
    float span = t.times[k + 1] - t.times[k];
    float p = t.curves[k].Apply(span > 0 ? (time - t.times[k]) / span : 1.0f);
    for (size_t i = 0; i < stride; ++i) {
        float a = t.values[k * stride + i], b = t.values[(k + 1) * stride + i];
        out[i] = a + (b - a) * p;
    }
}

void ApplyTimeline(const Timeline& t, Skeleton& skeleton, float time, float alpha) {
    if (t.times.empty() || time < t.times[0]) return;
    switch (t.kind) {
    case TIMELINE_ROTATE: {
        Bone& bone = skeleton.Bones()[size_t(t.target)];
        size_t k = KeyAt(t.times, time);
        float angle = t.values[k];
        if (k + 1 < t.times.size()) {
            float span = t.times[k + 1] - t.times[k];
            float p = t.curves[k].Apply(span > 0 ? (time - t.times[k]) / span : 1.0f);
            angle += Wrap(t.values[k + 1] - t.values[k]) * p;
        }
        bone.rotation += Wrap(bone.data->rotation + angle - bone.rotation) * alpha;
        break;
    }
    case TIMELINE_TRANSLATE: {
        Bone& bone = skeleton.Bones()[size_t(t.target)];
        float v[2];
        Sample(t, time, 2, v);
        bone.x += (bone.data->x + v[0] - bone.x) * alpha;
        bone.y += (bone.data->y + v[1] - bone.y) * alpha;
        break;
    }
    case TIMELINE_SCALE: {
        Bone& bone = skeleton.Bones()[size_t(t.target)];
        float v[2];
        Sample(t, time, 2, v);
        bone.scaleX += (bone.data->scaleX * v[0] - bone.scaleX) * alpha;
        bone.scaleY += (bone.data->scaleY * v[1] - bone.scaleY) * alpha;
        break;
    }
    case TIMELINE_COLOUR: {
        Slot& slot = skeleton.Slots()[size_t(t.target)];
        float v[4];
        Sample(t, time, 4, v);
        slot.r += (v[0] - slot.r) * alpha;
        slot.g += (v[1] - slot.g) * alpha;
        slot.b += (v[2] - slot.b) * alpha;
        slot.a += (v[3] - slot.a) * alpha;
        break;
    }
    case TIMELINE_ATTACHMENT: {
        // Attachments switch; they do not fade.
        const auto& [has, name] = t.names[KeyAt(t.times, time)];
        Slot& slot = skeleton.Slots()[size_t(t.target)];
        slot.attachment = has ? skeleton.GetAttachment(t.target, name) : nullptr;
        break;
    }
    case TIMELINE_DRAW_ORDER: {
        const std::vector<int32_t>& order = t.drawOrders[KeyAt(t.times, time)];
        std::vector<int32_t>& drawOrder = skeleton.DrawOrder();
        if (order.empty())
            for (size_t i = 0; i < drawOrder.size(); ++i) drawOrder[i] = int32_t(i);
        else
            drawOrder = order;
        break;
    }
    }
}

}  // namespace

void Animation::Apply(Skeleton& skeleton, float time, bool loop, float alpha) const {
    if (loop && duration > 0) time = std::fmod(time, duration);
    for (const Timeline& t : timelines) ApplyTimeline(t, skeleton, time, alpha);
}

void AnimationStateData::SetMix(const std::string& from, const std::string& to, float duration) {
    const Animation* a = m_data->FindAnimation(from);
    const Animation* b = m_data->FindAnimation(to);
    if (a && b) SetMix(a, b, duration);
}

void AnimationStateData::SetMix(const Animation* from, const Animation* to, float duration) {
    m_mixes[{from, to}] = duration;
}

float AnimationStateData::GetMix(const Animation* from, const Animation* to) const {
    auto it = m_mixes.find({from, to});
    return it == m_mixes.end() ? 0.0f : it->second;
}

void AnimationState::Update(float delta) {
    for (auto& track : m_tracks) {
        if (!track) continue;
        track->lastTime = track->time;
        track->time += delta;
        if (TrackEntry* previous = track->previous.get()) {
            previous->lastTime = previous->time;
            previous->time += delta;
            track->mixTime += delta;
            if (track->mixTime >= track->mixDuration) track->previous.reset();
        }
    }
}

void AnimationState::Apply(Skeleton& skeleton) const {
    for (const auto& track : m_tracks) {
        if (!track || !track->animation) continue;
        const TrackEntry* previous = track->previous.get();
        if (!previous) {
            track->animation->Apply(skeleton, track->time, track->loop, 1);
            continue;
        }
        previous->animation->Apply(skeleton, previous->time, previous->loop, 1);
        float alpha = track->mixDuration > 0 ? track->mixTime / track->mixDuration : 1.0f;
        if (alpha > 1) alpha = 1;
        track->animation->Apply(skeleton, track->time, track->loop, alpha);
    }
}

TrackEntry* AnimationState::SetAnimation(int32_t track, const Animation* animation, bool loop) {
    if (track < 0 || track >= kMaxTracks || !animation) return nullptr;
    if (size_t(track) >= m_tracks.size()) m_tracks.resize(size_t(track) + 1);
    auto entry = std::make_unique<TrackEntry>();
    entry->animation = animation;
    entry->loop = loop;
    if (std::unique_ptr<TrackEntry>& current = m_tracks[size_t(track)]) {
        float mix = m_data->GetMix(current->animation, animation);
        if (mix > 0) {
            // Only the newest fade is kept: what the current entry was
            // fading from is dropped.
            current->previous.reset();
            entry->mixDuration = mix;
            entry->previous = std::move(current);
        }
    }
    m_tracks[size_t(track)] = std::move(entry);
    return m_tracks[size_t(track)].get();
}

void AnimationState::ClearTrack(int32_t track) {
    if (track < 0 || size_t(track) >= m_tracks.size()) return;
    m_tracks[size_t(track)].reset();
}

const TrackEntry* AnimationState::Track(int32_t track) const {
    if (track < 0 || size_t(track) >= m_tracks.size()) return nullptr;
    return m_tracks[size_t(track)].get();
}

}  // namespace skel
