// The older sound system, used by games whose options leave the newer audio
// system off: sound resources loaded into slots of a small device layer
// that plays each on four sources of its own, and MP3 (or MIDI) files
// played as background music by name through the media control
// (Sound_Music.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Files/Support/MemoryStream.h"

class PackageReader;

// One sound resource of the older system.
class CSound {
public:
    int32_t kind = -1;  // -1 cleared; kinds 1 and 3 get slots without samples
    std::string extension;
    std::string fileName;  // its last characters decide MP3 and MIDI playback
    CStream stream;  // the whole file of a sound added at run time
    bool preload = true;
    int32_t effects = 0;  // stored; effects are not applied
    double volume = 1.0;
    double pan = 0;  // stored, not applied
    int32_t slot = -1;
    // The sound's audio entry in the package (a WAV image), or null.
    const uint8_t* audioData = nullptr;
    int32_t audioLength = 0;
    int32_t audioIndex = 0;

    // The slot, or -1 when nothing could be loaded.
    int32_t Load();
    // The slot, loading first when there is none.
    int32_t GetSoundId();
    // Forgets the slot; the slot and its device record stay allocated.
    void Discard() { slot = -1; }
};

// ---- the package (the loader's walk) ----
// Empties the table (a package is about to load).
void Sound_Clear();
// SOND and AUDO of a game that uses this system; false with the reader's
// message on damage.
bool Sound_Init(PackageReader& r, uint64_t body, uint64_t length);
bool Wave_Init(PackageReader& r, uint64_t body);
// Deletes every sound (runner shut-down).
void Sound_FreeAll();

// ---- the table ----
CSound* Sound_Data(int32_t id);
bool Sound_Exists(int32_t id);
// "<undefined>" for an id without a sound.
const char* Sound_GetName(int32_t id);
// The first index whose name matches exactly, or -1.
int32_t Sound_Find(const char* name);
int32_t Sound_GetCount();
// Run-time files: the new id or -1 (the entry is made either way).
int32_t Sound_Add(const char* fileName, int32_t kind, bool preload);
bool Sound_Replace(int32_t id, const char* fileName, int32_t kind, bool preload);
bool Sound_Delete(int32_t id);

// ---- playing a sound of the table (the sound and action builtins) ----
// Plays from the sound's slot (loading it first) or as music by its file
// name, at the sound's volume; nothing for an id without a sound.
void Sound_PlaySound(int32_t id, bool loop);
void Sound_StopSound(int32_t id);
bool Sound_SoundIsPlaying(int32_t id);

// ---- playing, by file name (music) or slot ----
void Sound_Play(const char* fileName, int32_t slot, bool loop);
void Sound_Stop(const char* fileName, int32_t slot);
bool Sound_IsPlaying(const char* fileName, int32_t slot);
void Sound_StopAll();
void Sound_SetVolume(int32_t slot, double volume, int32_t milliseconds);
void Sound_SetMasterVolume(double volume);

// ---- the device layer (Sound_Hardware.cpp) ----
// Opens the device and empties the slots (the "Sound_Prepare()" step).
void SoundHardware_Init();
// Stops the music, closes the device; nothing when it never started.
void SoundHardware_Quit();
void SoundHardware_Tick();
// A new slot of the kind, with samples decoded from the bytes unless the
// kind is 1 or 3; its index.
int32_t SoundHardware_NewSlot(int32_t kind, const uint8_t* bytes, int32_t length);
// The music's stored volume, which a new piece of music starts at.
float SoundHardware_MusicVolume();
