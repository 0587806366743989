// Every blend factor a game can name, drawn into a surface over a known
// colour and read back with surface_getpixel_ext, against a model of the
// blend equation written from the factors' definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Graphics_API/GraphicsDevice.h"
#include "tests/Files/Graphics/StepGameFixture.h"

namespace {

using namespace gamescript;
using BlendGame = stepgame::StepGame;

using Rgba = std::array<double, 4>;  // red, green, blue, alpha in 0..1

// The factor's four components for a source and destination colour;
// second is the shader's second colour.
Rgba Factor(int f, const Rgba& s, const Rgba& d, const Rgba& second) {
    auto all = [](double v) { return Rgba{v, v, v, v}; };
    auto inverse = [](const Rgba& c) { return Rgba{1 - c[0], 1 - c[1], 1 - c[2], 1 - c[3]}; };
    switch (f) {
        case 2: return all(1);
        case 3: return s;
        case 4: return inverse(s);
        case 5: return all(s[3]);
        case 6: return all(1 - s[3]);
        case 7: return all(d[3]);
        case 8: return all(1 - d[3]);
        case 9: return d;
        case 10: return inverse(d);
        case 14: return all(1);  // the blend-factor colour: white
        case 15: return all(0);
        case 16: return second;
        case 17: return inverse(second);
        default: return all(0);
    }
}

// What the target holds after the blend, as 0xAABBGGRR.
uint32_t Blend(int src, int dest, const Rgba& s, const Rgba& d, const Rgba& second) {
    // The "both" factors name the pair, the source argument's first.
    int both = src == 12 || src == 13 ? src : dest == 12 || dest == 13 ? dest : 0;
    if (both == 12) src = 5, dest = 6;
    if (both == 13) src = 6, dest = 5;
    Rgba fs = Factor(src, s, d, second), fd = Factor(dest, s, d, second);
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        double v = std::clamp(s[c] * fs[c] + d[c] * fd[c], 0.0, 1.0);
        out |= uint32_t(std::lround(v * 255)) << (8 * c);
    }
    return out;
}

// Pixels as 0xAABBGGRR match when every byte is within one of the model's.
::testing::AssertionResult Near(uint32_t got, uint32_t want) {
    for (int c = 0; c < 4; ++c)
        if (std::abs(int((got >> (8 * c)) & 0xFF) - int((want >> (8 * c)) & 0xFF)) > 1)
            return ::testing::AssertionFailure() << std::hex << got << " where the model has " << want;
    return ::testing::AssertionSuccess();
}

// Source red 200, green 100, blue 0 at alpha 0.6 (byte 153) over an opaque
// destination of red 0, green 50, blue 200.
const Rgba kSource = {200 / 255.0, 100 / 255.0, 0, 153 / 255.0};
const Rgba kDest = {0, 50 / 255.0, 200 / 255.0, 1};

std::string DrawBlended(int src, int dest) {
    return Do("surface_set_target", {"global.s"}) + Do("draw_clear_alpha", {"13120000", "1"}) +
           Do("draw_set_blend_mode_ext", {std::to_string(src), std::to_string(dest)}) +
           Do("draw_set_colour", {"25800"}) + Do("draw_set_alpha", {"0.6"}) +
           Do("draw_rectangle", {"0", "0", "3", "3", "0"}) + Do("draw_set_alpha", {"1"}) +
           Do("draw_set_blend_mode", {"0"}) + Do("surface_reset_target") +
           Show("surface_getpixel_ext", {"global.s", "1", "1"});
}

std::vector<uint32_t> Numbers(const std::string& log) {
    std::vector<uint32_t> out;
    std::stringstream in(log);
    for (std::string item; std::getline(in, item, ';');) out.push_back(uint32_t(std::stoul(item)));
    return out;
}

const std::vector<std::pair<int, int>> kPairs = {
    {12, 1}, {1, 12}, {12, 13}, {13, 6}, {2, 13}, {14, 1}, {15, 2}, {2, 14}, {5, 15}, {16, 1}, {17, 2}, {1, 16},
};

// Without a shader the program writes one colour, which is also its second.
TEST_F(BlendGame, FactorsTwelveToSeventeenBlendAsTheyAreNamed) {
    std::string step = stepgame::Reset2D() + Keep("s", "surface_create", {"4", "4"});
    for (auto [src, dest] : kPairs) step += DrawBlended(src, dest);
    ASSERT_TRUE(StartStepping(step));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(1);
    std::vector<uint32_t> got = Numbers(Take());
    ASSERT_EQ(got.size(), kPairs.size());
    for (size_t i = 0; i < kPairs.size(); ++i)
        EXPECT_TRUE(Near(got[i], Blend(kPairs[i].first, kPairs[i].second, kSource, kDest, kSource)))
            << kPairs[i].first << ", " << kPairs[i].second;
}

// A shader that writes a second colour, in either shading language
// version, blends with it where the device offers dual-source blending (a
// shader that asks for it compiles nowhere else).
TEST_F(BlendGame, ASecondColourFromTheShaderIsBlendedWith) {
    const struct {
        const char* language;
        const char* vertex;
        const char* fragment;
    } shaders[] = {
        {"1.00",
         "attribute vec3 in_Position;\\nattribute vec4 in_Colour;\\nvarying vec4 v_colour;\\n"
         "uniform mat4 cl_Matrices[5];\\n"
         "void main() {\\n    gl_Position = cl_Matrices[4] * vec4(in_Position, 1.0);\\n"
         "    v_colour = in_Colour;\\n}\\n",
         "#extension GL_EXT_blend_func_extended : require\\nprecision mediump float;\\nvarying vec4 v_colour;\\n"
         "void main() {\\n    gl_FragColor = v_colour;\\n"
         "    gl_SecondaryFragColorEXT = vec4(0.25, 0.5, 1.0, 0.5);\\n}\\n"},
        {"3.00",
         "#version 300 es\\nin vec3 in_Position;\\nin vec4 in_Colour;\\nout vec4 v_colour;\\n"
         "uniform mat4 cl_Matrices[5];\\n"
         "void main() {\\n    gl_Position = cl_Matrices[4] * vec4(in_Position, 1.0);\\n"
         "    v_colour = in_Colour;\\n}\\n",
         "#version 300 es\\n#extension GL_EXT_blend_func_extended : require\\nprecision mediump float;\\n"
         "in vec4 v_colour;\\nlayout(location = 0) out vec4 o_colour;\\n"
         "layout(location = 0, index = 1) out vec4 o_second;\\n"
         "void main() {\\n    o_colour = v_colour;\\n    o_second = vec4(0.25, 0.5, 1.0, 0.5);\\n}\\n"},
    };
    const Rgba second = {0.25, 0.5, 1.0, 0.5};
    for (const auto& shader : shaders) {
        SCOPED_TRACE(shader.language);
        std::string section = std::string("[shader sh_second]\nglsl_es = \"") + shader.vertex + "\" \"" +
                              shader.fragment + "\"\nattributes = in_Position in_Colour\n";
        std::string step = stepgame::Reset2D() + Keep("s", "surface_create", {"4", "4"}) +
                           Show("shader_is_compiled", {"0"}) + Do("shader_set", {"0"});
        for (auto [src, dest] : kPairs) step += DrawBlended(src, dest);
        step += Do("shader_reset");
        ASSERT_TRUE(StartStepping(step, section));
        if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
        Frames(1);
        std::vector<uint32_t> got = Numbers(Take());
        ASSERT_FALSE(got.empty());
        if (got[0] == 0) GTEST_SKIP() << "no dual-source blending on this device";
        got.erase(got.begin());
        ASSERT_EQ(got.size(), kPairs.size());
        for (size_t i = 0; i < kPairs.size(); ++i)
            EXPECT_TRUE(Near(got[i], Blend(kPairs[i].first, kPairs[i].second, kSource, kDest, second)))
                << kPairs[i].first << ", " << kPairs[i].second;
        Finish();
    }
}

}  // namespace
