// Animations played on tracks: each track plays one animation, and a new
// one set on a track fades in over the previous one for the mix duration
// that the state data holds for that pair. Higher tracks apply after lower.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Host/Skeleton/SkeletonData.h"

namespace skel {

class Skeleton;

class AnimationStateData {
public:
    explicit AnimationStateData(const SkeletonData* data) : m_data(data) {}
    const SkeletonData* Data() const { return m_data; }
    // Unknown names change nothing.
    void SetMix(const std::string& from, const std::string& to, float duration);
    void SetMix(const Animation* from, const Animation* to, float duration);
    float GetMix(const Animation* from, const Animation* to) const;
    const std::map<std::pair<const Animation*, const Animation*>, float>& Mixes() const { return m_mixes; }

private:
    const SkeletonData* m_data;
    std::map<std::pair<const Animation*, const Animation*>, float> m_mixes;
};

struct TrackEntry {
    const Animation* animation = nullptr;
    bool loop = false;
    float time = 0, lastTime = 0;
    float mixTime = 0, mixDuration = 0;
    std::unique_ptr<TrackEntry> previous;  // fading out while mixTime < mixDuration
};

class AnimationState;

enum AnimationEventType : int32_t { EVENT_START, EVENT_END, EVENT_COMPLETE, EVENT_USER };

// Called as a track's entry starts and ends, each time it completes a
// loop (or reaches its end), and for each event key its time passes over,
// in time order. The event is null except for user events.
using AnimationListener = void (*)(AnimationState& state, int32_t track, AnimationEventType type,
                                   const Event* event, void* user);

class AnimationState {
public:
    // Tracks at or past this are refused: a script names the track.
    static constexpr int32_t kMaxTracks = 256;

    explicit AnimationState(const AnimationStateData* data) : m_data(data) {}
    void SetListener(AnimationListener listener, void* user) {
        m_listener = listener;
        m_user = user;
    }
    // Advances every track, firing the events the time passes over.
    void Update(float delta);
    void Apply(Skeleton& skeleton) const;
    // Null (nothing changes) for a track outside 0 .. kMaxTracks - 1 or no animation.
    TrackEntry* SetAnimation(int32_t track, const Animation* animation, bool loop);
    void ClearTrack(int32_t track);
    int32_t TrackCount() const { return int32_t(m_tracks.size()); }
    // Null for an empty track or one out of range.
    const TrackEntry* Track(int32_t track) const;

private:
    void Fire(int32_t track, AnimationEventType type, const Event* event);
    void FireKeys(int32_t track, const TrackEntry& entry);

    const AnimationStateData* m_data;
    std::vector<std::unique_ptr<TrackEntry>> m_tracks;
    AnimationListener m_listener = nullptr;
    void* m_user = nullptr;
};

}  // namespace skel
