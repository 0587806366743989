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
struct OggImage;
struct SOggThread;
struct SOggSyncGroup;
// Sync groups are complete only in Audio_SyncGroup.cpp.
struct SyncGroupDeleter {
    void operator()(SOggSyncGroup* group) const;
};

// One decoder over a sound's Ogg Vorbis data: its file when streamed, else
// its image in memory. Used by one thread at a time.
class OggSoundDecoder {
public:
    OggSoundDecoder();
    ~OggSoundDecoder();
    OggSoundDecoder(const OggSoundDecoder&) = delete;
    OggSoundDecoder& operator=(const OggSoundDecoder&) = delete;

    // The library's code, below 0 on failure. A compressed sound is read
    // from the image, which the decoder holds until it is closed.
    int Open(OggImage image);
    void Close();
    bool IsOpen() const;
    int32_t Channels() const;
    int32_t Rate() const;
    int64_t TotalSamples();
    // 16-bit little-endian samples into out; bytes read, 0 at the end, below 0 on error.
    long Read(uint8_t* out, int32_t bytes);
    int RewindRaw();
    int64_t PcmTell();
    int PcmSeek(int64_t sample);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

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

    // Sync groups (Audio_SyncGroup.cpp): members mixed in lockstep into one
    // source by the group's own thread. Invalid ids do nothing.
    int32_t CreateSyncGroup(bool looping);
    void DestroySyncGroup(int32_t group);
    // The member index, or -1 (no such group, a streamed sound without a file).
    int32_t PlayInSyncGroup(int32_t group, CAudioAsset* sound);
    void StartSyncGroup(int32_t group);
    void StopSyncGroup(int32_t group);
    void PauseSyncGroup(int32_t group);
    void ResumeSyncGroup(int32_t group);
    // The members playing a sound of the audio group stop, each letting go
    // of the group's file by the thread's next pass.
    void StopSyncMembersOfGroup(int32_t audioGroup);
    double GetSyncGroupTrackPos(int32_t group);
    // Whether a member of some sync group plays the sound.
    bool SyncGroupsHold(const CAudioAsset* sound);
    bool IsSyncGroupPlaying(int32_t group);
    // The group the sync-group panel shows; -1 for none.
    void SetSyncDebugIndex(int32_t group) { m_syncDebugIndex = group; }
    int32_t SyncDebugIndex() const { return m_syncDebugIndex; }
    // What the sync-group panel shows of the group of the debug index;
    // false when that names no group.
    struct SyncGroupView {
        int32_t index = -1;
        int32_t added = 0;
        int32_t fails = 0;
        int32_t memberCount = 0;
        uint32_t source = 0;
        int64_t queuedSamples = 0;
        std::vector<CAudioAsset*> sounds;  // one per member row; null for none
    };
    bool ViewSyncGroup(SyncGroupView& out);
    // The sync-group panel (Audio_Debug.cpp).
    void DrawSyncGroupDebug();

    // The whole sound decoded into a new device buffer; 0 on failure.
    static uint32_t DecompressOgg(CAudioAsset* sound);
    // Fills the sound's length, rate, channels and total samples.
    static void ReadInfo(CAudioAsset* sound);

private:
    SOggThread* SlotOf(int32_t sourceIndex, int32_t& channel);
    SOggSyncGroup* SyncGroupOf(int32_t group);
    void DestroyAllSyncGroups();
    void PrintSyncGroupMessages();
    bool EnsureStarted(SOggThread* slot);
    void SetPaused(int32_t sourceIndex, bool paused);

    std::vector<std::unique_ptr<SOggThread>> m_slots;
    std::vector<std::unique_ptr<SOggSyncGroup, SyncGroupDeleter>> m_syncGroups;
    int32_t m_syncDebugIndex = -1;
    int32_t m_slotCount = 0;
    int32_t m_channelCount = 0;
};

extern COggAudio g_OggAudio;

// Resolves a streamed sound's file for reading and, when it exists, makes
// it the sound's stream path; answers the resolved path either way.
std::string Audio_ResolveStreamPath(CAudioAsset* sound);
// True, with a line on the output console, for a streamed sound whose file
// was not found.
bool Audio_StreamFileMissing(const CAudioAsset* sound);
