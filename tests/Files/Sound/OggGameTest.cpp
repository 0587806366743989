// Ogg Vorbis sounds in games played in process (null device): streamed from
// a file beside the package, decoded from memory while playing, or decoded
// whole when prepared; their lengths, positions, loops and seeks; numbers
// past an integer's range, and what a sync group mixes at a gain far past
// full scale, read back from OpenAL Soft's "wave" driver in a child process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "Files/Graphics/DebugOverlay.h"
#include "Files/Sound/Audio_Ogg.h"
#include "SoundGameFixture.h"
#include "support/BuiltinCall.h"

namespace {

using namespace soundgame;

class OggGame : public SoundGameTest {
protected:
    void TearDown() override {
        SoundGameTest::TearDown();
        g_DebugOverlayFlags = 0;
    }
    // Tones of that length: 0 streamed from music.ogg, 1 compressed in
    // memory, 2 decoded whole when prepared.
    bool StartOggSounds(double seconds = 1.0) {
        Tone("music.ogg", {.seconds = seconds});
        return Start(std::string(kNewAudio) +
                     "[sound snd_stream]\nkind = streamed\nfile = music.ogg\n"
                     "[sound snd_memory]\nkind = compressed\naudio = music.ogg\n"
                     "[sound snd_whole]\nkind = decompressed\naudio = music.ogg\n"
                     "[room room_one]\n");
    }
};

// The clock is a bound a position cannot pass: a loaded machine plays
// behind it, never ahead.
double Since(int64_t start) { return double(Timing_Time() - start) / 1e6; }
// How far ahead of the clock a position may read: the device mixes a few
// milliseconds at a time.
constexpr double kAhead = 0.05;
// How far a looping sound of that length went from place a to place b.
double Ahead(double a, double b, double length) { return std::fmod(b - a + 2 * length, length); }
// Where the sound is, from its own clock: what its source has played.
double At(int voice) { return Audio_GetTrackPosition(voice); }

// Each check waits for the place it expects, read from the sound's own
// position, so that a machine too busy to keep pace is slow rather than
// wrong; the windows are wide enough for a slow frame, and what a missed
// or misplaced seek would read never falls in them.
TEST_F(OggGame, SoundsStreamLoopSeekAndReportTheirPosition) {
    constexpr double kLength = 2.0;
    ASSERT_TRUE(StartOggSounds(kLength));
    for (int sound : {0, 1}) {
        SCOPED_TRACE(sound == 0 ? "streamed" : "compressed");
        EXPECT_NEAR(Audio_GetLength(sound), kLength, 0.01);
        EXPECT_EQ(Audio_GetType(sound), sound == 0 ? 1 : 0);
        const int64_t start = Timing_Time();
        const int voice = Audio_PlaySimpleSound(sound, 1, 1);
        ASSERT_TRUE(FramesUntil([&] { return At(voice) >= 0.2 && At(voice) < 1.0; })) << At(voice);
        EXPECT_LE(At(voice), Since(start) + kAhead) << "no faster than it plays";
        // Seeking a paused voice puts it at the place exactly (within one
        // mix of the device), well away from where it was (below 1.0) or
        // from its old progress added to the new place (1.7 and on); the
        // seek has ended once the source is paused there again.
        Audio_PauseSound(voice);
        Audio_SetTrackPosition(voice, 1.5);
        EXPECT_TRUE(FramesUntil([&] { return std::fabs(At(voice) - 1.5) < 0.03 && Audio_IsPaused(voice); }))
            << At(voice);
        // Played on, it goes on from there, and past the end from the start.
        const int64_t resumed = Timing_Time();
        Audio_ResumeSound(voice);
        EXPECT_TRUE(FramesUntil([&] { return At(voice) < 0.7; })) << At(voice);
        EXPECT_TRUE(Audio_IsPlaying(voice));
        EXPECT_LE(Ahead(1.5, At(voice), kLength), Since(resumed) + kAhead + 0.03) << At(voice);
        Audio_StopSound(voice);
        EXPECT_TRUE(FramesUntil([&] { return !Audio_IsPlaying(sound); }));

        // Without a loop: a seek back while it plays goes to its place (what
        // a missed seek or the old progress added would read is above 1.0),
        // a pause keeps the place, and at the end the voice is released.
        const int once = Audio_PlaySimpleSound(sound, 1, 0);
        ASSERT_TRUE(FramesUntil([&] { return At(once) >= 1.0 || !Audio_IsPlaying(once); }));
        ASSERT_TRUE(Audio_IsPlaying(once)) << "a frame of the wait took a second of the sound";
        const int64_t seek = Timing_Time();
        Audio_SetTrackPosition(once, 0.3);
        EXPECT_TRUE(FramesUntil([&] { return At(once) < 0.9 || !Audio_IsPlaying(once); }));
        EXPECT_TRUE(Audio_IsPlaying(once));
        const double back = At(once);
        EXPECT_GE(back, 0.3 - 1e-3) << "not from the start";
        EXPECT_LE(back, 0.3 + Since(seek) + kAhead);
        Audio_PauseSound(once);
        Frames(1);
        const double paused = At(once);
        PlayFor(300);
        EXPECT_TRUE(Audio_IsPaused(once));
        EXPECT_NEAR(At(once), paused, 0.02) << "a paused voice keeps its place";
        EXPECT_GE(paused, back);
        Audio_ResumeSound(once);
        EXPECT_TRUE(FramesUntil([&] { return !Audio_IsPlaying(once); }));
    }
    Frames(2);
    EXPECT_EQ(Console().find("(0): "), std::string::npos) << "no streaming thread reported trouble";
}

// A pause or a resume sent while the streaming thread has the source
// stopped to carry out a seek takes effect: the voice ends up as the game
// last asked. Each round sends its last word as soon as the seek shows (the
// paused voice no longer reads paused; the playing one reads the new place
// with little played from it), or after a while when the round missed it,
// then judges the voice by its own clock: a played voice gets well past the
// place it was sent to, a paused one holds still near it.
TEST_F(OggGame, APauseOrResumeDuringASeekHolds) {
    constexpr double kLength = 2.0;
    ASSERT_TRUE(StartOggSounds(kLength));
    const int voice = Audio_PlaySimpleSound(0, 1, 1);
    ASSERT_TRUE(FramesUntil([&] { return At(voice) >= 0.1; })) << At(voice);
    // Places far apart: where a paused round looks for its voice (from 0.2)
    // is not where a seek not yet carried out would read (the 0.3 or more
    // played since the round before, added to the new place).
    constexpr double kPlayedAt = 1.0, kPausedAt = 0.2;
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        const bool pause = round % 2 == 1;
        const double place = pause ? kPausedAt : kPlayedAt;
        pause ? Audio_ResumeSound(voice) : Audio_PauseSound(voice);
        Audio_SetTrackPosition(voice, place);
        const auto seeking = [&] { return pause ? At(voice) < place + 0.1 : !Audio_IsPaused(voice); };
        for (const int64_t end = Timing_Time() + 500000; Timing_Time() < end && !seeking();) {
        }
        pause ? Audio_PauseSound(voice) : Audio_ResumeSound(voice);
        if (pause) {
            ASSERT_TRUE(FramesUntil([&] {
                return Audio_IsPaused(voice) && At(voice) >= place - 1e-3 && At(voice) < place + 0.25;
            })) << At(voice) << " paused " << Audio_IsPaused(voice);
            const double held = At(voice);
            PlayFor(100);
            EXPECT_TRUE(Audio_IsPaused(voice));
            EXPECT_NEAR(At(voice), held, 0.02) << "a paused voice keeps its place";
        } else {
            ASSERT_TRUE(FramesUntil([&] {
                const double gone = Ahead(place, At(voice), kLength);
                return !Audio_IsPaused(voice) && gone >= 0.3 && gone < 0.9;
            })) << At(voice) << " paused " << Audio_IsPaused(voice);
        }
    }
    Audio_StopSound(voice);
    Frames(2);
    EXPECT_EQ(Console().find("(0): "), std::string::npos) << "no streaming thread reported trouble";
}

TEST_F(OggGame, DecodedSoundsPlayFromOneBuffer) {
    ASSERT_TRUE(StartOggSounds());
    EXPECT_NE(Console().find("Decoding ogg  ...\n"), std::string::npos);
    EXPECT_NEAR(Audio_GetLength(2), 1.0, 0.01);
    // A start position set on the sound applies to the plays after it.
    Audio_SetTrackPosition(2, 0.6);
    EXPECT_FLOAT_EQ(float(Audio_GetTrackPosition(2)), 0.6f);
    Audio_SetTrackPosition(2, 3.0);
    EXPECT_FLOAT_EQ(float(Audio_GetTrackPosition(2)), 0.6f) << "beyond the length it is ignored";
    const int64_t start = Timing_Time();
    const int voice = Audio_PlaySimpleSound(2, 1, 0);
    const double position = Audio_GetTrackPosition(voice);
    EXPECT_GE(position, 0.6);
    EXPECT_LT(position, 0.6 + Since(start) + kAhead);
    EXPECT_TRUE(FramesUntil([&] { return !Audio_IsPlaying(voice); }));
}

// Games pass any number. Where one becomes an integer inside the runner
// (the milliseconds a streaming thread seeks to, the samples a sync group
// mixes, the gain the voice panel shows) it stops at the end of that
// integer's range, and the game's own value stands.
TEST_F(OggGame, NumbersPastAnIntegersRangeStopAtItsEnds) {
    ASSERT_TRUE(StartOggSounds());
    const int voice = int(CallBuiltin("audio_play_sound", {1, 1, 0}).Real());
    ASSERT_GT(voice, 400000);
    CallBuiltin("audio_sound_set_track_position", {voice, 1e9});
    CallBuiltin("audio_sound_gain", {voice, 1e6, 0});
    CallBuiltin("audio_debug", {1});
    CallBuiltin("audio_sound_gain", {1, 1e6, 0});
    const int group = int(CallBuiltin("audio_create_sync_group", {0}).Real());
    ASSERT_EQ(CallBuiltin("audio_play_in_sync_group", {group, 1}).Real(), 0);
    CallBuiltin("audio_start_sync_group", {group});
    // A place past the sound's end: the voice plays out and is let go, the
    // panel drawing its row each frame until then.
    EXPECT_TRUE(FramesUntil([&] { return !Audio_IsPlaying(voice); }));
    EXPECT_TRUE(FramesUntil([&] { return g_OggAudio.GetSyncGroupTrackPos(group) > 0; }));
    EXPECT_EQ(CallBuiltin("audio_sync_group_is_playing", {group}).Real(), 1);
    EXPECT_EQ(CallBuiltin("audio_sound_get_gain", {1}).Real(), 1e6);
    CallBuiltin("audio_destroy_sync_group", {group});
    Frames(2);
    const std::string console = Console();
    EXPECT_EQ(console.find("OpenAL error"), std::string::npos) << console;
    EXPECT_EQ(console.find("(0): "), std::string::npos) << console;
}

constexpr const char* kLoudChildVariable = "RUNNER_OGG_LOUD_CHILD";

TEST_F(OggGame, ChildPlaysASyncGroupOfHugeGain) {
    if (!std::getenv(kLoudChildVariable)) GTEST_SKIP() << "run by AHugeGainInASyncGroupClipsAtBothEnds";
    ASSERT_TRUE(StartOggSounds());
    CallBuiltin("audio_sound_gain", {1, 1e6, 0});
    const int group = int(CallBuiltin("audio_create_sync_group", {1}).Real());
    ASSERT_EQ(CallBuiltin("audio_play_in_sync_group", {group, 1}).Real(), 0);
    CallBuiltin("audio_start_sync_group", {group});
    // Most of a second heard, by the group's own clock (which counts the
    // two blocks a start queues as played): a loaded machine's device may
    // take longer over it than the wall clock.
    ASSERT_TRUE(FramesUntil([&] { return g_OggAudio.GetSyncGroupTrackPos(group) > 2 * 32768.0 / 44100 + 0.8; }));
    CallBuiltin("audio_stop_sync_group", {group});
    PlayFor(100);
}

// A member a million times louder than full scale: each mixed sample is
// held at the end of the 16-bit range on its own sign's side, so the tone
// reaches the mix as a square wave, as far above the middle as below.
TEST_F(OggGame, AHugeGainInASyncGroupClipsAtBothEnds) {
    if (std::getenv(kLoudChildVariable)) GTEST_SKIP();
    const std::string mix = Path("mix.wav");
    ProgramOutcome child = PlayInWaveChild("OggGame.ChildPlaysASyncGroupOfHugeGain", mix, kLoudChildVariable);
    ASSERT_EQ(child.exitCode, 0) << child.output;
    // The left channel's samples near its loudest on either side (how loud
    // a centred mono source is on one side is the mixer's choice), and
    // those that sound.
    const std::string script =
        "import sys\nsys.path.insert(0, sys.argv[1])\nfrom wave_segments import samples\n"
        "left = samples(sys.argv[2])[1][0]\npeak = max(max(left), -min(left))\n"
        "print(sum(s > 0.9 * peak for s in left), sum(s < -0.9 * peak for s in left), sum(s != 0 for s in left),\n"
        "      'peak', peak)\n";
    ProgramOutcome measured = RunProgram({"/usr/bin/env", "python3", "-c", script,
                                          std::string(std::getenv("RUNNER_SOURCE_DIR")) + "/tests/Files/Sound", mix});
    ASSERT_EQ(measured.exitCode, 0) << measured.output;
    std::istringstream fields(measured.output);
    long high = 0, low = 0, sounding = 0;
    ASSERT_TRUE(fields >> high >> low >> sounding) << measured.output;
    ASSERT_GT(sounding, 10000) << "the group was heard";
    EXPECT_GT(high + low, sounding * 8 / 10) << measured.output;
    EXPECT_GT(high, low * 8 / 10) << measured.output;
    EXPECT_GT(low, high * 8 / 10) << measured.output;
}

TEST_F(OggGame, BrokenOggDataFailsQuietly) {
    // A streamed file that is not Ogg, and a memory image damaged in its
    // middle: the decoder gives fewer samples than the stream claims.
    std::vector<uint8_t> ogg = ToneOgg({.seconds = 4.0});
    ogg[ogg.size() / 2] ^= 0xFF;
    WriteBytes(Path("half.ogg"), ogg);
    WriteBytes(Path("noise.ogg"), std::vector<uint8_t>(5000, 0x5A));
    ASSERT_TRUE(Start(std::string(kNewAudio) +
                      "[sound snd_noise]\nkind = streamed\nfile = noise.ogg\n"
                      "[sound snd_half]\nkind = decompressed\naudio = half.ogg\n"
                      "[sound snd_gone]\nkind = streamed\nfile = gone.ogg\n"
                      "[room room_one]\n"));
    EXPECT_NE(Console().find("Ogg unexpected decompressed size: "), std::string::npos);
    EXPECT_GE(Audio_GetLength(1), 0) << "the samples that were read are kept";
    EXPECT_LT(Audio_GetLength(1), 3.9);
    EXPECT_EQ(Audio_GetLength(0), -1);
    Audio_PlaySimpleSound(0, 1, 0);
    EXPECT_TRUE(FramesUntil([&] { return Console().find("(0): ov_open error ") != std::string::npos; }));
    const int gone = Audio_PlaySimpleSound(2, 1, 0);
    EXPECT_FALSE(Audio_IsPlaying(gone));
    EXPECT_NE(Console().find("COggAudio::PlaySound- could not find audio file for sound gone.ogg\n"), std::string::npos);
}

}  // namespace
