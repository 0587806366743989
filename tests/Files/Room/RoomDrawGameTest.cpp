// Rooms drawn by the frame loop in games played in process: draw events
// reach instances, sprites, backgrounds and tiles are merged by depth into
// the application surface, and the GUI layer reads the finished window
// back as real pixels.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Files/Graphics/ImageDecode.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Room/RoomDraw.h"
#include "Files/Variable/BuiltinVariables_GlobalState.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace {

using namespace gamerun;
using namespace gamescript;

constexpr uint32_t kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;

class RoomDrawGame : public GameRunTest {
protected:
    void SetUp() override {
        GameRunTest::SetUp();
        if (IsSkipped()) return;
        Printer() = "t_log";
    }
    void TearDown() override {
        GameRunTest::TearDown();
        Printer() = "show_debug_message";
    }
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
