/*
 * Lets a device that plays to nothing stop mixing, and wakes it when a source is played. Attach
 * arms this for the current context's device; until then m_device is null and Playing and
 * RestWhileSilent do nothing. The state goes from Mixing to Pausing in RestWhileSilent, then to
 * Resting at the end of Pause, which runs on its own thread; Playing leads back to Mixing. m_lock
 * guards these fields, but the slow pause call is made without it.
 */
#include "Host/Audio/MixerRest.h"

#include <AL/al.h>

#include <algorithm>
#include <cstring>

namespace audio {

void MixerRest::Attach() {
    Forget();
    std::lock_guard<std::mutex> hold(m_lock);
    ALCcontext* context = alcGetCurrentContext();
    ALCdevice* device = context ? alcGetContextsDevice(context) : nullptr;
    if (device == nullptr || !alcIsExtensionPresent(device, "ALC_SOFT_pause_device")) return;
    const ALCchar* name = alcGetString(device, ALC_ALL_DEVICES_SPECIFIER);
    if (name == nullptr || std::strcmp(name, "No Output") != 0) return;
    auto pause = reinterpret_cast<DeviceCall>(alcGetProcAddress(device, "alcDevicePauseSOFT"));
    auto resume = reinterpret_cast<DeviceCall>(alcGetProcAddress(device, "alcDeviceResumeSOFT"));
    if (pause == nullptr || resume == nullptr) return;
    // Set only once both calls are found, so a non-null m_device means that m_pause and m_resume
    // can be called.
    m_device = device;
    m_pause = pause;
    m_resume = resume;
}

void MixerRest::Forget() {
    std::thread pauser;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Moved out under the lock but joined after it is released: Pause needs m_lock to finish,
        // so joining while holding it would deadlock.
        pauser = std::move(m_pauser);
    }
    // The pause takes the lock as it ends.
    if (pauser.joinable()) pauser.join();
    std::lock_guard<std::mutex> hold(m_lock);
    m_device = nullptr;
    m_pause = m_resume = nullptr;
    m_state = State::Mixing;
    m_resumeAfterPause = false;
    m_played.clear();
}

void MixerRest::Playing(uint32_t source) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_device == nullptr) return;
    if (m_state == State::Resting) {
        m_resume(m_device);
        m_state = State::Mixing;
    } else if (m_state == State::Pausing) {
        // The pause under way cannot be undone from here, so Pause reads this flag when it ends
        // and resumes at once.
        m_resumeAfterPause = true;
    }
    if (std::find(m_played.begin(), m_played.end(), source) == m_played.end()) m_played.push_back(source);
}

void MixerRest::Deleted(int32_t count, const uint32_t* sources) {
    std::lock_guard<std::mutex> hold(m_lock);
    for (int32_t i = 0; i < count; ++i)
        m_played.erase(std::remove(m_played.begin(), m_played.end(), sources[i]), m_played.end());
}

void MixerRest::RestWhileSilent() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_device == nullptr || m_state != State::Mixing) return;
    // Sources start playing only through Playing, whose caller plays the
    // source under the lock this caller holds: each one played is playing
    // by now, or has stopped.
    m_played.erase(std::remove_if(m_played.begin(), m_played.end(),
                                  [](uint32_t source) {
                                      ALint state = AL_STOPPED;
                                      // A name that is no longer a source keeps AL_STOPPED and
                                      // drops out. A paused source drops out too, and Playing
                                      // lists it again.
                                      if (alIsSource(source)) alGetSourcei(source, AL_SOURCE_STATE, &state);
                                      return state != AL_PLAYING;
                                  }),
                   m_played.end());
    if (!m_played.empty()) return;
    // A previous pause has ended: its thread only has to return.
    if (m_pauser.joinable()) m_pauser.join();
    m_state = State::Pausing;
    m_pauser = std::thread([this] { Pause(); });
}

void MixerRest::Pause() {
    // Runs without m_lock, so Playing need not wait for it. m_device stays valid because Forget
    // joins this thread before clearing it.
    m_pause(m_device);
    std::lock_guard<std::mutex> hold(m_lock);
    m_state = State::Resting;
    if (m_resumeAfterPause) {
        m_resume(m_device);
        m_state = State::Mixing;
        m_resumeAfterPause = false;
    }
}

}  // namespace audio
