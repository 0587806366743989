// Drawing builtins given numbers at the ends of the int range (2^31 - 1,
// -2^31, +-1e300, NaN, which the argument getters turn into ints): a game
// plays on, and what it gets is the clipped, clamped or exact figure, never
// a wrapped one. In the sanitizer build an overflow stops the test there.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/RenderStateCache.h"
#include "Files/Graphics_API/TexturePage.h"
#include "StepGameFixture.h"
#include "support/FileContents.h"

namespace {

using namespace gamerun;
using namespace gamescript;

constexpr const char* kMin = "-2147483648";
constexpr const char* kMax = "2147483647";
// Every edge a script's number meets on its way to an int.
const std::vector<std::string> kEdges = {kMin, kMax, "1e300", "-1e300", "+nan", "1e9", "-1e9"};

std::vector<std::string> Split(const std::string& log) {
    std::vector<std::string> out;
    std::stringstream in(log);
    for (std::string item; std::getline(in, item, ';');) out.push_back(item);
    return out;
}

class IntRangeEnds : public stepgame::StepGame {
protected:
    // Two 16 x 16 surfaces: global.s red, global.d blue.
    static std::string TwoSurfaces() {
        return Keep("s", "surface_create", {"16", "16"}) + Do("surface_set_target", {"global.s"}) +
               Do("draw_clear", {"255"}) + Do("surface_reset_target") + Keep("d", "surface_create", {"16", "16"}) +
               Do("surface_set_target", {"global.d"}) + Do("draw_clear", {"16711680"}) + Do("surface_reset_target");
    }
    // Plays the step once and answers what it logged.
    std::vector<std::string> PlayOnce(const std::string& step) {
        EXPECT_TRUE(StartStepping(stepgame::Reset2D() + step));
        if (!g_D3DDevice) return {};
        EXPECT_EQ(Frames(1), 1);
        return Split(Take());
    }
};

TEST_F(IntRangeEnds, CopiesAndReadBacksClipToTheSurface) {
    std::string step = TwoSurfaces();
    // No copy whose place or size is at an end of the range reaches d.
    for (const std::string& v : kEdges) {
        if (v == "+nan") continue;  // NaN is 0: a whole copy, made last
        step += Do("surface_copy", {"global.d", v, "0", "global.s"}) + Do("surface_copy", {"global.d", "0", v, "global.s"});
        for (const char* w : {kMin, kMax})
            step += Do("surface_copy_part", {"global.d", "0", "0", "global.s", v, "0", w, "16"}) +
                    Do("surface_copy_part", {"global.d", v, "0", "global.s", "0", "0", w, w}) +
                    Do("surface_copy_part", {"global.d", "0", "0", "global.s", v, v, "-1", "-1"});
    }
    step += Show("surface_getpixel", {"global.d", "0", "0"}) + Show("surface_getpixel", {"global.d", "15", "15"}) +
            // A source 3 left of the surface: 7 columns reach 3 right of the place.
            Do("surface_copy_part", {"global.d", "8", "8", "global.s", "-3", "0", "10", "16"}) +
            Show("surface_getpixel", {"global.d", "10", "8"}) + Show("surface_getpixel", {"global.d", "11", "8"}) +
            Do("surface_copy", {"global.d", "+nan", "+nan", "global.s"}) + Show("surface_getpixel", {"global.d", "0", "0"});
    // A place left of the surface reads from its edge (the size stays);
    // right of it there is nothing.
    for (const std::string& v : kEdges) step += Show("surface_getpixel", {"global.s", v, "3"});
    // Saved parts beyond either end write no file.
    step += Do("surface_save_part", {"global.s", "\"sp.png\"", kMin, "0", "-4", "4"}) +
            Do("surface_save_part", {"global.s", "\"sp.png\"", kMin, "0", kMax, "4"}) +
            Do("surface_save_part", {"global.s", "\"sp.png\"", kMax, kMax, kMax, kMax}) +
            Do("screen_save_part", {"\"sp.png\"", kMax, "0", kMax, "4"}) +
            Do("screen_save_part", {"\"sp.png\"", kMin, "0", "-4", "4"}) + Show("file_exists", {"\"sp.png\""}) +
            // A window grab far off the window is empty; one reaching in from
            // the left keeps what lies on the window.
            Keep("g", "sprite_create_from_screen", {kMax, "0", kMax, "4", "0", "0", "0", "0"}) +
            Show("sprite_get_number", {"global.g"}) +
            Keep("g", "sprite_create_from_screen", {kMin, "0", kMax, "4", "0", "0", "0", "0"}) +
            Show("sprite_get_number", {"global.g"}) + Show("sprite_get_width", {"global.g"}) +
            Show("surface_exists", {"global.s"}) +
            // A surface as wide as the range has a page cut to the largest
            // texture: saving it or reading it into a buffer (too small
            // for the whole) takes no more than the page.
            Keep("w", "surface_create", {kMax, "16"}) + Show("surface_get_width", {"global.w"}) +
            Do("surface_save", {"global.w", "\"wide.png\""}) + Show("file_exists", {"\"wide.png\""}) +
            Keep("buf", "buffer_create", {"4096", "0", "1"}) +
            Do("buffer_get_surface", {"global.buf", "global.w", "0", "0", "0"}) +
            Do("buffer_set_surface", {"global.buf", "global.w", "0", "0", "0"}) +
            Keep("w", "surface_create", {kMax, kMax}) +
            Do("buffer_get_surface", {"global.buf", "global.w", "0", "0", "0"}) +
            Do("buffer_set_surface", {"global.buf", "global.w", "0", "0", "0"}) + Do("surface_free", {"global.w"}) +
            Show("buffer_get_size", {"global.buf"});
    std::vector<std::string> log = PlayOnce(step);
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    const std::vector<std::string> expected = {
        "16711680", "16711680", "16711680", "255", "255",  // d untouched, then the part copy and the whole one
        "255", "0", "255", "255", "255", "0", "255",       // s read at (edge, 3): the negatives and NaN at 0
        "0", "0", "1", "160", "1",                          // no file, the two window grabs, s still there
        kMax, "1", "4096"};                                 // the wide surface saved, the buffer as it was
    EXPECT_EQ(log, expected);
    // The file holds the page: the largest texture's width, 16 rows.
    std::string png;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Path("")))
        if (entry.path().filename() == "wide.png") png = ReadWholeFile(entry.path().string());
    ASSERT_GE(png.size(), 24u);
    auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
               uint32_t(uint8_t(png[at + 2])) << 8 | uint32_t(uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), uint32_t(MaxTextureSize()));
    EXPECT_EQ(be32(20), 16u);
}

TEST_F(IntRangeEnds, TextHeightsAndWidthsAreTheExactFigures) {
    std::string step = Show("string_height", {"\"a\""});
    // Separations at the ends: one that becomes negative means the line height.
    for (const std::string& v : kEdges) step += Show("string_height_ext", {"\"a#b#c#d\"", v, "-1"});
    // Aligned to the middle and the bottom, the block of lines is as high.
    for (const char* align : {"1", "2"})
        step += Do("draw_set_valign", {align}) + Do("draw_text_ext", {"10", "10", "\"a#b#c\"", "1e9", "-1"}) +
                Do("draw_text_ext_transformed", {"10", "10", "\"a#b#c\"", kMax, "-1", "1", "1", "0"});
    // A sprite font whose glyph advances 32767: 70000 of them pass 2^31.
    step += Do("draw_set_valign", {"0"}) + TwoSurfaces() +
            Keep("spr", "sprite_create_from_surface", {"global.s", "0", "0", "8", "8", "0", "0", "0", "0"}) +
            Keep("f", "font_add_sprite", {"global.spr", "97", "0", "32759"}) + Do("draw_set_font", {"global.f"}) +
            Keep("long", "string_repeat", {"\"a\"", "70000"}) + Show("string_width", {"global.long"}) +
            Show("string_width_ext", {"global.long", "-1", "-1"}) + Do("draw_set_halign", {"1"}) +
            Do("draw_text_colour", {"0", "0", "global.long", "255", "255", "65280", "65280", "1"}) +
            Do("draw_set_font", {"-1"}) + Do("draw_set_halign", {"0"}) + Show("sprite_get_number", {"global.spr"});
    std::vector<std::string> log = PlayOnce(step);
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    ASSERT_EQ(log.size(), 1 + kEdges.size() + 3) << Take();
    const int64_t h = std::stoll(log[0]);
    ASSERT_GT(h, 0);
    // Line height + separation x 3 (the line count less one), in 64 bits;
    // the ints the edges become: 2^31 - 1, -2^31 (both 1e300s too), 0 for NaN.
    const int64_t heights[] = {h + 3 * h, h + 3 * 2147483647LL, h + 3 * h, h + 3 * h, h, h + 3000000000LL, h + 3 * h};
    for (size_t k = 0; k < kEdges.size(); ++k) EXPECT_EQ(std::stoll(log[1 + k]), heights[k]) << kEdges[k];
    EXPECT_EQ(log[1 + kEdges.size()], "2293690000");
    EXPECT_EQ(log[2 + kEdges.size()], "2293690000");
    EXPECT_EQ(log[3 + kEdges.size()], "1");
}

TEST_F(IntRangeEnds, GrabsKeepTheirSizeAndNeverReadPastTheSurface) {
    const std::string m = std::to_string(MaxTextureSize());
    std::string step = TwoSurfaces();
    // Origins at the ends: the sprite is made and drawn, culled or not.
    for (const std::string& v : kEdges)
        step += Keep("o", "sprite_create_from_surface", {"global.s", "0", "0", "8", "8", "0", "0", v, v}) +
                Show("sprite_get_xoffset", {"global.o"}) + Do("draw_sprite", {"global.o", "0", "20", "20"}) +
                Do("draw_sprite_ext", {"global.o", "0", "20", "20", "-3", "2", "30", "16777215", "1"});
    step += Do("draw_clear", {"0"}) +
            // Half on the surface: the size asked, the rest clear.
            Keep("h", "sprite_create_from_surface", {"global.s", "8", "8", "16", "16", "0", "0", "0", "0"}) +
            Show("sprite_get_width", {"global.h"}) + Show("sprite_get_height", {"global.h"}) +
            Do("draw_sprite", {"global.h", "0", "40", "40"}) + Do("t_pixel", {"40", "40"}) +
            Do("t_pixel", {"47", "47"}) + Do("t_pixel", {"48", "40"}) + Do("t_pixel", {"40", "55"}) +
            // Larger than any texture: an empty sprite, no frame added, a
            // blue background cut to the limit; each said on the console.
            Keep("b", "sprite_create_from_surface", {"global.s", "0", "0", "205", "14600000", "0", "0", "0", "0"}) +
            Show("sprite_exists", {"global.b"}) + Show("sprite_get_number", {"global.b"}) +
            Do("sprite_add_from_surface", {"global.h", "global.s", "0", "0", kMax, kMax, "0", "0"}) +
            Show("sprite_get_number", {"global.h"}) +
            Keep("bg", "background_create_from_surface", {"global.s", "0", "0", "205", "14600000", "0", "0"}) +
            Show("background_get_width", {"global.bg"}) + Show("background_get_height", {"global.bg"}) +
            Do("draw_background", {"global.bg", "100", "0"}) + Do("t_pixel", {"100", "0"}) +
            Keep("bg", "background_create_from_surface", {"global.s", kMin, "0", kMax, "16", "0", "0"}) +
            Show("background_get_width", {"global.bg"}) + Show("background_get_height", {"global.bg"}) +
            Keep("bg", "background_create_colour", {kMax, "4", "255"}) + Show("background_get_width", {"global.bg"}) +
            Keep("bg", "background_create_gradient", {"4", kMax, "255", "0", "1"}) +
            Show("background_get_height", {"global.bg"}) +
            // An image index past every frame starts the new sprite at 0.
            Set("self.image_index", "1e30") + Set("self.sprite_index", "global.h") + ShowVar("self.image_index");
    Console_SetLogFile(1, Path("console.log").c_str());
    std::vector<std::string> log = PlayOnce(step);
    Console_SetLogFile(1, nullptr);
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    const std::vector<std::string> expected = {
        kMin, kMax, kMin, kMin, "0", "1000000000", "-1000000000",  // the origins as ints
        "16", "16", "ff0000", "ff0000", "000000", "000000",         // the half-grab and its clear part
        "1", "0", "1",                                              // the empty sprite; no frame added
        "205", m, "0000ff", m, "16", m, m,                          // the blue backgrounds
        "0"};                                                       // the image index
    EXPECT_EQ(log, expected);
    // Each refusal once: the sprite, the frame, the four backgrounds.
    const std::string console = ReadWholeFile(Path("console.log"));
    auto count = [&](const std::string& line) {
        int n = 0;
        for (size_t at = console.find(line); at != std::string::npos; at = console.find(line, at + 1)) ++n;
        return n;
    };
    const std::string tail = ": image width or height exceeds maximum texture size of " + m + "\n";
    EXPECT_EQ(count("Error creating sprite" + tail), 2) << console;
    EXPECT_EQ(count("Error creating background" + tail), 4) << console;
}

TEST_F(IntRangeEnds, ATargetSetUnderAViewPastTheIntRangeKeepsItsEnds) {
    // The step moves view 0 past the int range; its draw event then sets
    // and resets a target, which keeps the view's region as ints.
    auto view = [](const char* field, const char* value) {
        return Push(value) + "    push.i 0\n    pop.v.v builtin." + field + "[]\n";
    };
    std::string step = view("view_xview", "1e30") + view("view_yview", "-1e30") + view("view_wview", "1e38");
    std::string draw = Keep("s", "surface_create", {"8", "8"}) + Show("surface_set_target", {"global.s"}) +
                       Show("surface_reset_target") + Do("surface_free", {"global.s"});
    ASSERT_TRUE(Start("[header]\nversion = 15\nwindow = 160 120\nlast_instance_id = 100001\n[asm]\n.code step\n" +
                      step + "    exit.i\n.code draw\n" + draw +
                      "    exit.i\n[object obj]\nevent step 0 = step\nevent draw 0 = draw\n"
                      "[room room_one]\nsize = 160 120\nflags = 1\nview = 1 0 0 160 120 0 0 160 120 4 4 -1 -1 -1\n"
                      "instance = obj 0 0 id = 100001\n"));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    EXPECT_EQ(Frames(2), 2);
    EXPECT_EQ(Take(), "1;1;1;1;");
}

TEST_F(IntRangeEnds, IntUniformsAndFogDistancesHoldTheRangesEnds) {
    // Red above a million, green below minus a million, else blue.
    const std::string shader =
        "[shader sh_int]\nglsl_es = \"attribute vec3 in_Position;\\nuniform mat4 cl_Matrices[5];\\n"
        "void main() { gl_Position = cl_Matrices[4] * vec4(in_Position, 1.0); }\\n\" "
        "\"precision mediump float;\\nuniform highp int u_n;\\nvoid main() {\\n"
        "    vec4 c = vec4(0.0, 0.0, 1.0, 1.0);\\n    if (u_n > 1000000) c = vec4(1.0, 0.0, 0.0, 1.0);\\n"
        "    if (u_n < -1000000) c = vec4(0.0, 1.0, 0.0, 1.0);\\n    gl_FragColor = c;\\n}\\n\"\n"
        "hlsl9 = \"float4 main() : POSITION { return 0; }\" \"float4 main() : COLOR { return 0; }\"\n"
        "attributes = in_Position\n";
    std::string step = Do("d3d_set_fog", {"0", "0", "0", "0"}) + Do("draw_clear", {"0"}) + Do("shader_set", {"0"}) +
                       Keep("u", "shader_get_uniform", {"0", "\"u_n\""});
    // Each value, by each road an int uniform takes: an int, an int
    // through a float (2^31 - 1 becomes 2^31 there), a float.
    const std::vector<std::pair<std::string, std::string>> sets = {
        {"shader_set_uniform_i", kMax},        {"shader_set_uniform_i", kMin},
        {"shader_set_uniform_i_array", kMax},  {"shader_set_uniform_i_array", kMin},
        {"shader_set_uniform_f", "1e30"},      {"shader_set_uniform_f", "-1e30"},
        {"shader_set_uniform_f", "+nan"}};
    int x = 2;
    for (const auto& [builtin, value] : sets) {
        const std::string arg = builtin == "shader_set_uniform_i_array" ? "global.a" : value;
        if (arg == "global.a") step += Keep("a", "t_array", {value});
        step += Do(builtin, {"global.u", arg}) +
                Do("draw_rectangle", {std::to_string(x), "2", std::to_string(x + 4), "6", "0"});
        x += 10;
    }
    step += Do("shader_reset");
    for (x = 4; x < 74; x += 10) step += Do("t_pixel", {std::to_string(x), "4"});
    // Fog to the farthest distance the builtin takes, then a display reset,
    // which restores it with the device's other states at the frame's end.
    step += Do("d3d_set_fog", {"1", "255", "0", "2147483646"}) + Do("display_reset", {"0", "0"});
    ASSERT_TRUE(StartStepping(stepgame::Reset2D() + step, shader));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    EXPECT_EQ(Frames(2), 2);
    D3D_SetFog(false, 0, 0, 0);  // the state outlives the game
    const std::string once = "ff0000;00ff00;ff0000;00ff00;ff0000;00ff00;0000ff;";
    EXPECT_EQ(Take(), once + once);
}

}  // namespace
