// Sync groups in games played in process: the builtins through game code
// (null device), and what the group's thread mixes, read back from OpenAL
// Soft's "wave" driver in a child process and checked against a Python
// model of the lockstep clock, the gain ramp and the clamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Run/RunnerFlags.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Internal.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Support/DS_Tables.h"
#include "SoundGameFixture.h"
#include "support/BuiltinCall.h"

namespace {

using namespace soundgame;
using namespace gamescript;

constexpr const char* kChildVariable = "RUNNER_SYNC_WAVE_CHILD";
// Two looping members of different lengths, loud enough that their sum clamps.
const ToneShape kLong{.rate = 44100, .channels = 1, .seconds = 0.5, .frequency = 441.0, .amplitude = 0.6};
const ToneShape kShort{.rate = 44100, .channels = 1, .seconds = 0.25, .frequency = 441.0, .amplitude = 0.6};
constexpr int kBlock = 32768;
// A member of an audio group, longer than two blocks.
const ToneShape kGroupTone{.rate = 44100, .channels = 1, .seconds = 1.5, .frequency = 441.0, .amplitude = 0.5};

// What a group's source has played since its start, read from the group's
// own clock, which counts the two blocks a start queues from the outset
// (the members here play at 44100 Hz). Before the first start it is below 0.
double Played(int group) { return g_OggAudio.GetSyncGroupTrackPos(group) - 2.0 * kBlock / 44100; }

class SyncGroupGame : public SoundGameTest {
protected:
    // After a start: frames until the start has been taken (the clock of a
    // group that played on for longer went back) and the group has played
    // that long since, however slowly a loaded machine lets it get there.
    bool PlayedSinceStart(int group, double seconds) {
        return FramesUntil([&] { return Played(group) < 1.0; }) &&
               FramesUntil([&] { return Played(group) >= seconds; });
    }
    // Stops the group and runs frames until its thread has stopped the
    // source (and taken its buffers back) and the device has mixed a tenth
    // of a second since: the mix holds a gap there however far the mixer
    // runs behind the game on a busy machine, where a mixer catching up
    // would otherwise go on straight to whatever plays next.
    bool StopWithAGap(int group) {
        CallBuiltin("audio_stop_sync_group", {group});
        g_OggAudio.SetSyncDebugIndex(group);
        COggAudio::SyncGroupView view;
        const bool viewed = g_OggAudio.ViewSyncGroup(view);
        g_OggAudio.SetSyncDebugIndex(-1);
        if (!viewed) return false;
        const uint32_t source = view.source;
        if (!FramesUntil([&] {
                return AL().State(source) != audio::SourceState::Playing &&
                       AL().GetInt(source, audio::SourceInt::BuffersQueued) == 0;
            }))
            return false;
        const int64_t stopped = MixClock();
        return FramesUntil([&] { return MixClock() - stopped >= 100000000; });
    }
    void TearDown() override {
        SoundGameTest::TearDown();
        DsTables_FreeAll();
        g_DebugOverlayFlags = 0;
    }
    // Sounds 0 and 1 are Ogg images played from memory, 2 a WAV.
    bool StartWith(const std::string& code) {
        Tone("a.ogg", kLong);
        Tone("b.ogg", kShort);
        Tone("w.wav", kShort);
        return Start(std::string(kNewAudio) + "[asm]\n.code controller_create\n" + code +
                     "    exit.i\n[object obj_controller]\nevent create 0 = controller_create\n"
                     "[sound snd_a]\nkind = compressed\naudio = a.ogg\n"
                     "[sound snd_b]\nkind = compressed\naudio = b.ogg\n[sound snd_w]\naudio = w.wav\n"
                     "[room room_one]\ninstance = obj_controller 0 0\n");
    }
};

TEST_F(SyncGroupGame, BuiltinsBuildStartStopAndDestroyAGroup) {
    const std::string code =
        // 0.5 reads as the integer 0: a group that does not loop.
        Keep("g", "audio_create_sync_group", {"0.5"}) + ShowVar("global.g") +
        Show("audio_play_in_sync_group", {"global.g", "2", "0", "0"}) + Show("audio_play_in_sync_group", {"global.g", "99", "0", "0"}) +
        Do("audio_start_sync_group", {"global.g"}) + Show("audio_sync_group_is_playing", {"global.g"}) +
        Show("audio_play_in_sync_group", {"global.g", "0", "0", "0"}) + Show("audio_play_in_sync_group", {"global.g", "1", "0", "0"}) +
        Do("audio_start_sync_group", {"global.g"}) + Show("audio_sync_group_is_playing", {"global.g"}) +
        Show("audio_sync_group_get_track_pos", {"7"}) + Show("audio_sync_group_is_playing", {"7"}) +
        Show("audio_create_sync_group", {"1"});
    ASSERT_TRUE(StartWith(code));
    EXPECT_EQ(Take(), "0;-1;-1;0;0;1;1;-1;0;1;");
    const std::string console = Console();
    EXPECT_NE(console.find("Error: cannot play uncompressed sounds in a sync group\n"), std::string::npos);
    EXPECT_NE(console.find("Error: no sound exists for soundid 99\n"), std::string::npos);

    // The clock runs on as the thread queues blocks.
    ASSERT_TRUE(FramesUntil([] { return g_OggAudio.GetSyncGroupTrackPos(0) > 0; }));
    const double early = g_OggAudio.GetSyncGroupTrackPos(0);
    EXPECT_TRUE(FramesUntil([&] { return g_OggAudio.GetSyncGroupTrackPos(0) > early; }));

    g_OggAudio.PauseSyncGroup(0);
    PlayFor(100);
    g_OggAudio.ResumeSyncGroup(0);
    g_OggAudio.StopSyncGroup(0);
    EXPECT_FALSE(g_OggAudio.IsSyncGroupPlaying(0));
    g_OggAudio.DestroySyncGroup(0);
    EXPECT_EQ(g_OggAudio.GetSyncGroupTrackPos(0), -1);
    EXPECT_EQ(Audio_CreateSyncGroup(false), 0) << "a destroyed group's slot is taken again";

    // One slot's worth of members (32 with the default pool); the next is
    // refused without an index.
    for (int i = 0; i < 32; ++i) ASSERT_EQ(Audio_PlayInSyncGroup(0, i % 2), i);
    EXPECT_EQ(Audio_PlayInSyncGroup(0, 0), -1);
    EXPECT_NE(Console().find("Too many sounds added to sync group, not adding this one.\n"), std::string::npos);
    // The panel replaces the whole flag word (the voice panel and the
    // banner go); -1 hides everything.
    g_DebugOverlayFlags = 0x10 | 0x1;
    CallBuiltin("audio_sync_group_debug", {0});
    EXPECT_EQ(g_DebugOverlayFlags, 0x20);
    EXPECT_EQ(g_OggAudio.SyncDebugIndex(), 0);
    CallBuiltin("audio_sync_group_debug", {-1});
    EXPECT_EQ(g_DebugOverlayFlags, 0);
}

// A game starts a group again while it plays, with or without stopping it
// first in the same step: it plays again from the beginning, and the device
// is never asked to refill buffers it still holds.
TEST_F(SyncGroupGame, StartedAgainWhilePlayingItPlaysFromTheBeginning) {
    ASSERT_TRUE(StartWith(""));
    for (bool stopFirst : {false, true}) {
        SCOPED_TRACE(stopFirst ? "stopped and started in one step" : "started again");
        const int group = int(CallBuiltin("audio_create_sync_group", {1}).Real());
        ASSERT_EQ(CallBuiltin("audio_play_in_sync_group", {group, 0}).Real(), 0);
        ASSERT_EQ(CallBuiltin("audio_play_in_sync_group", {group, 1}).Real(), 1);
        CallBuiltin("audio_start_sync_group", {group});
        ASSERT_TRUE(PlayedSinceStart(group, 1.5));
        if (stopFirst) CallBuiltin("audio_stop_sync_group", {group});
        CallBuiltin("audio_start_sync_group", {group});
        EXPECT_TRUE(FramesUntil([&] { return Played(group) < 1.0; })) << "the clock went back to the start";
        const double restarted = g_OggAudio.GetSyncGroupTrackPos(group);
        EXPECT_TRUE(FramesUntil([&] { return g_OggAudio.GetSyncGroupTrackPos(group) > restarted + 0.5; }))
            << "and runs on";
        EXPECT_EQ(CallBuiltin("audio_sync_group_is_playing", {group}).Real(), 1);
        CallBuiltin("audio_destroy_sync_group", {group});
    }
    const std::string console = Console();
    EXPECT_EQ(console.find("OpenAL error"), std::string::npos) << console;
}

// What a game asks of a group within one step. RunDry is the device
// having played out all the group queued: its source stopped with every
// buffer processed, which the group's thread next finds as a starved source.
enum class Ask { Start, Pause, Resume, RunDry };

// Requests sent within one step reach the group's thread in one pass, and
// the group ends as the last of them asked: paused, its clock holds while
// the device mixes on (a looping voice keeps it mixing); playing, its clock
// runs on.
TEST_F(SyncGroupGame, AGroupEndsAsTheLastRequestOfAStepAsked) {
    struct Case {
        const char* name;
        bool started, pausedBefore;
        std::vector<Ask> asks;
        bool endsPaused;
    };
    const Case cases[] = {
        {"started and paused", false, false, {Ask::Start, Ask::Pause}, true},
        {"paused and started again", true, false, {Ask::Pause, Ask::Start}, false},
        {"paused and resumed", true, false, {Ask::Pause, Ask::Resume}, false},
        {"resumed and paused", true, true, {Ask::Resume, Ask::Pause}, true},
        {"paused as it ran dry", true, false, {Ask::Pause, Ask::RunDry}, true},
    };
    ASSERT_TRUE(StartWith(""));
    CallBuiltin("audio_play_sound", {2, 1, 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int group = int(CallBuiltin("audio_create_sync_group", {1}).Real());
        ASSERT_EQ(CallBuiltin("audio_play_in_sync_group", {group, 0}).Real(), 0);
        g_OggAudio.SetSyncDebugIndex(group);
        COggAudio::SyncGroupView view;
        ASSERT_TRUE(g_OggAudio.ViewSyncGroup(view));
        const uint32_t source = view.source;
        const auto isPaused = [&] { return AL().State(source) == audio::SourceState::Paused; };
        if (c.started) {
            CallBuiltin("audio_start_sync_group", {group});
            ASSERT_TRUE(PlayedSinceStart(group, 0.3));
        }
        if (c.pausedBefore) {
            CallBuiltin("audio_pause_sync_group", {group});
            ASSERT_TRUE(FramesUntil(isPaused));
        }
        const double before = Played(group);
        for (Ask ask : c.asks) {
            switch (ask) {
                case Ask::Start: CallBuiltin("audio_start_sync_group", {group}); break;
                case Ask::Pause: CallBuiltin("audio_pause_sync_group", {group}); break;
                case Ask::Resume: CallBuiltin("audio_resume_sync_group", {group}); break;
                case Ask::RunDry: AL().Stop(source); break;
            }
        }
        // Each case goes on to the next when its group ends otherwise.
        if (c.endsPaused) {
            const bool paused = FramesUntil(isPaused);
            EXPECT_TRUE(paused) << "ends paused, at " << Played(group);
            const double held = Played(group);
            const int64_t mixed = MixClock();
            ASSERT_TRUE(FramesUntil([&] { return MixClock() - mixed >= 300000000; }));
            EXPECT_TRUE(!paused || Played(group) == held)
                << "a paused group keeps its place: " << held << " then " << Played(group);
        } else {
            // A start sends the clock back first.
            const bool starts = std::find(c.asks.begin(), c.asks.end(), Ask::Start) != c.asks.end();
            ASSERT_TRUE(!starts || FramesUntil([&] { return Played(group) < before; }));
            const double from = starts ? Played(group) : before;
            EXPECT_TRUE(FramesUntil([&] { return Played(group) >= from + 0.5; })) << "plays on, at " << Played(group);
        }
        if (c.asks.back() == Ask::RunDry) {
            ASSERT_TRUE(g_OggAudio.ViewSyncGroup(view));
            EXPECT_GE(view.fails, 1) << "the thread found the source starved";
        }
        CallBuiltin("audio_destroy_sync_group", {group});
    }
    g_OggAudio.SetSyncDebugIndex(-1);
    EXPECT_EQ(Console().find("OpenAL error"), std::string::npos) << Console();
}

// The game changes its members' gains while the group's thread mixes them:
// set at once, faded over frames, and through the audio group; a member
// faded to silence and back rejoins. The sounds end at the gains asked for
// and the group plays on throughout.
TEST_F(SyncGroupGame, GainsSetAndFadedWhileTheGroupMixes) {
    ASSERT_TRUE(StartWith(""));
    const int group = int(CallBuiltin("audio_create_sync_group", {1}).Real());
    ASSERT_EQ(CallBuiltin("audio_play_in_sync_group", {group, 0}).Real(), 0);
    ASSERT_EQ(CallBuiltin("audio_play_in_sync_group", {group, 1}).Real(), 1);
    CallBuiltin("audio_start_sync_group", {group});
    for (int k = 0; k < 12; ++k) {
        CallBuiltin("audio_sound_gain", {0, (k % 3) * 0.4, 0});
        CallBuiltin("audio_sound_gain", {1, k % 2 ? 1.0 : 0.0, 100});
        if (k % 4 == 3) CallBuiltin("audio_group_set_gain", {0, 0.5, 50});
        PlayFor(60);
    }
    CallBuiltin("audio_sound_gain", {0, 0.25, 0});
    CallBuiltin("audio_sound_gain", {1, 0.75, 150});
    // Fades count steps: a second's worth at the room's speed ends this one.
    Frames(30);
    EXPECT_NEAR(CallBuiltin("audio_sound_get_gain", {0}).Real(), 0.25, 1e-6);
    EXPECT_NEAR(CallBuiltin("audio_sound_get_gain", {1}).Real(), 0.75, 1e-6);
    EXPECT_EQ(CallBuiltin("audio_sync_group_is_playing", {group}).Real(), 1);
    EXPECT_TRUE(FramesUntil([&] { return g_OggAudio.GetSyncGroupTrackPos(group) > 0.8; }))
        << "the clock ran on through the changes";
    CallBuiltin("audio_destroy_sync_group", {group});
    EXPECT_EQ(Console().find("OpenAL error"), std::string::npos) << Console();
}

// A game reads its group's track position as often as it likes while the
// group's thread hands blocks to the device. The position is the source's
// offset in its queue plus the blocks handed back: read between a block
// taken back and the clock counting it, it would be a block behind (or,
// the other way round, a block ahead). It never goes back while the group
// plays; only a source that ran dry, on a machine too busy to refill it in
// time, reads less than it played until its restart.
TEST_F(SyncGroupGame, TrackPositionNeverGoesBackWhileTheGroupPlays) {
    ASSERT_TRUE(StartWith(""));
    const int group = int(CallBuiltin("audio_create_sync_group", {1}).Real());
    ASSERT_EQ(CallBuiltin("audio_play_in_sync_group", {group, 0}).Real(), 0);
    ASSERT_EQ(CallBuiltin("audio_play_in_sync_group", {group, 1}).Real(), 1);
    CallBuiltin("audio_start_sync_group", {group});
    ASSERT_TRUE(PlayedSinceStart(group, 0.1));
    double last = CallBuiltin("audio_sync_group_get_track_pos", {group}).Real();
    int backs = 0;
    double largest = 0;
    // Until three blocks have been handed back and refilled.
    const int64_t end = Timing_Time() + int64_t(kPatience) * 1000;
    while (Played(group) < 2.5 && Timing_Time() < end) {
        for (int k = 0; k < 10000; ++k) {
            const double now = CallBuiltin("audio_sync_group_get_track_pos", {group}).Real();
            if (now < last) {
                ++backs;
                largest = std::max(largest, last - now);
            }
            last = now;
        }
        Frames(1);
    }
    ASSERT_GE(Played(group), 2.5);
    g_OggAudio.SetSyncDebugIndex(group);
    COggAudio::SyncGroupView view;
    ASSERT_TRUE(g_OggAudio.ViewSyncGroup(view));
    g_OggAudio.SetSyncDebugIndex(-1);
    EXPECT_TRUE(backs == 0 || view.fails > 0) << backs << " steps back, the largest " << largest << " s";
    CallBuiltin("audio_destroy_sync_group", {group});
}

// How the child says how many times its group's source ran dry.
constexpr const char* kRanDry = "source ran dry: ";

TEST_F(SyncGroupGame, ChildPlaysAFadingGroup) {
    if (!std::getenv(kChildVariable)) GTEST_SKIP() << "run by MembersMixInLockstep";
    ASSERT_TRUE(StartWith(""));
    const int group = Audio_CreateSyncGroup(true);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, 0), 0);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, 1), 1);
    g_OggAudio.StartSyncGroup(group);
    ASSERT_TRUE(PlayedSinceStart(group, 1.0));
    // The short member's gain falls to 0.3 over the next block the thread
    // mixes (a gain below 0.01 would silence it at once, without a ramp).
    Audio_SetGain(1, 0.3, 0);
    // The model reads five blocks.
    ASSERT_TRUE(FramesUntil([&] { return Played(group) >= 3.8; }));
    // For the model's count of silences: each is a time the source ran dry.
    g_OggAudio.SetSyncDebugIndex(group);
    COggAudio::SyncGroupView view;
    ASSERT_TRUE(g_OggAudio.ViewSyncGroup(view));
    g_OggAudio.SetSyncDebugIndex(-1);
    std::printf("%s%d\n", kRanDry, view.fails);
    std::fflush(stdout);
    g_OggAudio.StopSyncGroup(group);
    PlayFor(200);
}

TEST_F(SyncGroupGame, MembersMixInLockstep) {
    if (std::getenv(kChildVariable)) GTEST_SKIP();
    const std::string mix = Path("mix.wav");
    ProgramOutcome child = PlayInWaveChild("SyncGroupGame.ChildPlaysAFadingGroup", mix, kChildVariable);
    ASSERT_EQ(child.exitCode, 0) << child.output;
    WriteBytes(Path("a.wav"), ToneWav(kLong));
    WriteBytes(Path("b.wav"), ToneWav(kShort));
    const std::string script = std::string(std::getenv("RUNNER_SOURCE_DIR")) + "/tests/Files/Sound/sync_model.py";
    ProgramOutcome measured = RunProgram({"/usr/bin/env", "python3", script, mix, Path("a.wav"), Path("b.wav"),
                                          std::to_string(5 * kBlock)});
    ASSERT_EQ(measured.exitCode, 0) << measured.output;
    std::istringstream fields(measured.output);
    int rampBlock = 0, dropouts = 0;
    double clamped = 1, unclamped = 0;
    ASSERT_TRUE(fields >> rampBlock >> clamped >> unclamped >> dropouts) << measured.output;
    // A silence in the mix is the device waiting for a source that ran dry
    // on a busy machine, never a gap in what the group mixed.
    const size_t said = child.output.find(kRanDry);
    ASSERT_NE(said, std::string::npos) << child.output;
    EXPECT_LE(dropouts, std::atoi(child.output.c_str() + said + std::strlen(kRanDry))) << measured.output;
    // Set after a second, the fade lands on a block mixed after the change.
    EXPECT_GE(rampBlock, 2);
    EXPECT_LE(rampBlock, 4);
    EXPECT_LT(clamped, 1e-3) << "the mix follows the model: " << measured.output;
    EXPECT_GT(unclamped, 3 * clamped) << "the clamp shows in the mix: " << measured.output;
}

// Members stopped by their audio group's unload, started again once the
// group has loaded again: a compressed member (read from the new group
// file) and a streamed one each play from the start for as long as the
// group plays, not for the one block the start mixes. The streamed sound
// also has an entry in the group file, as a package may give it: the
// reload makes it look for its own file again.
TEST_F(SyncGroupGame, ChildRestartsMembersStoppedWithTheirAudioGroup) {
    if (!std::getenv(kChildVariable)) GTEST_SKIP() << "run by MembersStoppedWithTheirAudioGroupPlayAgain";
    Tone("c.ogg", kGroupTone);
    Tone("s.ogg", kGroupTone);
    ASSERT_TRUE(Start(std::string(kNewAudio) +
                      "[audiogroup audiogroup_default]\n[audiogroup level]\n"
                      "[sound snd_c]\ngroup = 1\nkind = compressed\naudio = c.ogg\n"
                      "[sound snd_s]\ngroup = 1\nkind = streamed\nfile = s.ogg\naudio = s.ogg\n[room room_one]\n"));
    // Once any unload has finished.
    auto load = [&] {
        ASSERT_TRUE(FramesUntil([] { return AudioGroup_LoadGroup(1); }));
        ASSERT_TRUE(FramesUntil([] { return AudioGroup_IsLoaded(1); }));
    };
    for (int sound : {0, 1}) {
        SCOPED_TRACE(sound);
        load();
        const int group = int(CallBuiltin("audio_create_sync_group", {1}).Real());
        ASSERT_EQ(CallBuiltin("audio_play_in_sync_group", {group, sound}).Real(), 0);
        CallBuiltin("audio_start_sync_group", {group});
        ASSERT_TRUE(PlayedSinceStart(group, 0.3));
        ASSERT_TRUE(AudioGroup_UnloadGroup(1));
        // The two blocks queued before the unload play out; then silence.
        ASSERT_TRUE(FramesUntil([&] { return Played(group) >= 2.1; }));
        ASSERT_TRUE(StopWithAGap(group));
        load();
        CallBuiltin("audio_start_sync_group", {group});
        ASSERT_TRUE(PlayedSinceStart(group, 2.0));
        ASSERT_TRUE(StopWithAGap(group));
        CallBuiltin("audio_destroy_sync_group", {group});
        ASSERT_TRUE(AudioGroup_UnloadGroup(1));
    }
}

TEST_F(SyncGroupGame, MembersStoppedWithTheirAudioGroupPlayAgain) {
    if (std::getenv(kChildVariable)) GTEST_SKIP();
    const std::string mix = Path("mix.wav");
    ProgramOutcome child = PlayInWaveChild("SyncGroupGame.ChildRestartsMembersStoppedWithTheirAudioGroup", mix, kChildVariable);
    ASSERT_EQ(child.exitCode, 0) << child.output;
    EXPECT_EQ(child.output.find("OpenAL error"), std::string::npos) << child.output;
    WriteBytes(Path("c.wav"), ToneWav(kGroupTone));
    std::string measured;
    const std::vector<Segment> segments = MeasureSegments(mix, Path("c.wav"), &measured);
    // Each member: its first play cut by the unload, then its play started again.
    ASSERT_EQ(segments.size(), 4u) << measured;
    // Started again, each sounds for the 2 s until the stop, looping: more
    // than the two blocks the start queues, and from the sound's start.
    for (int again : {1, 3}) {
        EXPECT_GT(segments[again].length, 2 * kBlock) << measured;
        EXPECT_LT(segments[again].residual, 1e-3) << "the member's own samples, from its start: " << measured;
    }
}

// A group made without looping plays each member once along its clock and
// then goes quiet: a long member (three blocks), which plays once more, whole,
// when the group is started again after it ended; then, in a group of its
// own, a member shorter than one block.
TEST_F(SyncGroupGame, ChildPlaysGroupsThatDoNotLoop) {
    if (!std::getenv(kChildVariable)) GTEST_SKIP() << "run by GroupsThatDoNotLoopPlayTheirMembersOnce";
    Tone("c.ogg", kGroupTone);
    Tone("a.ogg", kLong);
    ASSERT_TRUE(Start(std::string(kNewAudio) + "[sound snd_c]\nkind = compressed\naudio = c.ogg\n"
                      "[sound snd_a]\nkind = compressed\naudio = a.ogg\n[room room_one]\n"));
    for (int sound : {0, 1}) {
        const int group = int(CallBuiltin("audio_create_sync_group", {0}).Real());
        ASSERT_EQ(CallBuiltin("audio_play_in_sync_group", {group, sound}).Real(), 0);
        CallBuiltin("audio_start_sync_group", {group});
        ASSERT_TRUE(PlayedSinceStart(group, 2.5));
        if (sound == 0) {
            CallBuiltin("audio_start_sync_group", {group});
            ASSERT_TRUE(PlayedSinceStart(group, 2.5));
        }
        EXPECT_EQ(CallBuiltin("audio_sync_group_is_playing", {group}).Real(), 1) << "until it is stopped";
        CallBuiltin("audio_stop_sync_group", {group});
        PlayFor(100);
        CallBuiltin("audio_destroy_sync_group", {group});
    }
}

TEST_F(SyncGroupGame, GroupsThatDoNotLoopPlayTheirMembersOnce) {
    if (std::getenv(kChildVariable)) GTEST_SKIP();
    const std::string mix = Path("mix.wav");
    ProgramOutcome child = PlayInWaveChild("SyncGroupGame.ChildPlaysGroupsThatDoNotLoop", mix, kChildVariable);
    ASSERT_EQ(child.exitCode, 0) << child.output;
    std::string measured;
    WriteBytes(Path("c.wav"), ToneWav(kGroupTone));
    const std::vector<Segment> segments = MeasureSegments(mix, Path("c.wav"), &measured);
    ASSERT_EQ(segments.size(), 3u) << measured;
    for (int i : {0, 1}) {
        EXPECT_NEAR(segments[i].length, long(kGroupTone.seconds * kGroupTone.rate), 10) << measured;
        EXPECT_LT(segments[i].residual, 1e-3) << "the member's own samples, once: " << measured;
    }
    EXPECT_NEAR(segments[2].length, long(kLong.seconds * kLong.rate), 10) << measured;
}

// A group started a moment after the game changed its channel count, with
// and without a crowd of voices playing on the old pool just before. Its
// streamed member, whose pitch steps up every 0.2 s, does not loop and fits
// in the two blocks the start queues: what reaches the mix is the whole
// member from its first sample, however late the group's thread gets back
// to the device on a busy machine.
const ToneShape kSteps{.rate = 44100, .channels = 1, .seconds = 1.4, .frequency = 300.0, .amplitude = 0.5,
                       .stepSeconds = 0.2, .stepHertz = 100.0};
const ToneShape kBlip{.rate = 44100, .channels = 1, .seconds = 0.15, .frequency = 882.0, .amplitude = 0.1};
const double kAfterTheMember = kSteps.seconds + (2.0 * kBlock + 4410) / kSteps.rate;

TEST_F(SyncGroupGame, ChildStartsGroupsAfterChannelChanges) {
    if (!std::getenv(kChildVariable)) GTEST_SKIP() << "run by GroupsStartedAfterAChannelChangePlayWhole";
    Tone("s.ogg", kSteps);
    Tone("w.wav", kBlip);
    ASSERT_TRUE(Start(std::string(kNewAudio) + "[sound snd_s]\nkind = streamed\nfile = s.ogg\n"
                      "[sound snd_w]\naudio = w.wav\n[room room_one]\n"));
    for (int plays : {300, 0}) {
        CallBuiltin("audio_channel_num", {256});
        for (int k = 0; k < plays; ++k) {
            CallBuiltin("audio_play_sound", {1, 0, 0});
            if (k % 60 == 59) PlayFor(16);
        }
        CallBuiltin("audio_channel_num", {16});
        PlayFor(250);
        const int group = int(CallBuiltin("audio_create_sync_group", {0}).Real());
        ASSERT_EQ(CallBuiltin("audio_play_in_sync_group", {group, 0}).Real(), 0);
        CallBuiltin("audio_start_sync_group", {group});
        // Until the group's clock, which counts the two blocks the start
        // queued, has passed them and the member: however slowly a busy
        // machine runs the game, the member has been mixed by then.
        ASSERT_TRUE(FramesUntil([&] { return g_OggAudio.GetSyncGroupTrackPos(group) > kAfterTheMember; }, 60000));
        CallBuiltin("audio_stop_sync_group", {group});
        CallBuiltin("audio_destroy_sync_group", {group});
    }
}

TEST_F(SyncGroupGame, GroupsStartedAfterAChannelChangePlayWhole) {
    if (std::getenv(kChildVariable)) GTEST_SKIP();
    const std::string mix = Path("mix.wav");
    ProgramOutcome child = PlayInWaveChild("SyncGroupGame.ChildStartsGroupsAfterChannelChanges", mix, kChildVariable);
    ASSERT_EQ(child.exitCode, 0) << child.output;
    WriteBytes(Path("s.wav"), ToneWav(kSteps));
    std::string measured;
    std::vector<Segment> groups;
    // The crowd's blips are short; the group's member sounds for over a second.
    for (const Segment& s : MeasureSegments(mix, Path("s.wav"), &measured))
        if (s.length > kSteps.rate) groups.push_back(s);
    ASSERT_EQ(groups.size(), 2u) << measured;
    for (const Segment& s : groups) {
        EXPECT_NEAR(s.length, long(kSteps.seconds * kSteps.rate), 10) << measured;
        EXPECT_LT(s.residual, 1e-3) << "the member's own samples, from its first: " << measured;
    }
}

}  // namespace
