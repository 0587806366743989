// The older system's sound table: read from the package, loaded into device
// slots when the game is prepared or on first use, and grown by files added
// at run time.
#include "Files/Sound/Sound_Legacy.h"

#include <cstring>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/IO/FileName.h"
#include "Files/Runner/PackageReader.h"

namespace {

// g_Sounds and g_SoundNames run in parallel: index i in both is sound id i, so adding, resizing or
// clearing must touch both. A null pointer marks an id without a sound.
std::vector<std::unique_ptr<CSound>> g_Sounds;
std::vector<std::string> g_SoundNames;  // "" for an empty entry

// A case-sensitive prefix test: ".mp3" and ".mp3x" match, ".MP3" does not, and a shorter extension
// simply fails to match.
bool IsMp3Extension(const std::string& extension) { return extension.compare(0, 4, ".mp3") == 0; }

// Fills a cleared sound from a file; false, leaving it cleared, when the
// file cannot be read.
bool LoadFromFile(CSound& sound, const char* fileName, int32_t kind, bool preload) {
    if (!sound.stream.LoadFromFile(fileName)) return false;
    sound.extension = FileName_Ext(fileName);
    sound.fileName = FileName_Name(fileName);
    sound.kind = kind;
    sound.preload = preload;
    // Kind and extension must be set by now, because Load chooses its branch from them.
    if (preload) sound.Load();
    return true;
}

// A sound made from a file; null when the file does not exist.
std::unique_ptr<CSound> SoundFromFile(const char* fileName, int32_t kind, bool preload) {
    auto sound = std::make_unique<CSound>();
    if (!LoadFromFile(*sound, fileName, kind, preload)) return nullptr;
    return sound;
}

}  // namespace

// Chooses the samples by kind and extension, asks for a slot and records it. It does not look at a
// slot already held, so repeated calls take further slots; GetSoundId loads only when there is
// none. A negative kind without an MP3 extension ends with slot at -1.
int32_t CSound::Load() {
    int32_t got = -1;
    if (kind != 0 && IsMp3Extension(extension)) {
        // MP3 files play through the music player by name.
        got = SoundHardware_NewSlot(kind, nullptr, 0);
    } else if (kind >= 0 && kind != 3) {
        // Package bytes come first; the stream is the fallback when audioData is null, as for a
        // sound built by LoadFromFile.
        const uint8_t* bytes = audioData;
        int32_t length = audioLength;
        if (!bytes && stream.GetSize() > 0) {
            bytes = stream.GetData();
            length = int32_t(stream.GetSize());
        }
        // Leaves before slot is written, so slot keeps its earlier value.
        if (!bytes) return -1;
        got = SoundHardware_NewSlot(kind, bytes, length);
    } else if (kind == 3) {
        got = SoundHardware_NewSlot(kind, nullptr, 0);
    }
    slot = got;
    if (got >= 0) Sound_SetVolume(got, volume, 0);
    return got;
}

// A failed load leaves slot at -1, so the next call tries again.
int32_t CSound::GetSoundId() { return slot == -1 ? Load() : slot; }

void Sound_Clear() {
    g_Sounds.clear();
    g_SoundNames.clear();
}

void Sound_FreeAll() { Sound_Clear(); }

// An entry is nine 4-byte fields, 36 bytes in all. A false return can leave the table partly
// filled, since it is sized up front and the entries before the damaged one stay.
bool Sound_Init(PackageReader& r, uint64_t body, uint64_t length) {
    g_OutputConsole.Output("Sound_Init()\n");
    Sound_Clear();
    uint32_t count = 0;
    uint64_t entries = 0;
    if (!r.OffsetTable(body, length, count, entries, "the sound table")) return false;
    g_Sounds.resize(count);
    g_SoundNames.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0, nameAt = 0, extensionAt = 0, fileAt = 0, volumeBits = 0, panBits = 0;
        int32_t kind = 0, effects = 0, preload = 0, audioIndex = 0;
        const char* name = nullptr;
        const char* extension = nullptr;
        const char* file = nullptr;
        if (!r.U32(entries + 4 * uint64_t(i), at, "a sound offset")) return false;
        // Offset 0 marks an empty entry; its null pointer and empty name stay, so later sounds
        // keep their index as id.
        if (at == 0) continue;
        if (!r.U32(at, nameAt, "a sound entry") || !r.I32(at + 4, kind, "a sound entry") ||
            !r.U32(at + 8, extensionAt, "a sound entry") || !r.U32(at + 12, fileAt, "a sound entry") ||
            !r.I32(at + 16, effects, "a sound entry") || !r.U32(at + 20, volumeBits, "a sound entry") ||
            !r.U32(at + 24, panBits, "a sound entry") || !r.I32(at + 28, preload, "a sound entry") ||
            !r.I32(at + 32, audioIndex, "a sound entry") || !r.CString(nameAt, name, "the name of a sound") ||
            !r.OptionalCString(extensionAt, extension, "the extension of a sound") ||
            !r.OptionalCString(fileAt, file, "the file name of a sound"))
            return false;
        auto sound = std::make_unique<CSound>();
        float volume = 1, pan = 0;
        // Volume and pan were read as raw 32-bit patterns; memcpy reinterprets them without
        // conversion, so 0x3F800000 becomes 1.0.
        std::memcpy(&volume, &volumeBits, 4);
        std::memcpy(&pan, &panBits, 4);
        sound->kind = kind;
        sound->extension = extension ? extension : "";
        sound->fileName = file ? file : "";
        sound->effects = effects;
        sound->volume = volume;
        sound->pan = pan;
        sound->preload = preload != 0;
        sound->audioIndex = audioIndex;
        g_Sounds[i] = std::move(sound);
        g_SoundNames[i] = name;
    }
    return true;
}

// Links sounds to their samples, so it must run after Sound_Init and before Sound_PrepareAll. The
// table is a count followed by 4-byte offsets: audioIndex 2 finds its offset at body + 4 + 8 =
// body + 12. An entry is a 4-byte length, then the bytes.
bool Wave_Init(PackageReader& r, uint64_t body) {
    g_OutputConsole.Output("Wave_Init()\n");
    uint32_t count = 0;
    if (!r.U32(body, count, "the audio table") || !r.Need(body + 4, 4 * uint64_t(count), "the audio table"))
        return false;
    for (auto& s : g_Sounds) {
        if (!s) continue;
        s->audioData = nullptr;
        s->audioLength = 0;
        // An index outside the table is no error; the sound just gets no package audio.
        if (s->audioIndex < 0 || uint32_t(s->audioIndex) >= count) continue;
        uint32_t at = 0;
        int32_t size = 0;
        // The result can go unchecked because Need has already covered the whole offset table.
        r.U32(body + 4 + 4 * uint64_t(s->audioIndex), at, "the audio table");
        if (at == 0) continue;
        if (!r.I32(at, size, "an audio entry") || size < 0 || !r.Need(at + 4, uint64_t(size), "an audio entry")) {
            if (r.Ok()) r.Fail("an audio entry's length %d is negative", size);
            // No sound keeps a pointer into a package that is refused.
            for (auto& t : g_Sounds)
                if (t) t->audioData = nullptr;
            return false;
        }
        // Points into the reader's data without a copy, so that buffer must outlive the use of
        // audioData.
        s->audioData = r.Data() + at + 4;
        s->audioLength = size;
    }
    return true;
}

bool Sound_PrepareAll() {
    for (auto& s : g_Sounds)
        if (s && s->preload) s->Load();
    return true;
}

// The table keeps ownership. The pointer survives Sound_Add, since growing the vector moves only
// the unique_ptrs, but not Sound_Replace, Sound_Delete or Sound_Clear.
CSound* Sound_Data(int32_t id) {
    if (id < 0 || id >= int32_t(g_Sounds.size())) return nullptr;
    return g_Sounds[size_t(id)].get();
}

bool Sound_Exists(int32_t id) { return Sound_Data(id) != nullptr; }

const char* Sound_GetName(int32_t id) { return Sound_Exists(id) ? g_SoundNames[size_t(id)].c_str() : "<undefined>"; }

int32_t Sound_Find(const char* name) {
    if (!name) return -1;
    // Empty entries are skipped, so a search for "" cannot land on their blank names.
    for (size_t i = 0; i < g_Sounds.size(); ++i)
        if (g_Sounds[i] && g_SoundNames[i] == name) return int32_t(i);
    return -1;
}

int32_t Sound_GetCount() { return int32_t(g_Sounds.size()); }

int32_t Sound_Add(const char* fileName, int32_t kind, bool preload) {
    const char* name = fileName ? fileName : "";
    // The entry stays when the file is missing: a sound with no samples,
    // named and existing, that plays nothing, so ids made later keep their
    // places.
    g_Sounds.push_back(std::make_unique<CSound>());
    g_SoundNames.emplace_back(name);
    // With five entries, a readable file returns 5; a missing one returns -1 but still uses up 5,
    // so the next add gets 6.
    if (!LoadFromFile(*g_Sounds.back(), name, kind, preload)) return -1;
    return int32_t(g_Sounds.size()) - 1;
}

bool Sound_Replace(int32_t id, const char* fileName, int32_t kind, bool preload) {
    if (!Sound_Exists(id)) return false;
    g_Sounds[size_t(id)].reset();
    // If the file is missing the entry becomes null, and the id no longer exists.
    g_Sounds[size_t(id)] = SoundFromFile(fileName ? fileName : "", kind, preload);
    return g_Sounds[size_t(id)] != nullptr;
}

// The entry is emptied, not erased, so other ids and the count stay as they are.
bool Sound_Delete(int32_t id) {
    if (!Sound_Exists(id)) return false;
    g_Sounds[size_t(id)].reset();
    g_SoundNames[size_t(id)].clear();
    return true;
}

void Sound_PlaySound(int32_t id, bool loop) {
    CSound* sound = Sound_Data(id);
    if (!sound) return;
    // This can be -1 and is still passed on, because Sound_Play also takes the file name, by which
    // music plays.
    const int32_t slot = sound->GetSoundId();
    Sound_Play(sound->fileName.c_str(), slot, loop);
    Sound_SetVolume(slot, sound->volume, 1);
}

void Sound_StopSound(int32_t id) {
    // GetSoundId loads a sound that has no slot, so even a stop or a playing query can cause a
    // load.
    if (CSound* sound = Sound_Data(id)) Sound_Stop(sound->fileName.c_str(), sound->GetSoundId());
}

bool Sound_SoundIsPlaying(int32_t id) {
    CSound* sound = Sound_Data(id);
    return sound && Sound_IsPlaying(sound->fileName.c_str(), sound->GetSoundId());
}
