// The page-entry and tiled quad writers, checked vertex by vertex against
// positions, texture coordinates and colours worked out by hand.
#include <cmath>
#include <cstring>

#include "tests/Files/Graphics_API/RendererFixture.h"

#include "Files/Graphics/DrawState.h"
#include "Files/Graphics_API/TexturePage.h"

namespace {

class Quads : public RecordingRenderer {
protected:
    void SetUp() override {
        RecordingRenderer::SetUp();
        page = Texture_CreateEmpty(64, 32, false);  // inverse sizes 1/64 and 1/32
    }
    void TearDown() override {
        g_CornerIdEnabled = 0;
        RecordingRenderer::TearDown();
    }
    // Every vertex drawn since the last clear, draw after draw.
    std::vector<VertexPosColourTex> Drawn() {
        FlushBatch();
        std::vector<VertexPosColourTex> all;
        for (const auto* d : device.Draws()) {
            size_t at = all.size();
            all.resize(at + d->data.size() / sizeof(VertexPosColourTex));
            std::memcpy(all.data() + at, d->data.data(), d->data.size());
        }
        device.calls.clear();
        return all;
    }
    static void ExpectVertex(const VertexPosColourTex& v, float x, float y, float u, float vv, uint32_t colour,
                             const char* what) {
        EXPECT_FLOAT_EQ(v.x, x) << what;
        EXPECT_FLOAT_EQ(v.y, y) << what;
        EXPECT_FLOAT_EQ(v.u, u) << what;
        EXPECT_FLOAT_EQ(v.v, vv) << what;
        EXPECT_EQ(v.colour, colour) << what;
    }
    int32_t page = -1;
};

constexpr uint32_t kIds[4] = {0x000000u, 0x000001u, 0x010000u, 0x010001u};  // TL, TR, BR, BL
uint32_t WithId(uint32_t argb, int corner) { return (argb & ~0x010001u) | kIds[corner]; }

TEST_F(Quads, EntryAtFourGivenPointsKeepsTheirOrder) {
    TexturePageEntry e{8, 4, 16, 8, 3, 3, 16, 8, 32, 16, int16_t(page)};
    g_CornerIdEnabled = 1;
    ASSERT_TRUE(Texture_DrawTPEPos(&e, 1, 2, 30, 4, 28, 20, 3, 18, 0x0000FF, 0.5f));
    auto v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    const uint32_t argb = 0x7FFF0000u;  // script red, alpha 0.5 truncated to 127
    const float uL = 8 / 64.0f, uR = 24 / 64.0f, vT = 4 / 32.0f, vB = 12 / 32.0f;
    // Offsets are not applied; the common order with each corner's id.
    ExpectVertex(v[0], 1, 2, uL, vT, WithId(argb, 0), "top left");
    ExpectVertex(v[1], 30, 4, uR, vT, WithId(argb, 1), "top right");
    ExpectVertex(v[2], 28, 20, uR, vB, WithId(argb, 2), "bottom right");
    ExpectVertex(v[3], 28, 20, uR, vB, WithId(argb, 2), "bottom right again");
    ExpectVertex(v[4], 3, 18, uL, vB, WithId(argb, 3), "bottom left");
    ExpectVertex(v[5], 1, 2, uL, vT, WithId(argb, 0), "top left again");
    EXPECT_FALSE(Texture_DrawTPEPos(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1));
    e.texture = int16_t(page + 1);
    EXPECT_FALSE(Texture_DrawTPEPos(&e, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1));
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(Quads, GeneralPartOfAnEntryIsCutToTheTrimmedRectangle) {
    // Trimmed frame: offsets (2, 3), 6 x 5 kept of a 12 x 12 frame, stored at
    // twice its size so that the source/target ratio would show if used.
    TexturePageEntry e{10, 6, 12, 10, 2, 3, 6, 5, 12, 12, int16_t(page)};
    ASSERT_TRUE(Texture_DrawTPEGeneral(&e, 0, 1, 10, 10, 100, 50, 1, 1, 0, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF,
                                       0.5f));
    auto v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    // Left 0 < offset 2: x moves by 2 and the width drops to 8, then 6 (the
    // target); top 1 < offset 3: y moves by 2 and the height drops to 8,
    // then 5. Coordinates are source + part without the ratio: 10..16, 6..11.
    // Alpha 0.5 is 127.5, rounded to the even 128.
    const float uL = 10 / 64.0f, uR = 16 / 64.0f, vT = 6 / 32.0f, vB = 11 / 32.0f;
    ExpectVertex(v[0], 102, 52, uL, vT, 0x80FF0000u, "top left, colour 1");
    ExpectVertex(v[1], 108, 52, uR, vT, 0x8000FF00u, "top right, colour 2");
    ExpectVertex(v[2], 108, 57, uR, vB, 0x800000FFu, "bottom right, colour 3");
    ExpectVertex(v[4], 102, 57, uL, vB, 0x80FFFFFFu, "bottom left, colour 4");
    ExpectVertex(v[5], 102, 52, uL, vT, 0x80FF0000u, "top left again");

    // Under the 0.01 threshold the part is not turned; above it, it is.
    ASSERT_TRUE(Texture_DrawTPEGeneral(&e, 2, 3, 6, 5, 0, 0, 1, 1, 0.005f, 0, 0, 0, 0, 1));
    EXPECT_FLOAT_EQ(Drawn()[1].y, 0.0f);
    ASSERT_TRUE(Texture_DrawTPEGeneral(&e, 2, 3, 6, 5, 0, 0, 1, 1, 0.02f, 0, 0, 0, 0, 1));
    EXPECT_NEAR(Drawn()[1].y, -6 * std::sin(0.02f), 1e-5);

    // Corner ids ride on the four colours; alpha beyond 1 clamps to 255.
    g_CornerIdEnabled = 1;
    ASSERT_TRUE(Texture_DrawTPEGeneral(&e, 2, 3, 6, 5, 0, 0, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 3));
    v = Drawn();
    const int corners[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(v[size_t(i)].colour, WithId(0xFFFFFFFFu, corners[i])) << i;

    // A NaN alpha is no alpha at all, rounded or truncated.
    ASSERT_TRUE(Texture_DrawTPEGeneral(&e, 2, 3, 6, 5, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 0, 0, std::nanf("")));
    EXPECT_EQ(Drawn()[0].colour, WithId(0x00FFFFFFu, 0));
    g_CornerIdEnabled = 0;
    ASSERT_TRUE(Texture_DrawGeneral(page, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 0, 0, std::nanf("")));
    EXPECT_EQ(Drawn()[0].colour, 0x00FFFFFFu);
    EXPECT_EQ(Colour_PackARGB(0x0000FF, std::nanf("")), 0x00FF0000u);  // the packing every draw shares

    // A part wholly inside the trimmed margin draws nothing and is no failure.
    EXPECT_TRUE(Texture_DrawTPEGeneral(&e, 0, 0, 2, 12, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1));
    EXPECT_TRUE(Texture_DrawTPEPartExt(&e, 0, 0, 12, 3, 0, 0, 1, 1, 0, 0, 1));
    EXPECT_TRUE(Drawn().empty());
    EXPECT_FALSE(Texture_DrawTPEGeneral(nullptr, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1));
}

TEST_F(Quads, PartExtCutAtTheTopMovesDownTheTurnedAxis) {
    // Offset y 4 above a part starting at 0, turned by 90 degrees: the cut
    // moves the pivot along the turned y axis, to the right by 4.
    TexturePageEntry e{0, 0, 8, 8, 0, 4, 8, 8, 8, 12, int16_t(page)};
    const float quarter = 1.5707964f;
    ASSERT_TRUE(Texture_DrawTPEPartExt(&e, 0, 0, 8, 12, 10, 10, 1, 1, quarter, 0xFFFFFF, 1));
    auto v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    // s = sin, c = cos of the angle in single precision: x += trunc(4 s), y += trunc(4 c).
    const float s = std::sin(quarter), c = std::cos(quarter);
    const float px = 10 + std::trunc(4 * s), py = 10 + std::trunc(4 * c);
    EXPECT_FLOAT_EQ(v[0].x, px);
    EXPECT_FLOAT_EQ(v[0].y, py);
    // The part order: TL, TR, BL, TR, BR, BL; bottom left is (0, 8) turned.
    EXPECT_NEAR(v[2].x, px + s * 8, 1e-4);
    EXPECT_NEAR(v[2].y, py + c * 8, 1e-4);
    EXPECT_FLOAT_EQ(v[2].v, 8 / 32.0f);
}

struct Tile {
    float x, y;
};

TEST_F(Quads, WholeTextureTilesStepFromTheFirstStartBeforeTheRegion) {
    int32_t id = Texture_CreateEmpty(4, 2, false);  // a page of exactly 4 x 2
    struct Case {
        const char* name;
        float x, y, xscale;
        bool htiled, vtiled;
        float rl, rt, rw, rh;
        std::vector<Tile> starts;  // tile start (x0, y0), before the origin shift
    } cases[] = {
        {"horizontal only", 5, 3, 1, true, false, 0, 0, 16, 10, {{-3, 3}, {1, 3}, {5, 3}, {9, 3}, {13, 3}}},
        {"vertical from a negative start", 2.4f, -7, 1, false, true, 0, 4, 8, 3, {{2, 3}, {2, 5}}},
        {"both, region away from the origin", 0, 0, 1, true, true, 9, 5, 4, 3, {{8, 4}, {8, 6}, {12, 4}, {12, 6}}},
        {"untiled and past the region", 40, 0, 1, false, false, 0, 0, 16, 10, {}},
        {"scaled tiles step by the truncated width", 0, 0, 1.6f, true, false, 0, 0, 13, 1, {{0, 0}, {6, 0}, {12, 0}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Texture_DrawTiled(id, 1, 0, c.x, c.y, c.xscale, 1, c.htiled, c.vtiled, c.rl, c.rt, c.rw, c.rh,
                                      0x00FF00, 0.5f))
            << c.name;
        FlushBatch();
        // One fan of four per tile, each its own draw.
        auto draws = device.Draws();
        ASSERT_EQ(draws.size(), c.starts.size()) << c.name;
        auto v = Drawn();
        const float qw = 4 * c.xscale, ox = -1 * c.xscale;
        for (size_t t = 0; t < c.starts.size(); ++t) {
            const Tile& s = c.starts[t];
            const VertexPosColourTex* q = &v[t * 4];
            ExpectVertex(q[0], s.x + ox, s.y, 0, 0, 0x8000FF00u, c.name);
            ExpectVertex(q[1], s.x + qw + ox, s.y, 1, 0, 0x8000FF00u, c.name);
            ExpectVertex(q[2], s.x + qw + ox, s.y + 2, 1, 1, 0x8000FF00u, c.name);
            ExpectVertex(q[3], s.x + ox, s.y + 2, 0, 1, 0x8000FF00u, c.name);
        }
    }
    EXPECT_FALSE(Texture_DrawTiled(id + 1, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 8, 8, 0, 1));
    EXPECT_FALSE(Texture_DrawTiled(id, 0, 0, 0, 0, -1, 1, true, true, 0, 0, 8, 8, 0, 1));
}

// Scales with no tile size at all: nothing drawn, and the draw says so.
TEST_F(Quads, TiledDrawsRefuseScalesWithoutATileSize) {
    GR_SetViewProjection(0, 0, 20, 10, 0);
    int32_t id = Texture_CreateEmpty(4, 2, false);
    TexturePageEntry e{0, 0, 4, 2, 0, 0, 4, 2, 4, 2, int16_t(page)};
    const float nan = std::nanf(""), inf = INFINITY;
    for (float scale : {nan, inf, 1e12f}) {
        EXPECT_FALSE(Texture_DrawTiled(id, 0, 0, 0, 0, scale, 1, true, true, 0, 0, 8, 8, 0, 1)) << scale;
        EXPECT_FALSE(Texture_DrawTiled(id, 0, 0, 0, 0, 1, scale, true, true, 0, 0, 8, 8, 0, 1)) << scale;
    }
    for (float scale : {nan, inf}) {
        EXPECT_FALSE(Texture_DrawTPETiled(&e, 0, 0, 0, 0, scale, 1, true, false, 0, 0, 0, 0, 0, 1)) << scale;
        EXPECT_FALSE(Texture_DrawTPETiled(&e, 0, 0, 0, 0, 1, scale, false, true, 0, 0, 0, 0, 0, 1)) << scale;
        EXPECT_FALSE(Texture_DrawTPETiled(&e, 0, 0, 0, 0, 1, scale, true, false, 0, 0, 0, 0, 0, 1)) << scale;
    }
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(Quads, EntryTilesCoverTheViewFromOneTileBeforeIt) {
    GR_SetViewProjection(0, 0, 20, 10, 0);  // view bounds (0, 0, 20, 10)
    // Frame 8 x 4 holding a 6 x 3 trimmed part at (1, 1).
    TexturePageEntry e{16, 8, 6, 3, 1, 1, 6, 3, 8, 4, int16_t(page)};
    struct Case {
        const char* name;
        float x, y;
        bool htiled, vtiled;
        std::vector<float> lefts, tops;  // frame corners of the columns and rows
    } cases[] = {
        // (20 + 7) / 8 -> 3, plus 2 columns; x = 0 + fmod(5, 8) - 8.
        {"across", 5, 2, true, false, {-3, 5, 13, 21, 29}, {2}},
        // (10 + 3) / 4 -> 3, plus 2 rows; y = 0 + fmod(-5, 4) - 4 keeps the sign.
        {"down from above the view", 7, -5, false, true, {7}, {-5, -1, 3, 7, 11}},
        {"both", 5, -5, true, true, {-3, 5, 13, 21, 29}, {-5, -1, 3, 7, 11}},
    };
    const uint32_t argb = 0x7F0000FFu;  // script blue, alpha 0.5 truncated
    const float uL = 16 / 64.0f, uR = 22 / 64.0f, vT = 8 / 32.0f, vB = 11 / 32.0f;
    g_CornerIdEnabled = 1;
    for (const Case& c : cases) {
        ASSERT_TRUE(Texture_DrawTPETiled(&e, 3, 3, c.x, c.y, 1, 1, c.htiled, c.vtiled, 0, 0, 0, 0, 0xFF0000, 0.5f))
            << c.name;
        FlushBatch();
        EXPECT_EQ(Draws(), 1) << c.name;  // one page, one draw
        auto v = Drawn();
        ASSERT_EQ(v.size(), c.lefts.size() * c.tops.size() * 6) << c.name;
        size_t at = 0;
        for (float top : c.tops)
            for (float left : c.lefts) {
                const float l = left + 1, t = top + 1, r = l + 6, b = t + 3;  // the trimmed part
                // BL, TL, TR, TR, BR, BL with the ids of TL, TR, BR, BR, BL, TL.
                ExpectVertex(v[at + 0], l, b, uL, vB, WithId(argb, 0), c.name);
                ExpectVertex(v[at + 1], l, t, uL, vT, WithId(argb, 1), c.name);
                ExpectVertex(v[at + 2], r, t, uR, vT, WithId(argb, 2), c.name);
                ExpectVertex(v[at + 3], r, t, uR, vT, WithId(argb, 2), c.name);
                ExpectVertex(v[at + 4], r, b, uR, vB, WithId(argb, 3), c.name);
                ExpectVertex(v[at + 5], l, b, uL, vB, WithId(argb, 0), c.name);
                at += 6;
            }
    }
    e.boundW = 0;
    EXPECT_FALSE(Texture_DrawTPETiled(&e, 0, 0, 0, 0, 1, 1, true, false, 0, 0, 0, 0, 0, 1));
    EXPECT_FALSE(Texture_DrawTPETiled(nullptr, 0, 0, 0, 0, 1, 1, true, false, 0, 0, 0, 0, 0, 1));
}

TEST_F(Quads, EntryRowWiderThanOneAllocationIsSplitIntoWholeTiles) {
    GR_SetViewProjection(0, 0, 20, 10, 0);
    TexturePageEntry e{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, int16_t(page)};
    // Tiles 0.001 wide: about 20,000 in the row, more than 65,536 / 6.
    ASSERT_TRUE(Texture_DrawTPETiled(&e, 0, 0, 0, 0, 0.001f, 1, true, false, 0, 0, 0, 0, 0xFFFFFF, 1));
    FlushBatch();
    int64_t vertices = 0;
    for (const auto* d : device.Draws()) {
        EXPECT_EQ(d->vertices % 6, 0);
        vertices += d->vertices;
    }
    const float tileW = 0.001f;
    const int64_t cols = int64_t((std::trunc((20 + tileW - 1) / tileW) + 2) * tileW / tileW);
    EXPECT_EQ(vertices, cols * 6);
    auto v = Drawn();
    ASSERT_FALSE(v.empty());
    for (size_t t = 1; t < v.size() / 6; ++t) ASSERT_GT(v[t * 6].x, v[(t - 1) * 6].x) << t;
    // Columns start one tile left of the view: fmod(0, w) - w.
    EXPECT_NEAR(v[0].x, -tileW, 1e-6);
    EXPECT_NEAR(v[v.size() - 6].x, -tileW + float(cols - 1) * tileW, 0.05);
}

}  // namespace
