/*
 * Plays keyed animations on numbered tracks and writes them into a skeleton's bones, slots,
 * constraints and draw order. Update moves each track's clock and fires the events between an
 * entry's last time and its new one; Apply then reads those clocks without changing them. A
 * timeline pulls the value the skeleton holds now towards the keyed one by alpha, so fades and
 * track layering both rest on the order of application. Nothing here resets the skeleton, and its
 * world matrices stay as they were until Skeleton::UpdateWorldTransform runs afterwards.
 */
#include "Host/Skeleton/AnimationState.h"

#include <cmath>

#include "Host/Skeleton/Skeleton.h"

namespace skel {

namespace {

// An angle difference brought into -180 .. 180.
float Wrap(float degrees) {
    // fmod keeps the sign and leaves less than a full turn, so one correction is enough: 350
    // becomes -10 and -190 becomes 170.
    degrees = std::fmod(degrees, 360.0f);
    if (degrees > 180) degrees -= 360;
    else if (degrees < -180) degrees += 360;
    return degrees;
}

// The key at or before the time (the caller checked time >= the first key).
size_t KeyAt(const std::vector<float>& times, float time) {
    // Binary search that keeps times[lo] <= time, with hi past the end or on a later key. Of
    // several keys at one time the last wins: for 0, 1, 1, 2 and time 1 it returns 2.
    size_t lo = 0, hi = times.size();
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (times[mid] <= time) lo = mid;
        else hi = mid;
    }
    return lo;
}

// The fraction of the way from key k to the next that the time has gone,
// eased by key k's curve.
float Fraction(const Timeline& t, size_t k, float time) {
    float span = t.times[k + 1] - t.times[k];
    return t.curves[k].Apply(span > 0 ? (time - t.times[k]) / span : 1.0f);
}

// The values of a keyed timeline at the time, interpolated between keys.
void Sample(const Timeline& t, float time, size_t stride, float* out) {
    size_t k = KeyAt(t.times, time);
    // From the last key on there is no next key to blend with, so its values hold.
    if (k + 1 >= t.times.size()) {
        for (size_t i = 0; i < stride; ++i) out[i] = t.values[k * stride + i];
        return;
    }
    float p = Fraction(t, k, time);
    for (size_t i = 0; i < stride; ++i) {
        float a = t.values[k * stride + i], b = t.values[(k + 1) * stride + i];
        out[i] = a + (b - a) * p;
    }
}

void ApplyDeform(const Timeline& t, Slot& slot, float time, float alpha) {
    const Attachment* a = slot.attachment;
    if (!a || a->DeformTarget() != t.attachment) return;
    size_t k = KeyAt(t.times, time);
    const std::vector<float>& from = t.deforms[k];
    std::vector<float> keyed = from;
    if (k + 1 < t.times.size()) {
        const std::vector<float>& to = t.deforms[k + 1];
        float p = Fraction(t, k, time);
        for (size_t i = 0; i < keyed.size(); ++i) keyed[i] += (to[i] - from[i]) * p;
    }
    std::vector<float>& deform = slot.deform;
    if (alpha >= 1) {
        deform = std::move(keyed);
        return;
    }
    // Fading in from no deform starts at the attachment's own vertices
    // (unweighted) or at no offset (weighted).
    if (deform.size() != keyed.size()) deform = a->weighted ? std::vector<float>(keyed.size(), 0.0f) : a->vertices;
    // If the attachment's own vertices differ in number too, zeros of the keyed size let the blend
    // below index both arrays alike.
    if (deform.size() != keyed.size()) deform.assign(keyed.size(), 0.0f);
    for (size_t i = 0; i < deform.size(); ++i) deform[i] += (keyed[i] - deform[i]) * alpha;
}

void ApplyTimeline(const Timeline& t, Skeleton& skeleton, float time, float alpha) {
    // Before its first key a timeline leaves the skeleton as it was. This also gives KeyAt its
    // precondition.
    if (t.times.empty() || time < t.times[0]) return;
    switch (t.kind) {
    case TIMELINE_ROTATE: {
        Bone& bone = skeleton.Bones()[size_t(t.target)];
        size_t k = KeyAt(t.times, time);
        float angle = t.values[k];
        if (k + 1 < t.times.size()) {
            // The step between keys takes the short way round, which Sample would not: from 170 to
            // -170 the difference -340 wraps to 20, so halfway is 180 and not 0.
            angle += Wrap(t.values[k + 1] - t.values[k]) * Fraction(t, k, time);
        }
        // The blend goes the short way as well: from 350 towards 10 at alpha 0.5 it adds half of
        // 20, giving 360.
        bone.rotation += Wrap(bone.data->rotation + angle - bone.rotation) * alpha;
        break;
    }
    case TIMELINE_TRANSLATE:
    case TIMELINE_SHEAR: {
        // Both key offsets from the setup pose.
        Bone& bone = skeleton.Bones()[size_t(t.target)];
        const BoneData& setup = *bone.data;
        const bool shear = t.kind == TIMELINE_SHEAR;
        float v[2];
        Sample(t, time, 2, v);
        float& x = shear ? bone.shearX : bone.x;
        float& y = shear ? bone.shearY : bone.y;
        x += ((shear ? setup.shearX : setup.x) + v[0] - x) * alpha;
        y += ((shear ? setup.shearY : setup.y) + v[1] - y) * alpha;
        break;
    }
    case TIMELINE_SCALE: {
        Bone& bone = skeleton.Bones()[size_t(t.target)];
        float v[2];
        Sample(t, time, 2, v);
        // Scale keys multiply the setup scale instead of adding to it: setup 2 and key 1.5 aim at
        // 3.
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
        // Alpha is ignored, so even early in a fade the incoming animation's attachment replaces
        // the outgoing one's.
        slot.SetAttachment(has ? skeleton.GetAttachment(t.target, name) : nullptr);
        break;
    }
    case TIMELINE_INHERIT:
        skeleton.Bones()[size_t(t.target)].inherit = Inherit(t.flags[KeyAt(t.times, time)]);
        break;
    case TIMELINE_DEFORM:
        ApplyDeform(t, skeleton.Slots()[size_t(t.target)], time, alpha);
        break;
    case TIMELINE_IK: {
        IkConstraint& c = skeleton.IkConstraints()[size_t(t.target)];
        float v[2];
        Sample(t, time, 2, v);
        c.mix += (v[0] - c.mix) * alpha;
        c.softness += (v[1] - c.softness) * alpha;
        // A bend direction has no in-between, so it steps at the key while mix and softness are
        // interpolated.
        c.bendPositive = t.flags[KeyAt(t.times, time)] != 0;
        break;
    }
    case TIMELINE_TRANSFORM: {
        TransformConstraint& c = skeleton.TransformConstraints()[size_t(t.target)];
        float v[6];
        Sample(t, time, 6, v);
        float* mixes[6] = {&c.mixRotate, &c.mixX, &c.mixY, &c.mixScaleX, &c.mixScaleY, &c.mixShearY};
        for (int i = 0; i < 6; ++i) *mixes[i] += (v[i] - *mixes[i]) * alpha;
        break;
    }
    case TIMELINE_PATH_POSITION:
    case TIMELINE_PATH_SPACING: {
        PathConstraint& c = skeleton.PathConstraints()[size_t(t.target)];
        float v;
        Sample(t, time, 1, &v);
        float& value = t.kind == TIMELINE_PATH_POSITION ? c.position : c.spacing;
        value += (v - value) * alpha;
        break;
    }
    case TIMELINE_PATH_MIX: {
        PathConstraint& c = skeleton.PathConstraints()[size_t(t.target)];
        float v[3];
        Sample(t, time, 3, v);
        c.mixRotate += (v[0] - c.mixRotate) * alpha;
        c.mixX += (v[1] - c.mixX) * alpha;
        c.mixY += (v[2] - c.mixY) * alpha;
        break;
    }
    case TIMELINE_DRAW_ORDER: {
        const std::vector<int32_t>& order = t.drawOrders[KeyAt(t.times, time)];
        std::vector<int32_t>& drawOrder = skeleton.DrawOrder();
        // An empty order stands for the setup order, slot i at place i. The order switches at the
        // key, whatever the alpha.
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
    // Looping wraps the time: 2.5 at duration 1 samples 0.5. Without it, a time past the end holds
    // the last keys.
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
    // A pair without an entry gives 0, which SetAnimation takes as a cut without a fade.
    return it == m_mixes.end() ? 0.0f : it->second;
}

void AnimationState::Fire(int32_t track, AnimationEventType type, const Event* event) {
    if (m_listener) m_listener(*this, track, type, event, m_user);
}

// The event keys in [last time, time) of the entry's animation, looping
// round as often as the time went past the end, each loop completed.
void AnimationState::FireKeys(int32_t track, const TrackEntry& entry) {
    const Animation& a = *entry.animation;
    const float duration = a.duration;
    auto fireBetween = [&](float from, float to, bool toInclusive) {
        for (const Event& e : a.events)
            if (e.time >= from && (e.time < to || (toInclusive && e.time <= to))) Fire(track, EVENT_USER, &e);
    };
    if (!entry.loop || duration <= 0) {
        // The end of the span is left out so that a key exactly on a step's boundary fires in the
        // next step and not twice. COMPLETE fires in the step that crosses the duration.
        fireBetween(entry.lastTime, entry.time, false);
        if (entry.lastTime < duration && entry.time >= duration) Fire(track, EVENT_COMPLETE, nullptr);
        return;
    }
    // Loop numbers tell how often the end was passed. With duration 1, going from 0.8 to 2.3 fires
    // 0.8 to 1, COMPLETE, the whole of loop 1, COMPLETE, then 0 up to 0.3.
    const double lastLoop = std::floor(double(entry.lastTime) / duration);
    const double loop = std::floor(double(entry.time) / duration);
    const float from = std::fmod(entry.lastTime, duration), to = std::fmod(entry.time, duration);
    if (loop == lastLoop) return fireBetween(from, to, false);
    // The end is included here because the wrapped time never equals the duration, so a key placed
    // exactly there would otherwise be missed.
    fireBetween(from, duration, true);
    Fire(track, EVENT_COMPLETE, nullptr);
    // Whole loops passed over in one step: a bounded number of them.
    for (double k = lastLoop + 1; k < loop && k < lastLoop + 64; ++k) {
        fireBetween(0, duration, true);
        Fire(track, EVENT_COMPLETE, nullptr);
    }
    fireBetween(0, to, false);
}

void AnimationState::Update(float delta) {
    for (size_t i = 0; i < m_tracks.size(); ++i) {
        TrackEntry* track = m_tracks[i].get();
        if (!track) continue;
        track->lastTime = track->time;
        track->time += delta;
        if (track->animation && track->time != track->lastTime) FireKeys(int32_t(i), *track);
        // The entry fading out keeps moving but fires no events. Once mixTime reaches mixDuration
        // it is deleted, and Apply uses the current entry alone at full weight.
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
        // The outgoing animation is laid down at full weight and the incoming one pulls from
        // there: 0.05 into a fade of 0.2, alpha is 0.25, a quarter of the way.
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
        // END fires while the old entry is still on its track, START only once the new one is
        // stored, so Track gives the listener the matching entry.
        Fire(track, EVENT_END, nullptr);
        float mix = m_data->GetMix(current->animation, animation);
        if (mix > 0) {
            // Only the newest fade is kept: what the current entry was
            // fading from is dropped.
            current->previous.reset();
            entry->mixDuration = mix;
            // The old entry keeps its time, so the fade starts from where it had got to. Without a
            // mix, the assignment below deletes it.
            entry->previous = std::move(current);
        }
    }
    m_tracks[size_t(track)] = std::move(entry);
    Fire(track, EVENT_START, nullptr);
    return m_tracks[size_t(track)].get();
}

void AnimationState::ClearTrack(int32_t track) {
    if (track < 0 || size_t(track) >= m_tracks.size() || !m_tracks[size_t(track)]) return;
    // There is no fade and no reset: values this track wrote to a skeleton stay until something
    // else writes them.
    Fire(track, EVENT_END, nullptr);
    m_tracks[size_t(track)].reset();
}

const TrackEntry* AnimationState::Track(int32_t track) const {
    if (track < 0 || size_t(track) >= m_tracks.size()) return nullptr;
    return m_tracks[size_t(track)].get();
}

}  // namespace skel
