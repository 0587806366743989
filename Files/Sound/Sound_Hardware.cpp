// The older system's device layer: slots holding a sound's samples in one
// buffer shared by four sources (so up to four overlapping plays of one
// sound sound at once, taken in turn), per-frame volume fades, a master
// volume, and the background music handed to the media control by name.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <memory>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Sound/Audio_Internal.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Sound/Sound_Music.h"

using audio::SourceFloat;
using audio::SourceState;

namespace {

constexpr int32_t kSourcesPerSound = 4;
// Sound_SetVolume's target for a slot of kind 1: the music.
constexpr int32_t kMusicKind = 1;

struct DeviceRecord {
    uint32_t buffer = 0;
    uint32_t sources[kSourcesPerSound] = {};
    int32_t nextSource = 0;
    float volume = 1.0f;
    float fadeStep = 0;
    int32_t fadeFrames = 0;
};

struct SoundSlot {
    bool used = false;
    bool paused = false;
    int32_t kind = 0;  // 3 is stored as 1
    std::unique_ptr<DeviceRecord> record;  // null for kinds 1 and 3, or samples that did not load
};

struct SoundHardware {
    bool started = false;
    float masterVolume = 1.0f;
    std::string musicName;  // the music being played, empty for none
    float musicVolume = 1.0f;
    float musicFadeStep = 0;
    int32_t musicFadeFrames = 0;
};

SoundHardware g_SoundHardware;
std::vector<SoundSlot> g_SoundSlots;

void CheckAL() {
    const int32_t error = AL().TakeError();
    if (error != 0) g_OutputConsole.Output("AL Error : %08x(%d)\n", uint32_t(error), error);
}

std::unique_ptr<DeviceRecord> LoadRecord(const uint8_t* bytes, int32_t length) {
    if (g_AudioDisabled) return nullptr;
    const uint32_t buffer = AL().BufferFromWavImage(bytes, length);
    if (buffer == 0) {
        int32_t code = 0;
        const char* text = AL().LastImageError(code);
        if (code != 0) g_OutputConsole.Output("ALUT error on load %08x(%d) : %s\n", uint32_t(code), code, text);
        else g_OutputConsole.Output("AL error on load %08x(%d)\n", 0u, 0);
        return nullptr;
    }
    auto record = std::make_unique<DeviceRecord>();
    record->buffer = buffer;
    AL().GenSources(kSourcesPerSound, record->sources);
    CheckAL();
    for (uint32_t source : record->sources) {
        AL().SetBuffer(source, buffer);
        CheckAL();
    }
    return record;
}

void PlayRecord(DeviceRecord* record, bool loop) {
    if (!record) return;
    const uint32_t source = record->sources[record->nextSource];
    record->nextSource = (record->nextSource + 1) % kSourcesPerSound;
    AL().SetFloat(source, SourceFloat::Gain, record->volume * g_SoundHardware.masterVolume);
    CheckAL();
    AL().SetLooping(source, loop);
    CheckAL();
    AL().Play(source);
    CheckAL();
}

void StopRecord(DeviceRecord* record) {
    if (!record) return;
    for (uint32_t source : record->sources) AL().Stop(source);
}

bool RecordPlaying(DeviceRecord* record) {
    if (!record) return false;
    for (uint32_t source : record->sources)
        if (AL().State(source) == SourceState::Playing) return true;
    return false;
}

void StopMusic() {
    if (g_AudioDisabled) return;
    g_SoundHardware.musicName.clear();
    MCI_StopMusic();
}

void PlayMusicFile(const std::string& name, bool loop) {
    if (g_AudioDisabled) return;
    if (!g_SoundHardware.musicName.empty()) StopMusic();
    g_SoundHardware.musicName = name;
    MCI_PlayMusic(name.c_str(), loop);
}

// The last characters of a name, compared exactly.
bool EndsWith(const char* name, const char* ending) {
    const size_t n = std::strlen(name), e = std::strlen(ending);
    return n >= e && std::strcmp(name + n - e, ending) == 0;
}

SoundSlot* Slot(int32_t slot) {
    if (slot < 0 || slot >= int32_t(g_SoundSlots.size())) return nullptr;
    return &g_SoundSlots[size_t(slot)];
}

bool IsMusic(const char* fileName) {
    return fileName && !g_SoundHardware.musicName.empty() && g_SoundHardware.musicName == fileName;
}

void FreeSlots() {
    for (SoundSlot& s : g_SoundSlots) {
        if (!s.record) continue;
        StopRecord(s.record.get());
        for (uint32_t source : s.record->sources) AL().SetBuffer(source, 0);
        AL().DeleteSources(kSourcesPerSound, s.record->sources);
        AL().DeleteBuffers(1, &s.record->buffer);
    }
    g_SoundSlots.clear();
}

}  // namespace

void SoundHardware_Init() {
    if (g_AudioDisabled) return;
    // Some runs end the process from inside the game (a headless run in its
    // first room, a fatal error at once): the sounds and the device still
    // go, in order, before the sound library's own clean-up at exit finds
    // the device open.
    static const bool quitAtExit = std::atexit(SoundHardware_Quit) == 0;
    (void)quitAtExit;
    g_SoundHardware = SoundHardware{};
    g_SoundHardware.started = true;
    const char* reason = "";
    if (!AL().Open(reason)) g_OutputConsole.Output("ALUT Error : %s\n", reason);
    CheckAL();
    g_SoundSlots.clear();
}

void SoundHardware_Quit() {
    if (g_AudioDisabled || !g_SoundHardware.started) return;
    Audio_Quit();
    // The music and the slots give their sources back while the device is still open.
    StopMusic();
    MCI_CloseAll();
    FreeSlots();
    AL().Close();
    g_SoundHardware.started = false;
}

int32_t SoundHardware_NewSlot(int32_t kind, const uint8_t* bytes, int32_t length) {
    size_t index = 0;
    while (index < g_SoundSlots.size() && g_SoundSlots[index].used) ++index;
    if (index == g_SoundSlots.size()) g_SoundSlots.emplace_back();
    SoundSlot& s = g_SoundSlots[index];
    s.used = true;
    s.paused = false;
    s.kind = kind == 3 ? kMusicKind : kind;
    s.record.reset();
    if (kind != 1 && kind != 3) s.record = LoadRecord(bytes, length);
    return int32_t(index);
}

float SoundHardware_MusicVolume() { return g_SoundHardware.musicVolume; }

void SoundHardware_Tick() {
    Audio_CheckALError("SoundHardware::Tick");
    for (SoundSlot& s : g_SoundSlots) {
        DeviceRecord* r = s.record.get();
        if (!r || r->fadeFrames <= 0) continue;
        r->volume = std::clamp(r->volume + r->fadeStep, 0.0f, 1.0f);
        --r->fadeFrames;
        for (uint32_t source : r->sources)
            if (AL().State(source) == SourceState::Playing)
                AL().SetFloat(source, SourceFloat::Gain, r->volume * g_SoundHardware.masterVolume);
    }
    if (g_SoundHardware.musicFadeFrames >= 1) {
        --g_SoundHardware.musicFadeFrames;
        g_SoundHardware.musicVolume += g_SoundHardware.musicFadeStep;
        MCI_SetMusicVolume(g_SoundHardware.musicVolume);
    }
}

void Sound_Play(const char* fileName, int32_t slot, bool loop) {
    if (g_AudioDisabled) return;
    const char* name = fileName ? fileName : "";
    if (EndsWith(name, ".mp3")) {
        PlayMusicFile(name, loop);
        return;
    }
    const bool midi = EndsWith(name, ".mid") || EndsWith(name, ".midi");
    if (midi) {
        // A MIDI sound plays the MP3 file of the same name.
        std::string mp3(name, std::strrchr(name, '.'));
        PlayMusicFile(mp3 + ".mp3", loop);
        // The name played is remembered, so stopping the sound stops it.
        g_SoundHardware.musicName = name;
        return;
    }
    if (SoundSlot* s = Slot(slot)) PlayRecord(s->record.get(), loop);
}

void Sound_Stop(const char* fileName, int32_t slot) {
    if (IsMusic(fileName)) {
        StopMusic();
        return;
    }
    if (SoundSlot* s = Slot(slot)) StopRecord(s->record.get());
}

bool Sound_IsPlaying(const char* fileName, int32_t slot) {
    if (g_AudioDisabled) return false;
    if (IsMusic(fileName)) return strcasecmp(MCI_MusicMode().c_str(), "playing") == 0;
    SoundSlot* s = Slot(slot);
    return s && RecordPlaying(s->record.get());
}

void Sound_StopAll() {
    for (SoundSlot& s : g_SoundSlots) StopRecord(s.record.get());
    StopMusic();
}

void Sound_SetVolume(int32_t slot, double volume, int32_t milliseconds) {
    SoundSlot* s = Slot(slot);
    if (!s) return;
    const int32_t frames = Audio_FadeFrames(milliseconds);
    if (s->kind == kMusicKind) {
        g_SoundHardware.musicFadeStep = float((volume - double(g_SoundHardware.musicVolume)) / frames);
        g_SoundHardware.musicFadeFrames = frames;
        return;
    }
    DeviceRecord* r = s->record.get();
    if (!r) return;
    r->fadeStep = float((volume - double(r->volume)) / frames);
    r->fadeFrames = frames;
}

void Sound_SetMasterVolume(double volume) { g_SoundHardware.masterVolume = float(volume); }
