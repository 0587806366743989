// "-record" and "-playback": a game played with real key, text, button and
// pointer messages is recorded, then played back with other input pushed,
// and logs the same thing step for step, the mouse's place included; a
// file that cannot be opened is named with the reason.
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

void PushButton(Uint32 type, int x = 0, int y = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

void PushMotion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

// The game puts the mouse at (10, 20) as it starts and logs each step
// mouse_x, mouse_y, window_mouse_get_x and _y; a click on the 8 x 8 button
// at (20, 20) logs "click" and where the mouse was.
std::string MouseGame() {
    return "[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code watch_create\n" +
           Do("window_mouse_set", {"10", "20"}) + "    exit.i\n.code watch_step\n" + ShowVar("builtin.mouse_x") +
           ShowVar("builtin.mouse_y") + Show("window_mouse_get_x") + Show("window_mouse_get_y") +
           "    exit.i\n.code on_click\n" + Do("t_log", {"\"click\""}) + ShowVar("builtin.mouse_x") +
           ShowVar("builtin.mouse_y") +
           "    exit.i\n[sprite spr_button]\nsize = 8 8\nbbox = 0 0 7 7\nframes = -1\n"
           "mask = 11111111 11111111 11111111 11111111 11111111 11111111 11111111 11111111\n"
           "[object obj_watch]\nevent create 0 = watch_create\nevent step 0 = watch_step\n"
           "[object obj_button]\nsprite = 0\nvisible = false\nevent mouse 4 = on_click\n"
           "[room room_one]\nsize = 64 48\ninstance = obj_watch 0 0\ninstance = obj_button 20 20\n";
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

TEST_F(InputRecordGame, PlaybackPutsTheMouseWhereTheRecordingHadIt) {
    std::string file = Path("mouse.rec");
    Switches({"-record", file});
    ASSERT_TRUE(Start(MouseGame()));
    std::vector<std::string> recorded = Play({
        [] {},
        [] { PushMotion(40, 30); },
        [] { PushButton(SDL_MOUSEBUTTONDOWN, 24, 22); },
        [] { PushButton(SDL_MOUSEBUTTONUP, 24, 22); },
    });
    Finish();
    EXPECT_EQ(recorded, (std::vector<std::string>{"10;20;10;20;", "40;30;40;30;", "click;24;22;24;22;24;22;",
                                                  "24;22;24;22;"}))
        << "the game's own placing, a move and a click on the button";

    // Played back with the pointer elsewhere and clicking off the button:
    // the recorded places, step for step.
    Switches({"-playback", file});
    ASSERT_TRUE(Start(MouseGame()));
    auto stray = [] {
        PushMotion(50, 40);
        PushButton(SDL_MOUSEBUTTONDOWN, 2, 2);
        PushButton(SDL_MOUSEBUTTONUP, 2, 2);
    };
    std::vector<std::string> played = Play({stray, stray, stray, stray, stray});
    for (size_t k = 0; k < recorded.size(); ++k) EXPECT_EQ(played[k], recorded[k]) << "step " << k;
    EXPECT_EQ(played[4], "24;22;24;22;") << "past the end the last record's place stays";
}

// A file that cannot be opened is named on the standard error with the
// reason; the run goes on (and a headless one still ends well).
TEST_F(InputRecordGame, AFileThatCannotBeOpenedIsNamedWithTheReason) {
    if (!ProgramBuilt(kRunnerProgram)) GTEST_SKIP() << "the runner executable is not built";
    ASSERT_TRUE(Write("[header]\nversion = 15\nwindow = 64 48\n[room r]\nsize = 64 48\n", "game.win"));
    struct Case {
        const char* flag;
        std::string file;
        const char* line;
    } cases[] = {
        {"-playback", Path("no/such.rec"), "Cannot open the playback file "},
        {"-record", Path("no/such.rec"), "Cannot open the record file "},
        {"-record", Path(""), "Cannot open the record file "},
    };
    for (const Case& c : cases) {
        ProgramOutcome run = RunRunnerApart({"-game", Path("game.win"), "-headless", c.flag, c.file});
        EXPECT_EQ(run.exitCode, 0) << c.flag << " " << c.file;
        const std::string reason = c.file.back() == '/' ? "Is a directory" : "No such file or directory";
        EXPECT_EQ(run.errors, c.line + c.file + ": " + reason + "\n") << c.flag;
    }
}

}  // namespace
