// The sound builtins that reach the older sound table through the audio
// subsystem's services: names from whichever system is on, and discard,
// restore, add and replace only for the older table and existing sounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Function/Function_ResourceSounds.h"
#include "support/BuiltinCall.h"

namespace {

// One older sound (index 0) and one audio asset (index 5); what the
// services were asked to do, in order.
bool s_newAudio = false;
std::vector<std::string> s_calls;

const SoundResourceServices kRecordingSounds = {
    [] { return s_newAudio; },
    [](int32_t i) { return i == 5; },
    [](int32_t i) -> const char* { return i == 5 ? "snd_audio" : nullptr; },
    [](int32_t i) { return i == 0; },
    [](int32_t i) -> const char* { return i == 0 ? "snd_old" : nullptr; },
    [](int32_t i) { return i == 0 ? 1 : -1; },
    [](int32_t i) { return i == 0; },
    [](int32_t i) { s_calls.push_back("discard " + std::to_string(i)); },
    [](int32_t i) { s_calls.push_back("restore " + std::to_string(i)); },
    [](const char* file, int32_t kind, bool preload) {
        s_calls.push_back(std::string("add ") + file + " " + std::to_string(kind) + (preload ? " preload" : ""));
        return 4;
    },
    [](int32_t i, const char* file, int32_t kind, bool preload) {
        s_calls.push_back("replace " + std::to_string(i) + " " + file + " " + std::to_string(kind) +
                          (preload ? " preload" : ""));
        return true;
    },
    [](int32_t) { return true; },
};

class SoundResourceBuiltins : public BuiltinCallTest {
protected:
    static void SetUpTestSuite() {
        if (!FindBuiltin("sound_replace")) RegisterSoundResourceFunctions();
    }
    void SetUp() override {
        BuiltinCallTest::SetUp();
        s_newAudio = false;
        s_calls.clear();
        SoundResource_Install(&kRecordingSounds);
    }
    void TearDown() override {
        SoundResource_Install(nullptr);
        BuiltinCallTest::TearDown();
    }
};

TEST_F(SoundResourceBuiltins, NamesComeFromTheSystemThatIsOn) {
    EXPECT_EQ(Call("sound_get_name", {0}).Str(), "snd_old");
    EXPECT_EQ(Call("sound_name", {5}).Str(), "<undefined>");
    s_newAudio = true;
    EXPECT_EQ(Call("sound_get_name", {5}).Str(), "snd_audio");
    EXPECT_EQ(Call("sound_name", {0}).Str(), "<undefined>");
    SoundResource_Install(nullptr);
    EXPECT_EQ(Call("sound_get_name", {0}).Str(), "<undefined>") << "no audio subsystem: no names";
}

TEST_F(SoundResourceBuiltins, ChangesReachOnlyExistingOlderSounds) {
    EXPECT_EQ(Call("sound_discard", {0}).Real(), 0.0);
    Call("sound_restore", {0});
    Call("sound_discard", {3});  // no such sound
    Call("sound_restore", {5});
    EXPECT_EQ(Call("sound_add", {"boom.wav", 2, 1}).Real(), 4.0);
    EXPECT_EQ(Call("sound_replace", {0, "new.wav", 1, 0}).Real(), 1.0);
    EXPECT_EQ(Call("sound_replace", {3, "new.wav", 1, 0}).Real(), 0.0);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"discard 0", "restore 0", "add boom.wav 2 preload",
                                                 "replace 0 new.wav 1"}));

    // With the newer system on, none of them touches a sound.
    s_calls.clear();
    s_newAudio = true;
    Call("sound_discard", {0});
    Call("sound_restore", {0});
    EXPECT_EQ(Call("sound_add", {"boom.wav", 2, 1}).Real(), 0.0);
    EXPECT_EQ(Call("sound_replace", {0, "new.wav", 1, 0}).Real(), 0.0);
    EXPECT_TRUE(s_calls.empty());
    EXPECT_EQ(TakeLastError(), "");
}

}  // namespace
