// "-record" and "-playback": a game played with real key, text and button
// messages is recorded, then played back with other input pushed, and
// logs the same thing step for step.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Files/IO/InputRecord.h"
#include "Files/Run/CommandLine.h"
#include "Files/Run/RunnerFlags.h"
#include "support/FileContents.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace {

using namespace gamerun;
using namespace gamescript;

// Logged each step (the first argument pushed last): keyboard_string, keyboard_lastkey, keyboard_key, A
// held and pressed, D held, the left button held and pressed; the keyboard
// event of A logs "K".
const std::string kGame =
    "[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code watch_step\n" +
    Invoke("mouse_check_button_pressed", {"1"}) + Invoke("mouse_check_button", {"1"}) +
    Invoke("keyboard_check", {"68"}) + Invoke("keyboard_check_pressed", {"65"}) + Invoke("keyboard_check", {"65"}) +
    Push("builtin.keyboard_key") + Push("\"|\"") + Push("builtin.keyboard_lastkey") + Push("\"|\"") +
    Push("builtin.keyboard_string") + "    call.i t_log 10\n    popz.v\n    exit.i\n.code on_a\n" + Do("t_log", {"\"K\""}) +
    "    exit.i\n[object obj_watch]\nevent step 0 = watch_step\nevent keyboard 65 = on_a\n"
    "[room room_one]\ninstance = obj_watch 0 0\n";

void PushKey(Uint32 type, SDL_Keycode key) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

void PushText(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    SDL_PushEvent(&e);
}

void PushButton(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&e);
}

class InputRecordGame : public GameRunTest {
protected:
    void SetUp() override {
        GameRunTest::SetUp();
        if (IsSkipped()) return;
        Printer() = "t_log";
    }
    void TearDown() override {
        GameRunTest::TearDown();
        Printer() = "show_debug_message";
        g_InputRecording = g_InputPlayback = false;
    }

    void Switches(std::initializer_list<std::string> tokens) {
        CommandLineArgs args = {"runner"};
        args.insert(args.end(), tokens);
        ParseCommandLine(&args);
    }

    // Plays the steps, each after its input is pushed; the log per step.
    std::vector<std::string> Play(const std::vector<std::function<void()>>& steps) {
        std::vector<std::string> log;
        for (const auto& push : steps) {
            push();
            ProcessMessages();
            Frames(1);
            log.push_back(Take());
        }
        return log;
    }
};

TEST_F(InputRecordGame, APlayedBackRunLogsWhatTheRecordedRunLogged) {
    std::string file = Path("input.rec");
    Switches({"-record", file});
    ASSERT_TRUE(Start(kGame));
    std::vector<std::string> recorded = Play({
        [] {},
        [] { PushKey(SDL_KEYDOWN, SDLK_a); PushText("a"); },
        [] { PushText("b"); },
        [] { PushKey(SDL_KEYUP, SDLK_a); PushButton(SDL_MOUSEBUTTONDOWN); },
        [] { PushButton(SDL_MOUSEBUTTONUP); PushKey(SDL_KEYDOWN, SDLK_d); },
    });
    Finish();
    EXPECT_EQ(recorded[1], "K;a|65|6511000;") << "the run itself saw the input";
    EXPECT_EQ(ReadWholeFile(file).size(), 5 * kInputRecordStepSize);

    Switches({"-playback", file});
    ASSERT_TRUE(Start(kGame));
    // Real input during playback has no effect.
    auto stray = [] { PushKey(SDL_KEYDOWN, SDLK_b); PushButton(SDL_MOUSEBUTTONDOWN); };
    std::vector<std::string> played = Play({stray, stray, stray, stray, stray, stray});
    for (size_t k = 0; k < recorded.size(); ++k) EXPECT_EQ(played[k], recorded[k]) << "step " << k;
    EXPECT_EQ(played[5], "ab|68|6800100;") << "past the end the last record's held keys stay held";
}

TEST_F(InputRecordGame, BothSwitchesPlayBackAndWriteNothing) {
    std::string file = Path("input.rec");
    Switches({"-record", file});
    ASSERT_TRUE(Start(kGame));
    Play({[] {}, [] { PushKey(SDL_KEYDOWN, SDLK_a); }});
    Finish();
    Switches({"-record", file, "-playback", file});
    ASSERT_TRUE(Start(kGame));
    std::vector<std::string> played = Play({[] {}, [] {}});
    EXPECT_EQ(played[1], "K;|65|6511000;");
    EXPECT_EQ(ReadWholeFile(file).size(), 2 * kInputRecordStepSize);
}

TEST_F(InputRecordGame, AShortOrHostileFileIsReadSafely) {
    // One whole record with a keyboard string that never ends and flags
    // holding 0xFF, then half a record: the string ends inside its buffer,
    // the flags read as set, and the half record is not used.
    std::string bytes(kInputRecordStepSize + kInputRecordStepSize / 2, '\xFF');
    for (size_t i = 2; i < 2052; i += 2) bytes[i] = 'z', bytes[i + 1] = 0;
    std::string file = Path("hostile.rec");
    WriteWholeFile(file, bytes);
    Switches({"-playback", file});
    ASSERT_TRUE(Start(kGame));
    std::vector<std::string> played = Play({[] {}, [] {}});
    EXPECT_EQ(played[0].substr(0, 2), "K;");
    EXPECT_EQ(played[0].find('|') - 2, 1024u) << "1024 units of text, then the end";
    EXPECT_EQ(played[0].substr(played[0].find('|')), "|-1|-111111;") << "every flag byte reads as set";
    EXPECT_EQ(played[1].substr(played[1].find('|')), "|-1|-110110;") << "then only the held ones stay";
}

}  // namespace
