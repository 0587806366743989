// The null driver ("No Output") mixes into nothing on a thread that wakes
// every few milliseconds: most of what an idle frame of a headless run
// costs. MixerRest pauses such a device while none of the sources played on
// it plays, and resumes it as a source is played. A device with an output,
// or the wave driver's file, keeps its mix running, so what it plays or
// writes keeps its timing.
//
// Pausing waits for the mixer's thread to finish its sleep (up to about
// 12 ms), so it runs on a thread of its own: the frame goes on meanwhile.
#pragma once

#include <AL/alc.h>

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace audio {

class MixerRest {
public:
    ~MixerRest() { Forget(); }
    // The device of the current context: whether it may rest, from now on.
    void Attach();
    // Before the device closes: waits for a pause in progress.
    void Forget();
    // Before a source plays: the device mixes (again, when it rested).
    // The caller plays the source before it lets go of the lock it holds
    // for RestWhileSilent too (the device's lock over every call).
    void Playing(uint32_t source);
    // As sources are deleted: their names may come back for new sources.
    void Deleted(int32_t count, const uint32_t* sources);
    // Once a frame, under the same lock as Playing and its play: a device
    // none of whose sources plays starts to rest.
    void RestWhileSilent();

private:
    using DeviceCall = void (*)(ALCdevice*);
    enum class State { Mixing, Pausing, Resting };
    void Pause();

    std::mutex m_lock;
    ALCdevice* m_device = nullptr;
    DeviceCall m_pause = nullptr;
    DeviceCall m_resume = nullptr;
    State m_state = State::Mixing;
    // A source was played while the device was being paused.
    bool m_resumeAfterPause = false;
    std::thread m_pauser;
    // Sources played since the device last found none of them playing.
    std::vector<uint32_t> m_played;
};

}  // namespace audio
