// Views whose ports' extent is not the application surface's size, in games
// played in process in an offscreen window: the ports are scaled onto the
// surface by a ratio that binary fractions seldom hold (64 / 200, 64 / 48),
// yet every pixel of the surface's last column and row shows the room, and
// the mouse builtins read the room point under the pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Room/Room.h"
#include "Host/Window/Window.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"
#include "support/WindowPicture.h"

namespace {

using namespace gamerun;
using namespace gamescript;
using namespace windowpicture;

// The package's window size, which the application surface keeps.
constexpr int32_t kSurfaceW = 64, kSurfaceH = 48;
constexpr uint32_t kRoomColour = 0x0000FF;  // shown as 0xRRGGBB; the room before is red

// One view: its port (window pixels) and the room rectangle it shows, at
// least as big as the port so that one port pixel moves the room point by
// a whole unit or more.
struct PortView {
    int32_t portX, portY, portW, portH;
    double viewX, viewY, viewW, viewH;
};

struct Layout {
    const char* name;
    bool keepAspect;
    std::vector<PortView> views;
};
void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

const Layout kLayouts[] = {
    // 64 / 200 in single precision times 200 is a hair under 64.
    {"OnePortBiggerThanTheSurface", false, {{0, 0, 200, 150, 0, 0, 256, 192}}},
    {"TwoPortsWithAGap", false, {{0, 0, 40, 60, 0, 0, 80, 120}, {50, 0, 30, 60, 100, 0, 60, 120}}},
    {"OnePortSmallerThanTheSurface", false, {{0, 0, 48, 36, 0, 0, 128, 96}}},
    {"TwoPortsStacked", false, {{0, 0, 70, 50, 0, 0, 140, 100}, {0, 50, 70, 50, 0, 150, 140, 100}}},
    // Scaled, each side cuts a fraction: 22.4 + 41.6 would make 63.
    {"TwoPortsThatMeet", false, {{0, 0, 70, 150, 0, 0, 140, 300}, {70, 0, 130, 150, 200, 0, 260, 300}}},
    {"ThreePortsInARow",
     false,
     {{0, 0, 25, 30, 0, 0, 50, 60}, {25, 0, 25, 30, 60, 0, 50, 60}, {50, 0, 25, 30, 120, 0, 50, 60}}},
    // Ports keep their place from the origin: this one reaches past the
    // surface's far side.
    {"AnOffsetPort", false, {{20, 10, 100, 75, 0, 0, 200, 150}}},
    {"APortLetterboxedToTheSurfaceAspect", true, {{0, 0, 150, 100, 0, 0, 300, 200}}},
};

// Where the game puts the pointer next (window pixels), and the view the
// test expects it in.
struct Pointer {
    int32_t x = 0, y = 0, view = 0;
};
Pointer s_pointer;

void T_PointerX(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_InitReal(&r, s_pointer.x); }
void T_PointerY(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_InitReal(&r, s_pointer.y); }
void T_PointerView(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_InitReal(&r, s_pointer.view); }

// A red 64 x 48 room, then the layout's room in blue. Each step the
// persistent controller logs what every mouse builtin reads (mouse_x, _y,
// window_view_mouse_get_x, _y through the expected view,
// window_views_mouse_get_x, _y, device_mouse_x, _y) and puts the pointer
// where the test asks; its pre-draw, post-draw and GUI events log the same
// reads again, in the frame's drawing.
std::string Game(const Layout& layout) {
    std::string g = "[header]\nversion = 15\nwindow = " + std::to_string(kSurfaceW) + " " +
                    std::to_string(kSurfaceH) + "\noption_flags = " + (layout.keepAspect ? "16" : "0") +
                    "\n[asm]\n.code ctl_create\n" + Do("t_alarm", {"0", "3"}) + "    exit.i\n.code ctl_next\n" +
                    Do("room_goto_next") + "    exit.i\n";
    const std::string read = ShowVar("builtin.mouse_x") + ShowVar("builtin.mouse_y") +
                             Keep("view", "t_pointer_view") + Show("window_view_mouse_get_x", {"global.view"}) +
                             Show("window_view_mouse_get_y", {"global.view"}) + Show("window_views_mouse_get_x") +
                             Show("window_views_mouse_get_y") + Show("device_mouse_x", {"0"}) +
                             Show("device_mouse_y", {"0"});
    g += ".code ctl_step\n" + read + Keep("px", "t_pointer_x") + Keep("py", "t_pointer_y") +
         Do("window_mouse_set", {"global.px", "global.py"}) + "    exit.i\n.code ctl_draw\n" + read + "    exit.i\n";
    g += "[object obj_ctl]\npersistent = true\nevent create 0 = ctl_create\nevent alarm 0 = ctl_next\n"
         "event step 0 = ctl_step\nevent draw 76 = ctl_draw\nevent draw 77 = ctl_draw\nevent draw 64 = ctl_draw\n"
         "[room r_before]\nsize = 64 48\ncolour = 255\nshow_colour = true\ninstance = obj_ctl 0 0\n"
         "[room r_ports]\nsize = 1000 1000\ncolour = 16711680\nshow_colour = true\nflags = 1\n";
    for (const PortView& v : layout.views) {
        std::ostringstream line;
        line << "view = 1 " << v.viewX << " " << v.viewY << " " << v.viewW << " " << v.viewH << " " << v.portX
             << " " << v.portY << " " << v.portW << " " << v.portH << " 0 0 -1 -1 -1\n";
        g += line.str();
    }
    return g;
}

// The window and how the surface and the ports sit in it, worked out here
// from the sizes alone.
struct Geometry {
    int32_t windowW = 0, windowH = 0;
    double extentW = 0, extentH = 0;  // the ports' extent
    // The mouse mapping's letterbox: whole pixels at each side.
    double left = 0, top = 0;
    // Where the surface is drawn in the window.
    double pictureX = 0, pictureY = 0, pictureW = 0, pictureH = 0;

    explicit Geometry(const Layout& layout) {
        double minX = 1e9, minY = 1e9, maxX = 0, maxY = 0;
        for (const PortView& v : layout.views) {
            minX = std::min(minX, double(v.portX));
            minY = std::min(minY, double(v.portY));
            maxX = std::max(maxX, double(v.portX + v.portW));
            maxY = std::max(maxY, double(v.portY + v.portH));
        }
        // The window takes the ports' far corner from the origin.
        windowW = int32_t(maxX), windowH = int32_t(maxY);
        extentW = maxX - minX, extentH = maxY - minY;
        pictureW = windowW, pictureH = windowH;
        if (!layout.keepAspect) return;
        const double aspect = double(kSurfaceW) / kSurfaceH;
        if (windowH <= windowW / aspect) {
            pictureW = windowH * aspect;
            pictureX = (windowW - pictureW) / 2;
            left = std::trunc(pictureX);
        } else {
            pictureH = windowH / aspect;
            pictureY = (windowH - pictureH) / 2;
            top = std::trunc(pictureY);
        }
    }
    // A window position in the ports' coordinates, through the letterbox.
    double PortX(int32_t windowX) const { return (windowX - left) * extentW / (windowW - 2 * left); }
    double PortY(int32_t windowY) const { return (windowY - top) * extentH / (windowH - 2 * top); }
    int32_t WindowX(double portX) const { return int32_t(left + portX * (windowW - 2 * left) / extentW); }
    int32_t WindowY(double portY) const { return int32_t(top + portY * (windowH - 2 * top) / extentH); }
};

class ViewPortGame : public LoggedGameTest {
protected:
    static constexpr size_t kReads = 32;  // eight builtins in each of the four passes
    static constexpr const char* kWhere[4] = {" in a step", " in the pre-draw event", " in the post-draw event",
                                              " in the GUI event"};

    void AddTestBuiltins() override {
        Function_Add("t_pointer_x", T_PointerX, 0, false);
        Function_Add("t_pointer_y", T_PointerY, 0, false);
        Function_Add("t_pointer_view", T_PointerView, 0, false);
    }

    // What the builtins read with the pointer at the window position, in
    // a step and then in the pre-draw, post-draw and GUI events: the game
    // puts it there in one step and reads it in the next.
    std::vector<double> ReadAt(int32_t x, int32_t y, int32_t view) {
        s_pointer = {x, y, view};
        Frames(2);
        std::vector<double> values;
        std::istringstream log(Take());
        for (std::string value; std::getline(log, value, ';');) values.push_back(std::stod(value));
        if (values.size() < kReads) return {};
        return std::vector<double>(values.end() - kReads, values.end());
    }
};

class ViewPortScaleGame : public ViewPortGame, public ::testing::WithParamInterface<Layout> {};

TEST_P(ViewPortScaleGame, EverySurfacePixelShowsTheRoomAndTheMouseReadsThePointUnderIt) {
    const Layout& layout = GetParam();
    s_pointer = {};
    ASSERT_TRUE(Start(Game(layout)));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(8);
    Take();
    const Geometry at(layout);
    int32_t cw = 0, ch = 0;
    Window_GetClientSize(&cw, &ch);
    ASSERT_EQ(cw, at.windowW);
    ASSERT_EQ(ch, at.windowH);

    // The surface's last column and row: each pixel there inside a port
    // (away from edges the ports do not share with the extent) is the
    // room's, not what was drawn before.
    const Picture picture = Drawable();
    ASSERT_EQ(picture.width, at.windowW);
    auto texelX = [&](int32_t wx) { return int32_t((wx + 0.5 - at.pictureX) * kSurfaceW / at.pictureW); };
    auto texelY = [&](int32_t wy) { return int32_t((wy + 0.5 - at.pictureY) * kSurfaceH / at.pictureH); };
    auto inPort = [&](int32_t tx, int32_t ty) {
        const double px = (tx + 0.5) * at.extentW / kSurfaceW, py = (ty + 0.5) * at.extentH / kSurfaceH;
        const double marginX = at.extentW / kSurfaceW, marginY = at.extentH / kSurfaceH;
        for (const PortView& v : layout.views) {
            const bool farX = v.portX + v.portW == at.windowW, farY = v.portY + v.portH == at.windowH;
            if (px >= v.portX + marginX && (px < v.portX + v.portW - marginX || (farX && px < v.portX + v.portW)) &&
                py >= v.portY + marginY && (py < v.portY + v.portH - marginY || (farY && py < v.portY + v.portH)))
                return true;
        }
        return false;
    };
    int32_t lastX = int32_t(std::ceil(at.pictureX + at.pictureW - 0.5)) - 1;
    int32_t lastY = int32_t(std::ceil(at.pictureY + at.pictureH - 0.5)) - 1;
    ASSERT_EQ(texelX(lastX), kSurfaceW - 1);
    ASSERT_EQ(texelY(lastY), kSurfaceH - 1);
    int32_t checked = 0;
    for (int32_t wy = int32_t(std::ceil(at.pictureY)); wy <= lastY; ++wy)
        if (inPort(kSurfaceW - 1, texelY(wy))) {
            ++checked;
            EXPECT_EQ(picture.At(lastX, wy), kRoomColour) << "window (" << lastX << ", " << wy << ")";
        }
    for (int32_t wx = int32_t(std::ceil(at.pictureX)); wx <= lastX; ++wx)
        if (inPort(texelX(wx), kSurfaceH - 1)) {
            ++checked;
            EXPECT_EQ(picture.At(wx, lastY), kRoomColour) << "window (" << wx << ", " << lastY << ")";
        }
    EXPECT_GT(checked, at.windowH / 2);

    // Pointers near each port's corners and at its middle, and at (60, 15)
    // where that lies in a port.
    struct Probe {
        int32_t x, y;
    };
    std::vector<Probe> probes = {{60, 15}};
    for (const PortView& v : layout.views)
        for (double fx : {0.05, 0.5, 0.95})
            for (double fy : {0.05, 0.5, 0.95})
                probes.push_back({at.WindowX(v.portX + fx * v.portW), at.WindowY(v.portY + fy * v.portH)});
    std::vector<int32_t> readThrough(layout.views.size(), 0);
    for (const Probe& probe : probes) {
        const double px = at.PortX(probe.x), py = at.PortY(probe.y);
        int32_t view = -1;
        for (size_t i = 0; i < layout.views.size(); ++i) {
            const PortView& v = layout.views[i];
            if (std::floor(px) >= v.portX && std::floor(px) < v.portX + v.portW && std::floor(py) >= v.portY &&
                std::floor(py) < v.portY + v.portH)
                view = int32_t(i);
        }
        if (view < 0 || probe.x >= at.windowW || probe.y >= at.windowH) continue;
        const PortView& v = layout.views[size_t(view)];
        // The room point under the pointer, and how far below it the
        // mapping may land: it takes the whole port pixel under the pointer
        // (the part of a pixel cut off moves the room point by that part of
        // the view's scale) and rounds to a whole room unit.
        const double kx = v.viewW / v.portW, ky = v.viewH / v.portH;
        const double roomX = v.viewX + (px - v.portX) * kx, roomY = v.viewY + (py - v.portY) * ky;
        const double cutX = (px - std::floor(px)) * kx, cutY = (py - std::floor(py)) * ky;
        const std::vector<double> seen = ReadAt(probe.x, probe.y, view);
        ASSERT_EQ(seen.size(), kReads);
        ++readThrough[size_t(view)];
        const char* names[8] = {"mouse_x", "mouse_y", "window_view_mouse_get_x", "window_view_mouse_get_y",
                                "window_views_mouse_get_x", "window_views_mouse_get_y", "device_mouse_x",
                                "device_mouse_y"};
        for (size_t k = 0; k < kReads; ++k) {
            const bool isX = k % 2 == 0;
            const double room = isX ? roomX : roomY, cut = isX ? cutX : cutY;
            EXPECT_GE(seen[k], room - cut - 0.5) << names[k % 8] << kWhere[k / 8]
                                                 << " at window (" << probe.x << ", " << probe.y << "), room point "
                                                 << room;
            EXPECT_LE(seen[k], room + 0.5) << names[k % 8] << kWhere[k / 8]
                                           << " at window (" << probe.x << ", " << probe.y << "), room point "
                                           << room;
        }
    }
    for (size_t i = 0; i < readThrough.size(); ++i) EXPECT_GE(readThrough[i], 4) << "pointers in view " << i;
}

INSTANTIATE_TEST_SUITE_P(PortLayouts, ViewPortScaleGame, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

// Ports a game placed at the ends of the int range: their extent and far
// edges pass what an int holds, and the mapping's port pixels too.
TEST_F(ViewPortGame, PortsAtTheEndsOfTheIntRangeAreDrawnAndMapped) {
    const Layout far = {"far",
                        false,
                        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 0, 64, 48},
                         {2147483000, 2147483000, INT32_MAX, INT32_MAX, 100, 0, 64, 48}}};
    s_pointer = {};
    ASSERT_TRUE(Start(Game(far)));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(8);
    Take();
    ASSERT_TRUE(g_CurrentRoom && g_CurrentRoom->views[1]);
    ASSERT_EQ(g_CurrentRoom->views[0]->portX, INT32_MIN);
    ASSERT_EQ(g_CurrentRoom->views[1]->portX, 2147483000);
    for (int32_t view : {0, 1}) {
        const std::vector<double> seen = ReadAt(10, 10, view);
        ASSERT_EQ(seen.size(), kReads);
        for (double value : seen) EXPECT_TRUE(std::isfinite(value));
    }
    EXPECT_TRUE(g_RunningFlag);
}

}  // namespace
