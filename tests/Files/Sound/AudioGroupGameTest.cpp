// Audio groups in games played in process: a group's sounds load from
// "audiogroup1.dat" on a worker thread, the game hears of it through its
// asynchronous event, and unloading waits for the group's voices.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Files/Sound/Audio_Ogg.h"
#include "Files/Support/DS_Tables.h"
#include "SoundGameFixture.h"
#include "support/BuiltinCall.h"

namespace {

using namespace soundgame;
using gamescript::Do;
using gamescript::Invoke;
using gamescript::Keep;
using gamescript::Printed;
using gamescript::PrintTop;
using gamescript::Set;
using gamescript::Show;

class AudioGroupGame : public SoundGameTest {
protected:
    void TearDown() override {
        SoundGameTest::TearDown();
        DsTables_FreeAll();
    }

    // Group 1 "music" holds a WAV and an Ogg decoded when loaded; sound 2
    // stays in the package. The listener logs each audio-group event.
    bool StartGroups() {
        Tone("a.wav", {.seconds = 0.5});
        Tone("b.ogg", {.seconds = 0.5});
        return Start(std::string(kNewAudio) +
                     "[audiogroup audiogroup_default]\n[audiogroup music]\n"
                     "[sound snd_a]\ngroup = 1\naudio = a.wav\n"
                     "[sound snd_b]\ngroup = 1\nkind = decompressed\naudio = b.ogg\n"
                     "[sound snd_c]\naudio = a.wav\n"
                     "[asm]\n.code on_async\n" +
                     Invoke("ds_map_find_value", {"builtin.async_load", "\"type\""}) + PrintTop() +
                     Invoke("ds_map_find_value", {"builtin.async_load", "\"group_id\""}) + PrintTop() +
                     "    exit.i\n[object obj_listener]\nevent other 72 = on_async\n"
                     "[room room_one]\ninstance = obj_listener 0 0\n");
    }
};

TEST_F(AudioGroupGame, GroupLoadsOnAWorkerThreadAndUnloadsAfterItsVoices) {
    ASSERT_TRUE(StartGroups());
    EXPECT_STREQ(AudioGroup_GetName(0), "audiogroup_default");
    EXPECT_STREQ(AudioGroup_GetName(1), "music");
    EXPECT_STREQ(AudioGroup_GetName(2), "<undefined>");
    EXPECT_TRUE(AudioGroup_IsLoaded(0));
    EXPECT_EQ(AudioGroup_GetProgress(0), 100);
    EXPECT_FALSE(AudioGroup_LoadGroup(0));
    EXPECT_GT(Audio_PlaySimpleSound(2, 1, 0), 400000) << "group 0 plays at once";

    EXPECT_FALSE(AudioGroup_IsLoaded(1));
    EXPECT_EQ(Audio_PlaySimpleSound(0, 1, 0), -1);
    EXPECT_EQ(Audio_PlaySoundAt(0, 0, 0, 0, 1, 2, 1, 0, 1), 0);
    EXPECT_NE(Console().find("snd_a: Audio Group 1 is not loaded\n"), std::string::npos);

    ASSERT_TRUE(AudioGroup_LoadGroup(1));
    EXPECT_FALSE(AudioGroup_LoadGroup(1)) << "already loading";
    EXPECT_FALSE(AudioGroup_UnloadGroup(1)) << "only a loaded group unloads";
    ASSERT_TRUE(FramesUntil([&] { return Take() == "audiogroup_load;1;"; }));
    EXPECT_TRUE(AudioGroup_IsLoaded(1));
    EXPECT_EQ(AudioGroup_GetProgress(1), 100);
    EXPECT_NEAR(Audio_GetLength(1), 0.5, 0.01) << "decoded on the loader thread";
    const int voice = Audio_PlaySimpleSound(0, 1, 1);
    Frames(1);
    EXPECT_TRUE(Audio_IsPlaying(voice));

    // Refused at once; gone once its voice has faded out.
    ASSERT_TRUE(AudioGroup_UnloadGroup(1));
    EXPECT_EQ(Audio_PlaySimpleSound(0, 1, 0), -1);
    Frames(3);
    EXPECT_FALSE(Audio_IsPlaying(voice));
    EXPECT_TRUE(AudioGroup_LoadGroup(1)) << "unloaded, so it loads again";
    ASSERT_TRUE(FramesUntil([&] { return Take() == "audiogroup_load;1;"; }));
    const std::string console = Console();
    size_t at = 0;
    for (const char* line : {"Audio group 1 -> Loading...\n", "Audio group 1 -> Loaded\n",
                             "Audio group 1 -> Unloading...\n", "Audio group 1 -> Unloaded\n",
                             "Audio group 1 -> Loading...\n", "Audio group 1 -> Loaded\n"}) {
        at = console.find(line, at);
        ASSERT_NE(at, std::string::npos) << line;
        ++at;
    }
}

TEST_F(AudioGroupGame, GroupFilesThatCannotBeUsedAreRefused) {
    ASSERT_TRUE(StartGroups());
    const std::string good = ReadWholeFile(Path("audiogroup1.dat"));
    ASSERT_GT(good.size(), 32u);
    auto with = [&](size_t at, const std::string& bytes) {
        std::string file = good;
        file.replace(at, bytes.size(), bytes);
        return file;
    };
    const size_t firstEntry = size_t(uint8_t(good[20])) | size_t(uint8_t(good[21])) << 8 |
                              size_t(uint8_t(good[22])) << 16 | size_t(uint8_t(good[23])) << 24;
    ASSERT_LT(firstEntry + 4, good.size());
    struct Case {
        const char* what;
        std::string file;  // "" removes it
        const char* logged;
    };
    const Case cases[] = {
        {"missing", "", "Failed to load audiogroup1.dat\n"},
        {"another tag", with(8, "AUDX"), "Format error loading audiogroup1.dat\n"},
        {"a zero chunk length", with(12, std::string(4, '\0')), "Format error loading audiogroup1.dat\n"},
        {"an entry longer than the file", with(firstEntry, "\x7f\x7f\x7f\x7f"), "Format error loading audiogroup1.dat\n"},
        {"an entry of negative length", with(firstEntry, "\xff\xff\xff\xff"), "Format error loading audiogroup1.dat\n"},
        {"an entry offset past the end", with(20, "\xff\xff\xff\x0f"), "Format error loading audiogroup1.dat\n"},
        {"a count past the end", with(16, "\xff\xff\xff\x0f"), "Format error loading audiogroup1.dat\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.file.empty()) std::remove(Path("audiogroup1.dat").c_str());
        else WriteWholeFile(Path("audiogroup1.dat"), c.file);
        const size_t before = Console().size();
        EXPECT_FALSE(AudioGroup_LoadGroup(1));
        EXPECT_NE(Console().find(c.logged, before), std::string::npos);
        Frames(2);
        EXPECT_FALSE(AudioGroup_IsLoaded(1));
        EXPECT_EQ(Audio_PlaySimpleSound(0, 1, 0), -1);
    }
    // A loader thread that cannot start is a failed load, and the next try works.
    WriteWholeFile(Path("audiogroup1.dat"), good);
    Thread_FailNextStartForTesting(12);
    EXPECT_FALSE(AudioGroup_LoadGroup(1));
    EXPECT_NE(Console().find("Error 12 creating audio group loader thread\n"), std::string::npos);
    EXPECT_TRUE(AudioGroup_LoadGroup(1));
    EXPECT_TRUE(FramesUntil([&] { return AudioGroup_IsLoaded(1); }));
}

// Two groups load at once, each on its own loader thread, while the game
// asks every frame for the lengths of their sounds: a WAV, a compressed and
// a decoded Ogg image, and a streamed sound that also has an entry in its
// group file. A length is unknown (-1) until its group has loaded, and then
// right; the loaders' WAV reading does not mix up their errors.
TEST_F(AudioGroupGame, TwoGroupsLoadAtOnceWhileTheGameAsksTheirLengths) {
    std::string sounds = "[audiogroup audiogroup_default]\n[audiogroup first]\n[audiogroup second]\n";
    std::vector<double> lengths;
    for (int group : {1, 2}) {
        const std::string g = std::to_string(group);
        for (int k = 0; k < 4; ++k) {
            const std::string wav = "w" + g + std::to_string(k) + ".wav";
            Tone(wav, {.seconds = 0.25 * (k + 1)});
            sounds += "[sound snd_w" + g + std::to_string(k) + "]\ngroup = " + g + "\naudio = " + wav + "\n";
            lengths.push_back(0.25 * (k + 1));
        }
        Tone("c" + g + ".ogg", {.seconds = 0.75});
        Tone("s" + g + ".ogg", {.seconds = 1.0});
        sounds += "[sound snd_c" + g + "]\ngroup = " + g + "\nkind = compressed\naudio = c" + g + ".ogg\n" +
                  "[sound snd_d" + g + "]\ngroup = " + g + "\nkind = decompressed\naudio = c" + g + ".ogg\n" +
                  "[sound snd_s" + g + "]\ngroup = " + g + "\nkind = streamed\nfile = s" + g + ".ogg\naudio = s" +
                  g + ".ogg\n";
        for (double seconds : {0.75, 0.75, 1.0}) lengths.push_back(seconds);
    }
    ASSERT_TRUE(Start(std::string(kNewAudio) + sounds + "[room room_one]\n"));
    const int count = int(lengths.size());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Each as soon as its last unload has finished.
        bool first = false, second = false;
        ASSERT_TRUE(FramesUntil([&] {
            first = first || AudioGroup_LoadGroup(1);
            second = second || AudioGroup_LoadGroup(2);
            return first && second;
        }));
        std::string wrong;
        ASSERT_TRUE(FramesUntil([&] {
            for (int id = 0; id < count; ++id) {
                const double length = CallBuiltin("audio_sound_length", {id}).Real();
                if (length != -1 && std::abs(length - lengths[size_t(id)]) > 0.01)
                    wrong += std::to_string(id) + ":" + std::to_string(length) + " ";
            }
            return AudioGroup_IsLoaded(1) && AudioGroup_IsLoaded(2);
        }));
        EXPECT_EQ(wrong, "") << "a length answered while loading is the sound's";
        for (int id = 0; id < count; ++id)
            EXPECT_NEAR(CallBuiltin("audio_sound_length", {id}).Real(), lengths[size_t(id)], 0.01) << id;
        for (int id = 0; id < count; ++id) ASSERT_GT(Audio_PlaySimpleSound(id, 1, 0), 400000) << id;
        PlayFor(50);
        Audio_StopAll(true);
        ASSERT_TRUE(AudioGroup_UnloadGroup(1));
        ASSERT_TRUE(AudioGroup_UnloadGroup(2));
    }
    const std::string console = Console();
    EXPECT_EQ(console.find("OpenAL error"), std::string::npos) << console;
    EXPECT_EQ(console.find("ALUT error"), std::string::npos) << console;
}

// A group file freed while a streaming or sync-group thread still decodes
// from it. Group 1 holds snd_level, a short Ogg image played from memory
// (every refill of a looping play rewinds it, so reads go on), and a
// 2-second WAV of about 176 KB; snd_menu is an Ogg image in the package.
const char* const kLifetimeSounds =
    "[audiogroup audiogroup_default]\n[audiogroup level]\n"
    "[sound snd_level]\ngroup = 1\nkind = compressed\naudio = level.ogg\n"
    "[sound snd_long]\ngroup = 1\naudio = long.wav\n"
    "[sound snd_menu]\nkind = compressed\naudio = menu.ogg\n";
constexpr int32_t kLevelSound = 0;
constexpr int32_t kMenuSound = 2;

void WriteLifetimeAudio(const std::function<std::string(const char*)>& path) {
    WriteBytes(path("level.ogg"), ToneOgg({.seconds = 0.5}));
    WriteBytes(path("long.wav"), ToneWav({.seconds = 2.0}));
    WriteBytes(path("menu.ogg"), ToneOgg({.seconds = 0.5}));
}

// The lines "Audio group 1 -> Unloaded" in the text.
int Unloads(const std::string& text) {
    int n = 0;
    for (size_t at = text.find("Audio group 1 -> Unloaded\n"); at != std::string::npos;
         at = text.find("Audio group 1 -> Unloaded\n", at + 1))
        ++n;
    return n;
}

class AudioGroupLifetime : public SoundGameTest {
protected:
    void TearDown() override {
        SoundGameTest::TearDown();
        DsTables_FreeAll();
    }
    bool StartLifetimeGroups() {
        WriteLifetimeAudio([&](const char* name) { return Path(name); });
        return Start(std::string(kNewAudio) + kLifetimeSounds + "[room room_one]\n");
    }
    void LoadLevel() {
        ASSERT_TRUE(AudioGroup_LoadGroup(1));
        ASSERT_TRUE(FramesUntil([] { return AudioGroup_IsLoaded(1); }));
    }
};

// Plays of higher priority take every voice of the group, so the unload
// finds no voice of it and the same step's tick lets go of the file while
// the streaming threads are still opening and decoding the group's sound.
TEST_F(AudioGroupLifetime, GroupUnloadedInTheStepItsVoicesWereStolen) {
    ASSERT_TRUE(StartLifetimeGroups());
    int unloads = 0;
    for (int voices : {32, 128}) {
        SCOPED_TRACE(voices);
        Audio_SetChannelCount(voices);
        for (int cycle = 0; cycle < 8; ++cycle) {
            SCOPED_TRACE(cycle);
            LoadLevel();
            for (int i = 0; i < voices; ++i) ASSERT_GT(Audio_PlaySimpleSound(kLevelSound, 1, 1), 400000);
            Frames(1);
            Thread_Sleep(16);  // one step at room speed 60: the threads have taken the plays
            for (int i = 0; i < voices; ++i) ASSERT_GT(Audio_PlaySimpleSound(kMenuSound, 2, 1), 400000);
            ASSERT_TRUE(AudioGroup_UnloadGroup(1));
            Frames(1);
            EXPECT_EQ(Unloads(Console()), ++unloads) << "no voice of the group was left to wait for";
            EXPECT_FALSE(AudioGroup_IsLoaded(1));
            PlayFor(50);
            EXPECT_TRUE(Audio_IsPlaying(kMenuSound)) << "the plays that took the voices go on";
            Audio_StopSound(kMenuSound);
            ASSERT_TRUE(FramesUntil([] { return !Audio_IsPlaying(kMenuSound); }));
        }
    }
    const std::string console = Console();
    EXPECT_EQ(console.find("ov_"), std::string::npos) << "no decoder found its image gone";
    EXPECT_EQ(console.find("OpenAL error"), std::string::npos) << console;
}

// A sync group reads its members itself, with no voice the unload could
// wait for: its members of the group stop and let go of the file, the
// others play on. Here it is started as the group unloads: 32 members
// still opening, eight steps later at room speed 240.
TEST_F(AudioGroupLifetime, SyncGroupStartedAsItsGroupUnloads) {
    ASSERT_TRUE(StartLifetimeGroups());
    for (int cycle = 0; cycle < 4; ++cycle) {
        SCOPED_TRACE(cycle);
        LoadLevel();
        const int32_t group = Audio_CreateSyncGroup(true);
        for (int i = 0; i < 32; ++i) ASSERT_EQ(Audio_PlayInSyncGroup(group, kLevelSound), i);
        g_OggAudio.StartSyncGroup(group);
        PlayFor(33);
        ASSERT_TRUE(AudioGroup_UnloadGroup(1));
        Frames(1);
        EXPECT_EQ(Unloads(Console()), cycle + 1);
        PlayFor(100);
        g_OggAudio.DestroySyncGroup(group);
    }
}

// Paused, the group unloaded, resumed: the member of the package plays on.
TEST_F(AudioGroupLifetime, PausedSyncGroupResumedAfterItsGroupUnloaded) {
    ASSERT_TRUE(StartLifetimeGroups());
    LoadLevel();
    const int32_t group = Audio_CreateSyncGroup(true);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, kMenuSound), 0);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, kLevelSound), 1);
    g_OggAudio.StartSyncGroup(group);
    ASSERT_TRUE(FramesUntil([&] { return g_OggAudio.GetSyncGroupTrackPos(group) > 0; })) << "it is playing";
    PlayFor(100);
    g_OggAudio.PauseSyncGroup(group);
    PlayFor(50);
    const int64_t held = MemoryManager::BytesInUse();
    ASSERT_TRUE(AudioGroup_UnloadGroup(1));
    Frames(1);
    EXPECT_EQ(Unloads(Console()), 1);
    g_OggAudio.ResumeSyncGroup(group);
    // The group file (the WAV alone is 176 KB) goes once its member has stopped.
    EXPECT_TRUE(FramesUntil([&] { return MemoryManager::BytesInUse() < held - 150000; }));
    const double resumed = g_OggAudio.GetSyncGroupTrackPos(group);
    // Past two blocks (0.74 s each) of its own clock: the group has refilled since.
    EXPECT_TRUE(FramesUntil([&] { return g_OggAudio.GetSyncGroupTrackPos(group) > resumed + 1.6; }));
    EXPECT_TRUE(g_OggAudio.IsSyncGroupPlaying(group));

    // Started again with the group loaded again: the member reads the new file.
    g_OggAudio.StopSyncGroup(group);
    LoadLevel();
    g_OggAudio.StartSyncGroup(group);
    PlayFor(200);
    g_OggAudio.StopSyncGroup(group);
    PlayFor(50);
    const std::string console = Console();
    EXPECT_EQ(console.find("ov_"), std::string::npos) << console;
    EXPECT_EQ(console.find("OpenAL error"), std::string::npos) << console;
}

// The game of the report, played by the runner itself: a sync group plays
// the group's Ogg sound once the group has loaded, and 30 steps later the
// group is unloaded; the game goes on for a second and ends normally.
class AudioGroupRunner : public gamerun::RunnerExecutableTest {};

TEST_F(AudioGroupRunner, UnloadingAGroupASyncGroupPlaysEndsTheGameNormally) {
    WriteLifetimeAudio([&](const char* name) { return Path(name); });
    const std::string game =
        std::string(kNewAudio) + kLifetimeSounds + "[asm]\n.code ctl_create\n" + Do("audio_group_load", {"1"}) +
        Set("global.t", "-1") + "    exit.i\n.code ctl_step\n    push.v global.t\n    push.e 0\n    set.i.v lt\n"
        "    bf counting\n" + Invoke("audio_group_is_loaded", {"1"}) + "    push.e 1\n    set.i.v eq\n    bf done\n" +
        Keep("g", "audio_create_sync_group", {"1"}) + Show("audio_play_in_sync_group", {"global.g", "0", "0", "0"}) +
        Do("audio_start_sync_group", {"global.g"}) + Set("global.t", "0") +
        "    b done\ncounting:\n    push.v global.t\n    push.e 1\n    add.i.v\n    pop.v.v global.t\n"
        "    push.v global.t\n    push.e 30\n    set.i.v eq\n    bf later\n" + Show("audio_group_unload", {"1"}) +
        "later:\n    push.v global.t\n    push.e 90\n    set.i.v eq\n    bf done\n" +
        Show("audio_group_is_loaded", {"1"}) + Do("game_end") +
        "done:\n    exit.i\n[object obj_ctl]\nevent create 0 = ctl_create\nevent step 0 = ctl_step\n"
        "[room room_one]\nspeed = 60\ninstance = obj_ctl 0 0\n";
    ASSERT_TRUE(Write(game, "game.win"));
    ProgramOutcome played = RunRunner({"-game", "game.win"});
    EXPECT_EQ(played.exitCode, 0) << played.output;
    // The game's answers among the runner's lines: the member index, the
    // unload, and whether the group is loaded at the end.
    std::vector<std::string> answers;
    for (const std::string& line : Printed(played.output))
        if (line == "0" || line == "1") answers.push_back(line);
    EXPECT_EQ(answers, (std::vector<std::string>{"0", "1", "0"})) << played.output;
    EXPECT_EQ(Unloads(played.output), 1) << played.output;
}

}  // namespace
