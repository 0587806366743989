// The 2D shapes, the draw colour and alpha and the user primitive, drawn
// for real and read back from the back buffer.
#include <cmath>

#include "Files/Graphics/UserPrimitive.h"
#include "Files/Graphics_API/Transform3D.h"
#include "Host/GLES/GfxDevice.h"
#include "PixelFixture.h"

namespace {

TEST_F(DrawPixels, PointsLinesAndRectanglesLightTheirPixels) {
    Draw_Point(2, 2);
    Draw_Line(10, 5, 20, 5);
    Draw_Rectangle(30, 2, 40, 12, false);
    Draw_Rectangle(12, 30, 2, 20, true);  // corners given in reverse
    auto s = Screen();
    EXPECT_TRUE(Lit(s, 2, 2));
    EXPECT_EQ(LitInRow(s, 1, 0, 4) + LitInRow(s, 3, 0, 4) + LitInRow(s, 2, 0, 1) + LitInRow(s, 2, 3, 4), 0);
    // Lines are shifted by the primitive offset: the first pixel is x1 + 1.
    EXPECT_EQ(LitInRow(s, 5, 6, 26), 10);
    EXPECT_EQ(LitInRow(s, 4, 6, 26) + LitInRow(s, 6, 6, 26), 0);
    // A filled box covers x1..x2 and y1..y2 inclusive.
    EXPECT_EQ(LitInRow(s, 7, 28, 44), 11);
    EXPECT_EQ(LitInColumn(s, 35, 0, 16), 11);
    EXPECT_TRUE(Lit(s, 30, 2) && Lit(s, 40, 12));
    EXPECT_FALSE(Lit(s, 41, 12) || Lit(s, 40, 13));
    // The outline runs over the same pixels as the filled box's edge.
    for (auto [x, y] : {std::pair{2, 20}, {12, 20}, {12, 30}, {2, 30}, {7, 20}, {2, 25}, {12, 25}, {7, 30}})
        EXPECT_TRUE(Lit(s, x, y)) << x << "," << y;
    for (int32_t y = 21; y <= 29; ++y) EXPECT_EQ(LitInRow(s, y, 3, 11), 0) << y;
}

TEST_F(DrawPixels, WideLinesCoverTheirWidthAndZeroLengthDrawsNothing) {
    Draw_LineWidth(10, 10, 50, 10, 6);
    Draw_LineWidthColour(20, 20, 20, 40, 4, 0x0000FF, 0x00FF00);
    Draw_LineWidth(5, 40, 5, 40, 8);
    Draw_LineWidthColour(60, 40, 60, 40, 8, 0xFF, 0xFF);
    auto s = Screen();
    EXPECT_EQ(LitInColumn(s, 30, 0, 16), 6);
    EXPECT_EQ(LitInRow(s, 30, 14, 26), 4);
    // The colours run from the first end to the second.
    uint32_t top = At(s, 21, 22), bottom = At(s, 21, 39);
    EXPECT_GT((top >> 16) & 0xFF, 200u);
    EXPECT_GT((bottom >> 8) & 0xFF, 200u);
    EXPECT_EQ(LitInRow(s, 41, 0, 12) + LitInRow(s, 41, 52, 63), 0);
}

TEST_F(DrawPixels, CirclesAndEllipsesFollowTheCirclePrecision) {
    for (auto [asked, kept] : {std::pair{3, 4}, {10, 8}, {100, 64}, {24, 24}, {-7, 4}}) {
        Draw_SetCirclePrecision(asked);
        EXPECT_EQ(Draw_GetCirclePrecision(), kept) << asked;
    }
    // At 45 degrees, 14 units out, a round circle of radius 16 is filled
    // while the diamond of precision 4 is not.
    Draw_SetCirclePrecision(64);
    Draw_Circle(16, 16, 16, false);
    Draw_SetCirclePrecision(4);
    Draw_Circle(48, 16, 16, false);
    auto s = Screen();
    EXPECT_TRUE(Lit(s, 17 + 10, 17 + 10));
    EXPECT_FALSE(Lit(s, 49 + 10, 17 + 10));
    EXPECT_TRUE(Lit(s, 49 + 15, 17) || Lit(s, 49 + 14, 17));  // the diamond's corner

    ClearScreen(0xFF000000u, 1, 0, 7);
    Draw_SetCirclePrecision(64);
    Draw_Circle(16, 16, 10, true);
    Draw_Ellipse(34, 30, 62, 40, false);
    s = Screen();
    EXPECT_FALSE(Lit(s, 17, 17));  // an outline leaves the inside
    EXPECT_GE(LitInRow(s, 17, 25, 29), 1);
    EXPECT_GE(LitInRow(s, 17, 5, 9), 1);
    // The filled ellipse spans its box's width through the middle row, not its corners.
    EXPECT_GE(LitInRow(s, 36, 30, 63), 26);
    EXPECT_FALSE(Lit(s, 36, 31));
    EXPECT_TRUE(Lit(s, 49, 31));
}

TEST_F(DrawPixels, RoundRectanglesCutTheirCorners) {
    Draw_RoundRect(2, 2, 30, 22, 10, 10, false);
    Draw_RoundRect(34, 2, 62, 22, 10, 10, true);
    auto s = Screen();
    EXPECT_FALSE(Lit(s, 2, 2));
    EXPECT_TRUE(Lit(s, 16, 3) && Lit(s, 16, 12) && Lit(s, 3, 12));
    EXPECT_FALSE(Lit(s, 48, 12));  // the outline leaves the inside
    EXPECT_GE(LitInColumn(s, 48, 0, 6), 1);
    // A corner larger than the box is cut to it: the shape becomes the box's ellipse.
    ClearScreen(0xFF000000u, 1, 0, 7);
    Draw_RoundRect(2, 2, 30, 22, 100, 100, false);
    int32_t round = LitTotal(Screen());
    ClearScreen(0xFF000000u, 1, 0, 7);
    Draw_Ellipse(2, 2, 30.01f, 22.01f, false);
    int32_t ellipse = LitTotal(Screen());
    EXPECT_NEAR(round, ellipse, ellipse / 20);
}

TEST_F(DrawPixels, TrianglesArrowsAndButtons) {
    Draw_Triangle(2, 2, 30, 2, 2, 30, false);
    Draw_Triangle(34, 2, 62, 2, 34, 30, true);
    Draw_Arrow(2, 40, 60, 40, 12);
    Draw_Arrow(10, 45, 10, 45, 12);
    auto s = Screen();
    EXPECT_TRUE(Lit(s, 6, 6));
    EXPECT_FALSE(Lit(s, 26, 26));
    EXPECT_FALSE(Lit(s, 38, 6));  // outline: the inside stays dark
    EXPECT_GE(LitInRow(s, 1, 36, 60) + LitInRow(s, 2, 36, 60), 20);  // its top edge lies on a pixel boundary
    // The head widens the arrow near its tip (2 x 12 / 3 = 8 across at the base).
    EXPECT_EQ(LitInColumn(s, 20, 30, 47), 1);
    EXPECT_GE(LitInColumn(s, 50, 30, 47), 6);
    EXPECT_EQ(LitInRow(s, 46, 0, 63), 0);

    ClearScreen(0xFF000000u, 1, 0, 7);
    Draw_SetColour(0x0000FF);
    Draw_Button(10, 10, 50, 40, true);
    s = Screen();
    EXPECT_EQ(At(s, 10, 10), kWhite);
    EXPECT_EQ(At(s, 49, 39) & 0xFFFFFFu, 0x808080u);
    EXPECT_EQ(At(s, 30, 25), kRed);
    Draw_Button(10, 10, 50, 40, false);
    s = Screen();
    EXPECT_EQ(At(s, 10, 10) & 0xFFFFFFu, 0x808080u);
    EXPECT_EQ(At(s, 49, 39), kWhite);
}

TEST_F(DrawPixels, HealthBarsFillToTheirAmountInTheMixedColour) {
    const int32_t back = 0xFF0000, minimum = 0x0000FF, maximum = 0x00FF00;
    const int32_t middle = Colour_Merge(minimum, maximum, 0.5);
    ASSERT_EQ(middle, 0x008080);  // 127.5 goes to the even 128
    struct Case {
        float amount;
        int32_t direction;
        int32_t x, y;         // a pixel inside the bar
        int32_t bx, by;       // a pixel of the box outside the bar
        uint32_t bar;         // its ARGB
    } cases[] = {
        {50, 0, 5, 5, 35, 5, 0xFF808000u},
        {75, 1, 35, 5, 5, 5, 0xFF40C000u},  // middle to maximum at 0.5: 191.5 goes to 192
        {25, 2, 20, 1, 20, 8, 0xFFC04000u},  // minimum to middle at 0.5
        {100, 3, 20, 9, 20, 9, 0xFF00FF00u},
        {-5, 0, 5, 5, 5, 5, 0xFF0000FFu},   // only the back
    };
    for (const Case& c : cases) {
        ClearScreen(0xFF000000u, 1, 0, 7);
        Draw_Healthbar(0, 0, 40, 10, c.amount, back, minimum, middle, maximum, c.direction, true, false);
        auto s = Screen();
        EXPECT_EQ(At(s, c.x, c.y), c.bar) << c.amount << " " << c.direction;
        if (c.amount < 100 && c.amount > 0) {
            EXPECT_EQ(At(s, c.bx, c.by), kBlue) << c.amount;
        }
    }
    // Without the back nothing but the bar; the border outlines it in black.
    ClearScreen(0xFFFFFFFFu, 1, 0, 7);
    Draw_Healthbar(0, 0, 40, 10, 50, back, minimum, middle, maximum, 0, false, true);
    auto s = Screen();
    EXPECT_EQ(At(s, 35, 5), kWhite);
    EXPECT_EQ(At(s, 10, 5), 0xFF808000u);
}

TEST_F(DrawPixels, DrawAlphaAndBlendModesMixWithTheTarget) {
    Draw_SetAlpha(0.5f);
    EXPECT_EQ(g_DrawAlpha, 127);
    EXPECT_FLOAT_EQ(Draw_GetAlpha(), 127.0f / 255.0f);
    Draw_SetColour(0x123456);
    EXPECT_EQ(Draw_GetColour(), 0x7F123456u);
    Draw_SetAlpha(std::nanf(""));
    EXPECT_EQ(g_DrawAlpha, 0);

    Draw_ClearAlpha(0xFF0000, 1);  // blue
    Draw_SetAlpha(0.5f);
    Draw_SetColour(0x0000FF);
    Draw_Rectangle(0, 0, 20, 20, false);
    GR_SetBlendMode(1);  // additive
    Draw_SetAlpha(1);
    Draw_Rectangle(30, 0, 50, 20, false);
    GR_SetBlendMode(3);  // subtractive: the target loses what the source has
    Draw_SetColour(0xFF0000);
    Draw_Rectangle(30, 30, 50, 40, false);
    GR_SetBlendMode(0);
    auto s = Screen();
    EXPECT_TRUE(Near(At(s, 10, 10), 0xFF7F0080u)) << std::hex << At(s, 10, 10);
    EXPECT_EQ(At(s, 40, 10), 0xFFFF00FFu);
    EXPECT_EQ(At(s, 40, 35) & 0xFFFFFFu, 0u);
}

TEST_F(DrawPixels, UserPrimitivesOfEveryKind) {
    struct Case {
        int32_t kind;
        std::vector<std::pair<float, float>> points;
        int32_t x, y;  // a pixel the primitive lights
        int32_t lit;   // how many it lights in all
    } cases[] = {
        {gfx::kPointList, {{3.5f, 3.5f}, {6.5f, 3.5f}}, 6, 3, 2},
        {gfx::kLineList, {{10, 5.5f}, {20, 5.5f}}, 15, 5, 10},
        {gfx::kLineStrip, {{30.5f, 5.5f}, {40.5f, 5.5f}, {40.5f, 15.5f}}, 40, 10, 20},
        {gfx::kTriangleList, {{2, 20}, {20, 20}, {2, 38}}, 5, 23, -1},
        {gfx::kTriangleStrip, {{24, 20}, {34, 20}, {24, 30}, {34, 30}}, 29, 25, 100},
        {gfx::kTriangleFan, {{44, 20}, {54, 20}, {54, 30}, {44, 30}}, 50, 25, 100},
    };
    for (const Case& c : cases) {
        ClearScreen(0xFF000000u, 1, 0, 7);
        Draw_PrimitiveBegin(c.kind, -1);
        for (auto [x, y] : c.points) Draw_VertexColour(x, y, 0x00FF00, 1);
        Draw_PrimitiveEnd();
        auto s = Screen();
        EXPECT_EQ(At(s, c.x, c.y), kGreen) << c.kind;
        if (c.lit >= 0) {
            EXPECT_EQ(LitTotal(s), c.lit) << c.kind;
        }
    }
    // The vertex without a colour takes the draw colour; a second end draws again.
    ClearScreen(0xFF000000u, 1, 0, 7);
    Draw_SetColour(0x0000FF);
    Draw_SetAlpha(0.5f);
    Draw_PrimitiveBegin(gfx::kTriangleStrip, -1);
    for (auto [x, y] : {std::pair{0, 0}, {10, 0}, {0, 10}, {10, 10}}) Draw_Vertex(float(x), float(y));
    Draw_PrimitiveEnd();
    Draw_PrimitiveEnd();
    EXPECT_TRUE(Near(At(Screen(), 5, 5), 0xFFBF0000u)) << std::hex << At(Screen(), 5, 5);
}

TEST_F(DrawPixels, APartialUserPrimitiveLeavesTheNextDrawWhole) {
    // One triangle and two spare vertices; the triangle after it shares the
    // batch (same kind, no page, same layout). The spares must not pair with
    // its first vertex, nor push its last ones out.
    Draw_PrimitiveBegin(gfx::kTriangleList, -1);
    for (auto [x, y] : {std::pair{2, 2}, {12, 2}, {2, 12}, {62, 2}, {62, 46}}) Draw_Vertex(float(x), float(y));
    Draw_PrimitiveEnd();
    Draw_Triangle(30, 30, 44, 30, 30, 44, false);
    auto s = Screen();
    EXPECT_TRUE(Lit(s, 4, 4));
    EXPECT_TRUE(Lit(s, 33, 33));
    EXPECT_EQ(LitInColumn(s, 58, 0, 47), 0);
    // Fewer vertices than one primitive draw nothing.
    ClearScreen(0xFF000000u, 1, 0, 7);
    Draw_PrimitiveBegin(gfx::kTriangleList, -1);
    Draw_Vertex(0, 0);
    Draw_Vertex(40, 0);
    Draw_PrimitiveEnd();
    FlushBatch();
    EXPECT_EQ(LitTotal(Screen()), 0);
}

TEST_F(DrawPixels, TexturedPrimitivesAndAFreedTexture) {
    const uint32_t pixels[4] = {kRed, kGreen, kBlue, kWhite};
    int32_t texture = Texture_CreateFromData(2, 2, pixels, sizeof pixels);
    ASSERT_TRUE(Texture_Exists(texture));
    Draw_PrimitiveBegin(gfx::kTriangleStrip, texture);
    Draw_VertexTexture(0, 0, 0, 0);
    Draw_VertexTexture(20, 0, 1, 0);
    Draw_VertexTexture(0, 20, 0, 1);
    Draw_VertexTexture(20, 20, 1, 1);
    Draw_PrimitiveEnd();
    auto s = Screen();
    EXPECT_EQ(At(s, 5, 5), kRed);
    EXPECT_EQ(At(s, 15, 5), kGreen);
    EXPECT_EQ(At(s, 5, 15), kBlue);
    EXPECT_EQ(At(s, 15, 15), kWhite);
    // Freed between begin and end: drawn untextured in its vertex colours.
    Draw_PrimitiveBegin(gfx::kTriangleStrip, texture);
    Draw_VertexTextureColour(30, 0, 0, 0, 0x00FF00, 1);
    Draw_VertexTextureColour(50, 0, 1, 0, 0x00FF00, 1);
    Draw_VertexTextureColour(30, 20, 0, 1, 0x00FF00, 1);
    Draw_VertexTextureColour(50, 20, 1, 1, 0x00FF00, 1);
    Texture_Free(texture);
    Draw_PrimitiveEnd();
    s = Screen();
    EXPECT_EQ(At(s, 35, 5), kGreen);
    EXPECT_EQ(At(s, 45, 15), kGreen);
}

// A game that ended in 3D (perspective, depth test) leaves the next game of
// the process, on its new device, drawing in 2D.
TEST_F(DrawPixels, ANewDeviceDrawsIn2DAfterAGameThatEndedIn3D) {
    D3D_SetEnabled(true);
    D3D_SetDepth(100);
    GR_D3D_EndFrame(false);
    GR_D3D_Shutdown();
    ASSERT_TRUE(GR_D3D_Init(nullptr, W, H, 0));
    ASSERT_TRUE(GR_D3D_StartFrame());
    ClearScreen(kBlack, 1, 0, 7);
    EXPECT_EQ(g_3DMode, 0);
    Draw_Rectangle(10, 10, 20, 20, false);
    auto s = Screen();
    EXPECT_EQ(LitInRow(s, 15, 0, W), 11);
}

}  // namespace
