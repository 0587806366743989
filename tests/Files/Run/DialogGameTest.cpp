// The dialogs in games played in process: asynchronous requests answer
// one at a time, oldest first, as dialog events with their maps, while the
// game steps and draws; with no dialog to show they answer as cancelled at
// the next asynchronous stage. Our dialogs, shown offscreen, are answered
// by pushed events: addressed to the asynchronous dialog's window, or
// pushed while a blocking one waits.
#include <gtest/gtest.h>

#include <SDL.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/IO/IO_Main.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Support/DS_Tables.h"
#include "Host/Dialogs/Dialogs.h"
#include "Host/Dialogs/FileChooser.h"
#include "Host/Window/Window.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace {

using namespace gamerun;
using namespace gamescript;

std::string Field(const char* key) { return Invoke("ds_map_find_value", {"builtin.async_load", std::string("\"") + key + "\""}); }

// The dialog event logs the map's id, status, result and value, or for a
// login its user name and password.
const std::string kOnDialog = ".code on_dialog\n" + Field("password") + Field("username") + Field("value") +
                              Field("result") + Field("status") + Field("id") +
                              "    call.i t_log 6\n    popz.v\n    exit.i\n";

class DialogGame : public GameRunTest {
protected:
    void SetUp() override {
        GameRunTest::SetUp();
        if (IsSkipped()) return;
        Printer() = "t_log";
    }
    void TearDown() override {
        Dialogs_ShowInputOffscreen(false);
        GameRunTest::TearDown();
        Printer() = "show_debug_message";
        DsTables_FreeAll();
    }

    bool StartWith(const std::string& stepCode) {
        return Start("[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code go\n" + stepCode + "    exit.i\n" +
                     kOnDialog + "[object obj]\nevent other 63 = on_dialog\nevent create 0 = go\n"
                     "[room r]\ninstance = obj 0 0\n");
    }

    // Typing reaches a blocking dialog once it is on screen: the keys are
    // pushed from a timer while the step waits in the dialog. "\r", "\t",
    // "\b", "\x1b" and "\x0e" are Enter, Tab, Backspace, Escape and Down;
    // "@X,Y" clicks there; other entries are text.
    void TypeLater(std::vector<std::string> entries) {
        m_typing = std::move(entries);
        SDL_InitSubSystem(SDL_INIT_TIMER);
        SDL_AddTimer(300, [](Uint32, void* self) -> Uint32 {
            Type(static_cast<DialogGame*>(self)->m_typing, 0);
            return 0;
        }, this);
    }
    std::vector<std::string> m_typing;

    // The same entries pushed now, addressed to a window; "\x18" closes it.
    static void Type(const std::vector<std::string>& entries, uint32_t window) {
        for (const std::string& entry : entries) {
            if (entry == "\r") PushKey(SDLK_RETURN, window);
            else if (entry == "\t") PushKey(SDLK_TAB, window);
            else if (entry == "\b") PushKey(SDLK_BACKSPACE, window);
            else if (entry == "\x1b") PushKey(SDLK_ESCAPE, window);
            else if (entry == "\x0e") PushKey(SDLK_DOWN, window);
            else if (entry == "\x18") PushClose(window);
            else if (entry[0] == '@') PushClick(entry, window);
            else PushText(entry.c_str(), window);
        }
    }

    // The asynchronous dialog's window beside the game's; 0 when none is open.
    static uint32_t DialogWindow() {
        uint32_t game = SDL_GetWindowID(Window_GetHandle());
        for (uint32_t id = game + 1; id < game + 1000; ++id)
            if (SDL_GetWindowFromID(id)) return id;
        return 0;
    }

    // Messages reach an asynchronous dialog when the game pumps them (at
    // the end of a frame, or earlier while game code runs), its answer the
    // game at the next asynchronous stage, and the next dialog opens at the
    // stage after: each within a few frames. These run frames until then.
    std::string FramesUntilLogged(const std::string& text) {
        std::string log;
        for (int k = 0; k < 4 && log.find(text) == std::string::npos; ++k) {
            Frames(1);
            log += Take();
        }
        return log;
    }
    uint32_t FramesUntilDialogOtherThan(uint32_t old) {
        for (int k = 0; k < 4 && (DialogWindow() == 0 || DialogWindow() == old); ++k) Frames(1);
        return DialogWindow() == old ? 0 : DialogWindow();
    }

    static void PushText(const char* text, uint32_t window) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = window;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
        SDL_PushEvent(&e);
    }
    static void PushClick(const std::string& at, uint32_t window) {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = window;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = SDL_PRESSED;
        e.button.clicks = 1;
        std::sscanf(at.c_str(), "@%d,%d", &e.button.x, &e.button.y);
        SDL_PushEvent(&e);
    }
    static void PushKey(SDL_Keycode key, uint32_t window) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = window;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = key;
        SDL_PushEvent(&e);
    }
    static void PushClose(uint32_t window) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = window;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&e);
    }
};

TEST_F(DialogGame, WithNoDialogToShowEveryRequestAnswersCancelledInOrder) {
    ASSERT_TRUE(StartWith(Show("get_string_async", {"\"name?\"", "\"x\""}) +
                          Show("get_integer_async", {"\"n?\"", "\"1\""}) + Show("show_question_async", {"\"q\""}) +
                          Show("show_message_async", {"\"m\""}) + Show("get_login_async", {"\"me\"", "\"pw\""}) +
                          Show("get_string", {"\"blocking?\"", "\"d\""}) + Show("show_question", {"\"sure?\""})));
    std::string made = Take();
    int first = std::stoi(made);
    auto id = [&](int k) { return std::to_string(first + k); };
    EXPECT_EQ(made, id(0) + ";" + id(1) + ";" + id(2) + ";" + id(3) + ";" + id(4) + ";;0;")
        << "ids at once; the blocking ones cancelled";
    // One dialog is on screen at a time: each asynchronous stage answers one.
    std::string answered;
    for (int k = 0; k < 5; ++k) {
        Frames(1);
        answered += Take();
    }
    EXPECT_EQ(answered, id(0) + "00undefinedundefined;" + id(1) + "00undefinedundefined;" + id(2) +
                            "00undefinedundefined;" + id(3) + "1undefinedundefinedundefinedundefined;" + id(4) +
                            "0undefinedundefined;")
        << "in the order they were made";
    Frames(1);
    EXPECT_EQ(Take(), "") << "each answered once";
}

TEST_F(DialogGame, TheGameStepsAndDrawsWhileAnAsynchronousDialogIsOpen) {
    Dialogs_ShowInputOffscreen(true);
    // Made at creation: two text requests. Each step moves the instance one
    // pixel right and logs x; each draw logs "d".
    std::string game = "[header]\nversion = 15\ndisplay = Asker\nwindow = 64 48\n[asm]\n.code go\n" +
                       Show("get_string_async", {"\"name?\"", "\"ab\""}) +
                       Show("get_string_async", {"\"again?\"", "\"\""}) + "    exit.i\n" +
                       ".code move\n    push.v self.x\n    push.d 1\n    add.d.v\n    pop.v.v self.x\n" +
                       ShowVar("self.x") + "    exit.i\n.code paint\n" + Show("string", {"\"d\""}) +
                       "    exit.i\n" + kOnDialog +
                       "[object obj]\nevent other 63 = on_dialog\nevent create 0 = go\nevent step 0 = move\n"
                       "event draw 0 = paint\n[room r]\ninstance = obj 0 0\n";
    ASSERT_TRUE(Start(game));
    int first = std::stoi(Take());
    EXPECT_EQ(Frames(3), 3);
    EXPECT_EQ(Take(), "1;d;2;d;3;d;") << "stepped and drawn with the dialog open, no answer yet";
    uint32_t window = DialogWindow();
    ASSERT_NE(window, 0u) << "the first dialog is open beside the game";
    EXPECT_STREQ(SDL_GetWindowTitle(SDL_GetWindowFromID(window)), "Asker");
    // Typed into the dialog: the text is the dialog's, not the game's. Its
    // answer comes between the step and the draw of a frame.
    Type({"c", "\r"}, window);
    std::string answer = std::to_string(first) + "1abc0undefinedundefined;";
    std::string log = FramesUntilLogged(answer);
    EXPECT_TRUE(log == "4;" + answer + "d;" || log == "4;d;5;" + answer + "d;") << log;
    EXPECT_STREQ(IO_GetKeyboardString(), "") << "the game saw none of the typing";
    // The second dialog opens next; closing its window answers as cancelled
    // and leaves the game running.
    uint32_t second = FramesUntilDialogOtherThan(window);
    ASSERT_NE(second, 0u);
    Take();
    Type({"\x18"}, second);
    answer = std::to_string(first + 1) + "00undefinedundefined;";
    EXPECT_NE(FramesUntilLogged(answer).find(answer), std::string::npos);
    EXPECT_EQ(DialogWindow(), 0u) << "its window gone";
    EXPECT_EQ(Frames(2), 2) << "the game goes on";
}

TEST_F(DialogGame, FocusMovingToTheDialogKeepsTheGameActiveAndItsGoneWindowSaysNothing) {
    Dialogs_ShowInputOffscreen(true);
    ASSERT_TRUE(StartWith(Show("get_string_async", {"\"name?\"", "\"\""})));
    Take();
    uint32_t window = FramesUntilDialogOtherThan(0);
    ASSERT_NE(window, 0u);
    auto pushWindowEvent = [](uint32_t id, SDL_WindowEventID what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = id;
        e.window.event = what;
        SDL_PushEvent(&e);
    };
    // The player clicks into the dialog: the game's window loses the focus
    // and the dialog gains it.
    pushWindowEvent(SDL_GetWindowID(Window_GetHandle()), SDL_WINDOWEVENT_FOCUS_LOST);
    pushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
    Frames(1);
    EXPECT_TRUE(g_WindowActive);
    // Closed, the dialog is answered and gone; what its window says after
    // that does not close the game.
    Type({"\x18"}, window);
    FramesUntilLogged(";");
    ASSERT_EQ(DialogWindow(), 0u);
    pushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST);
    pushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
    EXPECT_EQ(Frames(3), 3);
    EXPECT_TRUE(g_WindowActive);
}

TEST_F(DialogGame, TheInputDialogTakesTypedTextAndEnter) {
    Dialogs_ShowInputOffscreen(true);
    ASSERT_TRUE(StartWith(Show("get_integer_async", {"\"n?\"", "\"\""}) +
                          Show("get_login_async", {"\"\"", "\"\""})));
    int first = std::stoi(Take());
    // The first dialog: 12abc and Enter.
    uint32_t window = FramesUntilDialogOtherThan(0);
    ASSERT_NE(window, 0u);
    Type({"12abc", "\r"}, window);
    EXPECT_EQ(FramesUntilLogged(";"), std::to_string(first) + "112abc12undefinedundefined;");
    // The login, shown next: a user name, Tab, a password with '#' in it, Enter.
    uint32_t login = FramesUntilDialogOtherThan(window);
    ASSERT_NE(login, 0u);
    Type({"ab", "\t", "x#y", "\r"}, login);
    EXPECT_EQ(FramesUntilLogged(";"), std::to_string(first + 1) + "3undefinedundefinedabx#y;");
}

TEST_F(DialogGame, AHeadlessRunAnswersAsynchronousDialogsAsCancelled) {
    Dialogs_ShowInputOffscreen(true);
    ASSERT_TRUE(StartWith(Show("get_string_async", {"\"name?\"", "\"x\""})));
    int first = std::stoi(Take());
    g_Headless = true;
    Frames(1);
    g_Headless = false;
    EXPECT_EQ(Take(), std::to_string(first) + "00undefinedundefined;");
    EXPECT_EQ(DialogWindow(), 0u);
}

TEST_F(DialogGame, EscapeCancelsAndBackspaceEdits) {
    Dialogs_ShowInputOffscreen(true);
    std::string game = "[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code ask\n" +
                       Show("get_string", {"\"?\"", "\"ab\""}) + "    exit.i\n" +
                       "[object obj]\nevent step 0 = ask\n[room r]\ninstance = obj 0 0\n";
    ASSERT_TRUE(Start(game));
    TypeLater({"\b", "c", "\x1b"});
    Frames(1);
    TypeLater({"\b", "c", "\r"});
    Frames(1);
    EXPECT_EQ(Take(), ";ac;") << "cancelled, then the default edited";
}

// The debugger's link is served while a blocking box or dialog holds the
// main thread: each of them runs the modal hook around its wait.
std::string s_modal;

TEST_F(DialogGame, BlockingDialogsLetTheDebuggerServeTheLinkWhileTheyWait) {
    s_modal.clear();
    MessageBox_SetModalHook([](bool entering) { s_modal += entering ? "+" : "-"; });
    ASSERT_TRUE(StartWith(Show("show_question", {"\"sure?\""}) + Show("get_string", {"\"name?\"", "\"d\""}) +
                          Show("get_integer", {"\"n?\"", "1"}) + Do("show_message", {"\"m\""})));
    MessageBox_SetModalHook(nullptr);
    EXPECT_EQ(s_modal, "+-+-+-+-");
}

// A folder outside the game's folders, with files the chooser lists or
// leaves out.
class ChooserGame : public DialogGame {
protected:
    void SetUp() override {
        DialogGame::SetUp();
        if (IsSkipped()) return;
        char pattern[] = "/tmp/runner-chooser-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_outside = pattern;
        for (const char* name : {"a.txt", "b.log", "c.TXT", "z.png"})
            std::ofstream(m_outside + "/" + name) << "text of " << name << "\n";
        std::filesystem::create_directory(m_outside + "/sub");
        Dialogs_ShowInputOffscreen(true);
    }
    void TearDown() override {
        if (!m_outside.empty()) std::filesystem::remove_all(m_outside);
        DialogGame::TearDown();
    }
    // The step asks; the answers are pushed once the game runs.
    bool StartStepping(const std::string& step) {
        return Start("[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code ask\n" + step + "    exit.i\n" +
                     "[object obj]\nevent step 0 = ask\n[room r]\ninstance = obj 0 0\n");
    }
    static std::string Click(int x, int y) { return "@" + std::to_string(x) + "," + std::to_string(y); }
    std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
    std::string m_outside;
};

TEST_F(ChooserGame, TheOpenDialogListsFilteredFilesAndItsChoiceMayBeRead) {
    using namespace chooser;
    // Rows: "..", "sub", "a.txt", "c.TXT": the filter passes *.txt in any case.
    std::string file = m_outside + "/c.TXT";
    std::string step = Show("file_text_open_read", {Quoted(file)}) +
                       Keep("p", "get_open_filename_ext", {"\"Text|*.txt|All|*.*\"", "\"\"", Quoted(m_outside),
                                                           "\"Pick\""}) +
                       ShowVar("global.p") + Keep("f", "file_text_open_read", {"global.p"}) +
                       Show("file_text_read_string", {"global.f"}) + Do("file_text_close", {"global.f"});
    // Down to the last row, then OK; the first row is "..".
    ASSERT_TRUE(StartStepping(step));
    TypeLater({"\x0e", "\x0e", "\x0e", "\x0e", Click(kOkLeft + 5, kButtonTop + 5)});
    Frames(1);
    EXPECT_EQ(Take(), "-1;" + file + ";text of c.TXT;") << "outside the game's folders until chosen";
}

TEST_F(ChooserGame, TheSaveDialogTakesATypedNameAndCancelAnswersNothing) {
    using namespace chooser;
    std::string step =
        Show("get_save_filename", {"\"Text|*.txt\"", "\"\""}) +
        Keep("p", "get_save_filename_ext", {"\"Text|*.txt\"", "\"old\"", Quoted(m_outside), "\"\""}) +
        ShowVar("global.p") + Keep("f", "file_text_open_write", {"global.p"}) +
        Do("file_text_write_string", {"global.f", "\"saved\""}) + Do("file_text_close", {"global.f"});
    // The first dialog: typing, then Cancel. The second: the offered name
    // edited, a click on "sub" (a folder entered only when clicked again),
    // then Enter.
    ASSERT_TRUE(StartStepping(step));
    TypeLater({"x", Click(kCancelLeft + 5, kButtonTop + 5), "\b", "\b", "\b", "new",
               Click(kMargin + 20, kListTop + kRowHeight + 5), "\r"});
    Frames(1);
    EXPECT_EQ(Take(), ";" + m_outside + "/new.txt;") << "the filter's extension added";
    std::ifstream saved(m_outside + "/new.txt");
    std::string text;
    std::getline(saved, text);
    EXPECT_EQ(text, "saved");
}

TEST_F(ChooserGame, EveryFilterPairCanBeChosenAndASaveAsksBeforeReplacing) {
    std::string save = "\"Text|*.txt\"";
    std::string step =
        Show("get_open_filename_ext", {"\"Text|*.txt|Images|*.png\"", "\"\"", Quoted(m_outside), "\"\""}) +
        Show("get_save_filename_ext", {save, "\"a\"", Quoted(m_outside), "\"\""}) +
        Keep("p", "get_save_filename_ext", {save, "\"a\"", Quoted(m_outside), "\"\""}) + ShowVar("global.p") +
        Keep("f", "file_text_open_write", {"global.p"}) + Do("file_text_write_string", {"global.f", "\"replaced\""}) +
        Do("file_text_close", {"global.f"});
    // Open: Tab puts the second pair in force; its one file is the third
    // row. Each save offers a file that is there: Enter asks first. The
    // first is answered no, and another name is typed; the second yes.
    ASSERT_TRUE(StartStepping(step));
    TypeLater({"\t", "\x0e", "\x0e", "\x0e", "\r", "\r", "\x1b", "\b", "n", "\r", "\r", "\r"});
    Frames(1);
    EXPECT_EQ(Take(), m_outside + "/z.png;" + m_outside + "/n.txt;" + m_outside + "/a.txt;");
    std::ifstream saved(m_outside + "/a.txt");
    std::string text;
    std::getline(saved, text);
    EXPECT_EQ(text, "replaced");
}

TEST_F(ChooserGame, AHeadlessRunAnswersCancelledWithoutADialog) {
    ASSERT_TRUE(StartStepping(Show("get_open_filename_ext", {"\"\"", "\"\"", Quoted(m_outside), "\"\""})));
    g_Headless = true;
    // Were a dialog shown, these would choose a file.
    TypeLater({"a.txt", "\r"});
    Frames(1);
    g_Headless = false;
    EXPECT_EQ(Take(), ";");
    // The keys meant for no dialog go before the next test's.
    SDL_Delay(400);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

}  // namespace
