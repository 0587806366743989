// Audio groups in games played in process: a group's sounds load from
// "audiogroup1.dat" on a worker thread, the game hears of it through its
// asynchronous event, and unloading waits for the group's voices.
#include <gtest/gtest.h>

#include "Files/Support/DS_Tables.h"
#include "SoundGameFixture.h"

namespace {

using namespace soundgame;
using gamescript::Invoke;
using gamescript::PrintTop;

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

}  // namespace
