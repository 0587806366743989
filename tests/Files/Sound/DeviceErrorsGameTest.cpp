// Games that pass only values a game may pass and still left the sound
// device with errors: sounds that ended on an emitter and were then freed
// or unloaded, a stream destroyed on an emitter with a burst of plays right
// after, a sync group made while the pool holds every source, and negative
// gains set directly. Each plays in process (null device) and ends with no
// error line; and each thread hears only of the errors of its own calls.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Files/Buffer/BufferTable.h"
#include "Files/Sound/Audio_Internal.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Support/DS_Tables.h"
#include "SoundGameFixture.h"
#include "support/BuiltinCall.h"

namespace {

using namespace soundgame;

constexpr int kShort = 0;  // a WAV of 0.1 s in the package
constexpr int kLevel = 1;  // a WAV of 0.1 s in group 1
constexpr int kMusic = 2;  // a compressed Ogg of 2 s in the package

class DeviceErrorsGame : public SoundGameTest {
protected:
    void TearDown() override {
        SoundGameTest::TearDown();
        DsTables_FreeAll();
        Buffer_DeleteAll();
    }
    bool StartGame(int roomSpeed) {
        if (m_started) Finish();
        m_consoleFrom = Console().size();
        Tone("short.wav", {.seconds = 0.1});
        Tone("music.ogg", {.seconds = 2.0});
        Tone("stream.ogg", {.seconds = 2.0});
        return Start(std::string(kNewAudio) +
                     "[audiogroup audiogroup_default]\n[audiogroup level]\n"
                     "[sound snd_short]\naudio = short.wav\n"
                     "[sound snd_level]\ngroup = 1\naudio = short.wav\n"
                     "[sound snd_music]\nkind = compressed\naudio = music.ogg\n"
                     "[room room_one]\nspeed = " +
                     std::to_string(roomSpeed) + "\n");
    }
    // The lines the game logged that report an error of any kind.
    std::vector<std::string> ErrorLines() {
        std::vector<std::string> lines;
        std::istringstream console(Console().substr(m_consoleFrom));
        for (std::string line; std::getline(console, line);)
            if (line.find("rror") != std::string::npos && line != "Create Error Form") lines.push_back(line);
        return lines;
    }
    size_t m_consoleFrom = 0;
    // Plays the voice until it has ended and the tick after has dropped it.
    void PlayOut(int voice) {
        ASSERT_GT(voice, 400000);
        ASSERT_TRUE(FramesUntil([&] { return !Audio_IsPlaying(voice); }));
        Frames(2);
    }
};

TEST_F(DeviceErrorsGame, GamesOfPlainValuesEndWithoutDeviceErrors) {
    struct Game {
        const char* what;
        int roomSpeed;
        std::function<void()> play;
    };
    const Game games[] = {
        {"a buffer sound that ended on an emitter, freed", 60,
         [&] {
             const int buffer = Buffer_Create(4410, 0, 1);
             const int sound = Audio_CreateBufferSound(buffer, 4, 22050, 0, 0, 0);
             const uint32_t alBuffer = Audio_GetSound(sound)->alBuffer;
             PlayOut(Audio_PlaySound(Audio_EmitterCreate(), sound, 0, 1));
             EXPECT_EQ(Audio_FreeBufferSound(sound), 1);
             Frames(2);
             EXPECT_FALSE(AL().IsBuffer(alBuffer)) << "the device buffer is deleted";
         }},
        {"a group whose WAV ended on an emitter, unloaded", 60,
         [&] {
             ASSERT_TRUE(AudioGroup_LoadGroup(1));
             ASSERT_TRUE(FramesUntil([] { return AudioGroup_IsLoaded(1); }));
             const uint32_t alBuffer = Audio_GetSound(kLevel)->alBuffer;
             PlayOut(Audio_PlaySound(Audio_EmitterCreate(), kLevel, 0, 1));
             ASSERT_TRUE(AudioGroup_UnloadGroup(1));
             Frames(2);
             EXPECT_NE(Console().find("Audio group 1 -> Unloaded"), std::string::npos);
             EXPECT_FALSE(AL().IsBuffer(alBuffer)) << "the device buffer is deleted";
         }},
        // The stream's voice stays the streaming thread's until the thread
        // has stopped it: the burst takes every other voice, never that one.
        {"a stream destroyed on an emitter, then a burst of 128 plays", 1000,
         [&] {
             const int stream = Audio_CreateStream("stream.ogg");
             ASSERT_GT(Audio_PlaySound(Audio_EmitterCreate(), stream, 1, 1), 400000);
             PlayFor(200);
             EXPECT_EQ(Audio_DestroyStream(stream), 1);
             Frames(1);
             for (int i = 0; i < 128; ++i) Audio_PlaySimpleSound(kShort, 1, 0);
             Frames(1);
             EXPECT_TRUE(Audio_IsPlaying(kShort));
             PlayFor(300);
         }},
        {"a sync group made with every source in the pool", 60,
         [&] {
             CallBuiltin("audio_channel_num", {256});
             ASSERT_EQ(Audio_GetSourceCount(), 256) << "the device's own limit";
             const int group = int(CallBuiltin("audio_create_sync_group", {1}).Real());
             EXPECT_EQ(group, -1) << "refused";
             EXPECT_NE(Console().find("audio_create_sync_group : the device gave no source for the group\n"),
                       std::string::npos);
             EXPECT_EQ(CallBuiltin("audio_play_in_sync_group", {group, kMusic}).Real(), -1);
             CallBuiltin("audio_start_sync_group", {group});
             PlayFor(200);
             EXPECT_EQ(CallBuiltin("audio_sync_group_is_playing", {group}).Real(), 0);
             // The pool's last source still plays a voice of its own.
             for (int i = 0; i < 256; ++i) ASSERT_GT(Audio_PlaySimpleSound(kMusic, 1, 1), 400000);
             PlayFor(100);
         }},
        {"negative gains set directly on a voice and on a sound", 60,
         [&] {
             const int voice = Audio_PlaySimpleSound(kMusic, 1, 1);
             CallBuiltin("audio_sound_gain", {voice, -0.5, 0});
             CallBuiltin("audio_sound_gain", {kShort, -2, 0});
             const int second = Audio_PlaySimpleSound(kShort, 1, 0);
             ASSERT_GT(second, 400000);
             PlayFor(100);
             EXPECT_EQ(CallBuiltin("audio_sound_get_gain", {voice}).Real(), -0.5) << "the game's own value";
             EXPECT_EQ(CallBuiltin("audio_sound_get_gain", {kShort}).Real(), -2);
         }},
        {"negative falloff distances and factors, and negative pitches", 60,
         [&] {
             const int emitter = Audio_EmitterCreate();
             CallBuiltin("audio_emitter_falloff", {emitter, -10, -100, -1});
             CallBuiltin("audio_emitter_pitch", {emitter, -1});
             ASSERT_GT(Audio_PlaySound(emitter, kMusic, 1, 1), 400000);
             const int at = int(CallBuiltin("audio_play_sound_at", {kMusic, 0, 0, 0, -10, -100, -1, 1, 1}).Real());
             ASSERT_GT(at, 400000);
             CallBuiltin("audio_sound_pitch", {at, -2});
             CallBuiltin("audio_sound_pitch", {kShort, -2});
             ASSERT_GT(Audio_PlaySimpleSound(kShort, 1, 0), 400000);
             PlayFor(100);
         }},
    };
    for (const Game& game : games) {
        SCOPED_TRACE(game.what);
        ASSERT_TRUE(StartGame(game.roomSpeed));
        game.play();
        EXPECT_EQ(ErrorLines(), std::vector<std::string>{}) << Console();
    }
}

// A call that fails leaves its error to the thread that made it: another
// thread that asks meanwhile hears of none, and of its own.
TEST_F(DeviceErrorsGame, EachThreadTakesTheErrorsOfItsOwnCalls) {
    ASSERT_TRUE(StartGame(60));
    constexpr uint32_t kNoSuchSource = 0x7FFFFFF0u;
    constexpr int32_t kInvalidName = 0xA001;
    EXPECT_EQ(AL().TakeError(), 0);
    AL().SetFloat(kNoSuchSource, audio::SourceFloat::Pitch, 1);
    int32_t before = -1, own = -1;
    std::thread other([&] {
        before = AL().TakeError();
        AL().Stop(kNoSuchSource + 1);
        own = AL().TakeError();
    });
    other.join();
    EXPECT_EQ(before, 0);
    EXPECT_EQ(own, kInvalidName);
    EXPECT_EQ(AL().TakeError(), kInvalidName);
    EXPECT_EQ(AL().TakeError(), 0);
}

}  // namespace
