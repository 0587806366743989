// The audio_* builtins called by game code in a package played in process
// (null device): each reaches the audio core and hands its answer back.
#include <gtest/gtest.h>

#include <string>

#include "Files/Run/RunnerFlags.h"
#include "Files/Support/DS_Tables.h"
#include "SoundGameFixture.h"

namespace {

using namespace soundgame;
using namespace gamescript;

// Runs audio builtins from a controller's create event and compares what the code prints with an
// expected string. The code is put together from helpers: Do calls a builtin, Show prints its
// answer, and Keep stores the answer in a global that later calls name. StartWith wraps the code
// in a package whose one sound has index 0, Frames lets the event run, and Take returns the
// printed answers, each closed by a semicolon. The audio switch, the overlay flags and the
// data-structure tables are global, so TearDown resets them for the next test.
class AudioBuiltinsGame : public SoundGameTest {
protected:
    void TearDown() override {
        SoundGameTest::TearDown();
        DsTables_FreeAll();
        g_AudioDisabled = false;
        g_DebugOverlayFlags = 0;
    }
    // A game whose controller runs the code when it is created.
    bool StartWith(const std::string& code, double seconds = 3.0) {
        Tone("tone.wav", {.seconds = seconds});
        // The code lands directly under controller_create, so it must be assembler text, and the
        // exit.i added after it ends the event. The instance's id equals last_instance_id.
        return Start("[header]\nversion = 15\nlast_instance_id = 100001\n[options]\nflags = new_audio\n[asm]\n.code controller_create\n" + code +
                     "    exit.i\n[object obj_controller]\nevent create 0 = controller_create\n"
                     "[sound snd_tone]\naudio = tone.wav\n[room room_one]\n"
                     "instance = obj_controller 0 0 id = 100001\n");
    }
};

TEST_F(AudioBuiltinsGame, VoicesPlayPauseResumeAndStopFromGameCode) {
    // Each Show adds one field to the output, in this order. ShowVar comes last because the handle
    // it prints is not fixed; the test cuts it off and compares the rest exactly.
    const std::string code =
        // The loop argument is truncated: 1.9 loops.
        Keep("v", "audio_play_sound", {"0", "10.7", "1.9"}) + Show("audio_is_playing", {"global.v"}) +
        Show("audio_exists", {"global.v"}) + Show("audio_get_name", {"0"}) + Show("audio_get_type", {"0"}) +
        Show("audio_get_type", {"99"}) + Show("audio_sound_length", {"0"}) + Show("audio_system") +
        Do("audio_sound_gain", {"global.v", "0.5", "0"}) + Show("audio_sound_get_gain", {"global.v"}) +
        Do("audio_sound_pitch", {"global.v", "2"}) + Show("audio_sound_get_pitch", {"global.v"}) +
        Do("audio_pause_sound", {"global.v"}) + Show("audio_is_paused", {"global.v"}) +
        Do("audio_resume_sound", {"global.v"}) + Show("audio_is_paused", {"global.v"}) +
        Do("audio_set_master_gain", {"0", "0.25"}) + Show("audio_get_master_gain", {"0"}) +
        Show("audio_group_load_progress", {"0"}) + Show("audio_music_is_playing") +
        Keep("w", "audio_play_sound", {"0", "1", "0"}) + Do("audio_stop_sound", {"global.w"}) +
        Show("audio_is_playing", {"global.w"}) + ShowVar("global.v");
    ASSERT_TRUE(StartWith(code, 0.2));
    Frames(1);
    const std::string printed = Take();
    // The output ends in a semicolon, so the search starts one character before it and finds the
    // one ahead of the handle: in "0;400001;" it stops after the 0, and stoi reads 400001.
    const size_t last = printed.rfind(';', printed.size() - 2);
    ASSERT_NE(last, std::string::npos);
    const int voice = std::stoi(printed.substr(last + 1));
    EXPECT_GT(voice, 400000);
    EXPECT_EQ(printed.substr(0, last + 1), "1;1;snd_tone;0;-1;0.20;1;0.50;2;1;0;0.25;100;0;0;");
    EXPECT_NE(Console().find("audio_music_is_playing :: deprecated function\n"), std::string::npos);
    // A looping voice outlives its 0.2 s sound: half a second of the mix.
    const int64_t mixed = MixClock();
    // 500000000 is half a second in nanoseconds, two and a half times the sound's length. It is
    // measured on the mix clock, so frames that pass without mixing do not count.
    ASSERT_TRUE(FramesUntil([&] { return MixClock() - mixed >= 500000000; }));
    EXPECT_TRUE(Audio_IsPlaying(voice));
}

TEST_F(AudioBuiltinsGame, EmittersAndTheListenerFromGameCode) {
    // Position and velocity use six different numbers, so a getter that mixed up two of them would
    // change the output. The mask -2147483647 has the bits 0x80000001, which read as unsigned give
    // 2147483649.
    const std::string code =
        Keep("e", "audio_emitter_create") + Show("audio_emitter_exists", {"global.e"}) +
        Do("audio_emitter_position", {"global.e", "1", "2", "3"}) +
        Do("audio_emitter_velocity", {"global.e", "4", "5", "6"}) + Show("audio_emitter_get_x", {"global.e"}) +
        Show("audio_emitter_get_y", {"global.e"}) + Show("audio_emitter_get_z", {"global.e"}) +
        Show("audio_emitter_get_vx", {"global.e"}) + Show("audio_emitter_get_vy", {"global.e"}) +
        Show("audio_emitter_get_vz", {"global.e"}) + Do("audio_emitter_gain", {"global.e", "0.25"}) +
        Show("audio_emitter_get_gain", {"global.e"}) + Do("audio_emitter_pitch", {"global.e", "2"}) +
        Show("audio_emitter_get_pitch", {"global.e"}) +
        // Bit 31 of a mask reads as a large positive number.
        Do("audio_emitter_set_listener_mask", {"global.e", "-2147483647"}) +
        Show("audio_emitter_get_listener_mask", {"global.e"}) +
        Keep("v", "audio_play_sound_on", {"global.e", "0", "1", "1"}) + Show("audio_is_playing", {"global.v"}) +
        Do("audio_listener_position", {"5", "6", "7"}) + Keep("d", "audio_listener_get_data", {"0"}) +
        Show("ds_map_find_value", {"global.d", "\"x\""}) + Show("ds_map_find_value", {"global.d", "\"z\""}) +
        Show("audio_get_listener_count") + Show("audio_get_listener_mask") + Do("audio_emitter_free", {"global.e"}) +
        Show("audio_emitter_exists", {"global.e"});
    ASSERT_TRUE(StartWith(code));
    Frames(1);
    EXPECT_EQ(Take(), "1;1;2;3;4;5;6;0.25;2;2147483649;1;5;7;1;1;0;");
}

TEST_F(AudioBuiltinsGame, DebugPanelSwitchAndNoAudio) {
    ASSERT_TRUE(StartWith(Do("audio_debug", {"1"})));
    Frames(1);
    EXPECT_EQ(g_DebugOverlayFlags & 0x10, 0x10);
    Finish();
    // With "-noaudio" no handler runs: nothing plays and nothing is logged.
    g_AudioDisabled = true;
    ASSERT_TRUE(StartWith(Do("audio_play_sound", {"0", "1", "1"}) + Do("audio_music_is_playing") +
                          Do("audio_debug", {"0"})));
    Frames(1);
    EXPECT_EQ(Console().find("audio_music_is_playing"), std::string::npos);
    // The bit is still set from the first game; audio_debug with 0 would have cleared it.
    EXPECT_EQ(g_DebugOverlayFlags & 0x10, 0x10) << "audio_debug did not run";
}

}  // namespace
