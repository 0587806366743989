// The window builtins in games played in process in an offscreen window:
// the caption reaches the window's title, size and full-screen requests
// schedule one display change, the cursor constant is kept, the window
// colour ends with its game, and the visible parts of a rectangle come per
// display.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Run/MainWindow.h"
#include "Host/Window/Window.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace {

using namespace gamerun;
using namespace gamescript;

class WindowBuiltinsGame : public gamerun::LoggedGameTest {
protected:

    // Runs the code in the create event of the one instance.
    bool StartWith(const std::string& code) {
        return Start("[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code go\n" + code +
                     "    exit.i\n[object obj]\nevent create 0 = go\n[room r]\nsize = 64 48\ninstance = obj 0 0\n");
    }

    // The window's client size, then the back buffer's.
    static std::vector<int32_t> WindowAndBackbuffer() {
        int32_t w = 0, h = 0;
        Window_GetClientSize(&w, &h);
        return {w, h, g_DeviceWidth, g_DeviceHeight};
    }
};

TEST_F(WindowBuiltinsGame, CaptionSizeAndCursor) {
    ASSERT_TRUE(StartWith(Do("window_set_caption", {"\"Über uns\""}) + Show("window_get_caption") +
                          Show("window_get_width") + Show("window_get_height") +
                          Do("window_set_cursor", {"-20"}) + Show("window_get_cursor") +
                          Do("window_set_cursor", {"7"}) + Show("window_get_cursor") +
                          Show("window_get_fullscreen") + Show("window_get_sizeable")));
    EXPECT_EQ(Take(), "Über uns;64;48;-20;7;0;0;");
    EXPECT_STREQ(SDL_GetWindowTitle(Window_GetHandle()), "Über uns");
}

// The colour a game gave its window goes with it: the next game played in
// this process starts with a black window.
TEST_F(WindowBuiltinsGame, TheWindowColourGoesWithTheGame) {
    ASSERT_TRUE(StartWith(Do("window_set_colour", {"255"}) + Show("window_get_colour")));
    Finish();
    ASSERT_TRUE(StartWith(Show("window_get_colour")));
    EXPECT_EQ(Take(), "255;0;");
}

TEST_F(WindowBuiltinsGame, SizeAndFullScreenRequestsScheduleOneDisplayChange) {
    struct Case {
        const char* code;
        int32_t countdown;  // right after the code ran
    } cases[] = {
        {"window_set_size(64, 48)", 0},   // the client size already
        {"window_set_size(0, 100)", 0},   // a side below 1
        {"window_set_size(100, 80)", 10},
        {"window_set_fullscreen twice", 1},
    };
    std::string code[] = {Do("window_set_size", {"64", "48"}), Do("window_set_size", {"0", "100"}),
                          Do("window_set_size", {"100", "80"}),
                          Do("window_set_fullscreen", {"1"}) + Do("window_set_fullscreen", {"1"})};
    for (size_t k = 0; k < std::size(cases); ++k) {
        ASSERT_TRUE(StartWith(code[k]));
        EXPECT_EQ(g_DisplayChangeCountdown, cases[k].countdown) << cases[k].code;
        Finish();
    }
    ASSERT_TRUE(StartWith(Do("window_set_size", {"100", "80"})));
    Frames(12);
    EXPECT_EQ(g_DeviceWidth, 100) << "the back buffer follows once the change is applied";
    EXPECT_EQ(g_DeviceHeight, 80);
}

// A size no back buffer can have is dropped at the display change: the
// window, the back buffer and the drawing size keep the size they had.
TEST_F(WindowBuiltinsGame, ASizeTheDeviceCannotHoldLeavesTheWindowAsItIs) {
    ASSERT_TRUE(StartWith(Do("window_set_size", {"100000", "80"})));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    ASSERT_EQ(Frames(12), 12);
    int32_t w = 0, h = 0, sw = 0, sh = 0;
    Window_GetClientSize(&w, &h);
    GR_GetBackbufferSize(sw, sh);
    EXPECT_EQ(std::vector<int32_t>({w, h, g_DeviceWidth, g_DeviceHeight, sw, sh}),
              std::vector<int32_t>({64, 48, 64, 48, 64, 48}));
    EXPECT_EQ(g_PendingBackbufferWidth, -1) << "the size is not asked for again";
}

// Full screen keeps the display's size; a size asked for meanwhile is the
// one the window and its back buffer take when full screen ends.
TEST_F(WindowBuiltinsGame, ASizeAskedForInFullScreenIsTakenWhenTheWindowReturns) {
    ASSERT_TRUE(Start("[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code go\n" +
                      Do("window_set_fullscreen", {"1"}) + Do("window_set_size", {"100", "80"}) +
                      Do("t_alarm", {"0", "3"}) + "    exit.i\n.code back\n" + Do("window_set_fullscreen", {"0"}) +
                      "    exit.i\n[object obj]\nevent create 0 = go\nevent alarm 0 = back\n[room r]\nsize = 64 48\n"
                      "instance = obj 0 0\n"));
    Frames(2);
    ASSERT_TRUE(g_FullScreen);
    EXPECT_NE(g_DeviceWidth, 100) << "full screen has the display's size";
    Frames(16);
    ASSERT_FALSE(g_FullScreen);
    int32_t w = 0, h = 0;
    Window_GetClientSize(&w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 80);
    EXPECT_EQ(g_DeviceWidth, 100);
    EXPECT_EQ(g_DeviceHeight, 80);
    EXPECT_EQ(g_DeferredWindowWidth, -1) << "taken once";
}

// A size asked for before full screen began and ended with no display
// change between is the window's size after it.
TEST_F(WindowBuiltinsGame, ASizeAskedForOutlastsFullScreenOnAndOffInOneStep) {
    ASSERT_TRUE(StartWith(Do("window_set_size", {"100", "80"}) + Do("window_set_fullscreen", {"1"}) +
                          Do("window_set_fullscreen", {"0"})));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    ASSERT_EQ(Frames(2), 2);
    EXPECT_EQ(WindowAndBackbuffer(), std::vector<int32_t>({100, 80, 100, 80}));
}

// A size the window has already leaves nothing waiting: the next room's
// size, then a display change of another kind (display_reset), keep the
// room's size.
TEST_F(WindowBuiltinsGame, ASizeTheWindowHasLeavesNothingWaiting) {
    ASSERT_TRUE(Start("[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code go\n" +
                      Do("window_set_size", {"64", "48"}) + Do("room_goto_next") + "    exit.i\n.code reset\n" +
                      Do("display_reset", {"0", "0"}) +
                      "    exit.i\n[object obj]\nevent create 0 = go\n[object obj_b]\nevent other 4 = reset\n"
                      "[room r]\nsize = 64 48\ninstance = obj 0 0\n[room r_b]\nsize = 100 80\ninstance = obj_b 0 0\n"));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    ASSERT_EQ(Frames(3), 3);
    EXPECT_EQ(WindowAndBackbuffer(), std::vector<int32_t>({100, 80, 100, 80}));
}

TEST_F(WindowBuiltinsGame, VisibleRectsCutTheRectangleToEachDisplay) {
    int left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_TRUE(StartWith(Keep("r", "window_get_visible_rects", {"-10", "-20", "30", "40"}) +
                          Show("array_length_1d", {"global.r"}) + Show("array_get", {"global.r", "0"}) +
                          Show("array_get", {"global.r", "1"}) + Show("array_get", {"global.r", "2"}) +
                          Show("array_get", {"global.r", "3"})));
    ASSERT_TRUE(Window_DisplayBounds(0, &left, &top, &right, &bottom));
    ASSERT_EQ(Window_DisplayCount(), 1) << "the offscreen driver has one display";
    EXPECT_EQ(Take(), "8;" + std::to_string(std::max(-10, left)) + ";" + std::to_string(std::max(-20, top)) + ";" +
                          std::to_string(std::min(30, right)) + ";" + std::to_string(std::min(40, bottom)) + ";");
}

}  // namespace
