// The 3D layer played by written packages: a lit, fogged scene of every
// shape read back as real pixels and compared with an independent Python
// rendering of the fixed-function formulas; models recorded, drawn, saved
// and loaded; and the argument checks of the matrix, transform and light
// builtins. The game draws from its step event.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Code/ScriptError.h"
#include "Files/Graphics/Model3D.h"
#include "Files/Graphics_API/DeviceLights.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/IO/SaveArea.h"
#include "Files/Run/GameCommandsRooms.h"
#include "support/BuiltinCall.h"
#include "support/FileContents.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"
#include "StepGameFixture.h"

namespace {

using namespace gamerun;
using namespace gamescript;

// Two 0xRRGGBB texts within tolerance per channel.
bool Near(const std::string& got, const std::string& want, int tolerance) {
    if (got.size() != 6 || want.size() != 6) return false;
    unsigned g = std::stoul(got, nullptr, 16), w = std::stoul(want, nullptr, 16);
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((g >> shift) & 0xFF) - int((w >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

std::vector<std::string> Split(const std::string& log) {
    std::vector<std::string> out;
    std::stringstream in(log);
    for (std::string item; std::getline(in, item, ';');) out.push_back(item);
    return out;
}

using D3DGame = stepgame::StepGame;

// The camera, lights, fog and shapes of scene3d_reference.py.
std::string SceneSetUp() {
    return Do("draw_clear", {"0"}) + Do("d3d_start") + Do("d3d_set_culling", {"0"}) +
           Do("d3d_set_projection_ext",
              {"0", "-300", "150", "0", "0", "0", "0", "0", "1", "60", "1.3333333333", "1", "1000"}) +
           Do("d3d_set_lighting", {"1"}) + Do("d3d_light_define_ambient", {"2631720"}) +
           Do("d3d_light_define_direction", {"0", "1", "1", "-2", "10532040"}) + Do("d3d_light_enable", {"0", "1"}) +
           Do("d3d_light_define_point", {"1", "0", "-100", "100", "300", "7864320"}) +
           Do("d3d_light_enable", {"1", "1"}) + Do("d3d_set_fog", {"1", "13117460", "200", "500"}) +
           Do("draw_set_colour", {"11192550"});
}

std::string SceneShapes() {
    return Do("d3d_draw_floor", {"-150", "-100", "0", "150", "150", "0", "-1", "1", "1"}) +
           Do("d3d_draw_block", {"-120", "-40", "0", "-60", "20", "60", "-1", "1", "1"}) +
           Do("d3d_draw_cylinder", {"-40", "-40", "0", "20", "20", "70", "-1", "1", "1", "1", "12"}) +
           Do("d3d_draw_cone", {"40", "-40", "0", "100", "20", "80", "-1", "1", "1", "1", "12"}) +
           Do("d3d_draw_ellipsoid", {"20", "40", "90", "120", "140", "170", "-1", "1", "1", "8"}) +
           Do("d3d_draw_wall", {"-140", "140", "0", "-60", "120", "90", "-1", "1", "1"});
}

struct Expected {
    int x, y;
    std::string colour, shape;
};

// A restarted game starts with the default render states, not those the
// game left: the blend that hid the square the second time is gone.
TEST_F(D3DGame, RenderStatesStartAfreshWhenTheGameRestarts) {
    ASSERT_TRUE(StartStepping(stepgame::Reset2D() + Do("draw_clear", {"0"}) + Do("draw_set_colour", {"255"}) +
                              Do("draw_rectangle", {"10", "10", "20", "20", "0"}) + Do("t_pixel", {"15", "15"}) +
                              Do("draw_set_blend_mode", {"3"}) + Do("game_restart")));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(2);
    EXPECT_EQ(Take(), "ff0000;ff0000;");
}

TEST_F(D3DGame, ALitFoggedSceneMatchesTheFixedFunctionReference) {
    std::string script = std::string(getenv("RUNNER_SOURCE_DIR")) + "/tests/Files/Graphics/scene3d_reference.py";
    FILE* pipe = popen(("python3 '" + script + "' 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<Expected> expected;
    char line[128], colour[16], shape[32];
    int x = 0, y = 0;
    while (std::fgets(line, sizeof line, pipe))
        if (std::sscanf(line, "%d %d %15s %31s", &x, &y, colour, shape) == 4) expected.push_back({x, y, colour, shape});
    if (pclose(pipe) != 0 || expected.empty()) GTEST_SKIP() << "python3 unavailable";
    std::string step = SceneSetUp() + SceneShapes();
    for (const Expected& e : expected) step += Do("t_pixel", {std::to_string(e.x), std::to_string(e.y)});
    ASSERT_TRUE(StartStepping(step));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(1);
    std::vector<std::string> got = Split(Take());
    ASSERT_EQ(got.size(), expected.size());
    for (size_t k = 0; k < got.size(); ++k)
        EXPECT_TRUE(Near(got[k], expected[k].colour, 3))
            << expected[k].shape << " at " << expected[k].x << "," << expected[k].y << ": got " << got[k]
            << ", want " << expected[k].colour;
}

TEST_F(D3DGame, MatrixTransformAndLightBuiltinsAnswerAndCheck) {
    std::string identity = "{ { 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1 },  }";
    std::string step =
        Show("matrix_build", {"0", "0", "0", "0", "0", "0", "1", "1", "1"}) +
        Keep("move", "matrix_build", {"10", "20", "30", "0", "0", "0", "1", "1", "1"}) +
        Do("matrix_set", {"2", "global.move"}) + Show("matrix_get", {"2"}) +
        // A x identity is A; translation then rotation moves, then turns.
        Keep("ident", "matrix_build", {"0", "0", "0", "0", "0", "0", "1", "1", "1"}) +
        Show("matrix_multiply", {"global.move", "global.ident"}) +
        Keep("turn", "matrix_build", {"0", "0", "0", "0", "0", "90", "1", "1", "1"}) +
        Keep("product", "matrix_multiply", {"global.move", "global.turn"}) + Do("matrix_set", {"2", "global.product"}) +
        Show("d3d_transform_vertex", {"0", "0", "0"}) +
        // The world transform, its stack and a transformed point.
        Do("d3d_transform_set_rotation_z", {"90"}) + Show("d3d_transform_vertex", {"1", "0", "0"}) +
        Show("d3d_transform_stack_push") + Do("d3d_transform_set_identity") + Show("d3d_transform_stack_pop") +
        Show("d3d_transform_vertex", {"1", "0", "0"}) + Show("d3d_transform_stack_pop") +
        Show("d3d_transform_stack_empty") + Do("d3d_transform_set_identity") +
        // The frustum of a camera at the origin looking along +y: a sphere
        // just behind it whose radius reaches into the view is inside.
        Do("d3d_set_projection_ext", {"0", "0", "0", "0", "1", "0", "0", "0", "1", "60", "1", "1", "100"}) +
        Show("frustum_build") + Show("frustum_test_sphere", {"0", "-2", "0", "3"}) +
        Show("frustum_test_sphere", {"0", "-20", "0", "3"}) + Show("frustum_test_sphere", {"0", "50", "0", "1"}) +
        // Lights: indexes 0..7, a non-fatal report otherwise; the answer -1.
        Show("d3d_light_enable", {"8", "1"}) +
        Do("t_error", {"\"Light index out of range - must be between 0 and 7 (inclusive)\""}) +
        Show("d3d_light_define_direction", {"2", "0", "0", "-5", "255"}) +
        // Any number switches blending; one past the 64-bit range too.
        Do("draw_enable_alphablend", {"1e74"}) + Do("draw_enable_alphablend", {"-1e300"}) +
        Do("draw_enable_alphablend", {"1"}) +
        Do("draw_enable_alphablend", {"\"on\""}) + Do("t_error", {"\"Illegal argument type: true/false expected\""}) +
        Show("d3d_start") + Show("draw_flush");
    ASSERT_TRUE(StartStepping(step));
    Frames(1);
    EXPECT_EQ(Take(), identity + ";{ { 1,0,0,0,0,1,0,0,0,0,1,0,10,20,30,1 },  };"
                      "{ { 1,0,0,0,0,1,0,0,0,0,1,0,10,20,30,1 },  };"
                      // Moved to (10, 20, 30), then turned a quarter about z
                      // (-0.00 and -10.00: the single-precision sine and cosine).
                      "{ { 20,-10.00,30 },  };"
                      "{ { -0.00,-1,0 },  };1;1;{ { -0.00,-1,0 },  };0;1;"
                      "0;1;0;1;"
                      "-1;E;-1;E;1;0;");
    // The shaders' copy of a directional light points towards the light,
    // normalised, beside the colour as (r, g, b, 1).
    EXPECT_FLOAT_EQ(g_LightDirection[8 + 2], 1.0f);
    EXPECT_FLOAT_EQ(g_LightDirection[8 + 3], 1.0f);
    EXPECT_FLOAT_EQ(g_LightColour[8], 1.0f);
    EXPECT_FLOAT_EQ(g_LightColour[8 + 1], 0.0f);

    // Misuse: each report in the system's words; these are fatal.
    V shortArray, matrix = CallBuiltin("matrix_get", {0});
    for (int i = 0; i < 15; ++i) {
        V item(i);
        RValue_ArraySet(&shortArray.v, &item.v, i);
    }
    struct Case {
        const char* name;
        std::vector<V> args;
        const char* message;
    } cases[] = {
        {"matrix_build", {1, 2}, "Illegal argument count or type"},
        {"matrix_build", {1, 2, 3, 0, 0, "x", 1, 1, 1}, "Illegal argument type"},
        {"matrix_get", {3}, "Illegal matrix type"},
        {"matrix_get", {}, "Illegal argument count"},
        {"matrix_set", {2, shortArray}, "Illegal matrix"},
        {"matrix_set", {2, 7}, "Illegal argument type"},
        {"matrix_set", {-1, matrix}, "Illegal matrix type"},
        {"matrix_multiply", {matrix, shortArray}, "Illegal matrix"},
        {"matrix_multiply", {matrix, 1}, "Illegal argument type"},
        {"d3d_transform_vertex", {1, 2}, "Illegal argument count or type"},
        {"d3d_transform_vertex", {1, "0", 0}, "Illegal argument type"},
        {"frustum_build", {1}, "Illegal argument count or type"},
        {"frustum_test_sphere", {"x", 0, 0, 1}, "Illegal argument type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_LastError = RefString_ReleaseOrNull(g_LastError);
        CallBuiltin(c.name, c.args);
        std::string report = g_LastError && g_LastError->text ? g_LastError->text : "";
        EXPECT_NE(report.find(std::string("FATAL ERROR")), std::string::npos) << report;
        EXPECT_NE(report.find(std::string("\n") + c.message), std::string::npos) << report;
        g_ErrorTerminating = false;
    }
}

TEST_F(D3DGame, ModelsAreSavedAndLoadedAsText) {
    Touch("bad.mod", "101\n1\n2 1 2 3\n");
    Touch("short.mod", "100\n5\n\r\n3 1 2 3 255 0.5\n");
    std::string step =
        Keep("m", "d3d_model_create") + Do("d3d_model_cylinder", {"global.m", "0", "0", "0", "10", "10", "10", "1", "2", "1", "24"}) +
        Do("d3d_model_primitive_begin", {"global.m", "4"}) +
        Do("d3d_model_vertex_colour", {"global.m", "1.5", "0", "0", "255", "1"}) +
        Do("d3d_model_vertex_normal_texture_colour", {"global.m", "0", "1", "0", "0", "0", "1", "0.25", "0.75", "65280", "0.5"}) +
        Do("d3d_model_vertex", {"global.m", "0", "0", "-1"}) + Do("d3d_model_primitive_end", {"global.m"}) +
        Show("d3d_model_save", {"global.m", "\"models/one.mod\""}) +
        Keep("m2", "d3d_model_create") + Show("d3d_model_load", {"global.m2", "\"models/one.mod\""}) +
        Do("d3d_model_save", {"global.m2", "\"models/two.mod\""}) +
        Keep("m3", "d3d_model_create") + Show("d3d_model_load", {"global.m3", "\"bad.mod\""}) +
        Keep("m4", "d3d_model_create") + Show("d3d_model_load", {"global.m4", "\"short.mod\""}) +
        Show("d3d_model_load", {"global.m4", "\"nothing.mod\""}) + Show("d3d_model_load", {"\"x\"", "\"short.mod\""}) +
        ShowVar("global.m4");
    ASSERT_TRUE(StartStepping(step));
    testing::internal::CaptureStdout();
    Frames(1);
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Take(), "-1;1;1;1;0;-1;3;");
    EXPECT_NE(console.find("d3d_model_load - unable to find file nothing.mod"), std::string::npos);
    std::string one = ReadWholeFile(std::string(GetSavePrePend()) + "models/one.mod");
    EXPECT_EQ(one,
              "100\n6\n"
              "11     0.0000     0.0000     0.0000    10.0000    10.0000    10.0000     1.0000     2.0000     1.0000    24.0000\n"
              "0     4.0000     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000\n"
              "3     1.5000     0.0000     0.0000   255.0000     1.0000     0.0000     0.0000     0.0000     0.0000     0.0000\n"
              "9     0.0000     1.0000     0.0000     0.0000     0.0000     1.0000     0.2500     0.7500 65280.0000     0.5000\n"
              "2     0.0000     0.0000    -1.0000     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000\n"
              "1     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000\n");
    // What was loaded saves back to the same text.
    EXPECT_EQ(ReadWholeFile(std::string(GetSavePrePend()) + "models/two.mod"), one);
    // A foreign version loads nothing; a file shorter than its count keeps
    // the lines present, values missing from a line keep the line before's.
    ASSERT_NE(Model_Get(2), nullptr);
    EXPECT_EQ(Model_Get(2)->CommandCount(), 0);
    ASSERT_NE(Model_Get(3), nullptr);
    ASSERT_EQ(Model_Get(3)->CommandCount(), 1);
    const Model3DCommand* c = Model_Get(3)->Command(0);
    EXPECT_EQ(c->kind, kModelVertexColour);
    EXPECT_EQ(c->values[3].i, 255);
    EXPECT_FLOAT_EQ(c->values[4].f, 0.5f);
}

// A model file is read from the save area when it is there, else from
// beside the game.
TEST_F(D3DGame, ModelFilesLoadFromTheSaveAreaBeforeTheGamesFiles) {
    Touch("shadow.mod", "100\n1\n3 1 2 3 255 0.5\n");
    std::string step =
        Keep("a", "d3d_model_create") + Show("d3d_model_load", {"global.a", "\"shadow.mod\""}) +
        Keep("b", "d3d_model_create") + Do("d3d_model_block", {"global.b", "0", "0", "0", "1", "1", "1", "1", "1"}) +
        Do("d3d_model_ellipsoid", {"global.b", "0", "0", "0", "1", "1", "1", "1", "1", "8"}) +
        Do("d3d_model_save", {"global.b", "\"shadow.mod\""}) +
        Keep("c", "d3d_model_create") + Show("d3d_model_load", {"global.c", "\"shadow.mod\""});
    ASSERT_TRUE(StartStepping(step));
    Frames(1);
    EXPECT_EQ(Take(), "1;1;");
    ASSERT_NE(Model_Get(0), nullptr);
    EXPECT_EQ(Model_Get(0)->CommandCount(), 1) << "the game's own file";
    ASSERT_NE(Model_Get(2), nullptr);
    EXPECT_EQ(Model_Get(2)->CommandCount(), 2) << "the saved file hides the game's";
}

TEST_F(D3DGame, ModelsDrawFromTheirRecordingsAndFollowTheDrawColour) {
    auto triangle = [](const std::string& model, const std::string& adder, int x, const std::string& colour) {
        std::string out = Do("d3d_model_primitive_begin", {model, "4"});
        for (auto [vx, vy] : {std::pair{x, 10}, {x + 50, 10}, {x, 60}}) {
            if (colour.empty()) out += Do(adder, {model, std::to_string(vx), std::to_string(vy), "0"});
            else out += Do(adder, {model, std::to_string(vx), std::to_string(vy), "0", colour, "1"});
        }
        return out + Do("d3d_model_primitive_end", {model});
    };
    std::string step =
        Keep("plain", "d3d_model_create") + triangle("global.plain", "d3d_model_vertex", 10, "") +
        Keep("own", "d3d_model_create") + triangle("global.own", "d3d_model_vertex_colour", 70, "16711680") +
        stepgame::Reset2D() +
        Do("draw_clear", {"0"}) + Do("draw_set_colour", {"255"}) +
        Do("d3d_model_draw", {"global.plain", "0", "0", "0", "-1"}) +
        Do("d3d_model_draw", {"global.own", "0", "0", "0", "-1"}) + Do("t_pixel", {"20", "20"}) +
        Do("t_pixel", {"80", "20"}) +
        // A new draw colour recolours the plain model, drawn 60 lower.
        Do("draw_set_colour", {"65280"}) + Do("d3d_model_draw", {"global.plain", "0", "60", "0", "-1"}) +
        Do("d3d_model_draw", {"global.own", "0", "60", "0", "-1"}) + Do("t_pixel", {"20", "80"}) +
        Do("t_pixel", {"80", "80"}) + Do("t_pixel", {"20", "20"}) +
        // Another texture records again; the first recording is reused.
        Keep("surf", "surface_create", {"4", "4"}) + Keep("tex", "surface_get_texture", {"global.surf"}) +
        Do("d3d_model_draw", {"global.plain", "100", "60", "0", "global.tex"}) +
        Do("d3d_model_draw", {"global.plain", "100", "60", "0", "-1"});
    ASSERT_TRUE(StartStepping(step));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(1);
    // A vertex given its own colour carries it with the lowest bit set (red
    // 1 here): that marks it as not taken from the draw colour.
    EXPECT_EQ(Take(), "ff0000;0100ff;00ff00;0100ff;ff0000;");
    ASSERT_NE(Model_Get(0), nullptr);
    EXPECT_EQ(Model_Get(0)->RecorderCount(), 2);
    EXPECT_EQ(Model_Get(1)->RecorderCount(), 1);
}

}  // namespace

namespace {

// A lit triangle whose middle corner faces away from the light: smooth
// shading darkens towards that corner, flat shading gives the whole
// triangle the colour of one corner (GL ES takes the last; both outer
// corners face the light).
TEST_F(D3DGame, FlatShadingLightsATriangleInOneColour) {
    std::string triangle = Do("d3d_primitive_begin", {"4"}) +
                           Do("d3d_vertex_normal", {"10", "10", "0", "0", "0", "-1"}) +
                           Do("d3d_vertex_normal", {"150", "10", "0", "1", "0", "0"}) +
                           Do("d3d_vertex_normal", {"10", "110", "0", "0", "0", "-1"}) + Do("d3d_primitive_end");
    std::string probes = Do("t_pixel", {"16", "16"}) + Do("t_pixel", {"120", "14"}) + Do("t_pixel", {"60", "30"});
    std::string step = Do("draw_clear", {"0"}) + Do("d3d_start") + Do("d3d_set_hidden", {"0"}) +
                       Do("d3d_set_culling", {"0"}) + Do("d3d_set_projection_ortho", {"0", "0", "160", "120", "0"}) +
                       Do("d3d_set_lighting", {"1"}) + Do("d3d_light_define_ambient", {"0"}) +
                       Do("d3d_light_define_direction", {"0", "0", "0", "1", "16777215"}) +
                       Do("d3d_light_enable", {"0", "1"}) + Do("draw_set_colour", {"16777215"}) + triangle + probes +
                       Do("d3d_set_shading", {"0"}) + triangle + probes + Do("d3d_set_shading", {"1"}) +
                       Do("d3d_set_lighting", {"0"}) + Do("d3d_end");
    ASSERT_TRUE(StartStepping(step));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(1);
    std::vector<std::string> got = Split(Take());
    ASSERT_EQ(got.size(), 6u);
    // Smooth: lit at the lit corner, darker near the turned one.
    EXPECT_TRUE(Near(got[0], "ffffff", 24)) << got[0];
    EXPECT_FALSE(Near(got[1], got[0], 48)) << got[1];
    // Flat: one colour everywhere, the lit corners'.
    EXPECT_TRUE(Near(got[3], "ffffff", 2)) << got[3];
    EXPECT_EQ(got[4], got[3]);
    EXPECT_EQ(got[5], got[3]);
}

}  // namespace
