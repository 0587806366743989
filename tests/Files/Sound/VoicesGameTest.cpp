// Voices of the audio core in games played in process (null device): the
// 128-source pool, voice ids, reuse and stealing by priority, the special
// place of streamed voices, the channel count, failed plays and "-noaudio".
#include <gtest/gtest.h>

#include <algorithm>

#include "Files/Option/Option.h"
#include "Files/Run/RunnerFlags.h"
#include "SoundGameFixture.h"
#include "support/BuiltinCall.h"

namespace {

using namespace soundgame;

class VoicesGame : public SoundGameTest {
protected:
    // Sound 0 a looping-length WAV tone, sound 1 the same as compressed Ogg.
    bool StartTwoSounds() {
        Tone("long.wav", {.seconds = 2.0});
        Tone("long.ogg", {.seconds = 2.0});
        return Start(std::string(kNewAudio) +
                     "[sound snd_wav]\naudio = long.wav\n"
                     "[sound snd_ogg]\nkind = compressed\naudio = long.ogg\n"
                     "[room room_one]\n");
    }
    int Playing(int first, int last) {
        int n = 0;
        for (int id = first; id <= last; ++id) n += Audio_IsPlaying(id);
        return n;
    }
};

TEST_F(VoicesGame, PoolOf128VoicesIsStolenByPriority) {
    ASSERT_TRUE(StartTwoSounds());
    EXPECT_EQ(Audio_GetSourceCount(), 128);
    for (int k = 0; k < 128; ++k) ASSERT_EQ(Audio_PlaySimpleSound(0, 5, 1), 400001 + k);
    Frames(1);
    EXPECT_EQ(Playing(400001, 400128), 128);

    struct Step {
        const char* what;
        double priority;
        int softStopFirst;    // a voice soft-stopped in this frame before the play
        int expected;         // the play's answer
        int stolen;           // the voice that stops (0: none)
    };
    const Step steps[] = {
        {"an equal priority finds no voice", 5, 0, -1, 0},
        {"a higher priority takes the first of the lowest", 6, 0, 400129, 400001},
        {"a soft-stopped voice goes first, even to priority 0", 0, 400050, 400130, 400050},
        {"the lowest priority before the lowest index", 5.5, 0, 400131, 400130},
        {"then the first of the rest", 5.5, 0, 400132, 400002},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.softStopFirst) Audio_StopSound(s.softStopFirst);
        EXPECT_EQ(Audio_PlaySimpleSound(0, s.priority, 1), s.expected);
        Frames(2);
        if (s.stolen) {
            EXPECT_FALSE(Audio_IsPlaying(s.stolen));
        }
    }
    EXPECT_EQ(Playing(400001, 400132), 128) << "every source still plays one voice";
    // Voice ids keep rising after every voice stopped.
    Audio_StopAll(true);
    EXPECT_EQ(Audio_PlaySimpleSound(0, 1, 0), 400133);
}

TEST_F(VoicesGame, StreamedVoicesAreStolenOnlyByStreamedSounds) {
    ASSERT_TRUE(StartTwoSounds());
    Audio_SetChannelCount(4);
    EXPECT_EQ(Audio_GetSourceCount(), 4);
    const int ogg = Audio_PlaySimpleSound(1, 0, 1);
    const int wav1 = Audio_PlaySimpleSound(0, 5, 1);
    const int wav2 = Audio_PlaySimpleSound(0, 5, 1);
    const int wav3 = Audio_PlaySimpleSound(0, 5, 1);
    ASSERT_GT(wav3, 0);
    Frames(2);
    // A WAV at 6 passes over the streamed voice at 0 and takes the first at 5.
    EXPECT_GT(Audio_PlaySimpleSound(0, 6, 1), wav3);
    Frames(2);
    EXPECT_TRUE(Audio_IsPlaying(ogg));
    EXPECT_FALSE(Audio_IsPlaying(wav1));
    EXPECT_TRUE(Audio_IsPlaying(wav2));
    // A streamed sound may take any voice: the lowest is the streamed one.
    EXPECT_GT(Audio_PlaySimpleSound(1, 6, 1), 0);
    EXPECT_TRUE(FramesUntil([&] { return !Audio_IsPlaying(ogg); }));
    EXPECT_TRUE(Audio_IsPlaying(wav2));
    EXPECT_TRUE(Audio_IsPlaying(wav3));

    // The pool has at least two sources; the same count changes nothing.
    Audio_SetChannelCount(1);
    EXPECT_EQ(Audio_GetSourceCount(), 2);
    const int kept = Audio_PlaySimpleSound(0, 1, 1);
    Audio_SetChannelCount(2);
    Frames(1);
    EXPECT_TRUE(Audio_IsPlaying(kept));
    EXPECT_EQ(Console().find("Audio setting channel count to 2\n"), Console().rfind("Audio setting channel count to 2\n"));

    // More than the device makes: the pool is what it could make, and plays.
    Audio_SetChannelCount(2000000000);
    EXPECT_GE(Audio_GetSourceCount(), 2);
    EXPECT_LE(Audio_GetSourceCount(), 4096);
    const int afterHuge = Audio_PlaySimpleSound(0, 1, 1);
    Frames(1);
    EXPECT_TRUE(Audio_IsPlaying(afterHuge));
}

// How many sources the device holds, as it reports them itself.
int DeviceSources() {
    ALCcontext* context = alcGetCurrentContext();
    ALCdevice* device = context ? alcGetContextsDevice(context) : nullptr;
    ALCint mono = 0, stereo = 0;
    if (device) {
        alcGetIntegerv(device, ALC_MONO_SOURCES, 1, &mono);
        alcGetIntegerv(device, ALC_STEREO_SOURCES, 1, &stereo);
    }
    return mono + stereo;
}

// A count above the device's sources gives the game every source it has:
// as many plays are answered and sound at once.
TEST_F(VoicesGame, ACountAboveTheDevicesSourcesGivesItThemAll) {
    ASSERT_TRUE(StartTwoSounds());
    const int device = DeviceSources();
    ASSERT_GT(device, 128);
    for (int asked : {device + 1, 300, 2 * device}) {
        SCOPED_TRACE(asked);
        CallBuiltin("audio_channel_num", {asked});
        int first = 0, answered = 0;
        for (int k = 0; k < asked; ++k) {
            const int voice = int(CallBuiltin("audio_play_sound", {0, 1, 1}).Real());
            if (voice <= 0) continue;
            if (!first) first = voice;
            ++answered;
        }
        Frames(1);
        EXPECT_EQ(answered, device);
        EXPECT_EQ(Playing(first, first + answered - 1), device);
    }
}

// A game that sets its channel count in each room's creation code, above
// what the device holds. Its MCI music holds a source while the first room
// sets the count and gives it back, so that a sync group finds one beside
// the full pool. The second room asks for the same count: nothing is
// rebuilt, so the sound, the group and the play queue of the first room
// play on, and the queue hands each buffer back as it is played, none as
// shut down.
TEST_F(VoicesGame, AskingAgainForACountTheDeviceCouldNotGiveChangesNothing) {
    Tone("long.wav", {.seconds = 2.0});
    Tone("long.ogg", {.seconds = 2.0});
    WriteBytes(Path("mp3-source.wav"), ToneWav({.seconds = 0.5}));
    ProgramOutcome made =
        RunProgram({"/usr/bin/env", "lame", "--quiet", "-m", "m", "-b", "128", Path("mp3-source.wav"), Path("x.mp3")});
    ASSERT_EQ(made.exitCode, 0) << "lame: " << made.output;
    using namespace gamescript;
    // Three seconds of 16-bit mono at 22050 Hz: the queue still plays when
    // the first step opens the second room, even on a busy machine.
    std::string buffers;
    for (const char* b : {"a", "b", "c"})
        buffers += Keep(b, "buffer_create", {"44100", "0", "1"}) +
                   Do("buffer_fill", {std::string("global.") + b, "0", "4", "1000", "44100"});
    const std::string firstRoom =
        Do("MCI_command", {"\"open x.mp3 type mpegvideo alias m\""}) + Do("audio_channel_num", {"300"}) +
        Do("MCI_command", {"\"close m\""}) + Keep("music", "audio_play_sound", {"0", "1", "1"}) +
        Keep("g", "audio_create_sync_group", {"1"}) + ShowVar("global.g") +
        Do("audio_play_in_sync_group", {"global.g", "1"}) + Do("audio_start_sync_group", {"global.g"}) + buffers +
        Keep("q", "audio_create_play_queue", {"4", "22050", "0"}) +
        Do("audio_queue_sound", {"global.q", "global.a", "0", "0"}) +
        Do("audio_queue_sound", {"global.q", "global.b", "0", "0"}) +
        Do("audio_queue_sound", {"global.q", "global.c", "0", "0"}) + Do("audio_play_sound", {"global.q", "1", "0"}) +
        Do("room_goto", {"1"});
    const std::string secondRoom = Do("audio_channel_num", {"300"}) +
                                   Keep("music_on", "audio_is_playing", {"global.music"}) +
                                   Keep("group_on", "audio_sync_group_is_playing", {"global.g"}) +
                                   Keep("queue_on", "audio_is_playing", {"global.q"});
    const std::string report = Invoke("ds_map_find_value", {"builtin.async_load", "\"queue_id\""}) + PrintTop() +
                               Invoke("ds_map_find_value", {"builtin.async_load", "\"buffer_id\""}) + PrintTop() +
                               Invoke("ds_map_find_value", {"builtin.async_load", "\"queue_shutdown\""}) +
                               PrintTop();
    ASSERT_TRUE(Start(std::string(kNewAudio) + "[asm]\n.code first_room\n" + firstRoom +
                      "    exit.i\n.code second_room\n" + secondRoom + "    exit.i\n.code on_queue\n" + report +
                      "    exit.i\n[object obj_listener]\npersistent = true\nevent other 74 = on_queue\n"
                      "[sound snd_wav]\naudio = long.wav\n[sound snd_ogg]\nkind = compressed\naudio = long.ogg\n"
                      "[room room_one]\ncode = first_room\ninstance = obj_listener 0 0\n"
                      "[room room_two]\ncode = second_room\n"));
    EXPECT_EQ(Take(), "0;") << "the group is made";
    ASSERT_TRUE(FramesUntil([] { return CallBuiltin("variable_global_exists", {"queue_on"}).Real() == 1; }));
    for (const char* on : {"music_on", "group_on", "queue_on"})
        EXPECT_EQ(CallBuiltin("variable_global_get", {on}).Real(), 1) << on << " in the second room";
    std::string reports = Take();
    ASSERT_TRUE(FramesUntil([&] { return (reports += Take()).size() >= 3 * 11; })) << reports;
    EXPECT_EQ(reports, "200000;0;0;200000;1;0;200000;2;0;") << "each buffer handed back as played";
    EXPECT_EQ(CallBuiltin("audio_is_playing", {0}).Real(), 1);
    EXPECT_EQ(CallBuiltin("audio_sync_group_is_playing", {0}).Real(), 1);
    const std::string console = Console();
    EXPECT_EQ(console.find("Audio setting channel count to 300\n"), console.rfind("Audio setting channel count to 300\n"))
        << console;
}

TEST_F(VoicesGame, AVoiceStoppedInTheFrameItStartedStops) {
    ASSERT_TRUE(StartTwoSounds());
    struct Case {
        const char* what;
        int sound;
        bool immediate;
    };
    const Case cases[] = {{"WAV, soft stop", 0, false}, {"WAV, immediate", 0, true},
                          {"streamed, soft stop", 1, false}, {"streamed, immediate", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int voice = Audio_PlaySimpleSound(c.sound, 1, 1);
        ASSERT_GT(voice, 400000);
        if (c.immediate) Audio_StopAll(true);
        else Audio_StopSound(voice);
        EXPECT_TRUE(FramesUntil([&] { return !Audio_IsPlaying(c.sound); }));
    }
}

// A streamed voice soft-stopped and stolen in the same step: the new sound
// must not inherit the stop that the next tick would carry out.
TEST_F(VoicesGame, AStreamedVoiceSoftStoppedAndStolenInOneStepPlaysTheNewSound) {
    ASSERT_TRUE(StartTwoSounds());
    CallBuiltin("audio_channel_num", {2});
    const int a = int(CallBuiltin("audio_play_sound", {1, 1, 1}).Real());
    const int b = int(CallBuiltin("audio_play_sound", {1, 1, 1}).Real());
    ASSERT_GT(b, a);
    CallBuiltin("audio_sound_pitch", {a, 2});
    Frames(3);
    CallBuiltin("audio_stop_sound", {a});
    const int c = int(CallBuiltin("audio_play_sound", {1, 1, 1}).Real());
    ASSERT_GT(c, b) << "the soft-stopped voice is taken";
    Frames(10);
    EXPECT_EQ(CallBuiltin("audio_is_playing", {c}).Real(), 1);
    EXPECT_EQ(CallBuiltin("audio_is_playing", {a}).Real(), 0);
    EXPECT_EQ(CallBuiltin("audio_is_playing", {b}).Real(), 1);
    EXPECT_EQ(CallBuiltin("audio_sound_get_pitch", {c}).Real(), 1) << "not the pitch a was given";
    const double early = CallBuiltin("audio_sound_get_track_position", {c}).Real();
    EXPECT_TRUE(FramesUntil([&] { return CallBuiltin("audio_sound_get_track_position", {c}).Real() > early; }))
        << "it moves on";
    EXPECT_EQ(CallBuiltin("audio_is_playing", {c}).Real(), 1);
}

// Every streamed voice taken over, round after round, by plays of a higher
// priority: each steal stops the old channel and starts the new sound at
// once, while the streaming threads are busy starting the plays before it.
// No stolen voice may be let go while its new sound plays (its source
// detached under the playing stream, or a sound no voice can stop), and the
// game never sees a device error.
TEST_F(VoicesGame, StreamedVoicesStolenRoundAfterRoundKeepTheirNewSounds) {
    Tone("long.ogg", {.seconds = 2.0});
    // Steps of a millisecond: the game plays most of the time the threads run.
    ASSERT_TRUE(Start(std::string(kNewAudio) + "[sound snd_wav]\naudio = long.ogg\n"
                      "[sound snd_ogg]\nkind = compressed\naudio = long.ogg\n[room room_one]\nspeed = 1000\n"));
    constexpr int kVoices = 128;
    int first = 0;
    int lost = 0;
    // Two seconds of it: a steal meets a thread's pass at its worst point a
    // few times a second.
    const int64_t end = Timing_Time() + 2000000;
    for (int round = 0; Timing_Time() < end; ++round) {
        first = Audio_PlaySimpleSound(1, round, 1);
        ASSERT_GT(first, 400000);
        for (int k = 1; k < kVoices; ++k) ASSERT_EQ(Audio_PlaySimpleSound(1, round, 1), first + k);
        Frames(1);
        lost += kVoices - Playing(first, first + kVoices - 1);
    }
    PlayFor(200);
    EXPECT_EQ(Playing(first, first + kVoices - 1), kVoices);
    EXPECT_EQ(lost, 0) << "voices let go while their sounds played";
    Audio_StopAll(true);
    EXPECT_TRUE(FramesUntil([&] { return !Audio_IsPlaying(1); }));
    const std::string console = Console();
    EXPECT_EQ(console.find("OpenAL error"), std::string::npos) << console;
}

// The mixer wakes every few milliseconds while it mixes: a clock that stood
// still for longer has rested (or, on a loaded machine, was not given the
// time; the waits below then only take longer).
bool Resting() {
    const int64_t before = MixClock();
    Thread_Sleep(60);
    return MixClock() == before;
}

TEST_F(VoicesGame, TheNullDeviceRestsWhileNothingPlaysAndWakesForEachPlay) {
    // Long enough to outlast the frame after its play on a loaded machine.
    Tone("short.wav", {.seconds = 0.4});
    Tone("short.ogg", {.seconds = 0.4});
    // While global.replay is set, the step plays the WAV again in the frame
    // that finds it ended: the frame whose sound tick began to rest the device.
    ASSERT_TRUE(Start(std::string(kNewAudio) + "[asm]\n.code replay_step\n    push.v global.replay\n    push.e 1\n"
                      "    set.i.v eq\n    bf done\n" + gamescript::Invoke("audio_is_playing", {"0"}) +
                      "    push.e 1\n    set.i.v eq\n    bt done\n" + gamescript::Show("audio_play_sound", {"0", "1", "0"}) +
                      "done:\n    exit.i\n.code replay_create\n" + gamescript::Set("global.replay", "0") +
                      "    exit.i\n[object obj_replay]\nevent create 0 = replay_create\nevent step 0 = replay_step\n"
                      "[sound snd_wav]\naudio = short.wav\n[sound snd_ogg]\nkind = compressed\naudio = short.ogg\n"
                      "[room room_one]\ninstance = obj_replay 0 0\n"));
    for (int sound : {0, 1, 0}) {
        SCOPED_TRACE(sound);
        // The pause runs on a thread of its own; then the device rests.
        ASSERT_TRUE(FramesUntil(Resting));
        const int64_t rested = MixClock();
        const int voice = Audio_PlaySimpleSound(sound, 1, 0);
        ASSERT_GT(voice, 400000);
        // A played WAV wakes the mixer at once, before any frame (a streamed
        // sound's reader plays its source a little later).
        if (sound == 0) {
            const int64_t end = Timing_Time() + int64_t(kPatience) * 1000;
            while (MixClock() == rested && Timing_Time() < end) Thread_Sleep(1);
            EXPECT_GT(MixClock(), rested) << "the play woke the device";
        }
        Frames(1);
        EXPECT_TRUE(Audio_IsPlaying(voice));
        // It plays to its end only while the device mixes.
        EXPECT_TRUE(FramesUntil([&] { return !Audio_IsPlaying(voice); }));
    }
    EXPECT_TRUE(FramesUntil(Resting));
    // Each replay plays to its end although the device was pausing as it
    // began: five in a row.
    Take();
    CallBuiltin("variable_global_set", {"replay", 1});
    std::string plays;
    EXPECT_TRUE(FramesUntil([&] {
        plays += Take();
        return std::count(plays.begin(), plays.end(), ';') >= 5;
    })) << plays;
    CallBuiltin("variable_global_set", {"replay", 0});
}

TEST_F(VoicesGame, PlaysThatCannotStartAnswerTheirFailureValues) {
    ASSERT_TRUE(StartTwoSounds());
    EXPECT_EQ(Audio_PlaySimpleSound(7, 1, 0), 0);
    EXPECT_EQ(Audio_PlaySoundAt(7, 0, 0, 0, 100, 300, 1, 0, 1), 0);
    EXPECT_NE(Console().find("Error: no sound exists for soundid 7\n"), std::string::npos);
    EXPECT_EQ(Audio_PlaySound(3, 0, 0, 1), -1) << "no such emitter";
    EXPECT_NE(Console().find("Audio_PlaySound Attempting to play sound on inactive emitter 3\n"), std::string::npos);
    // A streaming slot whose thread cannot start refuses the play.
    Audio_SetChannelCount(4);
    Thread_FailNextStartForTesting(11);
    const int voice = Audio_PlaySimpleSound(1, 1, 0);
    EXPECT_GT(voice, 400000);
    EXPECT_FALSE(Audio_IsPlaying(voice));
    EXPECT_NE(Console().find("Error 11 creating ogg thread\n"), std::string::npos);
    // The next request tries again.
    const int again = Audio_PlaySimpleSound(1, 1, 0);
    EXPECT_TRUE(Audio_IsPlaying(again));
}

TEST_F(VoicesGame, NoAudioSwitchTurnsTheSystemOff) {
    g_AudioDisabled = true;
    ASSERT_TRUE(StartTwoSounds());
    EXPECT_FALSE(g_NewAudio);
    EXPECT_EQ(Audio_GetSourceCount(), 0);
    EXPECT_EQ(Audio_PlaySimpleSound(0, 1, 0), -1);
    EXPECT_EQ(Audio_EmitterCreate(), -1);
    EXPECT_FALSE(Audio_Exists(0));
    Frames(2);
}

TEST_F(VoicesGame, SoundNamesResolveToTheLastOfTheirName) {
    Tone("a.wav", {});
    ASSERT_TRUE(Start(std::string(kNewAudio) +
                      "[sound snd_same]\naudio = a.wav\n[sound snd_other]\naudio = a.wav\n"
                      "[sound snd_same]\naudio = a.wav\n"
                      "[asm]\n.code show\n" +
                      gamescript::Show("asset_get_index", {"\"snd_same\""}) +
                      gamescript::Show("sound_get_name", {"1"}) + gamescript::Show("sound_exists", {"3"}) +
                      "    exit.i\n[room room_one]\ncode = show\n"));
    EXPECT_EQ(Take(), "2;snd_other;0;");
    EXPECT_EQ(Audio_Find("snd_same"), 2);
}

}  // namespace

namespace {

using namespace soundgame;

class SoundChunksGame : public SoundGameTest {};

TEST_F(SoundChunksGame, DamagedSoundChunksStopTheStartUpWithTheirReason) {
    Tone("a.wav", {});
    struct Case {
        const char* what;
        std::string description;
        const char* named;  // what the loader's reason names
    };
    const Case cases[] = {
        {"a sound entry past the end", "[chunk SOND]\nword = 1 0x7ffffff0\n", "a sound entry"},
        {"an empty slot", "[chunk SOND]\nword = 1 0\n", nullptr},
        {"an audio table longer than the file", "[sound snd_a]\naudio_index = 0\n[chunk AUDO]\nword = 0x10000000\n",
         "the audio table"},
        {"an audio entry past the end", "[sound snd_a]\naudio_index = 0\n[chunk AUDO]\nword = 1 0x7ffffff0\n",
         "an audio entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool started = Start(std::string(kNewAudio) + c.description + "[room room_one]\n");
        if (c.named) {
            EXPECT_FALSE(started);
            EXPECT_NE(std::string(Loader_Error()).find(c.named), std::string::npos) << Loader_Error();
        } else {
            EXPECT_TRUE(started) << "an offset of 0 is an empty slot";
            EXPECT_FALSE(Audio_Exists(0));
        }
        Finish();
    }
}

}  // namespace
