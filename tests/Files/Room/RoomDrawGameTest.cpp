// Rooms drawn by the frame loop in games played in process: draw events
// reach instances, sprites, backgrounds and tiles are merged by depth into
// the application surface, and the GUI layer reads the finished window
// back as real pixels.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Files/Graphics/ImageDecode.h"
#include "Files/Graphics/DrawShapes.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics/WindowMapping.h"
#include "Files/Graphics_API/Transform3D.h"
#include "Files/Room/RoomDraw.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/RunState.h"
#include "Files/Variable/BuiltinVariables_GlobalState.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace {

using namespace gamerun;
using namespace gamescript;

constexpr uint32_t kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;

class RoomDrawGame : public gamerun::LoggedGameTest {
protected:
    void AddTestBuiltins() override { Function_Add("t_pixel", T_Pixel, 2, false); }

    // A 16 x 8 texture: a green square (the sprite's frame) beside a blue
    // one (the background), each its own page entry.
    std::string Atlas() {
        uint32_t pixels[16 * 8];
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) pixels[y * 16 + x] = x < 8 ? kGreen : kBlue;
        int32_t size = 0;
        PNGStage stage;
        uint8_t* png = EncodePNG(pixels, 16, 8, &size, &stage);
        std::ofstream(Path("atlas.png"), std::ios::binary).write(reinterpret_cast<const char*>(png), size);
        MEM_FREE(png);
        return "[textures]\ntexture = " + Path("atlas.png") +
               "\npage = 0 0 0 8 8 0 0 8 8 8 8\npage = 0 8 0 8 8 0 0 8 8 8 8\n"
               "[sprite spr_green]\nsize = 8 8\nbbox = 0 0 7 7\nframes = 0\n"
               "[background bg_blue]\npage = 1\n";
    }

    std::string Pixels(std::initializer_list<std::pair<int, int>> points) {
        std::string code;
        for (auto [x, y] : points) code += Do("t_pixel", {std::to_string(x), std::to_string(y)});
        return code;
    }
};

TEST_F(RoomDrawGame, DrawEventsSpritesBackgroundsAndTilesReachTheWindow) {
    std::string game =
        "[header]\nversion = 15\nwindow = 64 48\nlast_instance_id = 100000\n[asm]\n"
        // The draw event replaces the painter's own sprite with a red square.
        ".code painter_draw\n" + Do("draw_set_colour", {"255"}) + Do("draw_rectangle", {"20", "20", "30", "30", "0"}) +
        "    exit.i\n"
        // The GUI layer comes last: it reads the finished window.
        ".code painter_gui\n" +
        Pixels({{12, 14}, {25, 25}, {44, 4}, {2, 2}, {9, 9}, {2, 38}, {2, 45}, {52, 32}, {56, 32}}) +
        "    exit.i\n"
        ".code painter_begin\n" + Do("t_log", {"\"begin\""}) + "    exit.i\n"
        ".code painter_end\n" + Do("t_log", {"\"end\""}) + "    exit.i\n"
        ".code painter_pre\n" + Do("t_log", {"\"pre\""}) + "    exit.i\n"
        ".code painter_post\n" + Do("t_log", {"\"post\""}) + "    exit.i\n"
        ".code painter_guibegin\n" + Do("t_log", {"\"guibegin\""}) + "    exit.i\n"
        ".code painter_guiend\n" + Do("t_log", {"\"guiend\""}) + "    exit.i\n" +
        Atlas() +
        "[object obj_painter]\nsprite = 0\nevent draw 0 = painter_draw\nevent draw 64 = painter_gui\n"
        "event draw 72 = painter_begin\nevent draw 73 = painter_end\nevent draw 76 = painter_pre\n"
        "event draw 77 = painter_post\nevent draw 74 = painter_guibegin\nevent draw 75 = painter_guiend\n"
        "[object obj_green]\nsprite = 0\n"
        "[room room_one]\nsize = 64 48\ncolour = 0\nshow_colour = true\n"
        // Slot 0 behind at (40, 0), slot 1 in front at (0, 40); neither tiles.
        "background = 1 0 0 40 0 0 0 0 0 0\nbackground = 1 1 0 0 40 0 0 0 0 0\n"
        "instance = obj_painter 0 0\ninstance = obj_green 8 8\ninstance = obj_green 0 34\n"
        // A tile at the instances' depth goes over the sprite at (8, 8).
        "tile = 8 8 0 0 0 4 4 0\ntile = 50 30 0 0 0 4 4 0\n";
    ASSERT_TRUE(Start(game));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(1);
    EXPECT_EQ(Take(),
              "pre;begin;end;post;guibegin;"
              // The sprite, the draw event's square, the background behind.
              "00ff00;ff0000;0000ff;"
              // The room colour where nothing is drawn; the tile over the
              // sprite at equal depth.
              "000000;0000ff;"
              // The sprite at (0, 34), then the foreground over it.
              "00ff00;0000ff;"
              // The second tile, and beside it the room colour.
              "0000ff;000000;"
              "guiend;");
    // The room went through the application surface, of the window's size.
    EXPECT_TRUE(Surface_Exists(g_ApplicationSurface));
    EXPECT_EQ(Surface_GetWidth(g_ApplicationSurface), 64);
}

}  // namespace

namespace {

void T_SurfacePush(RValue&, CInstance*, CInstance*, int, RValue*) {
    Surface_SetTarget(0, Surface_Create(8, 8, -1));
}

class RoomViewsGame : public RoomDrawGame {
protected:
    void AddTestBuiltins() override {
        RoomDrawGame::AddTestBuiltins();
        Function_Add("t_surface_push", T_SurfacePush, 0, false);
    }
};

TEST_F(RoomViewsGame, ViewsFollowScaleToTheSurfaceAndTheGuiDrawsInWindowPixels) {
    // Two ports of 32 x 48 side by side, each showing a view of 16 x 24:
    // the room is drawn twice its size. View 1 follows the target at
    // (120, 10).
    std::string game =
        "[header]\nversion = 15\nwindow = 64 48\nlast_instance_id = 100000\n[asm]\n"
        ".code gui\n" + Do("draw_set_colour", {"255"}) + Do("draw_rectangle", {"0", "40", "3", "43", "0"}) +
        "    exit.i\n.code gui_end\n" + Pixels({{9, 9}, {26, 26}, {57, 21}, {1, 41}, {5, 41}}) + "    exit.i\n" +
        Atlas() +
        "[object obj_green]\nsprite = 0\n[object obj_target]\nsprite = 0\n"
        "[object obj_gui]\nevent draw 64 = gui\nevent draw 75 = gui_end\n"
        "[room room_one]\nsize = 128 48\ncolour = 0\nshow_colour = true\nflags = 1\n"
        "view = 1 0 0 16 24 0 0 32 48 4 4 -1 -1 -1\n"
        "view = 1 64 0 16 24 32 0 32 48 4 4 -1 -1 1\n"
        "instance = obj_gui 0 0\ninstance = obj_green 4 4\ninstance = obj_target 120 10\n";
    ASSERT_TRUE(Start(game));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    const std::string expected =
        // The sprite in view 0 at twice its size; the room colour beside
        // it; the followed target in view 1.
        "00ff00;000000;00ff00;"
        // The GUI square at window pixels.
        "ff0000;000000;";
    Frames(1);
    EXPECT_EQ(Take(), expected);
    EXPECT_DOUBLE_EQ(g_ViewPortScaleX, 1.0);
    // A surface twice the window's size: the ports scale up to fill it and
    // the copy into the window brings the same picture back.
    g_ApplicationSurfaceResizePending = true;
    g_ApplicationSurfaceResizeWidth = 128;
    g_ApplicationSurfaceResizeHeight = 96;
    Frames(1);
    EXPECT_EQ(Take(), expected);
    EXPECT_DOUBLE_EQ(g_ViewPortScaleX, 2.0);
    EXPECT_DOUBLE_EQ(g_ViewPortScaleY, 2.0);
    EXPECT_EQ(Surface_GetWidth(g_ApplicationSurface), 128);
    // The target passed the right border: the view moved to keep it 4
    // pixels inside.
    EXPECT_FLOAT_EQ(g_CurrentRoom->views[1]->viewX, 108.0f);
    EXPECT_FLOAT_EQ(g_CurrentRoom->views[0]->viewX, 0.0f);
    EXPECT_EQ(g_CurrentView, 0);
}

// The package's window colour, in either layout of its options, is the
// window's from the first step, and the views' clear shows it in the gap
// between the two ports; the room's blue fills them.
TEST_F(RoomViewsGame, ThePackagesWindowColourShowsOutsideTheViews) {
    for (const char* layout : {"new", "old"}) {
        SCOPED_TRACE(layout);
        std::string game =
            "[header]\nversion = 15\nwindow = 64 48\nlast_instance_id = 100000\n[options]\nlayout = " +
            std::string(layout) + "\nwindow_colour = 0x123456\n[asm]\n.code step\n" + Show("window_get_colour") +
            "    exit.i\n.code gui\n" + Pixels({{8, 24}, {40, 24}, {56, 24}}) + "    exit.i\n" +
            "[object obj_gui]\nevent step 0 = step\nevent draw 64 = gui\n"
            "[room room_one]\nsize = 64 48\ncolour = 16711680\nshow_colour = true\nflags = 3\n"
            "view = 1 0 0 32 48 0 0 32 48 4 4 -1 -1 -1\nview = 1 0 0 16 48 48 0 16 48 4 4 -1 -1 -1\n"
            "instance = obj_gui 0 0\n";
        ASSERT_TRUE(Start(game));
        if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
        Frames(1);
        // 0x123456 is red 0x56, green 0x34, blue 0x12.
        EXPECT_EQ(Take(), "1193046;0000ff;563412;0000ff;");
        Finish();
    }
}

// The surface reaches the window where its draw puts it: in its own pixels
// between the bars of a kept aspect, and moved by a world transform the
// post-draw sets. The room is blue, the window black. The room holds more
// instances than there are objects, so each draw pass asks the objects
// first, and an object after the first has the events.
TEST_F(RoomDrawGame, TheApplicationSurfaceLandsWhereItsDrawPutsIt) {
    auto game = [&](const std::string& code, const std::string& objects, const std::string& instances) {
        return "[header]\nversion = 15\nwindow = 64 48\nlast_instance_id = 100000\n[asm]\n" + code + Atlas() +
               "[object obj_green]\nsprite = 0\n" + objects +
               "[room room_one]\nsize = 64 48\ncolour = 16711680\nshow_colour = true\n"
               "instance = obj_green 8 8\ninstance = obj_green 56 40\n" + instances;
    };
    {
        SCOPED_TRACE("a surface of half the width, its aspect kept");
        ASSERT_TRUE(Start(game(".code gui\n" + Pixels({{5, 12}, {17, 12}, {21, 12}, {46, 12}, {50, 12}}) +
                                   "    exit.i\n",
                               "[object obj_gui]\nevent draw 64 = gui\n", "instance = obj_gui 0 0\n")));
        if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
        g_KeepAspectRatio = true;
        g_ApplicationSurfaceResizePending = true;
        g_ApplicationSurfaceResizeWidth = 32;
        g_ApplicationSurfaceResizeHeight = 48;
        Frames(1);
        g_KeepAspectRatio = false;
        // The room squeezed into columns 16 to 47, its sprite into 20 to 23.
        EXPECT_EQ(Take(), "000000;0000ff;00ff00;0000ff;000000;");
        Finish();
    }
    {
        SCOPED_TRACE("moved 8 pixels right by the post-draw");
        ASSERT_TRUE(Start(game(".code post\n" + Keep("m", "matrix_build", {"8", "0", "0", "0", "0", "0", "1", "1", "1"}) +
                                   Do("matrix_set", {"2", "global.m"}) + "    exit.i\n.code gui\n" +
                                   Pixels({{4, 12}, {12, 12}, {20, 12}}) + "    exit.i\n",
                               "[object obj_gui]\nevent draw 64 = gui\nevent draw 77 = post\n",
                               "instance = obj_gui 0 0\n")));
        Frames(1);
        EXPECT_EQ(Take(), "000000;0000ff;00ff00;");
    }
}

// The window is cleared to its colour only where the application surface
// does not go over it: each frame below follows one that put the blue room
// over the whole window, so a clear left out shows as blue where the
// window's red belongs.
TEST_F(RoomDrawGame, TheWindowShowsItsColourWhereTheApplicationSurfaceDoesNotGo) {
    ASSERT_TRUE(Start("[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code setup\n" +
                      Do("window_set_colour", {"255"}) + "    exit.i\n.code gui\n" + Pixels({{5, 12}, {24, 12}}) +
                      "    exit.i\n[object obj_gui]\nevent create 0 = setup\nevent draw 64 = gui\n"
                      "[room room_one]\nsize = 64 48\ncolour = 16711680\nshow_colour = true\n"
                      "instance = obj_gui 0 0\n"));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    const struct {
        const char* what;
        int32_t surfaceWidth;
        bool drawn;
        const char* pixels;
    } frames[] = {
        {"a surface of the window's size covers it", 64, true, "0000ff;0000ff;"},
        {"half the width, its aspect kept: the sides", 32, true, "ff0000;0000ff;"},
        {"back to the window's size", 64, true, "0000ff;0000ff;"},
        {"the surface not drawn: all of it", 64, false, "ff0000;ff0000;"},
    };
    g_KeepAspectRatio = true;
    for (const auto& f : frames) {
        SCOPED_TRACE(f.what);
        g_ApplicationSurfaceResizePending = true;
        g_ApplicationSurfaceResizeWidth = f.surfaceWidth;
        g_ApplicationSurfaceResizeHeight = 48;
        g_ApplicationSurfaceDrawEnabled = f.drawn;
        Frames(1);
        EXPECT_EQ(Take(), f.pixels);
    }
    g_KeepAspectRatio = false;
    g_ApplicationSurfaceDrawEnabled = true;
}

// display_set_gui_maximise takes its scales and offsets only when they are
// given: called with none, two or four arguments, a GUI square at
// (10, 10)-(19, 19) lands on its own pixels, at twice its coordinates, or
// there moved by the offsets (25, 25)-(43, 43).
TEST_F(RoomDrawGame, GuiMaximiseTakesItsScalesAndOffsetsWhenGiven) {
    const struct {
        const char* what;
        std::string call;
        const char* pixels;  // at (15, 15), (22, 22), (42, 42)
    } cases[] = {
        {"none", Do("display_set_gui_maximise"), "ffffff;000000;000000;"},
        {"two", Do("display_set_gui_maximise", {"2", "2"}), "000000;ffffff;000000;"},
        {"four", Do("display_set_gui_maximise", {"2", "2", "5", "5"}), "000000;000000;ffffff;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Start("[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code setup\n" + c.call +
                          "    exit.i\n.code gui\n" + Do("draw_set_colour", {"16777215"}) +
                          Do("draw_rectangle", {"10", "10", "19", "19", "0"}) + "    exit.i\n.code gui_end\n" +
                          Pixels({{15, 15}, {22, 22}, {42, 42}}) +
                          "    exit.i\n[object obj_gui]\nevent create 0 = setup\nevent draw 64 = gui\n"
                          "event draw 75 = gui_end\n[room room_one]\nsize = 64 48\ncolour = 0\nshow_colour = true\n"
                          "instance = obj_gui 0 0\n"));
        if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
        Frames(1);
        EXPECT_EQ(Take(), c.pixels);
        Finish();
    }
}

TEST_F(RoomViewsGame, AnUnbalancedSurfaceStackIsReportedAndTheGuiSkipped) {
    std::string game = "[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code leaky\n" + Do("t_surface_push") +
                       "    exit.i\n.code gui\n" + Do("t_log", {"\"gui\""}) + "    exit.i\n"
                       "[object obj]\nevent draw 0 = leaky\nevent draw 64 = gui\n"
                       "[room r]\nsize = 64 48\ninstance = obj 0 0\n";
    ASSERT_TRUE(Start(game));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(2);
    EXPECT_EQ(Take(), "") << "no GUI layer while the stack is unbalanced";
    EXPECT_EQ(Surface_StackDepth(), 0) << "the next frame starts balanced";
    EXPECT_EQ(g_3DMode, 0);
}

}  // namespace

namespace {

// A stand-in for the particle systems: one system at depth 0 that paints
// a red square, and one at -2e8, below the depth the room ever draws.
std::string& ParticleLog() {
    static std::string log;
    return log;
}
float MaxDepth() { return 0; }
float NextBelow(float depth) { return depth > -1 ? -2e8f : kNoParticleDepth; }
void DrawAt(float depth) {
    ParticleLog() += std::to_string(int(depth)) + ";";
    Draw_RectangleColour(0, 0, 5, 5, 255, 255, 255, 255, false);
}
const RoomParticleDrawer kParticles = {MaxDepth, NextBelow, DrawAt};

TEST_F(RoomDrawGame, ParticleSystemsJoinTheMergeBetweenInstancesAndTiles) {
    // At one depth: the instance first, the particles over it, the tile
    // over both. The tile covers only the top-left corner.
    std::string game = "[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code gui\n" +
                       Pixels({{1, 1}, {4, 4}, {7, 7}}) + "    exit.i\n" + Atlas() +
                       "[object obj_green]\nsprite = 0\n[object obj_gui]\nevent draw 64 = gui\n"
                       "[room r]\nsize = 64 48\ncolour = 0\nshow_colour = true\n"
                       "instance = obj_gui 0 0\ninstance = obj_green 0 0\n";
    for (bool tiles : {true, false}) {
        SCOPED_TRACE(tiles ? "by depth, with a tile" : "instances and particles");
        ParticleLog().clear();
        ASSERT_TRUE(Start(game + (tiles ? "tile = 0 0 0 0 0 3 3 0\n" : "")));
        if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
        // In place of the particle systems the start-up joined to the drawer.
        Room_SetParticleDrawer(&kParticles);
        Frames(1);
        EXPECT_EQ(Take(), std::string(tiles ? "0000ff;" : "ff0000;") + "ff0000;00ff00;");
        EXPECT_EQ(ParticleLog(), "0;") << "systems at -1e8 and below are never drawn";
        Room_SetParticleDrawer(nullptr);
        Finish();
    }
}

}  // namespace
