// The drawing and colour builtins called by a game played in process, read
// back as real pixels of the back buffer. The game draws from its step
// event and reads the pixels there, before the room is drawn over them.
#include <gtest/gtest.h>

#include <string>

#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/RenderStateCache.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace {

using namespace gamerun;
using namespace gamescript;

class DrawBuiltinsGame : public gamerun::LoggedGameTest {
protected:
    bool StartDrawing(const std::string& step) {
        std::string game = "[header]\nversion = 15\nlast_instance_id = 100001\n[asm]\n.code painter_step\n" + step +
                           "    exit.i\n[object obj_painter]\nevent step 0 = painter_step\n"
                           "[room room_one]\ninstance = obj_painter 0 0 id = 100001\n";
        return Start(game);
    }
    void AddTestBuiltins() override { Function_Add("t_pixel", T_Pixel, 2, false); }
};

TEST_F(DrawBuiltinsGame, ShapesColoursAndPrimitivesReachThePixels) {
    std::string step =
        // Script colours are 0x00BBGGRR: 255 is red.
        Do("draw_set_colour", {"255"}) + Show("draw_get_colour") + Do("draw_rectangle", {"10", "10", "20", "20", "0"}) +
        Do("t_pixel", {"15", "15"}) + Do("t_pixel", {"25", "15"}) +
        // The game reads its own pixel back as a script colour.
        Show("draw_getpixel", {"15", "15"}) +
        // An outline leaves the inside alone.
        Do("draw_rectangle_colour", {"40", "10", "60", "30", "65280", "65280", "65280", "65280", "1"}) +
        Do("t_pixel", {"39", "20"}) + Do("t_pixel", {"40", "20"}) + Do("t_pixel", {"41", "20"}) +
        Do("t_pixel", {"50", "20"}) +
        Do("draw_circle_colour", {"100", "100", "10", "16711680", "16711680", "0"}) + Do("t_pixel", {"100", "100"}) +
        Do("t_pixel", {"100", "115"}) +
        Do("draw_line_colour", {"0", "200", "50", "200", "65535", "65535"}) + Do("t_pixel", {"25", "200"}) +
        // A triangle list of white vertices.
        Do("draw_primitive_begin", {"4"}) + Do("draw_vertex_colour", {"200", "200", "16777215", "1"}) +
        Do("draw_vertex_colour", {"260", "200", "16777215", "1"}) +
        Do("draw_vertex_colour", {"200", "260", "16777215", "1"}) + Do("draw_primitive_end") +
        Do("t_pixel", {"210", "210"}) + Do("t_pixel", {"255", "255"}) +
        // Half alpha over black: the red halves.
        Do("draw_set_alpha", {"0.5"}) + Show("draw_get_alpha") + Do("draw_rectangle", {"300", "10", "320", "20", "0"}) +
        Do("t_pixel", {"310", "15"}) + Do("draw_set_alpha", {"1"}) +
        // A clear wipes everything drawn.
        Do("draw_clear", {"16711680"}) + Do("t_pixel", {"15", "15"});
    ASSERT_TRUE(StartDrawing(step));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(1);
    std::string log = Take();
    // The outline's left edge: one lit column where the box's edge runs
    // (the shape layer places it; here the builtin must only reach it).
    ASSERT_GT(log.size(), 44u);
    std::string edge = log.substr(22, 21);
    EXPECT_TRUE(edge == "00ff00;000000;000000;" || edge == "000000;00ff00;000000;") << edge;
    log.erase(22, 21);
    EXPECT_EQ(log,
              "255;ff0000;000000;255;"
              "000000;"
              "0000ff;000000;"
              "ffff00;"
              "ffffff;000000;"
              "0.50;7f0000;"
              "0000ff;");
}

TEST_F(DrawBuiltinsGame, ColourHelpersAndRenderStates) {
    struct Case {
        const char* name;
        std::initializer_list<std::string> args;
        const char* shown;
    };
    const Case cases[] = {
        {"make_colour_rgb", {"10", "20", "30"}, "1971210"},
        // Out-of-range components spill into their neighbours.
        {"make_color_rgb", {"256", "0", "0"}, "256"},
        {"merge_colour", {"0", "16777215", "0.5"}, "8421504"},
        {"colour_get_red", {"1971210"}, "10"},
        {"color_get_green", {"1971210"}, "20"},
        {"colour_get_blue", {"1971210"}, "30"},
        {"make_colour_hsv", {"0", "255", "255"}, "255"},
        {"colour_get_hue", {"65280"}, "85"},
        {"colour_get_saturation", {"255"}, "255"},
        {"colour_get_value", {"8421504"}, "128"},
    };
    std::string step, expected;
    for (const Case& c : cases) {
        step += Show(c.name, c.args);
        expected += std::string(c.shown) + ";";
    }
    step += Do("draw_set_alpha_test", {"1"}) + Show("draw_get_alpha_test") +
            Do("draw_set_alpha_test_ref_value", {"40"}) + Show("draw_get_alpha_test_ref_value") +
            Do("draw_set_alpha_test", {"0"}) + Show("draw_get_alpha_test");
    expected += "1;40;0;";
    ASSERT_TRUE(StartDrawing(step));
    Frames(1);
    EXPECT_EQ(Take(), expected);
}

}  // namespace
