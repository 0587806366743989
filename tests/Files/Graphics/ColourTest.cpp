// Script colours, vertex colours and the HSV conversions, against the
// system's own fixed points and against Python's colorsys.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "Files/Graphics/Colour.h"
#include "Files/Graphics/DrawShapes.h"
#include "Files/Support/PythonReference.h"

namespace {

int32_t HSV(int h, int s, int v) {
    ColourTriple t;
    Colour_ToBytes(t, uint8_t(h), uint8_t(s), uint8_t(v));
    return Colour_MakeHSV(t);
}

TEST(Colour, FixedPointsOfTheConversions) {
    EXPECT_EQ(HSV(0, 0, 255), 0xFFFFFF);
    EXPECT_EQ(HSV(0, 255, 255), 255);
    EXPECT_EQ(HSV(255, 255, 255), 255);  // hue 255 is red like hue 0
    ColourTriple red = Colour_ToHSV(255), blue = Colour_ToHSV(0xFF0000);
    EXPECT_EQ(red.b[0], 0);
    EXPECT_EQ(red.b[1], 255);
    EXPECT_EQ(red.b[2], 255);
    EXPECT_EQ(blue.b[0], 170);
    EXPECT_EQ(blue.b[2], 255);
    EXPECT_EQ(Colour_Merge(0, 0xFFFFFF, 0.5), 8421504);  // 127.5 goes to the even 128
    EXPECT_EQ(Colour_Merge(0x010101, 0x020202, 0.5), 0x020202);  // 1.5 to 2
    EXPECT_EQ(Colour_Merge(0, 0x010101, 0.5), 0);                // 0.5 to 0
    EXPECT_EQ(Colour_Merge(0, 0xFFFFFF, std::nan("")), 0);
    EXPECT_EQ(Draw_HealthbarMix(0x000080, 0x0000FF, 0.5), 0x0000C0);  // 191.5 to 192
    EXPECT_EQ(Colour_MakeRGBUnmasked(256, 0, 0), 256);  // spills into green
    EXPECT_EQ(Colour_GetGreen(256), 1);
    EXPECT_EQ(Colour_GetRed(-1), -1);
    EXPECT_EQ(Colour_MakeRGB(0x1FF, 0x102, 0x203), 0x0302FF);

    struct {
        float alpha;
        uint8_t byte;
    } alphas[] = {{0.5f, 127}, {1.5f, 255}, {-1, 0}, {std::nanf(""), 0}, {1, 255}, {0, 0}};
    for (auto a : alphas) EXPECT_EQ(Colour_AlphaToByte(a.alpha), a.byte) << a.alpha;
    EXPECT_EQ(Colour_ToARGB(0x7F123456, 0x80), 0x80563412u);  // the top byte of the colour is dropped
    EXPECT_EQ(Colour_FromARGB(0x80563412u), 0x80123456u);
}

// Python prints, per sample, the colour and its HSV bytes (rounded
// halves up, as the conversion does); then, per HSV sample, the colour.
TEST(Colour, HsvAgreesWithColorsysWithinOneStep) {
    std::string out;
    REQUIRE_PYTHON(
        "import colorsys\n"
        "b = lambda x: int(x * 255 + 0.5)\n"
        "for r in range(0, 256, 51):\n"
        " for g in range(0, 256, 17):\n"
        "  for bl in range(0, 256, 85):\n"
        "   h, s, v = colorsys.rgb_to_hsv(r / 255, g / 255, bl / 255)\n"
        "   print(\"R\", r | g << 8 | bl << 16, b(h), b(s), b(v))\n"
        "for h in range(0, 256, 15):\n"
        " for s in range(0, 256, 51):\n"
        "  for v in range(0, 256, 85):\n"
        "   r, g, bl = colorsys.hsv_to_rgb((h * 360 / 255 % 360) / 360, s / 255, v / 255)\n"
        "   print(\"H\", h, s, v, b(r), b(g), b(bl))\n",
        &out);
    std::istringstream lines(out);
    std::string kind;
    int checked = 0;
    while (lines >> kind) {
        if (kind == "R") {
            int colour, h, s, v;
            lines >> colour >> h >> s >> v;
            ColourTriple t = Colour_ToHSV(colour);
            // Hue wraps: 255 and 0 are neighbours.
            int dh = std::abs(int(t.b[0]) - h);
            EXPECT_LE(std::min(dh, 255 - dh + 1), 1) << colour;
            EXPECT_LE(std::abs(int(t.b[1]) - s), 1) << colour;
            EXPECT_LE(std::abs(int(t.b[2]) - v), 1) << colour;
        } else {
            int h, s, v, r, g, b;
            lines >> h >> s >> v >> r >> g >> b;
            int32_t c = HSV(h, s, v);
            EXPECT_LE(std::abs((c & 0xFF) - r), 1) << h << " " << s << " " << v;
            EXPECT_LE(std::abs(((c >> 8) & 0xFF) - g), 1) << h << " " << s << " " << v;
            EXPECT_LE(std::abs(((c >> 16) & 0xFF) - b), 1) << h << " " << s << " " << v;
        }
        ++checked;
    }
    EXPECT_GT(checked, 500);
}

}  // namespace
