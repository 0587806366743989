// Ogg Vorbis in the audio system: whole-sound decoding into one device
// buffer, reading a sound's format and length, and the streaming manager
// whose worker threads keep two buffers per channel filled while streamed
// and compressed sounds play.
//
// The voice on pool source s plays on slot s mod (slot count), channel
// s div (slot count). The main thread writes play, stop, seek and pause
// requests into a channel under its slot's "OggMutex"; the slot's thread
// takes them over under the same lock every 16 ms and does all decoding and
// queueing itself. Threads never print: their messages wait in the slot and
// the main thread prints them in Update.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CAudioAsset;
class CAudioVoice;
struct SOggThread;

class COggAudio {
public:
    COggAudio();
    ~COggAudio();

    // Makes the slots for the source pool; no thread starts yet.
    void Init(int32_t slotCount, int32_t sourceCount);
    // Ends every thread and frees the slots.
    void Shutdown();

    // The channel's index in its slot, or -1 (a streamed sound without a
    // file, a slot whose thread cannot start).
    int32_t PlaySound(int32_t sourceIndex, CAudioAsset* sound, bool loop, float seconds, int32_t listenerMask);
    void StopSound(int32_t sourceIndex);
    void SetTrackPosition(int32_t sourceIndex, float seconds);
    void PauseSound(int32_t sourceIndex);
    void ResumeSound(int32_t sourceIndex);
    // Main thread, once per frame: prints the threads' messages and releases
    // the voices whose channels have gone idle.
    void Update();
    float GetChannelPosition(int32_t sourceIndex, bool loop);

    // The whole sound decoded into a new device buffer; 0 on failure.
    static uint32_t DecompressOgg(CAudioAsset* sound);
    // Fills the sound's length, rate, channels and total samples.
    static void ReadInfo(CAudioAsset* sound);

private:
    SOggThread* SlotOf(int32_t sourceIndex, int32_t& channel);
    bool EnsureStarted(SOggThread* slot);

    std::vector<std::unique_ptr<SOggThread>> m_slots;
    int32_t m_slotCount = 0;
    int32_t m_channelCount = 0;
};

extern COggAudio g_OggAudio;

// Resolves a streamed sound's file for reading and, when it exists, makes
// it the sound's stream path; answers the resolved path either way.
std::string Audio_ResolveStreamPath(CAudioAsset* sound);
