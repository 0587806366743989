// The window procedure fed by real SDL events under the offscreen driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "Files/Code/ScriptError.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/IO/IO_Main.h"
#include "Files/Option/Option.h"
#include "Files/Run/MainWindow.h"
#include "Files/Run/MessagePump.h"
#include "Files/Run/Relaunch.h"

namespace {

// Feeds made-up SDL events to the window procedure and checks what the input state, the window and
// the run globals show afterwards. Key, Button and Text only queue an event; Step then pumps the
// queue and advances the input state, so a test queues, steps and asserts, in that order. The
// resize test instead hands messages straight to MainWindow_Proc, and the last two tests call the
// blocking waits. The window, the pump, the input state and the running flag are shared by the
// whole process, so SetUp and TearDown put them back around each test.
class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        IO_Init();
        IO_StepUpdate();
        MessagePump_Reset();
        g_RunningFlag = 1;
        // A failure here is fatal: the test body is skipped, but TearDown still runs.
        ASSERT_TRUE(MainWindow_Create(320, 240));
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // what creating the window queued
    }
    void TearDown() override {
        MainWindow_Reset();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        MessagePump_Reset();
        MainWindow_SetEndGameHandler(nullptr);
        g_LaunchedByPlayer = false;
        g_RunningFlag = 0;
        IO_Shutdown();
    }

    // Fills in the keycode but no scancode or window id, which stay zero, so a test can only
    // exercise handling that goes by the keycode.
    static void Key(Uint32 type, SDL_Keycode key, Uint16 mod = 0, Uint8 repeat = 0) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.sym = key;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    // The state field stays zero for presses as well, so only the event type tells a press from a
    // release.
    static void Button(Uint32 type, Uint8 button, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    static void Text(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        // Copies at most one byte less than the field holds; the zeroed event supplies the
        // terminator. Longer text would be cut, possibly inside a UTF-8 character.
        std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
        SDL_PushEvent(&e);
    }
    // Messages go in before the input state advances, so the pressed and released answers checked
    // after one Step belong to the events just queued.
    static void Step() {
        ProcessMessages();
        IO_StepUpdate();
    }
};

TEST_F(MainWindowTest, WindowCarriesAnOpenGlEsDescription) {
    SDL_Window* window = Window_GetHandle();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL);
    int profile = 0, major = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
    EXPECT_EQ(profile, SDL_GL_CONTEXT_PROFILE_ES);
    EXPECT_EQ(major, 3);
}

TEST_F(MainWindowTest, ModifiersGiveTheGenericAndTheSideCode) {
    struct Case {
        SDL_Keycode key;
        // Windows virtual-key codes: right shift must set both 16 and 0xA1, and leave the left
        // side's 0xA0 up.
        int generic, side, other;
    } cases[] = {{SDLK_RSHIFT, 16, 0xA1, 0xA0}, {SDLK_LSHIFT, 16, 0xA0, 0xA1}, {SDLK_RCTRL, 17, 0xA3, 0xA2},
                 {SDLK_LCTRL, 17, 0xA2, 0xA3},  {SDLK_LALT, 18, 0xA4, 0xA5},   {SDLK_RALT, 18, 0xA5, 0xA4}};
    for (const Case& c : cases) {
        Key(SDL_KEYDOWN, c.key);
        Step();
        EXPECT_TRUE(IO_KeyPressed(c.generic) && IO_KeyDown(c.generic)) << c.key;
        EXPECT_TRUE(IO_KeyPressed(c.side) && IO_KeyDown(c.side)) << c.key;
        EXPECT_FALSE(IO_KeyDown(c.other)) << c.key;
        // Released before the next row, because both sides of a modifier share the generic code
        // and a side still held would blur the next row's checks.
        Key(SDL_KEYUP, c.key);
        Step();
        EXPECT_TRUE(IO_KeyReleased(c.generic) && IO_KeyReleased(c.side)) << c.key;
        EXPECT_FALSE(IO_KeyDown(c.generic) || IO_KeyDown(c.side)) << c.key;
    }
}

TEST_F(MainWindowTest, KeysMapThroughTheTableAndRepeatsDoNotPressAgain) {
    struct Case {
        SDL_Keycode key;
        int vk;
    } cases[] = {{SDLK_a, 'A'}, {SDLK_z, 'Z'}, {SDLK_7, '7'}, {SDLK_SPACE, 32}, {SDLK_LEFT, 37},
                 {SDLK_F12, 123}, {SDLK_KP_5, 101}, {SDLK_ESCAPE, 27}, {SDLK_SLASH, 191}};
    for (const Case& c : cases) {
        Key(SDL_KEYDOWN, c.key);
        Step();
        EXPECT_TRUE(IO_KeyPressed(c.vk)) << c.key;
        EXPECT_EQ(IO_GetCurrentKey(), c.vk);
        // The same key again with the repeat flag set: it stays down, but no new press is
        // reported.
        Key(SDL_KEYDOWN, c.key, 0, 1);
        Step();
        EXPECT_FALSE(IO_KeyPressed(c.vk)) << c.key;
        EXPECT_TRUE(IO_KeyDown(c.vk)) << c.key;
        Key(SDL_KEYUP, c.key);
        Step();
    }
}

TEST_F(MainWindowTest, TextInputAndEditingKeysFeedTheKeyboardString) {
    Text("h\xC3\xA9\xE2\x82\xAC");  // h, e acute, euro
    Text("\xF0\x9F\x99\x82");       // outside 16 bits: a surrogate pair
    Step();
    // The string keeps the last character as two 16-bit halves, each written as three bytes:
    // U+1F642 becomes D83D and DE42, hence ED A0 BD and ED B9 82.
    EXPECT_STREQ(IO_GetKeyboardString(), "h\xC3\xA9\xE2\x82\xAC\xED\xA0\xBD\xED\xB9\x82");
    // The index doubles as the repeat flag, so the second backspace is an auto-repeat and must
    // still erase. Each one takes a single 16-bit unit, so it needs both to remove the pair and
    // stop at the euro sign.
    for (int i = 0; i < 2; ++i) Key(SDL_KEYDOWN, SDLK_BACKSPACE, 0, i);
    Key(SDL_KEYDOWN, SDLK_RETURN);
    Step();
    EXPECT_STREQ(IO_GetKeyboardString(), "h\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(IO_GetLastChar(), 13);
}

TEST_F(MainWindowTest, MouseButtonsAreRenumberedAndTheMouseIsCapturedWhileHeld) {
    struct Case {
        Uint8 sdl;
        // SDL numbers the middle button 2 and the right one 3; the game has them the other way
        // round.
        int button;
    } cases[] = {{SDL_BUTTON_LEFT, 1}, {SDL_BUTTON_RIGHT, 2}, {SDL_BUTTON_MIDDLE, 3}};
    for (const Case& c : cases) {
        Button(SDL_MOUSEBUTTONDOWN, c.sdl, 30, 40);
        Step();
        EXPECT_TRUE(IO_MouseButtonPressed(c.button, 0)) << int(c.sdl);
        EXPECT_EQ(IO_GetMouseButton(0), c.button);
    }
    // The three buttons are all still held here, and each press has added one to the count.
    EXPECT_EQ(g_MouseCaptureCount, 3);
    EXPECT_EQ(g_PointerRecords[0].flags, 0x80000003u);
    EXPECT_EQ(g_PointerRecords[0].x, 30);
    // The point lies past the 320 x 240 client area, yet each release must register and give back
    // its capture, taking the count from 3 to 0.
    for (const Case& c : cases) Button(SDL_MOUSEBUTTONUP, c.sdl, 500, -20);  // released outside
    Step();
    for (const Case& c : cases) EXPECT_TRUE(IO_MouseButtonReleased(c.button, 0));
    EXPECT_EQ(g_MouseCaptureCount, 0);
    EXPECT_EQ(g_PointerRecords[0].flags, 0u);

    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 12;
    move.motion.y = 13;
    SDL_PushEvent(&move);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    // A negative y is a turn towards the user, which must read as wheel down.
    wheel.wheel.y = -2;
    SDL_PushEvent(&wheel);
    Step();
    EXPECT_TRUE(IO_MouseWheelDown(0));
    EXPECT_FALSE(IO_MouseWheelUp(0));
    EXPECT_EQ(g_IOState.mouseX, 12);
    EXPECT_EQ(g_IOState.mouseY, 13);
}

// Lives outside the test because the handler lambda captures nothing; the test zeroes it first.
int s_endGameCalls = 0;

TEST_F(MainWindowTest, AltF4EndsOnlyAGameLaunchedByAnotherAndNeverClosesTheWindow) {
    s_endGameCalls = 0;
    MainWindow_SetEndGameHandler([] { ++s_endGameCalls; });
    Key(SDL_KEYDOWN, SDLK_F4, KMOD_LALT);
    Step();
    EXPECT_EQ(s_endGameCalls, 0);
    EXPECT_TRUE(IO_KeyPressed(115));
    g_LaunchedByPlayer = true;
    // The key goes up before it goes down again, so the second Alt+F4 is a fresh press.
    Key(SDL_KEYUP, SDLK_F4, KMOD_LALT);
    Key(SDL_KEYDOWN, SDLK_F4, KMOD_LALT);
    Step();
    EXPECT_EQ(s_endGameCalls, 1);
    EXPECT_TRUE(Window_Exists());
    EXPECT_EQ(g_RunningFlag, 1);
}

// Alt+Enter asks for the switch as window_set_fullscreen does: the mode at
// once, the window at the display change of the next frame.
TEST_F(MainWindowTest, AltEnterSwitchesFullScreenOnlyWhenTheGameAllowsIt) {
    // The option is global and TearDown does not restore it, so the test puts it back on its last
    // line. The checks between are all EXPECT, which never leave early and skip that.
    bool allowed = g_GameOptions.altEnterFullScreen;
    g_GameOptions.altEnterFullScreen = false;
    Key(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT);
    Step();
    EXPECT_FALSE(g_FullScreen);
    EXPECT_EQ(g_DisplayChangeCountdown, 0);
    g_GameOptions.altEnterFullScreen = true;
    // No key-up comes between these presses, so only the repeat flag separates a new press, which
    // toggles, from a held key, which does not.
    Key(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT);
    Step();
    EXPECT_TRUE(g_FullScreen);
    EXPECT_EQ(g_DisplayChangeCountdown, 1);
    Key(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT, 1);  // a held key does not switch back
    Step();
    EXPECT_TRUE(g_FullScreen);
    Key(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT);
    Step();
    EXPECT_FALSE(g_FullScreen);
    EXPECT_FALSE(Window_IsFullscreen()) << "no display change came between";
    g_GameOptions.altEnterFullScreen = allowed;
}

TEST_F(MainWindowTest, ResizesRequestADisplayChangeButTheWindowsOwnSizeDoesNot) {
    MainWindow_Proc({WindowMessageKind::Size, 320, 240, 0, 0});
    EXPECT_EQ(g_PendingBackbufferWidth, -1);
    // The player makes the window 500 x 300.
    Window_SetClientSize(500, 300);
    // This size matches the window's present one but not the one it was created with, so it counts
    // as a resize.
    MainWindow_Proc({WindowMessageKind::Size, 500, 300, 0, 0});
    EXPECT_EQ(g_PendingBackbufferWidth, 500);
    EXPECT_EQ(g_PendingBackbufferHeight, 300);
    EXPECT_EQ(g_DisplayChangeCountdown, 10);
    // A message of a size the window has since left is no resize.
    g_DisplayChangeCountdown = 0;
    MainWindow_Proc({WindowMessageKind::Size, 640, 480, 0, 0});
    EXPECT_EQ(g_PendingBackbufferWidth, 500);
    EXPECT_EQ(g_DisplayChangeCountdown, 0);
    // A zero width withdraws the pending request: both dimensions return to -1, even though the
    // height given is 300.
    MainWindow_Proc({WindowMessageKind::Size, 0, 300, 0, 0});
    EXPECT_EQ(g_PendingBackbufferWidth, -1);
    EXPECT_EQ(g_PendingBackbufferHeight, -1);
    MainWindow_Proc({WindowMessageKind::Focus, 1, 0, 0, 0});
    EXPECT_TRUE(g_WindowActive);
    MainWindow_Proc({WindowMessageKind::Focus, 0, 0, 0, 0});
    EXPECT_FALSE(g_WindowActive);
}

TEST_F(MainWindowTest, ClosingTheWindowEndsTheLoopAndEveryWait) {
    Key(SDL_KEYDOWN, SDLK_a);
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
    // Queued behind the close, so an input event is still waiting when the window is asked to go.
    Key(SDL_KEYUP, SDLK_a);
    ProcessMessages();   // the close destroys the window and posts the quit
    ProcessMessages();   // the quit ends the loop
    EXPECT_EQ(g_RunningFlag, 0);
    EXPECT_FALSE(Window_Exists());
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Run_WaitForKey());
    EXPECT_FALSE(Run_WaitForMouseButton());
    // Nothing is left in the queue to satisfy either wait, so without the quit they would block;
    // the bound shows that they give up promptly.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(MainWindowTest, WaitsReturnOnAPressOrWhenTheQuitArrivesLater) {
    // Queued before the wait starts, so the wait has a press to find and must return true.
    Key(SDL_KEYDOWN, SDLK_q);
    EXPECT_TRUE(Run_WaitForKey());
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1);
    EXPECT_TRUE(Run_WaitForMouseButton());
    std::thread closer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);  // SDL's queue takes events from any thread
    });
    EXPECT_FALSE(Run_WaitForKey());
    // Must be reached before the thread object is destroyed, since destroying a joinable thread
    // terminates the process; the check above is an EXPECT for that to hold.
    closer.join();
    EXPECT_EQ(g_RunningFlag, 0);
}

}  // namespace
