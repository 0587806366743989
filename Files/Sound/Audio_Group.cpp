// Audio groups: sounds whose audio lives in "audiogroup%d.dat" beside the
// package, loaded on a worker thread (with progress and an asynchronous
// event when done) and unloaded once none of their voices plays. Group 0 is
// the package itself and is always loaded.
#include "Files/Sound/Audio_Group.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/IO/AsyncRequest.h"
#include "Files/IO/LoadSave.h"
#include "Files/Runner/PackageReader.h"
#include "Files/Sound/Audio_Internal.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Support/DS_Services.h"
#include "Platform/MemoryManager.h"
#include "Platform/Thread.h"

namespace {

enum GroupState : int32_t { kUnloaded = 0, kLoading = 1, kLoaded = 2, kUnloading = 3 };
const char* const kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};
constexpr int32_t kAudioGroupEvent = 72;
// The group file: two words not read, then the AUDO chunk's tag and length.
constexpr uint64_t kFileTagAt = 8;
constexpr uint64_t kFileLengthAt = 12;
constexpr uint64_t kFileBodyAt = 16;

struct CAudioGroup {
    int32_t state = kUnloaded;
    int32_t id = 0;
    int32_t soundCount = 0;
    int32_t listed = 0;
    int32_t loadedCount = 0;    // the loader thread's
    int32_t progress = 0;       // guarded by the loader's TermMutex
    // The whole group file while loading or loaded. Streaming and
    // sync-group threads hold it too while they decode from it, so the last
    // of them to let go frees it, not necessarily the unload.
    std::shared_ptr<const uint8_t> file;
    std::string name;
    std::unique_ptr<Thread> loader;
    std::vector<CAudioAsset*> sounds;
};

std::vector<std::unique_ptr<CAudioGroup>> g_AudioGroups;

CAudioGroup* Group(int32_t id) {
    if (id < 0 || size_t(id) >= g_AudioGroups.size()) return nullptr;
    return g_AudioGroups[size_t(id)].get();
}

void SetState(CAudioGroup* g, int32_t state) {
    if (g->state == state) return;
    g->state = state;
    g_OutputConsole.Output("Audio group %d -> %s\n", g->id, kStateNames[state]);
}

// The sounds of a group no longer point into its file, and its streamed
// sounds look for their files again when next played.
void ForgetGroupAudio(int32_t group) {
    for (auto& a : g_AudioSounds) {
        if (!a || a->group != group) continue;
        a->streamPath.clear();
        a->entry = nullptr;
        a->entryLength = 0;
        a->oggData = nullptr;
        a->oggSize = 0;
    }
}

int32_t AudioGroup_LoaderThread(Thread* thread) {
    CAudioGroup* g = static_cast<CAudioGroup*>(thread->Argument());
    for (auto& a : g_AudioSounds) {
        if (!a || a->group != g->id) continue;
        a->Prepare(g->id);
        ++g->loadedCount;
        MutexGuard guard(thread->TermMutex());
        g->progress = g->soundCount > 0 ? g->loadedCount * 100 / g->soundCount : 100;
    }
    return 0;
}

// A group file the loader accepts: its tag, a chunk length, and audio
// entries that lie inside it.
bool ReadGroupFile(const uint8_t* data, int32_t size, int32_t group) {
    PackageReader r(data, uint64_t(size), "audio group file");
    uint32_t length = 0;
    if (!r.Need(kFileTagAt, 4, "the chunk tag") || std::memcmp(data + kFileTagAt, "AUDO", 4) != 0) return false;
    if (!r.U32(kFileLengthAt, length, "the chunk length") || length == 0) return false;
    return Audio_WAVs(r, kFileBodyAt, group);
}

}  // namespace

bool AudioGroup_TableEmpty() { return g_AudioGroups.empty(); }

bool AudioGroup_Load(PackageReader& r, uint64_t body, uint64_t length) {
    g_OutputConsole.Output("AudioGroup_Load()\n");
    AudioGroup_FreeAll();
    uint32_t count = 0;
    uint64_t entries = 0;
    if (!r.OffsetTable(body, length, count, entries, "the audio group table")) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0, nameAt = 0;
        const char* name = nullptr;
        if (!r.U32(entries + 4 * uint64_t(i), at, "an audio group offset") ||
            !r.U32(at, nameAt, "an audio group entry") ||
            !r.OptionalCString(nameAt, name, "the name of an audio group")) {
            AudioGroup_FreeAll();
            return false;
        }
        auto g = std::make_unique<CAudioGroup>();
        g->id = int32_t(i);
        g->name = name ? name : "";
        g_AudioGroups.push_back(std::move(g));
    }
    return true;
}

void AudioGroup_CountSounds() {
    if (g_AudioGroups.empty()) return;
    for (auto& a : g_AudioSounds)
        if (CAudioGroup* g = a ? Group(a->group) : nullptr) ++g->soundCount;
    for (auto& a : g_AudioSounds) {
        CAudioGroup* g = a ? Group(a->group) : nullptr;
        if (!g) continue;
        if (g->sounds.empty()) g->sounds.reserve(size_t(g->soundCount));
        if (g->listed < g->soundCount) {
            g->sounds.push_back(a.get());
            ++g->listed;
        }
    }
}

bool AudioGroup_LoadGroup(int32_t group) {
    CAudioGroup* g = group > 0 ? Group(group) : nullptr;
    if (!g || g->soundCount == 0 || g->state != kUnloaded) return false;
    char name[128];
    std::snprintf(name, sizeof name, "audiogroup%d.dat", group);
    int32_t size = 0;
    uint8_t* data = LoadSave_ReadBundleFile(name, &size);
    if (!data) {
        g_OutputConsole.Output("Failed to load %s\n", name);
        return false;
    }
    if (!ReadGroupFile(data, size, group)) {
        g_OutputConsole.Output("Format error loading %s\n", name);
        ForgetGroupAudio(group);
        MEM_FREE(data);
        return false;
    }
    g->file.reset(data, [](const uint8_t* bytes) { MEM_FREE(const_cast<uint8_t*>(bytes)); });
    SetState(g, kLoading);
    g->loadedCount = 0;
    g->progress = 0;
    if (!g->loader) g->loader = std::make_unique<Thread>();
    if (!g->loader->Start(AudioGroup_LoaderThread, g)) {
        // Reported as a failed load: no thread would ever prepare the sounds.
        g_OutputConsole.Output("Error %d creating audio group loader thread\n", g->loader->LastError());
        ForgetGroupAudio(group);
        g->file.reset();
        SetState(g, kUnloaded);
        return false;
    }
    return true;
}

bool AudioGroup_UnloadGroup(int32_t group) {
    CAudioGroup* g = group > 0 ? Group(group) : nullptr;
    if (!g || g->state != kLoaded) return false;
    SetState(g, kUnloading);
    Audio_StopGroup(group);
    // Sync groups have no voices to wait for: their members of this group
    // stop and let go of the file.
    g_OggAudio.StopSyncMembersOfGroup(group);
    return true;
}

bool AudioGroup_CanUnload(int32_t group) {
    for (auto& v : g_AudioVoices) {
        if (!v->active) continue;
        CAudioAsset* a = Audio_GetSound(v->soundId);
        if (a && a->group == group) return false;
    }
    return true;
}

OggImage AudioGroup_OggImage(const CAudioAsset* sound) {
    OggImage image;
    if (!sound) return image;
    image.streamed = sound->streamed;
    if (!AudioGroup_IsLoaded(sound->group)) return image;
    if (sound->streamed) {
        image.path = sound->streamPath;
        return image;
    }
    if (sound->group > 0) {
        CAudioGroup* g = Group(sound->group);
        if (!g || !g->file) return image;
        image.file = g->file;
    }
    image.data = sound->oggData;
    image.size = sound->oggSize;
    return image;
}

bool AudioGroup_IsLoaded(int32_t group) {
    if (group == 0) return true;
    CAudioGroup* g = Group(group);
    return g && g->state == kLoaded;
}

double AudioGroup_GetProgress(int32_t group) {
    if (group == 0) return 100;
    CAudioGroup* g = Group(group);
    if (!g) return 0;
    if (g->state == kLoaded) return 100;
    if (g->state != kLoading || !g->loader) return 0;
    MutexGuard guard(g->loader->TermMutex());
    return g->progress;
}

const char* AudioGroup_GetName(int32_t group) {
    CAudioGroup* g = Group(group);
    return g ? g->name.c_str() : "<undefined>";
}

void AudioGroup_SetGain(int32_t group, double gain, int32_t milliseconds) {
    for (size_t i = 0; i < g_AudioSounds.size(); ++i)
        if (g_AudioSounds[i] && g_AudioSounds[i]->group == group) Audio_SetGain(int32_t(i), gain, milliseconds);
}

void AudioGroup_Update() {
    for (size_t i = 1; i < g_AudioGroups.size(); ++i) {
        CAudioGroup* g = g_AudioGroups[i].get();
        if (g->state == kUnloading && AudioGroup_CanUnload(g->id)) {
            for (CAudioAsset* a : g->sounds) {
                a->FreeBuffer();
                a->alBuffer = kNoBuffer;
            }
            ForgetGroupAudio(g->id);
            g->file.reset();
            SetState(g, kUnloaded);
        } else if (g->state == kLoading && g->loader && !g->loader->IsRunning()) {
            g->loader->WaitForExit();
            SetState(g, kLoaded);
            int32_t map = CreateDsMap(2, "type", 0.0, "audiogroup_load", "group_id", double(g->id), nullptr);
            Async_PostEvent(map, kAudioGroupEvent);
        }
    }
}

void AudioGroup_FreeAll() {
    for (auto& g : g_AudioGroups) {
        if (g->loader) g->loader->WaitForExit();
        g->loader.reset();
        if (g->file) ForgetGroupAudio(g->id);
        g->file.reset();
    }
    g_AudioGroups.clear();
}
