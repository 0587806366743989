// Sync groups: up to one slot's worth of compressed or streamed sounds
// mixed in lockstep by the group's own thread into one pair of 64-KB blocks
// queued on the group's single source. One sample clock drives every
// member, each read at the clock modulo its own length, so members of
// different lengths loop on their own and never drift apart. A member whose
// sound is nearly silent is not decoded and rejoins at the clock's position.
//
// The main thread writes requests and members' play commands under the
// group's "OggMutex"; the thread takes them over every 16 ms and does all
// decoding, mixing and queueing. Threads never print: messages wait in the
// group until the main thread's update prints them.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Files/Base/Console.h"
#include "Files/Code/RealTruncate.h"
#include "Files/Option/Option.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Internal.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Linux/Timing.h"
#include "Platform/Mutex.h"
#include "Platform/Thread.h"

using audio::SourceFloat;
using audio::SourceInt;
using audio::SourceState;

namespace {

constexpr int32_t kHalfBytes = 65536;
constexpr int32_t kHalfSamples = kHalfBytes / 2;
constexpr int32_t kMessageBytes = 2048;
constexpr int32_t kPassMilliseconds = 16;
constexpr float kSilentGain = 0.01f;
constexpr int32_t kSyncGroupGrowth = 8;

enum MemberState : int32_t { kIdle = 0, kPlaying = 1, kLooping = 2, kEnded = 3 };
enum MemberCommand : uint8_t { kMemberPlay = 1, kMemberStop = 8 };

}  // namespace

struct SOggSyncMember {
    OggSoundDecoder decoder;
    CAudioAsset* sound = nullptr;
    int32_t state = kIdle;
    float gain = 0;  // the gain mixed last time
    int64_t totalSamples = 0;
    int32_t buffersPlayed = 0;
    std::unique_ptr<int16_t[]> block;
    // The thread's: the image taken with the last start, until it is opened.
    OggImage image;
    // Written by the main thread; read and cleared by the thread under the lock.
    uint8_t active = 0;
    uint8_t command = 0;
    CAudioAsset* pendingSound = nullptr;
    // Taken at each start, so that a member holds its group's file only
    // from a start while its group is loaded until it is closed.
    OggImage pendingImage;
};

struct SOggSyncGroup {
    // Written by the thread, printed and cleared by the main thread, under the lock.
    char message[kMessageBytes] = {};
    bool hasMessage = false;
    // Set by the main thread, read by the thread, under the lock.
    bool quit = false;
    bool started = false;
    std::unique_ptr<SOggSyncMember[]> members;
    int32_t memberCount = 0;
    int32_t added = 0;
    int32_t groupId = -1;
    // The thread's clock; the main thread reads it with the source's offset
    // for the track position. It moves with each block taken back from the
    // source, under the lock.
    std::atomic<int64_t> playedSamples{0};
    int64_t queuedSamples = 0;
    // Times the source ran dry and was restarted: counted by the thread and
    // read by the debug panel, both under the lock.
    int32_t fails = 0;
    std::unique_ptr<uint8_t[]> commandCopies;
    std::unique_ptr<Mutex> lock;
    std::unique_ptr<Thread> thread;
    // Written by the main thread; read and cleared by the thread under the lock.
    bool stopRequest = false, startRequest = false;
    // The game's last pause (true) or resume of the group, false with each
    // start: written by the main thread and read by the thread, under the
    // lock. The thread sets the source to it after each pass's start or
    // refill, so that a pause sent in the step of a start, or a pause and a
    // resume sent together, ends as the last one asked.
    bool paused = false;
    bool loop = false;
    bool playing = false;
    std::unique_ptr<int16_t[]> mix;  // two halves, one per group buffer
    uint32_t buffers[2] = {0, 0};
    uint32_t source = 0;
    int32_t currentHalf = 0;
    // The buffers at the end of the source's queue that were queued after
    // it had run dry: it never played them, although a stopped source
    // counts every buffer it holds as processed. Thread only.
    int32_t unplayed = 0;
    // Samples per half for the first member's channel count.
    int32_t samplesPerHalf = kHalfSamples;
    int32_t channels = 1;
    int32_t rate = 0;

    void Message(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FreeMembers();
};

void SOggSyncGroup::Message(const char* format, ...) {
    char one[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(one, sizeof one, format, args);
    va_end(args);
    MutexGuard guard(*lock);
    const size_t used = std::strlen(message);
    std::snprintf(message + used, sizeof message - used, "%s", one);
    hasMessage = true;
}

void SOggSyncGroup::FreeMembers() {
    members.reset();
    commandCopies.reset();
    memberCount = 0;
}

namespace {

// The mixing rule: the member's samples scaled by a gain that moves in a
// straight line from its last mixed gain to its present one over the
// block, added to the mix and kept inside the 16-bit range.
void SyncGroup_MixBlock(int16_t* out, const int16_t* in, int32_t n, float from, float to) {
    for (int32_t i = 0; i < n; ++i) {
        const float g = from + (to - from) * float(i) / float(n);
        // A game may set any gain. The scaled sample is held where the sum's
        // clamp gives the same answer as an unbounded one would.
        const int32_t sum = Real_ClampToInt32(g * float(in[i]), -65535, 65535) + int32_t(out[i]);
        out[i] = int16_t(std::clamp(sum, -32767, 32767));
    }
}

void CloseMember(SOggSyncGroup& g, SOggSyncMember& m) {
    m.decoder.Close();
    m.state = kIdle;
    m.buffersPlayed = 0;
    MutexGuard guard(*g.lock);
    m.active = 0;
}

// Decodes up to one block into the member's own block and mixes it into
// the group's current half; the bytes decoded.
int32_t DecodeAndMix(SOggSyncGroup& g, SOggSyncMember& m, bool loop) {
    uint8_t* block = reinterpret_cast<uint8_t*>(m.block.get());
    int32_t filled = 0;
    bool rewound = false;
    int32_t sinceRewind = 0;
    while (filled < kHalfBytes) {
        const long n = m.decoder.Read(block + filled, kHalfBytes - filled);
        if (n < 0) {
            g.Message("ov_read error: %d\n", int(n));
            return 0;
        }
        if (n == 0) {
            // A looping stream that gives nothing after a rewind would rewind forever.
            if (!loop || (rewound && sinceRewind == 0)) break;
            if (int r = m.decoder.RewindRaw(); r != 0) {
                g.Message("ov_raw_seek error %d\n", r);
                break;
            }
            rewound = true;
            sinceRewind = 0;
            continue;
        }
        filled += int32_t(n);
        sinceRewind += int32_t(n);
    }
    if (filled > 0) {
        const float to = m.sound->gain;
        SyncGroup_MixBlock(g.mix.get() + g.currentHalf * kHalfSamples, m.block.get(), filled / 2, m.gain, to);
        m.gain = to;
    }
    return filled;
}

void OpenMembers(SOggSyncGroup& g, int32_t count, bool loop) {
    for (int32_t i = 0; i < count; ++i) {
        SOggSyncMember& m = g.members[i];
        if (!m.sound) continue;
        m.gain = m.sound->gain;
        // plays nothing (its group's file gone, say); the others go on
        if (m.decoder.Open(std::move(m.image)) < 0) continue;
        // A member that ended or was stopped with its audio group plays
        // again from the start like the others, not for one block.
        {
            MutexGuard guard(*g.lock);
            m.active = 1;
        }
        m.state = loop ? kLooping : kPlaying;
        m.buffersPlayed = 0;
        m.totalSamples = m.decoder.TotalSamples();
        if (m.sound->gain < kSilentGain) continue;
        if (DecodeAndMix(g, m, loop) == 0) CloseMember(g, m);
    }
}

void NextBlocks(SOggSyncGroup& g, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        SOggSyncMember& m = g.members[i];
        if (m.state == kIdle || !m.sound) continue;
        uint8_t active;
        {
            MutexGuard guard(*g.lock);
            active = m.active;
        }
        if (m.sound->gain >= kSilentGain && active) {
            ++m.buffersPlayed;
            // A group that does not loop reads each member once along the
            // clock: taken modulo its length, the clock would start a member
            // that has ended over again, a piece at every block.
            if (!g.loop && m.totalSamples > 0 && g.queuedSamples >= m.totalSamples) {
                m.state = kEnded;
            } else {
                const int64_t expected = m.totalSamples > 0 ? g.queuedSamples % m.totalSamples : 0;
                if (m.decoder.PcmTell() != expected) m.decoder.PcmSeek(expected);
                if (DecodeAndMix(g, m, g.loop) == 0) m.state = kEnded;
            }
        }
        if (m.state == kEnded) CloseMember(g, m);
    }
}

void Upload(SOggSyncGroup& g, int32_t half, uint32_t buffer) {
    AL().BufferData(buffer, g.channels == 1 ? 1 : 2, g.mix.get() + half * kHalfSamples, kHalfBytes,
                    g.rate > 0 ? g.rate : 44100);
}

void ZeroHalf(SOggSyncGroup& g, int32_t half) {
    std::memset(g.mix.get() + half * kHalfSamples, 0, kHalfBytes);
}

void StopSource(SOggSyncGroup& g) {
    AL().Stop(g.source);
    for (int32_t k = AL().GetInt(g.source, SourceInt::BuffersQueued); k > 0; --k) AL().Unqueue(g.source);
    g.unplayed = 0;
}

// Plays the source from the first buffer of its queue.
void PlaySource(SOggSyncGroup& g) {
    AL().Play(g.source);
    g.unplayed = 0;
}

void StartGroup(SOggSyncGroup& g, int32_t& n) {
    // Started again while it plays: from the beginning, with both buffers
    // taken back from the source before they are filled and queued anew.
    StopSource(g);
    ZeroHalf(g, 0);
    ZeroHalf(g, 1);
    g.queuedSamples = 0;
    n = 0;
    for (int32_t i = 0; i < g.memberCount; ++i)
        if (g.members[i].sound) n = i + 1;
    g.currentHalf = 0;
    // The first block too plays a member once unless the group loops.
    OpenMembers(g, n, g.loop);
    // The mix takes the first member's format.
    SOggSyncMember& first = g.members[0];
    g.channels = first.decoder.IsOpen() ? first.decoder.Channels() : 1;
    g.rate = first.decoder.IsOpen() ? first.decoder.Rate() : 44100;
    g.samplesPerHalf = kHalfBytes / (g.channels * 2);
    Upload(g, 0, g.buffers[0]);
    g.currentHalf = 1;
    g.queuedSamples += g.samplesPerHalf;
    g.playedSamples = g.queuedSamples;
    NextBlocks(g, n);
    Upload(g, 1, g.buffers[1]);
    g.queuedSamples += g.samplesPerHalf;
    AL().Queue(g.source, 2, g.buffers);
    g.playedSamples = g.queuedSamples;
    // Audible before it plays: the device mixes from the moment the source
    // plays, and what it mixed before a later gain change would be the
    // group's first samples, silenced. On a busy machine that is no short
    // time: a mixer that fell behind while the play waited for it catches
    // up as the play returns.
    AL().SetFloat(g.source, SourceFloat::Gain, 1.0f);
    PlaySource(g);
    g.currentHalf = 0;
}

// Takes the first count buffers back from the source, which has played
// them, and queues each again with the next block of the mix.
void Refill(SOggSyncGroup& g, int32_t n, int32_t count) {
    for (int32_t k = count; k > 0; --k) {
        const int64_t played = g.queuedSamples + g.samplesPerHalf;
        uint32_t buffer;
        {
            // The track position is the source's offset, which counts from
            // the first buffer still queued, plus the clock: the two change
            // together here, so that a reader never sees one without the
            // other (a block ahead, or behind while the next one decodes).
            MutexGuard guard(*g.lock);
            buffer = AL().Unqueue(g.source);
            if (buffer != 0) g.playedSamples = played;
        }
        if (buffer == 0) break;
        ZeroHalf(g, g.currentHalf);
        NextBlocks(g, n);
        Upload(g, g.currentHalf, buffer);
        g.currentHalf ^= 1;
        g.queuedSamples = played;
        AL().Queue(g.source, 1, &buffer);
        // A source that ran dry before the block came stays stopped, the
        // block unplayed, until the restart; found playing, it was playing
        // when the block came and will play it.
        if (AL().State(g.source) == SourceState::Stopped) ++g.unplayed;
    }
}

// Pauses or plays the source as the game last asked, going by its state
// now rather than at the top of the pass: a start or a restart of this pass
// has just played it, paused or not. A stopped source stays stopped; the
// next start plays it.
void HoldAsAsked(SOggSyncGroup& g, bool paused) {
    const SourceState now = AL().State(g.source);
    if (paused && now == SourceState::Playing) AL().Pause(g.source);
    else if (!paused && now == SourceState::Paused) AL().Play(g.source);
}

int32_t SyncGroupThread_Main(Thread* thread) {
    SOggSyncGroup& g = *static_cast<SOggSyncGroup*>(thread->Argument());
    int32_t n = 0;
    for (;;) {
        const int64_t t0 = Timing_Time();
        bool quit, start, stop, paused;
        {
            MutexGuard guard(*g.lock);
            quit = g.quit;
            start = g.startRequest;
            stop = g.stopRequest;
            paused = g.paused;
            g.startRequest = g.stopRequest = false;
            for (int32_t i = 0; i < g.memberCount; ++i) {
                SOggSyncMember& m = g.members[i];
                g.commandCopies[i] = m.command;
                m.command = 0;
                m.sound = m.pendingSound;
                if (start) m.image = std::move(m.pendingImage);
            }
        }
        if (quit) break;
        // Members whose audio group is unloading: closed before anything
        // else reads them.
        for (int32_t i = 0; i < g.memberCount; ++i) {
            SOggSyncMember& m = g.members[i];
            if (!(g.commandCopies[i] & kMemberStop)) continue;
            if (m.state != kIdle) CloseMember(g, m);
            m.image = {};
        }
        const SourceState state = AL().State(g.source);
        if (start) StartGroup(g, n);
        if (stop) {
            StopSource(g);
            n = 0;
        } else if (!start && n > 0 && state == SourceState::Stopped) {
            // The source ran dry before a refill: what it played is filled
            // again behind the blocks it never reached, and it plays on from
            // the first of those, so that no block is skipped or counted
            // as played before it is.
            Refill(g, n, AL().GetInt(g.source, SourceInt::BuffersQueued) - g.unplayed);
            PlaySource(g);
            MutexGuard guard(*g.lock);
            ++g.fails;
        } else if (!start && state == SourceState::Playing) {
            // A playing source's processed buffers are the ones it played.
            Refill(g, n, AL().GetInt(g.source, SourceInt::BuffersProcessed));
        }
        HoldAsAsked(g, paused);
        const double elapsed = double(Timing_Time() - t0) * 0.001;
        const int32_t sleep = int32_t(kPassMilliseconds - elapsed);
        if (sleep > 0) Thread_Sleep(sleep);
    }
    AL().Stop(g.source);
    for (int32_t i = 0; i < g.memberCount; ++i)
        if (g.members[i].state != kIdle) CloseMember(g, g.members[i]);
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- main-thread side

void SyncGroupDeleter::operator()(SOggSyncGroup* group) const { delete group; }

SOggSyncGroup* COggAudio::SyncGroupOf(int32_t group) {
    if (group < 0 || group >= int32_t(m_syncGroups.size())) return nullptr;
    return m_syncGroups[size_t(group)].get();
}

int32_t COggAudio::CreateSyncGroup(bool looping) {
    std::unique_ptr<SOggSyncGroup, SyncGroupDeleter> record(new SOggSyncGroup);
    record->loop = looping;
    // The group plays through a source and two buffers of its own. A device
    // with no source left (the pool took them all) refuses the group: its
    // thread must never drive a source it does not own.
    Audio_CheckALError("Audio_CreateSyncGroup");
    AL().GenSources(1, &record->source);
    if (AL().TakeError() != 0) {
        g_OutputConsole.Output("audio_create_sync_group : the device gave no source for the group\n");
        return -1;
    }
    AL().GenBuffers(2, record->buffers);
    if (AL().TakeError() != 0) {
        g_OutputConsole.Output("audio_create_sync_group : the device gave no buffers for the group\n");
        AL().DeleteSources(1, &record->source);
        return -1;
    }
    size_t slot = 0;
    while (slot < m_syncGroups.size() && m_syncGroups[slot]) ++slot;
    if (slot == m_syncGroups.size()) m_syncGroups.resize(m_syncGroups.size() + kSyncGroupGrowth);
    SOggSyncGroup& g = *record;
    m_syncGroups[slot] = std::move(record);

    const int32_t perSlot = m_slotCount > 0 ? m_channelCount / m_slotCount : 32;
    g.members.reset(new SOggSyncMember[size_t(perSlot)]);
    g.memberCount = perSlot;
    for (int32_t i = 0; i < perSlot; ++i) g.members[i].block.reset(new int16_t[kHalfSamples]);
    g.groupId = int32_t(slot);
    g.mix.reset(new int16_t[2 * kHalfSamples]());
    AL().SetFloat(g.source, SourceFloat::Gain, 0);
    AL().SetRelative(g.source, true);
    g.currentHalf = 0;
    g.commandCopies.reset(new uint8_t[size_t(perSlot)]());
    g.lock = std::make_unique<Mutex>("OggMutex");
    g.thread = std::make_unique<Thread>();
    if (!g.thread->Start(SyncGroupThread_Main, &g)) {
        g_OutputConsole.Output("Error %d creating ogg thread\n", g.thread->LastError());
        g.FreeMembers();
        g.thread.reset();
        g.lock.reset();
    } else {
        g.started = true;
    }
    return int32_t(slot);
}

void COggAudio::DestroySyncGroup(int32_t group) {
    SOggSyncGroup* g = SyncGroupOf(group);
    if (!g) return;
    if (g->started) {
        {
            MutexGuard guard(*g->lock);
            g->quit = true;
        }
        g->thread->WaitForExit();
        if (g->hasMessage) g_OutputConsole.Output("%s", g->message);
        g->FreeMembers();
    }
    AL().DeleteSources(1, &g->source);
    AL().DeleteBuffers(2, g->buffers);
    m_syncGroups[size_t(group)].reset();
}

void COggAudio::DestroyAllSyncGroups() {
    for (size_t i = 0; i < m_syncGroups.size(); ++i) DestroySyncGroup(int32_t(i));
    m_syncGroups.clear();
}

void COggAudio::PrintSyncGroupMessages() {
    for (auto& g : m_syncGroups) {
        if (!g || !g->started) continue;
        MutexGuard guard(*g->lock);
        if (!g->hasMessage) continue;
        g_OutputConsole.Output("%s", g->message);
        g->message[0] = 0;
        g->hasMessage = false;
    }
}

int32_t COggAudio::PlayInSyncGroup(int32_t group, CAudioAsset* sound) {
    if (Audio_StreamFileMissing(sound)) return -1;
    SOggSyncGroup* g = SyncGroupOf(group);
    if (!g || !g->started) return -1;
    const int32_t index = g->added;
    // Refused past the members the group has, without an index that would
    // name a member that does not exist.
    if (index >= g->memberCount) {
        g_OutputConsole.Output("Too many sounds added to sync group, not adding this one.\n");
        return -1;
    }
    ++g->added;
    MutexGuard guard(*g->lock);
    SOggSyncMember& m = g->members[index];
    m.command = kMemberPlay;
    m.pendingSound = sound;
    m.active = 1;
    m.buffersPlayed = 0;
    return index;
}

void COggAudio::StartSyncGroup(int32_t group) {
    SOggSyncGroup* g = SyncGroupOf(group);
    if (!g || !g->started || g->added == 0) return;
    // A streamed member whose group was unloaded and loaded again since it
    // was added looks for its file again, as a play does.
    for (int32_t i = 0; i < std::min(g->added, g->memberCount); ++i) {
        CAudioAsset* sound = g->members[i].pendingSound;
        if (!sound || !sound->streamed || !sound->streamPath.empty() || !AudioGroup_IsLoaded(sound->group)) continue;
        Audio_ResolveStreamPath(sound);
        Audio_StreamFileMissing(sound);
    }
    MutexGuard guard(*g->lock);
    for (int32_t i = 0; i < std::min(g->added, g->memberCount); ++i) {
        SOggSyncMember& m = g->members[i];
        m.pendingImage = m.pendingSound ? AudioGroup_OggImage(m.pendingSound) : OggImage{};
    }
    g->startRequest = true;
    // The start plays from the beginning whatever played before: a stop or
    // a pause asked for earlier in the same step must not silence it.
    g->stopRequest = false;
    g->paused = false;
    g->playing = true;
}

void COggAudio::StopSyncMembersOfGroup(int32_t audioGroup) {
    for (auto& g : m_syncGroups) {
        if (!g || !g->started) continue;
        MutexGuard guard(*g->lock);
        for (int32_t i = 0; i < std::min(g->added, g->memberCount); ++i) {
            SOggSyncMember& m = g->members[i];
            if (!m.pendingSound || m.pendingSound->group != audioGroup) continue;
            m.command |= kMemberStop;
            m.pendingImage = {};
        }
    }
}

void COggAudio::StopSyncGroup(int32_t group) {
    SOggSyncGroup* g = SyncGroupOf(group);
    if (!g || !g->started) return;
    MutexGuard guard(*g->lock);
    g->stopRequest = true;
    g->playing = false;
}

void COggAudio::PauseSyncGroup(int32_t group) {
    SOggSyncGroup* g = SyncGroupOf(group);
    if (!g || !g->started) return;
    MutexGuard guard(*g->lock);
    g->paused = true;
}

void COggAudio::ResumeSyncGroup(int32_t group) {
    SOggSyncGroup* g = SyncGroupOf(group);
    if (!g || !g->started) return;
    MutexGuard guard(*g->lock);
    g->paused = false;
}

double COggAudio::GetSyncGroupTrackPos(int32_t group) {
    SOggSyncGroup* g = SyncGroupOf(group);
    if (!g) return -1;
    double rate = 44100;
    if (g->started && g->memberCount > 0) {
        CAudioAsset* first;
        {
            MutexGuard guard(*g->lock);
            first = g->members[0].pendingSound;
        }
        if (first) {
            if (first->sampleRate == 0) ReadInfo(first);
            if (first->sampleRate > 0) rate = first->sampleRate;
        }
    }
    int64_t position;
    {
        MutexGuard guard(*g->lock);
        position = AL().GetInt(g->source, SourceInt::SampleOffset) + g->playedSamples.load();
    }
    return double(position) / rate;
}

bool COggAudio::SyncGroupsHold(const CAudioAsset* sound) {
    for (auto& g : m_syncGroups) {
        if (!g || !g->started) continue;
        for (int32_t i = 0; i < std::min(g->added, g->memberCount); ++i)
            if (g->members[i].pendingSound == sound) return true;
    }
    return false;
}

bool COggAudio::IsSyncGroupPlaying(int32_t group) {
    if (!Audio_Running()) return false;
    SOggSyncGroup* g = SyncGroupOf(group);
    if (!g || !g->started) return false;
    MutexGuard guard(*g->lock);
    return g->playing;
}

bool COggAudio::ViewSyncGroup(SyncGroupView& out) {
    const int32_t index = m_syncDebugIndex;
    SOggSyncGroup* g = SyncGroupOf(index);
    if (!g) return false;
    out.index = index;
    out.added = g->added;
    out.memberCount = g->memberCount;
    out.source = g->source;
    out.queuedSamples = g->playedSamples.load();
    out.sounds.clear();
    if (!g->started) return true;
    MutexGuard guard(*g->lock);
    out.fails = g->fails;
    for (int32_t i = 0; i < std::min(g->added, g->memberCount); ++i) out.sounds.push_back(g->members[i].pendingSound);
    return true;
}

// ---------------------------------------------------------------- the script's entry points

int32_t Audio_CreateSyncGroup(bool looping) {
    const int32_t id = g_OggAudio.CreateSyncGroup(looping);
    Audio_CheckALError("Audio_CreateSyncGroup");
    return id;
}

int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId) {
    if (!Audio_Running()) return -1;
    CAudioAsset* sound = Audio_GetSound(soundId);
    if (!sound) {
        g_OutputConsole.Output("Error: no sound exists for soundid %d\n", soundId);
        return -1;
    }
    if (!sound->OggPlayed()) {
        g_OutputConsole.Output("Error: cannot play uncompressed sounds in a sync group\n");
        return -1;
    }
    if (!AudioGroup_IsLoaded(sound->group)) {
        g_OutputConsole.Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->group);
        return -1;
    }
    if (sound->streamed && sound->streamPath.empty()) Audio_ResolveStreamPath(sound);
    return g_OggAudio.PlayInSyncGroup(group, sound);
}
