// The audio system's core: the sound table from the package, voices on the
// source pool (choice, start, stop, pause), the per-frame tick, the channel
// count, start-up and shut-down, and the lookups.
#include "Files/Sound/Audio_Main.h"

#include <algorithm>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Option/Option.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Runner/PackageReader.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Internal.h"
#include "Files/Sound/Audio_Ogg.h"

using audio::SourceFloat;
using audio::SourceInt;
using audio::SourceState;
using audio::SourceVector;

// The index is the sound id, so an absent sound keeps a null slot instead of being dropped; loops
// over this table must test for null.
OwnedTable<CAudioAsset> g_AudioSounds;
// Runs parallel to g_AudioSounds with the same size; the name lookups check an index against one
// table and use it in both.
std::vector<std::string> g_AudioSoundNames;
OwnedTable<CAudioAsset> g_AudioBufferSounds;
OwnedTable<CAudioAsset> g_AudioPlayQueues;
OwnedTable<CAudioAsset> g_AudioStreams;
// A voice's index equals its sourceIndex, so entries must not be erased or reordered one by one.
// The table is cleared only together with the source pool.
OwnedTable<CAudioVoice> g_AudioVoices;
std::vector<uint32_t> g_AudioSources;
// The channel count last asked for (start-up's included); the pool holds
// fewer sources when the device has fewer.
int32_t g_AudioSourceCount = 0;
// The built-in cap; start-up makes one source more and raises the cap to it.
constexpr int32_t kBuiltInMaxVoices = 127;
int32_t g_AudioMaxVoices = kBuiltInMaxVoices;

namespace {

// Voice ids must stay at or above kVoiceBase, because that comparison alone tells them from sound
// ids.
constexpr int32_t kFirstVoiceId = 400001;
// Far below ordinary priorities, so a voice in its soft stop is the first choice when
// Audio_AllocVoice has to steal one.
constexpr float kSoftStopPriority = -1e9f;
constexpr int32_t kStreamingSlots = 4;
constexpr const char* kUndefined = "<undefined>";

int32_t g_NextVoiceId = kFirstVoiceId;

// Sound kinds of the SOND entry: which of the three playing ways they take.
struct KindBytes {
    bool streamed, compressed, decompressOnLoad;
};
// Kinds 1 to 100 stream from a file, 102 is decoded while it plays, and 103 is decoded into a
// buffer by Prepare. Other kinds, 0 and 101 among them, are taken as WAV images.
KindBytes BytesOfKind(int32_t kind) {
    if (kind > 0 && kind < 100) return {true, true, false};
    switch (kind) {
        case 100: return {true, true, false};
        case 102: return {false, true, false};
        case 103: return {false, false, true};
        default: return {false, false, false};
    }
}

bool IsPlayQueueId(int32_t id) { return id >= kPlayQueueBase && id < kStreamBase; }

// Id 100003 with base 100000 is index 3. The upper bound is computed in 64 bits so that base plus
// size cannot overflow, and a null slot answers null just as an id out of range does.
CAudioAsset* InTable(const OwnedTable<CAudioAsset>& table, int32_t base, int32_t id) {
    if (id < base || int64_t(id) >= int64_t(base) + int64_t(table.size())) return nullptr;
    return table[size_t(id - base)].get();
}

// format holds one %d: the device's error code.
void LogALError(const char* format) {
    if (int32_t error = AL().TakeError()) g_OutputConsole.Output(format, error);
}

// Applies fn to every voice playing the sound id, or to the voice of a voice id.
template <typename F>
void ForSoundOrVoice(int32_t id, F fn) {
    if (id >= kVoiceBase) {
        // Audio_FindVoice passes over voices in their soft stop, so a voice id stops answering as
        // soon as the stop is asked for.
        if (CAudioVoice* v = Audio_FindVoice(id)) fn(v);
        return;
    }
    for (auto& v : g_AudioVoices)
        if (v && v->soundId == id) fn(v.get());
}

// Level: a voice's float or a sound's atomic one.
template <typename Level>
void MoveFade(Level& gain, float step, int32_t& frames) {
    // The frame count alone decides whether a fade runs; a step left over from an earlier fade has
    // no effect.
    if (frames <= 0) return;
    float moved = gain + step;
    // The clamp also absorbs rounding: thirty steps of -0.0333 may end slightly below 0.
    if (moved < 0) moved = 0;
    if (moved > 1) moved = 1;
    gain = moved;
    --frames;
}

// A device makes only so many sources (256 by default), and those the older
// sound system's sounds and MCI music hold count against the same limit; a
// game asking for more gets every one the device still has rather than a
// pool of dead ones, and an absurd count never becomes an absurd
// allocation.
constexpr int32_t kMostAudioSources = 4096;

// Fills the pool with as many sources as the device gives, up to count. A
// request the device refuses makes none, and the device says only that it
// has fewer; how many it still has is found by taking them one at a time
// until it refuses (at most once per source, and only on this path).
int32_t GenPoolSources(int32_t count) {
    count = std::min(count, kMostAudioSources);
    g_AudioSources.assign(size_t(count), 0);
    AL().GenSources(count, g_AudioSources.data());
    const int32_t error = AL().TakeError();
    if (error == 0) return count;
    g_OutputConsole.Output("Error creating audio sources %d\n", error);
    int32_t made = 0;
    while (made < count) {
        AL().GenSources(1, &g_AudioSources[size_t(made)]);
        if (AL().TakeError() != 0) break;
        ++made;
    }
    // Cuts off the slot of the refused request and those after it, so that HasSource, which tests
    // against this size, is true only for sources that exist.
    g_AudioSources.resize(size_t(made));
    return made;
}

// The count asked is kept (g_AudioSourceCount), so that asking for it again
// changes nothing even when the device gave fewer; the voices are the
// sources made.
void CreateSources(int32_t count) {
    g_AudioSourceCount = count;
    const int32_t made = GenPoolSources(count);
    // Given the sources made, not the count asked for, because the Ogg player is addressed by the
    // same source index as the voices.
    g_OggAudio.Init(kStreamingSlots, made);
    g_AudioMaxVoices = made;
    Audio_CheckALError("Audio_CreateSources");
}

void DeleteSources() {
    // OpenAL refuses to delete a buffer that is still attached to a source, so the buffers are
    // detached here before callers go on to free them.
    for (uint32_t s : g_AudioSources) AL().SetBuffer(s, 0);
    if (!g_AudioSources.empty()) AL().DeleteSources(int32_t(g_AudioSources.size()), g_AudioSources.data());
    g_AudioSources.clear();
    g_AudioSourceCount = 0;
}

}  // namespace

bool Audio_Running() { return !g_AudioDisabled && g_NewAudio; }

void Audio_FillVoice(CAudioVoice* v, int32_t soundId, bool loop, double priority) {
    // A reused voice gets a new id with each play, so an id kept from an earlier play no longer
    // finds it.
    v->voiceId = g_NextVoiceId++;
    v->soundId = soundId;
    // Pitch, emitter and the active flag are not set here: TakenClean resets the pitch and
    // Audio_StartVoice raises the flag once the sound has started.
    v->gain = 1.0f;
    v->fadeStep = 0;
    v->fadeFrames = 0;
    v->loop = loop;
    v->priority = float(priority);
}

// ---------------------------------------------------------------- assets

void CAudioAsset::FreeBuffer() {
    // Both 0 and kNoBuffer mean that no buffer is held. The field itself is not reset here, so a
    // caller that keeps the asset must do that, as AudioGroup_Update does.
    if (alBuffer != 0 && alBuffer != kNoBuffer && AL().IsBuffer(alBuffer)) AL().DeleteBuffers(1, &alBuffer);
}

// Runs on the main thread for group 0 and on a group's loader thread for the others, and fills in
// the one form of audio that Audio_StartVoice will look for.
void CAudioAsset::Prepare(int32_t forGroup) {
    if (g_AudioDisabled || entry == nullptr) return;
    // Without a group table the sounds all belong to group 0, whatever group number their package
    // entry holds.
    if (AudioGroup_TableEmpty()) group = 0;
    else if (group != forGroup) return;
    // A streamed sound plays its own file, found when it is played.
    if (streamed) return;
    if (decompressOnLoad) {
        // DecompressOgg is handed only the asset, so the image is stored in it first.
        oggData = entry;
        oggSize = entryLength;
        alBuffer = COggAudio::DecompressOgg(this);
    } else if (compressed) {
        oggData = entry;
        oggSize = entryLength;
    } else if (uint32_t buffer = AL().BufferFromWavImage(entry, entryLength)) {
        alBuffer = buffer;
    }
}

bool Audio_Load(PackageReader& r, uint64_t body, uint64_t length) {
    g_OutputConsole.Output("Audio_Load()\n");
    Audio_FreeTables();
    uint32_t count = 0;
    uint64_t entries = 0;
    if (!r.OffsetTable(body, length, count, entries, "the sound table")) return false;
    // Both tables get their full size before any entry is read, which lets an entry be skipped
    // without shifting the ids after it.
    g_AudioSounds.resize(count);
    g_AudioSoundNames.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0, nameAt = 0, fileAt = 0, volumeBits = 0;
        int32_t kind = 0, group = 0, audioIndex = 0;
        const char* name = nullptr;
        const char* file = nullptr;
        if (!r.U32(entries + 4 * uint64_t(i), at, "a sound offset")) return false;
        // Offset 0 marks an id with no sound: its slot stays null and its name empty.
        if (at == 0) continue;
        // Fields used, by byte offset in the entry: 0 name, 4 kind, 12 file name, 20 volume, 28
        // group, 32 index into the audio table. The chain stops at the first read that fails.
        if (!r.U32(at, nameAt, "a sound entry") || !r.I32(at + 4, kind, "a sound entry") ||
            !r.U32(at + 12, fileAt, "a sound entry") || !r.U32(at + 20, volumeBits, "a sound entry") ||
            !r.I32(at + 28, group, "a sound entry") || !r.I32(at + 32, audioIndex, "a sound entry") ||
            !r.CString(nameAt, name, "the name of a sound") ||
            !r.OptionalCString(fileAt, file, "the file name of a sound"))
            return false;
        auto asset = std::make_unique<CAudioAsset>();
        asset->fileName = file ? file : "";
        float volume = 1.0f;
        // The volume is stored as the bits of a float; copying the bytes reinterprets them without
        // converting the number. The word 0x3F000000 becomes 0.5.
        std::memcpy(&volume, &volumeBits, 4);
        asset->gain = volume;
        asset->audioIndex = audioIndex;
        asset->group = group;
        asset->alBuffer = 0;
        KindBytes bytes = BytesOfKind(kind);
        asset->streamed = bytes.streamed;
        asset->compressed = bytes.compressed;
        asset->decompressOnLoad = bytes.decompressOnLoad;
        g_AudioSounds[i] = std::move(asset);
        g_AudioSoundNames[i] = name;
    }
    return true;
}

// Points the sounds of one group at their audio bytes. The table is a count followed by that many
// offsets, and each offset leads to a 32-bit size with the bytes after it. Both the package and
// the group files are read this way.
bool Audio_WAVs(PackageReader& r, uint64_t body, int32_t group) {
    g_OutputConsole.Output("Audio_WAVs()\n");
    uint32_t count = 0;
    if (!r.U32(body, count, "the audio table") || !r.Need(body + 4, 4 * uint64_t(count), "the audio table"))
        return false;
    for (auto& a : g_AudioSounds) {
        if (!a) continue;
        if (AudioGroup_TableEmpty()) a->group = 0;
        if (a->group != group) continue;
        // Cleared first, so a sound whose audio turns out to be absent does not keep a pointer
        // from an earlier load.
        a->entry = nullptr;
        a->entryLength = 0;
        // An index outside the table is not an error: the sound stays without an entry and Prepare
        // passes over it.
        if (a->audioIndex < 0 || uint32_t(a->audioIndex) >= count) continue;
        uint32_t at = 0;
        int32_t size = 0;
        // The result needs no test, because the whole offset table was checked above and the index
        // is below count.
        r.U32(body + 4 + 4 * uint64_t(a->audioIndex), at, "the audio table");
        if (at == 0) continue;
        // The sign is tested before the cast; a negative size would turn into a huge unsigned one.
        if (!r.I32(at, size, "an audio entry") || size < 0 || !r.Need(at + 4, uint64_t(size), "an audio entry")) {
            // If the reader is still good, its reads succeeded and the negative size is the cause,
            // which it has not reported itself.
            if (r.Ok()) r.Fail("an audio entry's length %d is negative", size);
            // No sound of the group keeps a pointer into a file that is refused.
            for (auto& b : g_AudioSounds)
                if (b && b->group == group) b->entry = nullptr;
            return false;
        }
        // Points into the reader's data without a copy, so those bytes must stay in memory for as
        // long as the sound may use them.
        a->entry = r.Data() + at + 4;
        a->entryLength = size;
    }
    return true;
}

void Audio_PrepareSounds() {
    // The counts are needed later too: AudioGroup_LoadGroup refuses a group whose soundCount is 0.
    // Only group 0 is prepared here; the other groups wait for their loader thread.
    AudioGroup_CountSounds();
    for (auto& a : g_AudioSounds)
        if (a) a->Prepare(0);
}

// ---------------------------------------------------------------- voices

CAudioAsset* Audio_GetSound(int32_t id) {
    if (CAudioAsset* a = InTable(g_AudioSounds, 0, id)) return a;
    if (CAudioAsset* a = InTable(g_AudioBufferSounds, kBufferSoundBase, id)) return a;
    if (CAudioAsset* a = InTable(g_AudioPlayQueues, kPlayQueueBase, id)) return a;
    return InTable(g_AudioStreams, kStreamBase, id);
}

// A voice in its soft stop is treated as gone, so nothing looked up by id can change its gain or
// pitch on its way out.
CAudioVoice* Audio_FindVoice(int32_t voiceId) {
    for (auto& v : g_AudioVoices)
        if (v && v->voiceId == voiceId && v->active && v->stopping == 0) return v.get();
    return nullptr;
}

// Unlike Audio_FindVoice this does not ask for an active voice, so a play queue finds the voice it
// holds even while that voice is not playing.
CAudioVoice* Audio_FindVoiceOfSound(int32_t soundId) {
    for (auto& v : g_AudioVoices)
        if (v && v->stopping == 0 && v->soundId == soundId) return v.get();
    return nullptr;
}

// A voice taken from an earlier sound starts the new one clean: a soft
// stop's count or a fade left behind would end or fade the new sound at the
// next tick, the old sound's pitch would be answered for the new one, and
// the old sound's emitter would move the new one about and stop it when
// freed.
static CAudioVoice* TakenClean(CAudioVoice* v) {
    if (v->emitter) v->emitter->RemoveVoice(v);
    v->stopping = 0;
    v->fadeStep = 0;
    v->fadeFrames = 0;
    v->pitch = 1.0f;
    return v;
}

// Tries in turn the voice a play queue already has, a free or finished voice, a new voice while
// the pool has sources left, and last a steal by priority. Answers null when none of these gives
// one.
CAudioVoice* Audio_AllocVoice(int32_t soundId, double priority) {
    if (g_AudioDisabled) return nullptr;
    CAudioAsset* asset = Audio_GetSound(soundId);
    const bool newOgg = asset && asset->OggPlayed();
    if (asset && asset->isPlayQueue) {
        // A play queue keeps to one voice, since its buffers are queued on that voice's source.
        if (CAudioVoice* v = Audio_FindVoiceOfSound(soundId)) return v;
    }
    for (auto& slot : g_AudioVoices) {
        CAudioVoice* v = slot.get();
        // A queue's voice with buffers still on its source is not free, even when it is inactive
        // or its source has stopped.
        if (IsPlayQueueId(v->soundId) && HasSource(v) && AL().GetInt(VoiceSource(v), SourceInt::BuffersQueued) >= 1)
            continue;
        if (!v->active) return TakenClean(v);
        // Voices of buffered sounds that ran to their end are still marked active; their source's
        // state shows it, and they are released here when a new play needs one.
        if (!v->oggPlayed) {
            SourceState s = HasSource(v) ? AL().State(VoiceSource(v)) : SourceState::Stopped;
            if (s == SourceState::Stopped || s == SourceState::Initial) {
                Audio_ReleaseVoice(v);
                return TakenClean(v);
            }
        } else if (v->stopRequested && v->stopping == 0 && newOgg) {
            return TakenClean(v);
        }
    }
    if (int32_t(g_AudioVoices.size()) < g_AudioMaxVoices) {
        auto v = std::make_unique<CAudioVoice>();
        // Taken before the push, so the new voice gets its own index in the table as its source.
        v->sourceIndex = int32_t(g_AudioVoices.size());
        g_AudioVoices.push_back(std::move(v));
        return g_AudioVoices.back().get();
    }
    CAudioVoice* victim = nullptr;
    for (auto& slot : g_AudioVoices) {
        CAudioVoice* v = slot.get();
        if (v->oggPlayed && !newOgg) continue;
        // Only a strictly lower priority is stolen, and the first of equal ones wins. With voices
        // at 10, 5 and 5, a play at 8 takes the first 5, while a play at 5 gets no voice.
        if (v->priority < float(priority) && (!victim || v->priority < victim->priority)) victim = v;
    }
    if (!victim) return nullptr;
    // A streamed victim stays active until its reader stops; the new sound
    // takes it over at once.
    Audio_StopVoice(victim, true);
    return TakenClean(victim);
}

// Starts the sound in one of three ways: a play queue's source already holds its buffers, an Ogg
// sound goes to the Ogg player, and the rest play their AL buffer. A sound with no audio ready
// returns false and leaves the voice's flags alone.
bool Audio_StartVoice(CAudioAsset* asset, CAudioVoice* voice) {
    if (g_AudioDisabled || !asset || !voice || !HasSource(voice)) return false;
    const uint32_t source = VoiceSource(voice);
    bool started = false;
    if (asset->isPlayQueue) {
        AL().Play(source);
        started = true;
    } else if (asset->OggPlayed()) {
        // Resolved here on the main thread at the first play, then kept until the group unloads
        // and clears it.
        if (asset->streamed && asset->streamPath.empty()) Audio_ResolveStreamPath(asset);
        started = g_OggAudio.PlaySound(voice->sourceIndex, asset, voice->loop, asset->startPosition,
                                       voice->listenerMask) != -1;
    } else if (asset->alBuffer != 0 && asset->alBuffer != kNoBuffer) {
        AL().SetBuffer(source, asset->alBuffer);
        if (int32_t error = AL().TakeError()) g_OutputConsole.Output("Error setting sample buffer\n%d\n", error);
        AL().SetLooping(source, voice->loop);
        // The offset applies to the attached buffer and is picked up by the next play, so it has
        // to come after SetBuffer and before Play.
        if (asset->startPosition > 0) {
            AL().SetFloat(source, SourceFloat::SecOffset, asset->startPosition);
            Audio_CheckALError("set track position offset failed");
        }
        AL().Play(source);
        started = true;
    }
    if (started) {
        voice->stopRequested = false;
        // Remembered for the life of the play: stop, pause and position calls use it to choose
        // between the Ogg player and the AL source.
        voice->oggPlayed = asset->OggPlayed();
        voice->active = true;
    }
    return started;
}

// What a play of a sound that does not exist logs and returns.
static int32_t NoSound(int32_t soundId) {
    g_OutputConsole.Output("Error: no sound exists for soundid %d\n", soundId);
    return 0;
}

int32_t Audio_RefusePlay(int32_t soundId, CAudioAsset*& asset, int32_t notLoaded) {
    asset = Audio_GetSound(soundId);
    if (!asset) return NoSound(soundId);
    if (!AudioGroup_IsLoaded(asset->group)) {
        g_OutputConsole.Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), asset->group);
        return notLoaded;
    }
    return -2;
}

int32_t Audio_TakeVoice(int32_t soundId, double priority, CAudioVoice*& voice, CAudioAsset*& asset) {
    voice = Audio_AllocVoice(soundId, priority);
    if (!voice) return -1;
    asset = Audio_GetSound(soundId);
    if (!asset) return NoSound(soundId);
    return -2;
}

// Plays without a position. The order matters: refusals come before a voice is taken, and the
// source is set up before it starts.
int32_t Audio_PlaySimpleSound(int32_t soundId, double priority, int32_t loop) {
    if (!Audio_Running()) return -1;
    CAudioAsset* asset = nullptr;
    if (int32_t refused = Audio_RefusePlay(soundId, asset, -1); refused != -2) return refused;
    CAudioVoice* v = nullptr;
    if (int32_t refused = Audio_TakeVoice(soundId, priority, v, asset); refused != -2) return refused;
    // A queue gets its existing voice back from Audio_AllocVoice, so it may already be playing.
    // This has to come before Audio_FillVoice, which would give the running voice a new id.
    if (IsPlayQueueId(soundId) && AL().State(VoiceSource(v)) == SourceState::Playing) return -1;
    LogALError("Error before playing sample %d\n");
    Audio_FillVoice(v, soundId, loop >= 1, priority);
    v->listenerMask = g_AudioDefaultListenerMask;
    const uint32_t s = VoiceSource(v);
    AL().SetFloat(s, SourceFloat::MaxDistance, 100000.0f);
    // Audio_FillVoice has just set the voice's own gain to 1, so the sound's gain is the level to
    // start from.
    AL().SetFloat(s, SourceFloat::Gain, asset->gain);
    AL().SetFloat(s, SourceFloat::Pitch, asset->pitch);
    // A relative source at the origin sits on the listener, so the sound is neither panned nor
    // weakened by distance, wherever the listener moves.
    AL().SetRelative(s, true);
    AL().SetVector(s, SourceVector::Position, 0, 0, 0);
    AL().SetVector(s, SourceVector::Velocity, 0, 0, 0);
    Audio_StartVoice(asset, v);
    LogALError("Error playing simple sound %d\n");
    return v->voiceId;
}

int32_t Audio_PlaySoundAt(int32_t soundId, double x, double y, double z, double falloffReference,
                          double falloffMaximum, double falloffFactor, int32_t loop, double priority) {
    if (!Audio_Running()) return -1;
    CAudioAsset* asset = nullptr;
    // A sound whose group is not loaded answers 0 here, where Audio_PlaySimpleSound answers -1.
    if (int32_t refused = Audio_RefusePlay(soundId, asset, 0); refused != -2) return refused;
    CAudioVoice* v = nullptr;
    if (int32_t refused = Audio_TakeVoice(soundId, priority, v, asset); refused != -2) return refused;
    Audio_FillVoice(v, soundId, loop > 0, priority);
    const uint32_t s = VoiceSource(v);
    LogALError("Error prior to playing sample\n%d\n");
    // The position below is in world coordinates; the source may still be set relative from an
    // earlier simple play.
    AL().SetRelative(s, false);
    AL().SetFloat(s, SourceFloat::Gain, asset->gain);
    AL().SetFloat(s, SourceFloat::Pitch, asset->pitch);
    LogALError("Error setting sample buffer\n%d\n");
    AL().SetFloat(s, SourceFloat::MaxDistance, float(falloffMaximum));
    LogALError("Error playing sample\n%d\n");
    AL().SetFloat(s, SourceFloat::ReferenceDistance, float(falloffReference));
    // With the inverse model set in Audio_Init, a reference of 100 and a factor of 1 halve the
    // gain at distance 200: 100 / (100 + 1 * (200 - 100)) = 0.5.
    AL().SetFloat(s, SourceFloat::RolloffFactor, float(falloffFactor));
    AL().SetVector(s, SourceVector::Position, float(x), float(y), float(z));
    AL().SetVector(s, SourceVector::Velocity, 0, 0, 0);
    LogALError("Error updating sample position\n%d\n");
    Audio_StartVoice(asset, v);
    return v->voiceId;
}

// ---------------------------------------------------------------- control

void Audio_ReleaseVoice(CAudioVoice* v) {
    if (!v) return;
    v->active = false;
    v->stopping = 0;
    v->stopRequested = false;
    if (v->emitter) v->emitter->RemoveVoice(v);
    v->emitter = nullptr;
    // Comes before the buffer is detached, because setting buffer 0 empties the source's queue and
    // the play queue has to get its buffers back first.
    Audio_QueueFinished(v, v->soundId, true);
    if (HasSource(v)) AL().SetBuffer(VoiceSource(v), 0);
}

// An immediate stop ends a buffered sound and releases its voice at once, while an Ogg voice is
// only asked to stop and stays active. A soft stop mutes the voice now and leaves the real stop to
// Audio_Tick.
void Audio_StopVoice(CAudioVoice* v, bool immediate) {
    if (g_AudioDisabled || !v) return;
    // A play queue's voice goes on even when inactive, since its source may still hold queued
    // buffers.
    if (!v->active && !IsPlayQueueId(v->soundId)) return;
    if (immediate) {
        v->stopRequested = true;
        if (v->oggPlayed) {
            g_OggAudio.StopSound(v->sourceIndex);
            return;
        }
        if (HasSource(v)) AL().Stop(VoiceSource(v));
        if (int32_t error = AL().TakeError())
            g_OutputConsole.Output("Error stopping sound %d error code %d\n", v->soundId, error);
        Audio_ReleaseVoice(v);
        return;
    }
    // A second soft stop must not restart the count, which would put off the real stop.
    if (v->stopping != 0) return;
    v->stopping = 1;
    v->gain = 0;
    v->priority = kSoftStopPriority;
    if (HasSource(v)) AL().SetFloat(VoiceSource(v), SourceFloat::Gain, 0);
}

void Audio_StopSound(int32_t id) {
    if (!Audio_Running()) return;
    if (id >= kVoiceBase) {
        Audio_StopVoice(Audio_FindVoice(id), false);
        return;
    }
    // An Ogg voice already told to stop can still be active; it is skipped so that it does not
    // begin a second stop.
    for (auto& v : g_AudioVoices)
        if (v->soundId == id && !v->stopRequested) Audio_StopVoice(v.get(), false);
}

void Audio_StopAll(bool immediate) {
    for (auto& v : g_AudioVoices) Audio_StopVoice(v.get(), immediate);
}

void Audio_StopGroup(int32_t group) {
    for (auto& v : g_AudioVoices) {
        if (!v->active) continue;
        CAudioAsset* a = Audio_GetSound(v->soundId);
        // A soft stop, so these voices stay active for now; AudioGroup_CanUnload holds the unload
        // back until they are done.
        if (a && a->group == group) Audio_StopVoice(v.get(), false);
    }
}

void Audio_PauseVoice(CAudioVoice* v) {
    if (!v || !v->active || !Audio_GetSound(v->soundId) || !HasSource(v)) return;
    if (v->oggPlayed) {
        g_OggAudio.PauseSound(v->sourceIndex);
        return;
    }
    if (AL().State(VoiceSource(v)) != SourceState::Playing) return;
    AL().Pause(VoiceSource(v));
    if (int32_t error = AL().TakeError())
        g_OutputConsole.Output("Error pausing sound %d error code %d\n", v->soundId, error);
}

void Audio_ResumeVoice(CAudioVoice* v) {
    if (!v || !v->active || !Audio_GetSound(v->soundId) || !HasSource(v)) return;
    if (v->oggPlayed) {
        g_OggAudio.ResumeSound(v->sourceIndex);
        return;
    }
    // Only a paused source is resumed. Play on a source that is playing would start it again from
    // the beginning, and on a stopped one it would replay a finished sound.
    if (AL().State(VoiceSource(v)) != SourceState::Paused) return;
    AL().Play(VoiceSource(v));
    if (int32_t error = AL().TakeError())
        g_OutputConsole.Output("Error resuming sound %d error code %d\n", v->soundId, error);
}

void Audio_PauseSound(int32_t id) {
    if (Audio_Running()) ForSoundOrVoice(id, Audio_PauseVoice);
}
void Audio_ResumeSound(int32_t id) {
    if (Audio_Running()) ForSoundOrVoice(id, Audio_ResumeVoice);
}
void Audio_PauseAll() {
    if (!Audio_Running()) return;
    for (auto& v : g_AudioVoices)
        if (v->active) Audio_PauseVoice(v.get());
}
void Audio_ResumeAll() {
    if (!Audio_Running()) return;
    for (auto& v : g_AudioVoices)
        if (v->active) Audio_ResumeVoice(v.get());
}

// ---------------------------------------------------------------- tick

void Audio_Tick() {
    if (!Audio_Running()) return;
    AudioGroup_Update();
    if (g_AudioListener) g_AudioListener->Apply();
    Audio_CheckALError("Audio_Tick Start");
    g_OggAudio.Update();
    Audio_FreeRetiredStreams();
    // The sounds' fades move before the voices are visited, so the levels sent below already use
    // this frame's gains.
    for (OwnedTable<CAudioAsset>* table : {&g_AudioSounds, &g_AudioBufferSounds, &g_AudioPlayQueues})
        for (auto& a : *table)
            if (a) MoveFade(a->gain, a->fadeStep, a->fadeFrames);
    for (auto& slot : g_AudioVoices) {
        CAudioVoice* v = slot.get();
        if (!v->active) continue;
        if (v->stopping != 0) {
            // First tick after a soft stop: the count goes from 1 to 2 and the voice is stopped
            // for real, which releases a buffered one. An Ogg voice that is still active comes by
            // again, goes from 2 to 3 and is reset to 0, after which Audio_AllocVoice may give it
            // to another Ogg sound.
            const int32_t before = v->stopping++;
            if (v->stopping > 2) v->stopping = 0;
            else if (before == 1) Audio_StopVoice(v, true);
            continue;
        }
        MoveFade(v->gain, v->fadeStep, v->fadeFrames);
        // Sent every tick, with or without a fade on the voice, so changes of the sound's or the
        // emitter's gain arrive here too.
        if (HasSource(v)) AL().SetFloat(VoiceSource(v), SourceFloat::Gain, Audio_VoiceLevel(v));
    }
    Audio_UpdateEmitters();
    Audio_UpdateRecorders();
    Audio_UpdateQueues();
    if (int32_t error = AL().TakeError()) g_OutputConsole.Output("OpenAL error: %d (%s)\n", error, "Audio_Tick End");
}

void Audio_SetChannelCount(int32_t count) {
    if (!Audio_Running()) return;
    if (count < 2) count = 2;
    // Compared with the count last asked for, not the sources made, so repeating a request the
    // device could not meet does not cut off the sounds again.
    if (count == g_AudioSourceCount) return;
    g_OutputConsole.Output("Audio setting channel count to %d\n", count);
    // The order counts: voices and the Ogg player stop while their sources exist, emitters drop
    // their raw pointers before the voices are freed, and queued buffers are deleted once no
    // source holds them. The sounds that were playing end here and do not resume.
    Audio_StopAll(true);
    g_OggAudio.Shutdown();
    Audio_ForgetEmitterVoices();
    DeleteSources();
    Audio_DeleteUnqueuedBuffers();
    // The old voices must go, since their indices refer to the deleted pool; Audio_AllocVoice
    // builds new ones on demand.
    g_AudioVoices.clear();
    CreateSources(count);
}

int32_t Audio_GetSourceCount() { return int32_t(g_AudioSources.size()); }

// ---------------------------------------------------------------- start-up and shut-down

void Audio_Init() {
    if (g_AudioDisabled) {
        // Clearing this as well lets code that tests only g_NewAudio, such as Audio_Quit and
        // Audio_GetName, see that the system is off.
        g_NewAudio = false;
        return;
    }
    if (!g_NewAudio) return;
    if (!g_AudioListener) g_AudioListener = std::make_unique<CAudioListener>();
    g_NextVoiceId = kFirstVoiceId;
    // With the built-in cap this asks for 127 + 1 = 128 sources; CreateSources then sets the cap
    // to the number it got.
    CreateSources(g_AudioMaxVoices + 1);
    AL().SetDistanceModel(audio::DistanceModel::Inverse);
    *g_AudioListener = CAudioListener{};
    g_AudioListener->Apply();
    if (int32_t error = AL().TakeError()) g_OutputConsole.Output("OpenAL error: %d (%s)\n", error, "Audio_Init");
}

void Audio_FreeTables() {
    // First, because it waits for the loader threads, which walk g_AudioSounds while they run.
    AudioGroup_FreeAll();
    for (auto& a : g_AudioSounds)
        if (a) a->FreeBuffer();
    g_AudioSounds.clear();
    g_AudioSoundNames.clear();
}

void Audio_Quit() {
    if (!g_NewAudio) return;
    // Readers and loader threads are ended before what they use is freed, and the sources go
    // before the buffers, because OpenAL does not delete a buffer still attached to a source.
    Audio_StopAll(true);
    g_OggAudio.Shutdown();
    Audio_FreeRecorders();
    AudioGroup_FreeAll();
    Audio_ForgetEmitterVoices();
    DeleteSources();
    Audio_DeleteUnqueuedBuffers();
    // Calls AudioGroup_FreeAll once more, which then finds no groups and does nothing.
    Audio_FreeTables();
    g_AudioVoices.clear();
    for (OwnedTable<CAudioAsset>* table : {&g_AudioBufferSounds, &g_AudioPlayQueues, &g_AudioStreams}) {
        for (auto& a : *table)
            if (a) a->FreeBuffer();
        table->clear();
    }
    Audio_FreeEmitters();
    g_AudioListener.reset();
    // Put back so that another Audio_Init asks for 128 sources again instead of one more than the
    // last pool had.
    g_AudioMaxVoices = kBuiltInMaxVoices;
}

// ---------------------------------------------------------------- queries

void Audio_CheckALError(const char* context) {
    int32_t error = AL().TakeError();
    if (error == 0) return;
    if (context) g_OutputConsole.Output("OpenAL error: %d (%s)\n", error, context);
    else g_OutputConsole.Output("OpenAL error: %d\n", error);
}

bool Audio_VoiceIsPlaying(const CAudioVoice* v) {
    if (!v || !v->active) return false;
    // An active Ogg voice counts as playing whatever state its source is in; its active flag
    // decides.
    if (v->oggPlayed) return true;
    if (!HasSource(v)) return false;
    SourceState s = AL().State(VoiceSource(v));
    // A paused sound still counts as playing, so Audio_IsPlaying and Audio_IsPaused can both be
    // true for it.
    return s == SourceState::Playing || s == SourceState::Paused;
}

bool Audio_VoiceIsPaused(const CAudioVoice* v) {
    return v && v->active && HasSource(v) && AL().State(VoiceSource(v)) == SourceState::Paused;
}

// A voice id asks its voice; a sound id asks whether any voice of it does.
static bool AnyVoice(int32_t id, bool (*test)(const CAudioVoice*)) {
    if (!Audio_Running()) return false;
    // Audio_FindVoice may answer null, so a test passed in here has to accept null, as both
    // present ones do.
    if (id >= kVoiceBase) return test(Audio_FindVoice(id));
    for (auto& v : g_AudioVoices)
        if (v->soundId == id && test(v.get())) return true;
    return false;
}

bool Audio_IsPlaying(int32_t id) { return AnyVoice(id, Audio_VoiceIsPlaying); }
bool Audio_IsPaused(int32_t id) { return AnyVoice(id, Audio_VoiceIsPaused); }

// Counts the slots, null ones included, so it is the upper limit of the package's sound ids and
// not the number of sounds.
int32_t Audio_AssetCount() { return int32_t(g_AudioSoundNames.size()); }

bool Audio_Exists(int32_t id) {
    if (g_AudioDisabled) return false;
    // A voice id exists only while its voice plays or is paused. For sound ids only the package
    // table is asked, so buffer sounds, play queues and streams answer false.
    if (id >= kVoiceBase) return Audio_VoiceIsPlaying(Audio_FindVoice(id));
    return id >= 0 && id < int32_t(g_AudioSounds.size()) && g_AudioSounds[size_t(id)] != nullptr;
}

int32_t Audio_GetType(int32_t soundId) {
    if (g_AudioDisabled) return -1;
    CAudioAsset* a = Audio_GetSound(soundId);
    // 1 for a streamed sound, 0 for the other kinds and -1 for no sound.
    return a ? (a->streamed ? 1 : 0) : -1;
}

const char* Audio_GetName(int32_t id) {
    if (!g_NewAudio) return kUndefined;
    if (id >= kVoiceBase) {
        CAudioVoice* v = Audio_FindVoice(id);
        // An ended voice becomes -1, which the range check below turns into the undefined name.
        id = v ? v->soundId : -1;
    }
    if (id < 0 || id >= int32_t(g_AudioSoundNames.size()) || !g_AudioSounds[size_t(id)]) return kUndefined;
    // The pointer belongs to the name table and is good only until Audio_FreeTables clears it,
    // which Audio_Load does too.
    return g_AudioSoundNames[size_t(id)].c_str();
}

int32_t Audio_Find(const char* name) {
    if (!name) return -1;
    // Searched from the end, so when two sounds share a name the higher id is found.
    for (int32_t i = int32_t(g_AudioSoundNames.size()) - 1; i >= 0; --i)
        if (g_AudioSounds[size_t(i)] && g_AudioSoundNames[size_t(i)] == name) return i;
    return -1;
}


