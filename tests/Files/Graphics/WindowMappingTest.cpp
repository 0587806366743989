// Window positions mapped back into the room through the letterbox and the
// views of the last frame, and room positions into ports.
#include <gtest/gtest.h>

#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics/WindowMapping.h"
#include "Files/IO/IO_Main.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomTable.h"
#include "Files/Runner/PackageHeader.h"

namespace {

// The tables fill this by position, with the view's rectangle in the room before its port in the
// window. Window_SetViewMapping takes the port first, so Views() swaps the two groups when it
// passes them on.
struct ViewDef {
    int32_t view;
    float viewX, viewY, viewW, viewH;
    float portX, portY, portW, portH;
    float angle;
};

// The mapping functions read globals, so the fixture swaps in its own room and sizes and puts the
// old ones back afterwards. The aspect and surface flags and mouse slot 0 are not saved: TearDown
// sets them to false and 0.
class WindowMapping : public ::testing::Test {
protected:
    CRoom room;
    CRoom* savedRoom = nullptr;
    int32_t saved[6] = {};

    void SetUp() override {
        savedRoom = g_CurrentRoom;
        // TearDown restores these by index, so the order here must stay device, client, surface,
        // each as width then height.
        int32_t s[6] = {g_DeviceWidth, g_DeviceHeight, g_WindowClientWidth, g_WindowClientHeight,
                        g_ApplicationSurfaceWidth, g_ApplicationSurfaceHeight};
        std::copy(s, s + 6, saved);
        g_CurrentRoom = &room;
        Screen(640, 480, 640, 480);
    }
    void TearDown() override {
        // The mappings are global and would otherwise carry over into the next test.
        for (int32_t v = 0; v < kViewMappings; ++v) Window_ClearViewMapping(v);
        g_CurrentRoom = savedRoom;
        g_DeviceWidth = saved[0], g_DeviceHeight = saved[1];
        g_WindowClientWidth = saved[2], g_WindowClientHeight = saved[3];
        g_ApplicationSurfaceWidth = saved[4], g_ApplicationSurfaceHeight = saved[5];
        g_KeepAspectRatio = g_ApplicationSurfaceInUse = false;
        g_IOState.windowX[0] = g_IOState.windowY[0] = 0;
    }
    // Back buffer and client of one size; the application surface another.
    static void Screen(int32_t w, int32_t h, int32_t surfaceW, int32_t surfaceH) {
        g_DeviceWidth = g_WindowClientWidth = w;
        g_DeviceHeight = g_WindowClientHeight = h;
        g_ApplicationSurfaceWidth = surfaceW;
        g_ApplicationSurfaceHeight = surfaceH;
    }
    // Clears every mapping and hides every view first, so nothing is left from the case before and
    // an empty list means no views at all. A listed view gets both its visible flag and its
    // mapping.
    void Views(std::initializer_list<ViewDef> views) {
        for (int32_t v = 0; v < kViewMappings; ++v) Window_ClearViewMapping(v);
        for (RoomView* v : room.views) v->visible = false;
        for (const ViewDef& d : views) {
            room.views[d.view]->visible = true;
            Window_SetViewMapping(d.view, d.portX, d.portY, d.portW, d.portH, d.viewX, d.viewY, d.viewW, d.viewH,
                                  d.angle, -1);
        }
    }
    static std::pair<int32_t, int32_t> Map(int32_t x, int32_t y) {
        // No case expects -999, so an output the call leaves unwritten shows up as a failure.
        int32_t rx = -999, ry = -999;
        Window_MapToRoom(x, y, &rx, &ry);
        return {rx, ry};
    }
};

TEST_F(WindowMapping, LetterboxKeepsTheSurfaceAspect) {
    struct {
        bool keep, inUse;
        int32_t w, h, sw, sh;
        // Edges as left, top, right, bottom, not a width and height. A 320 x 200 surface in 640 x
        // 480 scales by min(2, 2.4) = 2 to 640 x 400, leaving 40 above and below: 0, 40, 640, 440.
        // The last three rows fill the client because a flag is off or the surface has no size.
        int32_t box[4];
    } cases[] = {
        {true, true, 640, 480, 320, 200, {0, 40, 640, 440}},
        {true, true, 640, 480, 200, 200, {80, 0, 560, 480}},
        {false, true, 640, 480, 320, 200, {0, 0, 640, 480}},
        {true, false, 640, 480, 320, 200, {0, 0, 640, 480}},
        {true, true, 640, 480, 0, 0, {0, 0, 640, 480}},
    };
    for (const auto& c : cases) {
        g_KeepAspectRatio = c.keep;
        g_ApplicationSurfaceInUse = c.inUse;
        Screen(c.w, c.h, c.sw, c.sh);
        int32_t l, t, r, b;
        Window_GetScaleOffset(&l, &t, &r, &b);
        EXPECT_EQ(l, c.box[0]);
        EXPECT_EQ(t, c.box[1]);
        EXPECT_EQ(r, c.box[2]);
        EXPECT_EQ(b, c.box[3]);
    }
}

TEST_F(WindowMapping, WindowPositionsMapThroughTheViewThatShowsThem) {
    room.width = 2000;
    room.height = 480;
    struct Case {
        const char* what;
        std::initializer_list<ViewDef> views;
        // Window position in, room position out. For the right port, x = 1000 + (400 - 320) * 160
        // / 320 = 1040 and y = 100 * 240 / 480 = 50. The turned view rotates about its centre (50,
        // 50): the offset (0, -50) becomes (50, 0), giving (100, 50). Outside every view the
        // lowest index is extended past its port, so view 2 gives 600 where view 5 would give 700.
        int32_t wx, wy, rx, ry;
    } cases[] = {
        {"left port, unscaled", {{0, 0, 0, 320, 480, 0, 0, 320, 480, 0}, {1, 1000, 0, 160, 240, 320, 0, 320, 480, 0}},
         100, 50, 100, 50},
        {"right port, view half its size", {{0, 0, 0, 320, 480, 0, 0, 320, 480, 0}, {1, 1000, 0, 160, 240, 320, 0, 320, 480, 0}},
         400, 100, 1040, 50},
        {"a view wider than the room", {{0, 0, 0, 4000, 960, 0, 0, 640, 480, 0}}, 320, 240, 2000, 480},
        {"overlapping: the higher index", {{0, 0, 0, 640, 480, 0, 0, 640, 480, 0}, {3, 500, 0, 640, 480, 0, 0, 640, 480, 0}},
         10, 10, 510, 10},
        {"outside every view: the lowest index", {{2, 0, 0, 100, 100, 0, 0, 100, 100, 0}, {5, 300, 0, 100, 100, 200, 0, 100, 100, 0}},
         600, 400, 600, 400},
        {"a turned view", {{0, 0, 0, 100, 100, 0, 0, 100, 100, 90}}, 50, 0, 100, 50},
        {"a port of width 0 maps nothing: scaled to the room", {{0, 0, 0, 100, 100, 0, 0, 0, 100, 0}}, 320, 240, 1000, 240},
    };
    for (const Case& c : cases) {
        Views(c.views);
        EXPECT_EQ(Map(c.wx, c.wy), std::make_pair(c.rx, c.ry)) << c.what;
    }
    // Back from the room into the right port.
    Views({{1, 1000, 0, 160, 240, 320, 0, 320, 480, 0}});
    int32_t px = 0, py = 0;
    // The inverse of the right port case: 320 + (1040 - 1000) * 320 / 160 = 400 and 50 * 480 / 240
    // = 100.
    Window_MapRoomToPort(1, 1040, 50, &px, &py);
    EXPECT_EQ(px, 400);
    EXPECT_EQ(py, 100);
    Window_MapRoomToPort(7, 10.5f, 11.5f, &px, &py);  // no mapping: rounded halfway to even
    EXPECT_EQ(px, 10);
    EXPECT_EQ(py, 12);
}

TEST_F(WindowMapping, LetterboxedWindowsAndDegenerateSizes) {
    g_KeepAspectRatio = g_ApplicationSurfaceInUse = true;
    Screen(640, 480, 320, 200);
    room.width = 320;
    room.height = 200;
    Views({{0, 0, 0, 320, 200, 0, 0, 320, 200, 0}});
    // The picture is 640 x 400 and starts at y = 40, so the bar comes off before scaling: 320 / 2
    // = 160 and (240 - 40) / 2 = 100.
    EXPECT_EQ(Map(320, 240), std::make_pair(160, 100));
    EXPECT_EQ(Map(0, 40), std::make_pair(0, 0));
    // Without views the window scales to the room.
    Views({});
    g_KeepAspectRatio = false;
    room.width = 1280;
    room.height = 960;
    EXPECT_EQ(Map(10, 20), std::make_pair(20, 40));
    // A window with no client area maps without dividing by zero.
    g_WindowClientWidth = g_WindowClientHeight = 0;
    EXPECT_EQ(Map(10, 20), std::make_pair(0, 0));
    // Repeated with a view mapped, since the call above went through the scaling to the room
    // instead.
    Views({{0, 0, 0, 320, 200, 0, 0, 320, 200, 0}});
    EXPECT_EQ(Map(10, 20), std::make_pair(0, 0));
}

TEST_F(WindowMapping, MouseDevicesAndTheWindowColour) {
    room.width = 2000;
    Views({{1, 1000, 0, 160, 240, 320, 0, 320, 480, 0}});
    g_IOState.windowX[0] = 400;
    g_IOState.windowY[0] = 100;
    EXPECT_EQ(Window_GetMouseX(0), 1040);
    EXPECT_EQ(Window_GetMouseY(0), 50);
    EXPECT_EQ(Window_GetViewMouseX(1), 1040);
    EXPECT_EQ(Window_GetViewMouseX(5), 0);  // no mapping: the letterbox offset
    EXPECT_EQ(Window_GetRawMouseX(), 400);
    // Device numbers outside the range, above or below, give 0.
    EXPECT_EQ(Window_GetMouseX(10), 0);
    EXPECT_EQ(Window_GetMouseY(-1), 0);
    g_CurrentRoom = nullptr;
    EXPECT_EQ(Window_GetMouseX(0), 400);  // without a room: the window position

    Window_SetColour(0x12345678);
    // Storing replaces the top byte with FF and reading drops it, so 0x12 is gone either way.
    EXPECT_EQ(g_WindowColour, 0xFF345678u);
    EXPECT_EQ(Window_GetColour(), 0x345678);
    // TearDown does not restore the colour, so it is reset here.
    Window_SetColour(0);
}

}  // namespace
