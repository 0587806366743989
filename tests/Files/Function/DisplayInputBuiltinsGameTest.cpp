// The display, GUI-layer and pointer-device builtins in games played in
// process: the GUI size against the drawing area and the pointer's GUI
// position, the application surface switches, the per-device mouse
// builtins, and virtual keys that a pointer press on the GUI layer turns
// into key presses.
#include <gtest/gtest.h>

#include <string>

#include "Files/Graphics/DrawState.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics/VirtualKeyDraw.h"
#include "Files/IO/IO_Main.h"
#include "WorldGameFixture.h"

namespace {

using namespace worldgame;

class DisplayInputGame : public WorldGameTest {
protected:
    // A 128 x 96 window on a room of the same size; the controller's create
    // event runs create, its alarms 0 to 2 run at steps first to first + 2
    // (step 1 is the first that follows a drawn frame).
    bool StartWith(int first, const std::string& create, const std::string& alarm0 = "",
                   const std::string& alarm1 = "", const std::string& alarm2 = "") {
        std::string setAlarms;
        for (int i = 0; i < 3; ++i) setAlarms += Do("t_alarm", {std::to_string(i), std::to_string(first + i)});
        return Start("[header]\nversion = 15\nwindow = 128 96\n[asm]\n.code c_create\n" + setAlarms + create +
                     "    exit.i\n.code c_alarm0\n" + alarm0 + "    exit.i\n.code c_alarm1\n" + alarm1 +
                     "    exit.i\n.code c_alarm2\n" + alarm2 +
                     "    exit.i\n[object obj_controller]\nevent create 0 = c_create\nevent alarm 0 = c_alarm0\n"
                     "event alarm 1 = c_alarm1\nevent alarm 2 = c_alarm2\n[room room_one]\nsize = 128 96\n"
                     "instance = obj_controller 0 0\n");
    }
};

TEST_F(DisplayInputGame, TheGuiLayerScalesThePointerAndFollowsTheDrawingArea) {
    // Each row: what the game does, then what it shows with the pointer at
    // window (100, 40) — GUI width and height, the pointer on the GUI layer.
    const std::string show = Show("display_get_gui_width") + Show("display_get_gui_height") +
                             Show("device_mouse_x_to_gui", {"0"}) + Show("device_mouse_y_to_gui", {"0"}) +
                             Do("t_log", {"\"|\""});
    const std::string code =
        show + Do("display_set_gui_size", {"64", "48"}) + show + Do("display_set_gui_maximise", {"1", "1"}) + show +
        Do("display_set_gui_size", {"256", "192"}) + show + Do("display_set_gui_maximise", {"2", "2", "5", "5"}) +
        show +
        // The device getters: device 0 reads the pointer, device 10 is none.
        Show("device_mouse_x_to_gui") + Show("device_mouse_x_to_gui", {"10"}) + Show("device_mouse_raw_x", {"0"}) +
        Show("device_mouse_raw_y", {"0"}) + Show("device_mouse_raw_x", {"10"}) + Show("device_mouse_x", {"0"}) +
        Show("Quib_MouseY", {"0"}) + Show("device_mouse_x", {"12"}) + Show("display_get_dpi_x") +
        Show("display_get_dpi_y") + Show("device_get_tilt_x") + Show("device_is_keypad_open");
    ASSERT_TRUE(StartWith(1, "", code));
    IO_OnMouseMove(100, 40);
    Frames(2);
    EXPECT_EQ(Take(),
              "128;96;100;40;|;"
              "64;48;50;20;|;"    // half the drawing area: half the position
              "128;96;100;40;|;"  // maximised: the drawing area again
              "256;192;200;80;|;"
              "128;96;100;40;|;"
              "100;0;100;40;0;100;40;0;96;96;0;0;");
}

TEST_F(DisplayInputGame, AGuiLayerFarBeyondTheWindowStillDraws) {
    // Its edges in room units pass 32 bits: they stop at the ends.
    ASSERT_TRUE(StartWith(1, "", Do("display_set_gui_maximise", {"0.000000001", "0.000000001", "-1e12", "1e12"}) +
                                     Show("display_get_gui_width")));
    Frames(3);
    EXPECT_EQ(Take(), "128;");
}

TEST_F(DisplayInputGame, TheApplicationSurfaceKeepsItsSizeWhileSwitchedOff) {
    // Step 1: resized (carried out by the next frame); step 2: switched off
    // and no longer drawn; step 3: on again, back at the size it had.
    const std::string size = Show("surface_get_width", {"builtin.application_surface"}) + Do("t_log", {"\"|\""});
    ASSERT_TRUE(StartWith(2, Show("application_surface_is_enabled") + Do("surface_resize", {"builtin.application_surface", "100", "80"}),
                          size + Do("application_surface_enable", {"0"}) + Show("application_surface_is_enabled") +
                              Do("application_surface_draw_enable", {"0"}),
                          size + Do("application_surface_enable", {"1"}) + Show("application_surface_is_enabled") +
                              Do("application_surface_draw_enable", {"1"}),
                          size + Show("application_get_position")));
    Frames(4);
    EXPECT_EQ(Take(), "1;100;|;0;128;|;1;100;|;{ { 0,0,128,96 },  };");
}

TEST_F(DisplayInputGame, VirtualKeysOnTheGuiLayerActAsKeysAndCheckTheirHandles) {
    // A key over GUI (10, 10)-(30, 30) on a GUI layer of half the window:
    // window (50, 50) lies on it, window (70, 70) does not.
    std::string create = Do("display_set_gui_size", {"64", "48"}) +
                         Keep("key", "virtual_key_add", {"10", "10", "20", "20", "32"}) + ShowVar("global.key");
    // Argument errors allocate nothing; bad handles change nothing.
    create += Show("virtual_key_add", {"10", "\"a\"", "20", "20", "32"}) +
              Show("virtual_key_add", {"10", "10", "20", "20", "32", "0"}) + Show("virtual_key_show", {"0"}) +
              Show("virtual_key_hide", {"129"}) + Show("virtual_key_show", {"\"1\""}) +
              Show("virtual_key_delete", {"1", "2"}) + Show("virtual_key_show", {"global.key"}) +
              Do("t_log", {"\"|\""});
    const std::string check = Show("keyboard_check_pressed", {"32"}) + Show("device_mouse_check_button", {"0", "1"}) +
                              Show("device_mouse_check_button_pressed", {"0", "1"}) +
                              Show("Quib_MouseCheckButton", {"3", "1"}) + Do("t_log", {"\"|\""});
    // Step 1 draws the GUI layer, whose transform the hit test then uses.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool started = StartWith(2, create, check, check + Do("virtual_key_delete", {"global.key"}), check);
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started);
    ASSERT_EQ(Frames(1), 1);
    EXPECT_EQ(Take(), "1;0;0;0;0;0;0;0;|;");
    size_t at = 0;
    for (const char* message : {"Illegal argument type", "Illegal argument count", "Illegal virtual key handle",
                                "Illegal virtual key handle", "Illegal argument\n", "Illegal argument count"}) {
        at = out.find(message, at);
        ASSERT_NE(at, std::string::npos) << message << out;
        ++at;
    }
    ASSERT_NE(g_VirtualKeys, nullptr);
    EXPECT_EQ(g_VirtualKeys[0].flags, kVirtualKeyUsed | kVirtualKeyShown);
    EXPECT_EQ(g_VirtualKeys[1].flags, 0);
    IO_OnMouseDown(1, 50, 50);
    Frames(1);
    IO_OnMouseUp(1, 50, 50);
    IO_OnMouseDown(1, 70, 70);
    Frames(1);
    // Deleted: the same press no longer reaches the key.
    IO_OnMouseUp(1, 70, 70);
    IO_OnMouseDown(1, 50, 50);
    Frames(1);
    EXPECT_EQ(Take(), "1;1;1;0;|;0;1;1;0;|;0;1;1;0;|;");
    EXPECT_EQ(g_VirtualKeys[0].flags, 0);
}

TEST_F(DisplayInputGame, ShownVirtualKeysAreDrawnOverTheWindowFromTheGuiLayer) {
    // The key covers GUI (10, 10)-(30, 30) of a 64 x 48 layer: window
    // (20, 20)-(60, 60). Hidden keys draw nothing.
    std::string create = Do("display_set_gui_size", {"64", "48"}) +
                         Keep("key", "virtual_key_add", {"10", "10", "20", "20", "32"}) +
                         Do("virtual_key_show", {"global.key"}) + Do("virtual_key_add", {"40", "0", "8", "8", "33"});
    ASSERT_TRUE(StartWith(1, create));
    Frames(1);
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    // What a frame draws after its step, read back before it is shown.
    Draw_Clear(0xFF000000);
    IO_DrawVirtualKeys();
    std::string pixels;
    for (auto [x, y] : {std::pair{21, 21}, {59, 59}, {19, 21}, {61, 40}, {90, 8}}) {
        FlushBatch();
        int32_t bw = 0, bh = 0, w = 1, h = 1;
        GR_GetBackbufferSize(bw, bh);
        uint32_t* p = ReadBackBuffer(bw, bh, x, y, w, h);
        pixels += p && (p[0] & 0xFFFFFFu) == 0xFFFFFFu ? "W" : ".";
        MEM_FREE(p);
    }
    EXPECT_EQ(pixels, "WW...");
}

TEST_F(DisplayInputGame, AllVirtualKeysInUseRefuseTheNext) {
    std::string create;
    for (int i = 0; i < kIOVirtualKeys; ++i) create += Do("virtual_key_add", {"0", "0", "1", "1", "65"});
    create += Show("virtual_key_add", {"0", "0", "1", "1", "65"}) + Do("virtual_key_delete", {"7"}) +
              Show("virtual_key_add", {"0", "0", "1", "1", "65"});
    ASSERT_TRUE(StartWith(1, create));
    EXPECT_EQ(Take(), "0;7;");
}

}  // namespace
