// Sounds games make at run time, played in process (null device): buffer
// sounds cut from binary buffers, play queues handing each played buffer
// back through the asynchronous event, capture devices (none here) and
// streams of Ogg files named by the game.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "Files/Buffer/BufferTable.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptError.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Support/DS_Tables.h"
#include "SoundGameFixture.h"

namespace {

using namespace soundgame;
using namespace gamescript;

class BufferSoundGame : public SoundGameTest {
protected:
    void TearDown() override {
        SoundGameTest::TearDown();
        DsTables_FreeAll();
        Buffer_DeleteAll();
        g_LastError = RefString_ReleaseOrNull(g_LastError);
        g_AudioDisabled = false;
    }
    // The controller runs the code when it is created; its event 74 prints
    // each play-queue report as queue;buffer;shutdown. Package sounds, when
    // given, are [sound] sections.
    bool StartWith(const std::string& code, const std::string& sounds = "") {
        Tone("tone.ogg", {.seconds = 1.0});
        const std::string report = Invoke("ds_map_find_value", {"builtin.async_load", "\"queue_id\""}) + PrintTop() +
                                   Invoke("ds_map_find_value", {"builtin.async_load", "\"buffer_id\""}) + PrintTop() +
                                   Invoke("ds_map_find_value", {"builtin.async_load", "\"queue_shutdown\""}) +
                                   PrintTop();
        return Start(std::string(kNewAudio) + "[asm]\n.code controller_create\n" + code +
                     "    exit.i\n.code on_queue\n" + report +
                     "    exit.i\n[object obj_controller]\nevent create 0 = controller_create\n"
                     "event other 74 = on_queue\n" + sounds + "[room room_one]\ninstance = obj_controller 0 0\n");
    }
    std::string LastError() { return g_LastError && g_LastError->text ? g_LastError->text : ""; }
};

// buffer_create(size, buffer_fixed, 1) then a fill with a 16-bit value.
std::string MakeBuffer(const std::string& global, int bytes) {
    return Keep(global, "buffer_create", {std::to_string(bytes), "0", "1"}) +
           Do("buffer_fill", {"global." + global, "0", "4", "1000", std::to_string(bytes)});
}

TEST_F(BufferSoundGame, PlayQueueReportsEachBufferAsItFinishes) {
    // Three 0.1 s buffers of 16-bit mono at 22050 Hz.
    const std::string code = MakeBuffer("a", 4410) + MakeBuffer("b", 4410) + MakeBuffer("c", 4410) +
                             Keep("q", "audio_create_play_queue", {"4", "22050", "0"}) + ShowVar("global.q") +
                             Do("audio_queue_sound", {"global.q", "global.a", "0", "0"}) +
                             Do("audio_queue_sound", {"global.q", "global.b", "0", "0"}) +
                             Do("audio_queue_sound", {"global.q", "global.c", "0", "0"}) +
                             Show("audio_is_playing", {"global.q"}) +
                             Keep("v", "audio_play_sound", {"global.q", "0", "0"}) +
                             Show("audio_is_playing", {"global.q"});
    ASSERT_TRUE(StartWith(code));
    EXPECT_EQ(Take(), "200000;0;1;");
    EXPECT_NE(Console().find("create queue 200000\n"), std::string::npos);
    std::string events;
    ASSERT_TRUE(FramesUntil([&] { return (events += Take()).size() >= 3 * 11; })) << events;
    EXPECT_EQ(events, "200000;0;0;200000;1;0;200000;2;0;") << "one report per buffer, in the order played";
    // The queued buffer sounds were freed as they were reported: their
    // buffers may be deleted again.
    for (int b = 0; b < 3; ++b) EXPECT_EQ(Buffer_Get(b)->m_UseCount, 0) << b;

    // Freeing a queue with unplayed buffers hands every one back at once.
    EXPECT_GT(Audio_QueueBufferSound(200000, 0, 0, 0), 400000);
    EXPECT_GT(Audio_QueueBufferSound(200000, 1, 0, 0), 400000);
    EXPECT_EQ(Audio_FreePlayQueue(200000), 1);
    EXPECT_EQ(Audio_FreePlayQueue(200000), 0);
    Frames(2);
    EXPECT_EQ(Take(), "200000;0;1;200000;1;1;");
    EXPECT_EQ(Audio_QueueBufferSound(200000, 0, 0, 0), -1);
    EXPECT_NE(Console().find("audio_queue_buffer_sound : Invalid queue id: 200000\n"), std::string::npos);
}

// A queue whose voice's source played before: a buffer sound on the same
// voice, or the queue's own buffers until it ran dry. The buffers queued
// now wait, unreported, until the queue plays; then each comes back once
// played, and those never played come back with the queue's freeing.
// A play whose own steal frees the sound it plays. The buffer sound a queue
// plays takes the id of one the game freed; a play of that id above the
// queue's priority, with every voice busy, steals the queue's voice, which
// hands the queue's buffer back and frees its buffer sound. Each play
// builtin refuses the play as one of a sound that does not exist, the game
// gets its buffer back, and the sound already playing plays on.
TEST_F(BufferSoundGame, APlayWhoseStealFreesItsOwnSoundIsRefused) {
    Tone("long.wav", {.seconds = 2.0});
    const std::string queueAgain = Do("audio_queue_sound", {"global.q", "global.b", "0", "4096"}) +
                                   Do("audio_play_sound", {"global.q", "10", "0"});
    const std::string code =
        MakeBuffer("b", 4096) + Keep("bs", "audio_create_buffer_sound", {"global.b", "1", "8000", "0", "0", "0"}) +
        Do("audio_free_buffer_sound", {"global.bs"}) + Do("audio_channel_num", {"2"}) +
        Keep("q", "audio_create_play_queue", {"1", "8000", "0"}) + queueAgain +
        Do("audio_play_sound", {"0", "100", "1"}) + Show("audio_play_sound", {"global.bs", "1e9", "0"}) +
        queueAgain + Keep("em", "audio_emitter_create") +
        Show("audio_play_sound_on", {"global.em", "global.bs", "0", "1e9"}) + queueAgain +
        Show("audio_play_sound_at", {"global.bs", "0", "0", "0", "100", "300", "1", "0", "1e9"});
    ASSERT_TRUE(StartWith(code, "[sound snd_long]\naudio = long.wav\n"));
    EXPECT_EQ(Take(), "0;0;0;") << "each play refused as one of no sound";
    Frames(2);
    EXPECT_EQ(Take(), "200000;0;1;200000;0;1;200000;0;1;") << "the queue's buffer handed back by each steal";
    EXPECT_EQ(Buffer_Get(0)->m_UseCount, 0) << "no buffer sound is left holding the buffer";
    EXPECT_TRUE(Audio_IsPlaying(0));
    const std::string console = Console();
    size_t refusals = 0;
    for (size_t at = 0; (at = console.find("Error: no sound exists for soundid 100000\n", at)) != std::string::npos;
         ++at)
        ++refusals;
    EXPECT_EQ(refusals, 3u) << console;
    EXPECT_EQ(console.find("Error setting sample buffer"), std::string::npos) << console;
    EXPECT_EQ(console.find("OpenAL error"), std::string::npos) << console;
}

TEST_F(BufferSoundGame, BuffersQueuedOnASourceThatPlayedBeforeWaitForThePlay) {
    ASSERT_TRUE(StartWith(MakeBuffer("a", 4410) + MakeBuffer("b", 4410) + MakeBuffer("c", 4410)));
    std::string events;
    auto reports = [&] { return (events += Take()).size() / 11; };
    for (bool ranDry : {false, true}) {
        SCOPED_TRACE(ranDry ? "a queue refilled after it ran dry" : "a queue on a voice that played a sound");
        events.clear();
        const int queue = Audio_CreatePlayQueue(4, 22050, 0);
        if (ranDry) {
            ASSERT_GT(Audio_QueueBufferSound(queue, 0, 0, 0), 400000);
            ASSERT_GT(Audio_PlaySimpleSound(queue, 1, 0), 400000);
            ASSERT_TRUE(FramesUntil([&] { return reports() == 1 && !Audio_IsPlaying(queue); }));
            events.clear();
        } else {
            const int played = Audio_PlaySimpleSound(Audio_CreateBufferSound(0, 4, 22050, 0, 0, 0), 1, 0);
            ASSERT_TRUE(FramesUntil([&] { return !Audio_IsPlaying(played); }));
        }
        for (int b = 0; b < 3; ++b) ASSERT_GT(Audio_QueueBufferSound(queue, b, 0, 0), 400000);
        PlayFor(300);
        EXPECT_EQ(reports(), 0u) << "nothing played yet: " << events;
        const int64_t played = MixClock();
        ASSERT_GT(Audio_PlaySimpleSound(queue, 1, 0), 400000);
        ASSERT_TRUE(FramesUntil([&] { return reports() >= 1; }));
        // All three back at once only once the device has mixed all three
        // (a frame of a loaded machine may come that late).
        EXPECT_TRUE(reports() < 3 || MixClock() - played >= 290000000)
            << "handed back one by one as they play: " << events;
        ASSERT_TRUE(FramesUntil([&] { return reports() >= 3; }));
        const std::string q = std::to_string(queue);
        EXPECT_EQ(events, q + ";0;0;" + q + ";1;0;" + q + ";2;0;");
        events.clear();
        // Queued and never played: handed back by the freeing.
        ASSERT_GT(Audio_QueueBufferSound(queue, 1, 0, 0), 400000);
        PlayFor(100);
        EXPECT_EQ(Audio_FreePlayQueue(queue), 1);
        Frames(2);
        EXPECT_EQ(Take(), q + ";1;1;");
    }
    EXPECT_EQ(Console().find("OpenAL error"), std::string::npos) << Console();
}

TEST_F(BufferSoundGame, BufferSoundsTakeTheirFormatRateAndRange) {
    ASSERT_TRUE(StartWith(""));
    const int u8 = Buffer_Create(100, 0, 1);
    const int s16 = Buffer_Create(64000, 0, 1);
    struct Case {
        const char* what;
        int buffer, format, rate, offset, length, channels;
        double seconds;  // -1: refused
    };
    const Case cases[] = {
        {"rate below 1000 is 1000", u8, 1, 500, 0, 0, 0, 0.1},
        {"rate above 48000 is 48000", s16, 4, 96000, 0, 0, 0, 64000 / 2 / 48000.0},
        {"stereo 16-bit, one second", s16, 4, 16000, 0, 0, 1, 1.0},
        {"offset 10, the rest of the buffer", u8, 1, 1000, 10, 0, 2, 0.09},
        {"negative offset starts at 0", u8, 1, 1000, -5, 50, 0, 0.05},
        {"past the end", u8, 1, 1000, 60, 50, 0, -1},
        {"no such buffer", 77, 1, 1000, 0, 0, 0, -1},
        {"format buffer_s8", u8, 2, 1000, 0, 0, 0, -1},
        {"channels 3", u8, 1, 1000, 0, 0, 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int id = Audio_CreateBufferSound(c.buffer, c.format, c.rate, c.offset, c.length, c.channels);
        if (c.seconds < 0) {
            EXPECT_EQ(id, -1);
            continue;
        }
        ASSERT_GE(id, 100000);
        EXPECT_NEAR(Audio_GetLength(id), c.seconds, 1e-4);
    }
    const std::string console = Console();
    EXPECT_NE(console.find("audio_create_buffer_sound: Invalid buffer id: 77\n"), std::string::npos);
    EXPECT_NE(console.find("not enough data in buffer to create sound with offset 60 length 50"), std::string::npos);
    EXPECT_EQ(LastError(), "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
    // Each live sound holds its buffer; freeing releases it, once.
    EXPECT_EQ(Buffer_Get(u8)->m_UseCount, 3);
    EXPECT_EQ(Audio_FreeBufferSound(100000), 1);
    EXPECT_EQ(Audio_FreeBufferSound(100000), 0);
    EXPECT_EQ(Buffer_Get(u8)->m_UseCount, 2);
    EXPECT_EQ(Audio_CreateBufferSound(u8, 1, 1000, 0, 0, 0), 100000) << "a freed slot is taken again";
    // The samples were copied: the sound plays after its buffer is gone.
    Audio_FreeBufferSound(100003);
    Audio_FreeBufferSound(100004);
    Audio_FreeBufferSound(100000);
    Buffer_Delete(u8);
    const int voice = Audio_PlaySimpleSound(100002, 1, 1);
    Frames(1);
    EXPECT_TRUE(Audio_IsPlaying(voice));
}

TEST_F(BufferSoundGame, RecordersAnswerForDevicesThatAreNotThere) {
    const std::string code =
        Keep("n", "audio_get_recorder_count") + Show("audio_get_recorder_info", {"global.n"}) +
        Invoke("audio_get_recorder_info", {"global.n"}) + "    push.d 1\n    conv.d.v\n    add.v.v\n    popz.v\n" +
        Show("audio_stop_recording", {"0"}) + Show("audio_create_stream", {"\"missing.ogg\""}) +
        Keep("s", "audio_create_stream", {"\"tone.ogg\""}) + ShowVar("global.s") +
        Keep("v", "audio_play_sound", {"global.s", "1", "0"});
    ASSERT_TRUE(StartWith(code));
    EXPECT_EQ(Take(), "-1;-1;-1;300000;");
    const int count = Audio_GetRecorderCount();
    EXPECT_EQ(Audio_GetRecorderInfo(count + 1), -1);
    EXPECT_EQ(Audio_StartRecording(count + 1), -1);
    EXPECT_EQ(Audio_StartRecording(count), -1);
    const std::string console = Console();
    const std::string n = std::to_string(count), n1 = std::to_string(count + 1);
    for (const std::string& line :
         {"audio_get_recorder_info: device " + n + " no longer attached\n",
          "audio_get_recorder_info: device " + n1 + " not available\n",
          "audio_start_recording: device " + n1 + " out of range\n",
          "audio_start_recording: device " + n + " not available\n",
          std::string("audio_stop_recording : recorder 0 is not currently recording\n"),
          std::string("audio_create_stream : could not file file 'missing.ogg'\n"), std::string("create stream 300000\n")})
        EXPECT_NE(console.find(line), std::string::npos) << line;

    // The stream plays from its file like a streamed sound.
    ASSERT_TRUE(FramesUntil([] { return Audio_IsPlaying(300000); }));
    EXPECT_NEAR(Audio_GetLength(300000), 1.0, 0.01);
    EXPECT_EQ(Audio_DestroyStream(300000), 1);
    EXPECT_EQ(Audio_DestroyStream(300000), -1);
    EXPECT_EQ(Audio_DestroyStream(5), -1);
    EXPECT_NE(Console().find("audio_destroy_stream : Invalid stream id: 5\n"), std::string::npos);
    Frames(3);
    EXPECT_FALSE(Audio_IsPlaying(300000));
}

// A game that makes, plays and destroys streams over and over keeps no
// record of the streams it destroyed once their voices have stopped: the
// heap does not grow with the rounds. Destroyed in the step they started
// or while they play, their streaming threads never read a freed record.
TEST_F(BufferSoundGame, DestroyedStreamsAreFreedOnceTheirVoicesStop) {
    // A long path makes each record that stays behind weigh.
    const std::string folder(200, 'd');
    ASSERT_EQ(mkdir(Path(folder.c_str()).c_str(), 0755), 0);
    Tone(folder + "/stream.ogg", {.seconds = 1.0});
    ASSERT_TRUE(StartWith(""));
    const std::string name = folder + "/stream.ogg";
    auto round = [&](int k) {
        const int stream = Audio_CreateStream(name.c_str());
        ASSERT_GE(stream, 300000);
        ASSERT_GT(Audio_PlaySimpleSound(stream, 1, 0), 400000);
        if (k % 2) Frames(2);
        ASSERT_EQ(Audio_DestroyStream(stream), 1);
        Frames(1);
    };
    for (int k = 0; k < 10; ++k) round(k);
    ASSERT_TRUE(FramesUntil([] { return !Audio_IsPlaying(300000) && !Audio_IsPlaying(300001); }));
    const size_t before = mallinfo2().uordblks;
    for (int k = 0; k < 60; ++k) round(k);
    ASSERT_TRUE(FramesUntil([] { return !Audio_IsPlaying(300000) && !Audio_IsPlaying(300001); }));
    Frames(2);
    const size_t after = mallinfo2().uordblks;
    // Each record kept would hold two copies of its path, and more.
    EXPECT_LT(after, before + 60 * name.size()) << before << " bytes before, " << after << " after";
    const std::string console = Console();
    EXPECT_EQ(console.find("OpenAL error"), std::string::npos) << console;
    EXPECT_EQ(console.find("AL Error"), std::string::npos) << console;
}

TEST_F(BufferSoundGame, StopRecordingRunsWithAudioDisabled) {
    g_AudioDisabled = true;
    ASSERT_TRUE(StartWith(Show("audio_stop_recording", {"3"}) + Show("audio_create_play_queue", {"4", "1", "0"})));
    // Stopping ran and answered -1; making a queue did not run.
    EXPECT_EQ(Take().substr(0, 3), "-1;");
    const std::string console = Console();
    EXPECT_NE(console.find("audio_stop_recording : recorder 3 is not currently recording\n"), std::string::npos);
    EXPECT_EQ(console.find("create queue"), std::string::npos);
}

// Played by the runner executable, whose OpenAL Soft logs at its warning
// level: on closing the device it names every buffer left undeleted.
class BufferSoundRunner : public gamerun::RunnerExecutableTest {};

// Buffer sounds freed while a playing queue still holds them: the first is
// handed back once played, the last (two seconds long, however slowly the
// frames go) is still queued when the game ends.
TEST_F(BufferSoundRunner, FreeingQueuedBufferSoundsLeavesNoBufferAndNoDeviceError) {
    const std::string queue = MakeBuffer("a", 8820) + MakeBuffer("b", 8820) + MakeBuffer("c", 88200) +
                              Keep("q", "audio_create_play_queue", {"4", "22050", "0"}) +
                              Do("audio_queue_sound", {"global.q", "global.a", "0", "0"}) +
                              Do("audio_queue_sound", {"global.q", "global.b", "0", "0"}) +
                              Do("audio_queue_sound", {"global.q", "global.c", "0", "0"}) +
                              Do("audio_play_sound", {"global.q", "0", "0"}) +
                              Show("audio_free_buffer_sound", {"100000"}) + Show("audio_free_buffer_sound", {"100002"});
    // Each report prints queue;buffer;shutdown; the second buffer's ends the game.
    const std::string report = Invoke("ds_map_find_value", {"builtin.async_load", "\"queue_id\""}) + PrintTop() +
                               Invoke("ds_map_find_value", {"builtin.async_load", "\"queue_shutdown\""}) +
                               PrintTop() + Keep("handed", "ds_map_find_value", {"builtin.async_load", "\"buffer_id\""}) +
                               ShowVar("global.handed") + "    push.v global.handed\n    push.e 1\n    set.i.v eq\n"
                               "    bf more\n" + Do("game_end") + "more:\n";
    // A game that never hears of the second buffer still ends, after 600
    // steps: counted in steps, so that a loaded machine, whose steps come
    // late, gives the device as much time as an idle one.
    const std::string timeout = "    push.v global.steps\n    push.e 1\n    add.i.v\n    pop.v.v global.steps\n"
                                "    push.v global.steps\n    push.e 600\n    set.i.v gt\n    bf wait\n" +
                                Do("show_debug_message", {"\"timed out\""}) + Do("game_end") + "wait:\n";
    ASSERT_TRUE(Write(std::string(kNewAudio) + "[asm]\n.code ctl_create\n" + Set("global.steps", "0") + queue +
                          "    exit.i\n.code ctl_step\n" +
                          timeout + "    exit.i\n.code on_queue\n" + report +
                          "    exit.i\n[object obj_ctl]\nevent create 0 = ctl_create\nevent step 0 = ctl_step\n"
                          "event other 74 = on_queue\n[room room_one]\ninstance = obj_ctl 0 0\n",
                      "game.win"));
    setenv("ALSOFT_LOGLEVEL", "2", 1);
    setenv("ALSOFT_LOGFILE", Path("openal.log").c_str(), 1);
    ProgramOutcome played = RunRunner({"-game", "game.win"});
    unsetenv("ALSOFT_LOGLEVEL");
    unsetenv("ALSOFT_LOGFILE");
    EXPECT_EQ(played.exitCode, 0) << played.output;
    // The game prints numbers only; the runner's own lines are left out.
    std::vector<std::string> printed;
    for (const std::string& line : Printed(played.output))
        if (line.find_first_not_of("0123456789", line[0] == '-' ? 1 : 0) == std::string::npos)
            printed.push_back(line);
    const std::vector<std::string> expected = {"1", "1", "200000", "0", "-1", "200000", "0", "1"};
    EXPECT_EQ(printed, expected) << played.output;
    EXPECT_EQ(played.output.find("OpenAL error"), std::string::npos) << played.output;
    // The device warns of a buffer deleted while in use, and on closing
    // counts the "Buffers" it had to delete itself.
    const std::string deviceLog = ReadWholeFile(Path("openal.log"));
    EXPECT_EQ(deviceLog.find("in-use buffer"), std::string::npos) << deviceLog;
    EXPECT_EQ(deviceLog.find("Buffer"), std::string::npos) << deviceLog;
}

}  // namespace
