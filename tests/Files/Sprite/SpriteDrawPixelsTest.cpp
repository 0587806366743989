// Every way of drawing a sprite, read back as real pixels: plain, scaled,
// rotated, coloured, stretched, partial, general and tiled, frame
// wrapping, and culling against the visible part of the room.
#include "Files/Sprite/SpritePixelFixture.h"

namespace {

class SpriteDraw : public SpritePixels {};

TEST_F(SpriteDraw, EachVariantPutsTheFrameWhereItBelongs) {
    if (!Open()) GTEST_SKIP() << "no GL ES device";
    int32_t index = Quadrants();
    ASSERT_GE(index, 0);
    const CSprite* s = Sprite_Data(index);
    ASSERT_EQ(s->m_FrameCount, 1);

    struct Probe {
        int32_t x, y;
        uint32_t rgb;
    };
    struct Case {
        const char* name;
        std::function<void()> draw;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"plain", [&] { s->DrawSimple(0, 10, 10); }, {{10, 10, 0xff0000}, {12, 10, 0x00ff00}, {10, 12, 0x0000ff},
                                                      {13, 13, 0xffffff}, {14, 14, 0}}},
        {"scaled", [&] { s->DrawExt(0, 20, 4, 2, 2, 0, 0xFFFFFF, 1); },
         {{21, 5, 0xff0000}, {25, 5, 0x00ff00}, {21, 9, 0x0000ff}, {27, 11, 0xffffff}, {28, 12, 0}}},
        // Half a turn about the origin: the red corner ends bottom right.
        {"rotated", [&] { s->DrawExt(0, 40, 10, 1, 1, 180, 0xFFFFFF, 1); },
         {{39, 9, 0xff0000}, {38, 8, 0xff0000}, {36, 6, 0xffffff}, {40, 10, 0}}},
        // A red blend keeps the red of white and nothing of green.
        {"coloured", [&] { s->DrawExt(0, 10, 30, 1, 1, 0, 255, 1); },
         {{12, 32, 0xff0000}, {12, 30, 0}, {10, 30, 0xff0000}}},
        {"half alpha", [&] { s->DrawExt(0, 10, 30, 1, 1, 0, 0xFFFFFF, 0.5f); }, {{12, 32, 0x7f7f7f}}},
        {"stretched", [&] { s->DrawStretched(0, 50, 0, 8, 8, 0xFFFFFF, 1); },
         {{51, 1, 0xff0000}, {55, 1, 0x00ff00}, {57, 7, 0xffffff}, {58, 8, 0}}},
        // The green quadrant alone, its corner at the point.
        {"part", [&] { s->DrawPart(0, 2, 0, 2, 2, 30, 30, 1, 1, 0xFFFFFF, 1); },
         {{30, 30, 0x00ff00}, {31, 31, 0x00ff00}, {32, 30, 0}, {29, 30, 0}}},
        {"general", [&] { s->DrawGeneral(0, 0, 2, 2, 2, 44, 30, 2, 2, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1); },
         {{44, 30, 0x0000ff}, {47, 33, 0x0000ff}, {48, 30, 0}}},
        // Tiles every four pixels from (1, 1), over the whole view.
        {"tiled", [&] { s->DrawTiled(0, 1, 1, 1, 1, true, true, 0, 0, 20, 20, 0xFFFFFF, 1); },
         {{1, 1, 0xff0000}, {5, 1, 0xff0000}, {3, 1, 0x00ff00}, {0, 0, 0xffffff}, {17, 17, 0xff0000}, {31, 29, 0x00ff00}, {58, 44, 0x0000ff}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        c.draw();
        for (const Probe& p : c.probes) EXPECT_EQ(Pixel(p.x, p.y), p.rgb) << p.x << "," << p.y;
    }
}

TEST_F(SpriteDraw, FramesWrapAndCullingFollowsTheScaledRadius) {
    if (!Open()) GTEST_SKIP() << "no GL ES device";
    // Two frames side by side, red then green, and a column no frame takes.
    std::vector<uint32_t> strip(9 * 2, kBlue);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) strip[size_t(y * 9 + x)] = x < 4 ? kRed : kGreen;
    WritePng("strip.png", strip, 9, 2);
    int32_t index = Sprite_Add("strip.png", 2, false, false, false, true, 0, 0);
    ASSERT_GE(index, 0);
    CSprite* s = Sprite_Data(index);
    EXPECT_EQ(s->m_FrameCount, 2);
    EXPECT_EQ(s->m_Width, 4) << "9 columns into 2 frames: the last is dropped";
    for (auto [frame, rgb] : {std::pair{-1, 0x00ff00u}, {7, 0x00ff00u}, {2, 0xff0000u}, {0, 0xff0000u}}) {
        Clear();
        s->DrawSimple(frame, 0, 0);
        EXPECT_EQ(Pixel(1, 1), rgb) << "frame " << frame;
        EXPECT_EQ(Pixel(4, 1), 0u) << "frame " << frame;
    }

    // The point 50 pixels left of the view with a radius of 40: culled
    // unless a scale takes the radius past it. The origin puts the pixels
    // on screen so that a draw that is not culled shows.
    s->m_OriginX = -52;
    s->m_CullRadius = 40;
    struct Case {
        float xscale, yscale;
        int32_t x;  // where the red frame lands
        bool drawn;
    } cases[] = {{1, 1, 2, false}, {2, 1, 104 - 50, true}, {1, -2, 2, true}};
    for (const Case& c : cases) {
        Clear();
        s->DrawExt(0, -50, 10, c.xscale, c.yscale, 0, 0xFFFFFF, 1);
        EXPECT_EQ(Pixel(c.x, c.yscale > 0 ? 10 : 9), c.drawn ? 0xff0000u : 0u) << c.xscale << " " << c.yscale;
    }
}

}  // namespace
