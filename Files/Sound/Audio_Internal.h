// The records and tables of the audio system, shared by the files of this
// folder only; the rest of the runner goes through Audio_Main.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Host/Audio/AudioDevice.h"

class CAudioEmitter;

// Where each kind of sound id starts; voice ids are 400000 and above.
constexpr int32_t kBufferSoundBase = 100000;
constexpr int32_t kPlayQueueBase = 200000;
constexpr int32_t kStreamBase = 300000;
constexpr int32_t kVoiceBase = 400000;

constexpr uint32_t kNoBuffer = 0xFFFFFFFFu;

// One playable sound: package sounds, buffer sounds, play queues and streams.
class CAudioAsset {
public:
    std::string fileName;
    // Written by the main thread (gain changes, fades); sync-group threads
    // read it as they mix, so it is atomic.
    std::atomic<float> gain{1.0f};
    float pitch = 1.0f;
    // The sound's audio entry (a WAV image, or an Ogg Vorbis stream), checked
    // to lie inside the package or group file; null until assigned.
    const uint8_t* entry = nullptr;
    int32_t entryLength = 0;
    int32_t bufferIndex = -1;
    int32_t audioIndex = 0;
    uint32_t alBuffer = kNoBuffer;
    float fadeStep = 0;
    int32_t fadeFrames = 0;
    bool streamed = false;
    bool compressed = false;
    bool decompressOnLoad = false;
    const uint8_t* oggData = nullptr;
    int32_t oggSize = 0;
    // A streamed sound's file, empty until a play resolves it. The main
    // thread's alone (it resolves it and clears it when the sound's group
    // unloads); threads that read the file get a copy with their request.
    std::string streamPath;
    float length = -1.0f;
    int32_t sampleRate = 0;
    int32_t channels = 1;
    int64_t totalSamples = 0;
    float startPosition = 0;
    int32_t group = 0;
    bool isPlayQueue = false;
    // Buffer sounds: queued on a play queue's source and not yet handed back.
    bool inQueue = false;
    int32_t queueFormat = 0;    // play queues: buffer_u8 or buffer_s16
    int32_t queueChannels = 0;  // play queues: audio_mono, audio_stereo or audio_3d

    bool OggPlayed() const { return streamed || compressed; }
    // Makes the sound playable when it belongs to the group (see Audio_Main.cpp).
    void Prepare(int32_t group);
    // Deletes the AL buffer the sound holds, if any.
    void FreeBuffer();
};

// A compressed sound's Ogg image as a reader on another thread takes it:
// the bytes and what keeps them alive. An image inside a group file holds
// the file, so unloading the group frees it only when the last reader has
// let go; the package's own images live as long as the game.
struct OggImage {
    std::shared_ptr<const uint8_t> file;  // null for images in the package
    const uint8_t* data = nullptr;
    int32_t size = 0;
    // A streamed sound's file, copied for the reader: the sound's own path
    // is the main thread's to resolve and rewrite while threads read.
    std::string path;
    // Read from the file at the path, not from an image.
    bool streamed = false;
};

// One playing instance on the pool source of the same index.
class CAudioVoice {
public:
    bool loop = false;
    bool active = false;
    int32_t stopping = 0;
    bool oggPlayed = false;
    bool stopRequested = false;
    int32_t sourceIndex = -1;
    int32_t voiceId = 0;
    int32_t soundId = 0;
    float priority = 1.0f;
    float pitch = 1.0f;
    float gain = 1.0f;
    float fadeStep = 0;
    int32_t fadeFrames = 0;
    int32_t listenerMask = 1;
    CAudioEmitter* emitter = nullptr;
};

class CAudioEmitter {
public:
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    bool active = false;
    float falloffReference = 100.0f;
    float falloffMaximum = 100000.0f;
    float falloffFactor = 1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    int32_t listenerMask = 1;
    std::vector<CAudioVoice*> voices;  // a freed entry is null

    void AddVoice(CAudioVoice* voice);
    void RemoveVoice(CAudioVoice* voice);
};

struct CAudioListener {
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float orientation[6] = {0, 0, 1, 0, 1, 0};
    float gain = 1.0f;

    void Apply();
};

template <typename T>
using OwnedTable = std::vector<std::unique_ptr<T>>;

extern OwnedTable<CAudioAsset> g_AudioSounds;
extern std::vector<std::string> g_AudioSoundNames;
extern OwnedTable<CAudioAsset> g_AudioBufferSounds;
extern OwnedTable<CAudioAsset> g_AudioPlayQueues;
extern OwnedTable<CAudioAsset> g_AudioStreams;
extern OwnedTable<CAudioVoice> g_AudioVoices;
extern OwnedTable<CAudioEmitter> g_AudioEmitters;
extern std::unique_ptr<CAudioListener> g_AudioListener;
extern std::vector<uint32_t> g_AudioSources;
extern int32_t g_AudioSourceCount;
extern int32_t g_AudioMaxVoices;
extern int32_t g_AudioDefaultListenerMask;

inline audio::AudioDevice& AL() { return audio::AudioDevice_Get(); }

// The pool source of a voice.
inline uint32_t VoiceSource(const CAudioVoice* v) { return g_AudioSources[size_t(v->sourceIndex)]; }
inline bool HasSource(const CAudioVoice* v) {
    return v->sourceIndex >= 0 && v->sourceIndex < int32_t(g_AudioSources.size());
}

// Both flags say the newer system runs: "-noaudio" is off and the game uses it.
bool Audio_Running();

// A voice taken for a play: the next voice id, the sound, full gain, no fade.
void Audio_FillVoice(CAudioVoice* voice, int32_t soundId, bool loop, double priority);

// The checks every play makes before it takes a voice, with their lines: -2
// with the sound when the play may go on, else the value the play returns
// (notLoaded for a sound whose audio group is not loaded).
int32_t Audio_RefusePlay(int32_t soundId, CAudioAsset*& asset, int32_t notLoaded);
// A voice for a play, and the sound looked up again once the voice is
// taken: stealing a play queue's voice hands the queue's played buffers back
// and frees their buffer sounds, and the sound being played may be one of
// them. -2 when the play may go on; else -1 when no voice can be had, or 0
// with the line of a play of no sound when the sound went with the steal
// (the voice is then left free).
int32_t Audio_TakeVoice(int32_t soundId, double priority, CAudioVoice*& voice, CAudioAsset*& asset);

// Frames for a timed change: milliseconds over the current room's frame time.
int32_t Audio_FadeFrames(int32_t milliseconds);
// voice gain x asset gain x emitter gain.
float Audio_VoiceLevel(const CAudioVoice* voice);

// Buffer sounds, play queues, recorders and streams (Audio_BufferSound.cpp).
void Audio_QueueFinished(CAudioVoice* voice, int32_t queueId, bool shutdown);
void Audio_UpdateRecorders();
void Audio_UpdateQueues();
void Audio_FreeRecorders();
// Deletes the buffers of freed queued sounds that no source holds any more
// (every source has let its buffers go).
void Audio_DeleteUnqueuedBuffers();
// Frees the destroyed streams nothing plays any more.
void Audio_FreeRetiredStreams();

void Audio_UpdateEmitters();
void Audio_FreeEmitters();
void Audio_ForgetEmitterVoices();
