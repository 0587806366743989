/*
 * Tests texture pages from creation to drawing: size rounding, conversion of image blocks, clipped
 * uploads and reads, the table of ids, and the quads that draws produce. A page keeps its own
 * pixels; an upload sends them to its texture, and the read functions fetch them back from the
 * device. Draw functions only queue vertices, so LastQuad flushes before it copies out the last
 * draw. Globals that alter creation or vertex colour outlive a test and have to be put back.
 */
#include <cstring>

#include "tests/Files/Graphics_API/RendererFixture.h"

#include "Files/Graphics/DrawState.h"
#include "Files/Graphics_API/DisplayModes.h"
#include "Files/Graphics_API/ReadBack.h"
#include "Files/Graphics_API/RenderTargetStack.h"
#include "Files/Graphics_API/TexturePage.h"
#include "Platform/MemoryManager.h"

namespace {

class Pages : public RecordingRenderer {
protected:
    // Both flags change how later pages are made or coloured, so they are cleared here even when
    // an ASSERT cuts a test short.
    void TearDown() override {
        g_CreateTexturesOnDemand = false;
        g_CornerIdEnabled = 0;
        RecordingRenderer::TearDown();
    }
    // The six vertices of the last draw.
    std::vector<VertexPosColourTex> LastQuad() {
        // Queued vertices are not in the device's list until a flush. If nothing was drawn at all
        // the result is empty, which callers that index it must rule out first.
        FlushBatch();
        auto draws = device.Draws();
        std::vector<VertexPosColourTex> v;
        if (draws.empty()) return v;
        const auto& d = draws.back()->data;
        v.resize(d.size() / sizeof(VertexPosColourTex));
        std::memcpy(v.data(), d.data(), d.size());
        return v;
    }
};

// Builds a 16-byte header, the tag and three little-endian 32-bit numbers, followed by the pixels.
// The pixel count is not matched to the size, which lets the refusal cases below give false
// dimensions.
std::vector<uint8_t> RawBlock(int32_t w, int32_t h, int32_t format, std::vector<uint8_t> pixels) {
    std::vector<uint8_t> b = {'R', 'A', 'W', ' '};
    for (int32_t v : {w, h, format})
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

TEST_F(Pages, SizesRoundToPowersOfTwoWithinTheLimit) {
    TexturePage* p = CreateTexturePage(100, 60, 0, kFormatA8R8G8B8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(TexturePage_Width(p), 128);
    EXPECT_EQ(TexturePage_Height(p), 64);
    FreeTexturePage(p);
    // 3000 would round up to 4096, so the device limit cuts it to 2048.
    device.maxTextureSize = 2048;
    p = CreateTexturePage(3000, 8, 0, kFormatA8R8G8B8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(TexturePage_Width(p), 2048);
    FreeTexturePage(p);
    // With creation on demand the size stays as asked, 100 and not 128, and the texture handle is
    // 0 until the page is first set.
    g_CreateTexturesOnDemand = true;
    p = CreateTexturePage(100, 60, 0, kFormatA8R8G8B8);
    EXPECT_EQ(TexturePage_Width(p), 100);
    EXPECT_EQ(p->texture, 0u);  // made on first use
    SetTexture(0, p);
    EXPECT_NE(p->texture, 0u);
    // Unloading drops only the texture; the page itself remains and still has to be freed.
    UnloadTexturePage(p);
    EXPECT_EQ(p->texture, 0u);
    FreeTexturePage(p);
    EXPECT_EQ(device.LiveTextures(), 1);  // the white texture
}

TEST_F(Pages, RawBlocksConvertIntoACopyAndAreCheckedAgainstTheirSize) {
    std::vector<uint8_t> rgba = RawBlock(1, 1, 0, {10, 20, 30, 40});
    const std::vector<uint8_t> before = rgba;
    ImageInfo info{};
    TexturePage* p = CreateTexturePageFromImage(rgba.data(), rgba.size(), &info, kFormatA8R8G8B8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(rgba, before);  // the package bytes are left alone
    EXPECT_EQ(p->pixels[0], 0x280A141Eu);  // A 40, R 10, G 20, B 30
    EXPECT_EQ(info.formatCode, kFormatA8R8G8B8);
    FreeTexturePage(p);
    std::vector<uint8_t> nibbles = RawBlock(1, 1, 1, {0x34, 0x12});  // 0x1234: R 1, G 2, B 3, A 4
    p = CreateTexturePageFromImage(nibbles.data(), nibbles.size(), &info, kFormatA8R8G8B8);
    ASSERT_NE(p, nullptr);
    // Each 4-bit channel is widened by repeating its digit, so 1 becomes 0x11 and alpha 4 becomes
    // 0x44 in the top byte.
    EXPECT_EQ(p->pixels[0], 0x44112233u);
    // Describes the source block's 16 bits, although the page holds 32 bits per pixel.
    EXPECT_EQ(info.bitsPerPixel, 16);
    FreeTexturePage(p);
    // Each block must be refused with a null page. The 2 x 2 one needs 16 bytes and has 15; the
    // huge one would need 40,000,000,000 bytes, more than a 32-bit size can hold.
    struct {
        const char* name;
        std::vector<uint8_t> block;
    } refused[] = {
        {"short pixels", RawBlock(2, 2, 0, std::vector<uint8_t>(15))},
        {"format 2", RawBlock(1, 1, 2, {1, 2, 3, 4})},
        {"negative width", RawBlock(-1, 1, 0, {1, 2, 3, 4})},
        {"huge", RawBlock(100000, 100000, 0, {1, 2, 3, 4})},
        {"header only", std::vector<uint8_t>{'R', 'A', 'W', ' ', 1, 0, 0}},
        {"not an image", std::vector<uint8_t>{'n', 'o', 'p', 'e', 0, 0, 0, 0}},
    };
    for (auto& r : refused)
        EXPECT_EQ(CreateTexturePageFromImage(r.block.data(), r.block.size(), &info, kFormatA8R8G8B8), nullptr)
            << r.name;
}

TEST_F(Pages, RectUploadsClipToThePage) {
    TexturePage* p = CreateTexturePage(4, 4, 0, kFormatA8R8G8B8);
    // Index 5 is column 1, row 1 of the 4-wide page. It is written to the page's own copy, so it
    // reaches the device only through the upload below.
    p->pixels[5] = 0xFF123456u;
    // The rectangle spans x -10 to -5. Nothing is left after clipping, and that counts as success.
    EXPECT_TRUE(UpdateTextureRect(p, -10, 0, 5, 2));  // wholly left: nothing to do
    EXPECT_TRUE(UpdateTextureRect(p, 1, 1, 10, 10));
    // The block belongs to the caller, who releases it with MEM_FREE.
    uint32_t* back = ReadSurfacePixels(p, 0, 0, 4, 4);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back[5], 0xFF123456u);
    MEM_FREE(back);
    // Off the page's right edge: rows of the asked width, the rest 0.
    back = ReadSurfacePixels(p, 3, 1, 8, 1);
    ASSERT_NE(back, nullptr);
    // Only the first of the eight columns, x = 3, lies on the page.
    EXPECT_EQ(back[7], 0u);
    MEM_FREE(back);
    EXPECT_EQ(ReadSurfacePixels(p, 9, 0, 2, 2), nullptr);
    FreeTexturePage(p);
}

TEST_F(Pages, ReadBackClipsAsTheCallerAsked) {
    // Width and height go in as the request and come back as the size delivered. A negative x does
    // not shorten the width, the right edge does (640 - 630 = 10), and a start beyond that edge
    // gives null.
    int32_t w = 10, h = 10;
    uint32_t* p = ReadBackBuffer(640, 480, -5, 0, w, h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 10);
    MEM_FREE(p);
    w = 20, h = 1;
    p = ReadBackBuffer(640, 480, 630, 0, w, h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 10);
    MEM_FREE(p);
    w = 5, h = 5;
    EXPECT_EQ(ReadBackBuffer(640, 480, 700, 0, w, h), nullptr);
}

TEST_F(Pages, CopyPageRectShiftsNegativeSources) {
    TexturePage* src = CreateTexturePage(16, 1, 0, kFormatA8R8G8B8);
    TexturePage* dst = CreateTexturePage(16, 1, 0, kFormatA8R8G8B8);
    std::vector<uint32_t> row(16);
    // Values start at 1 so that a copied pixel can be told from an untouched one, and each names
    // its source column.
    for (int i = 0; i < 16; ++i) row[size_t(i)] = 0xFF000000u | uint32_t(i + 1);
    UpdateTexturePixels(src, 0, 16, 1, row.data());
    // Source x -3 loses three columns and moves the destination by the same three: 10 - 3 = 7
    // columns land at 2 + 3 = 5 up to 11.
    CopyPageRect(dst, 2, 0, src, -3, 0, 10, 1);
    uint32_t* back = ReadSurfacePixels(dst, 0, 0, 16, 1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back[4], 0u);
    EXPECT_EQ(back[5], 0xFF000001u);   // 7 columns to destination x + 3
    EXPECT_EQ(back[11], 0xFF000007u);
    EXPECT_EQ(back[12], 0u);
    MEM_FREE(back);
    FreeTexturePage(src);
    FreeTexturePage(dst);
}

TEST_F(Pages, TableReusesFreedIdsAndQuadsFollowTheirEdgeRules) {
    int32_t ids[5];
    for (int32_t& id : ids) id = Texture_CreateEmpty(4, 4, false);
    // The freed slot is the next one handed out, so an id kept after Texture_Free may later name a
    // different texture.
    Texture_Free(ids[3]);
    EXPECT_FALSE(Texture_Exists(ids[3]));
    EXPECT_EQ(Texture_CreateEmpty(4, 4, false), ids[3]);
    // An id with no texture is ignored by Texture_Free, and its width reads as 1.
    Texture_Free(999);
    EXPECT_EQ(Texture_GetWidth(999), 1.0f);

    // An entry with target width 0 draws 1 wide and keeps 1.
    TexturePageEntry e{0, 0, 4, 4, 0, 0, 0, 4, 4, 4, int16_t(ids[0])};
    ASSERT_TRUE(Texture_DrawTPE(&e, 10, 10));
    auto q = LastQuad();
    ASSERT_EQ(q.size(), 6u);
    EXPECT_EQ(q[1].x - q[0].x, 1.0f);
    EXPECT_EQ(e.targetW, 1);

    // A record of image width 0 draws 8 x 8 and keeps it.
    g_Textures[ids[1]]->imageWidth = 0;
    ASSERT_TRUE(Texture_DrawExt(ids[1], 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    q = LastQuad();
    EXPECT_EQ(q[2].x, 8.0f);
    EXPECT_EQ(g_Textures[ids[1]]->inversePageWidth, 0.125f);

    // Thresholds: 0.0005 unrotated by Ext; 0.005 unrotated by General, rotated by Ext.
    ASSERT_TRUE(Texture_DrawExt(ids[2], 0, 0, 0, 0, 1, 1, 0.0005f, 0xFFFFFF, 1));
    // Vertex 1 is the top right corner, level with the origin. Any rotation moves its y off 0, so
    // this one value shows whether the angle was applied.
    EXPECT_EQ(LastQuad()[1].y, 0.0f);
    ASSERT_TRUE(Texture_DrawExt(ids[2], 0, 0, 0, 0, 1, 1, 0.005f, 0xFFFFFF, 1));
    EXPECT_NE(LastQuad()[1].y, 0.0f);
    ASSERT_TRUE(Texture_DrawGeneral(ids[2], 0, 0, 4, 4, 0, 0, 1, 1, 0.005f, 0, 0, 0, 0, 1));
    EXPECT_EQ(LastQuad()[1].y, 0.0f);

    // A part starting in the trimmed margin: x moves right by offset x scale.
    TexturePageEntry t{0, 0, 4, 4, 4, 0, 4, 4, 8, 4, int16_t(ids[0])};
    // The part's first 4 columns are trimmed margin, so x becomes 100 + 4 x 2 = 108 and 8 - 4 = 4
    // columns remain to be drawn.
    ASSERT_TRUE(Texture_DrawTPEPartExt(&t, 0, 0, 8, 4, 100, 0, 2, 1, 0, 0xFFFFFF, 1));
    q = LastQuad();
    EXPECT_EQ(q[0].x, 108.0f);
    EXPECT_EQ(q[1].x - q[0].x, 8.0f);  // 4 pixels wide, scaled by 2

    // Tile width trunc(2 x 0.4) = 0 draws nothing.
    int32_t narrow = Texture_CreateEmpty(2, 2, false);
    EXPECT_FALSE(Texture_DrawTiled(narrow, 0, 0, 0, 0, 0.4f, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1));
    EXPECT_FALSE(Texture_DrawTPETiled(&e, 0, 0, 0, 0, -1, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
    // Empties the list so that LastQuad can only find the draw below. With tiling off in both
    // directions that is a single quad.
    device.calls.clear();
    ASSERT_TRUE(Texture_DrawTPETiled(&e, 0, 0, 5, 6, 1, 1, false, false, 0, 0, 0, 0, 0xFFFFFF, 1));
    EXPECT_EQ(LastQuad().size(), 6u);
}

TEST_F(Pages, CornerIdsAndDrawAlpha) {
    int32_t id = Texture_CreateEmpty(4, 4, false);
    // The draw alpha, 128 or 0x80, ends up in the top byte of each vertex colour.
    g_DrawAlpha = 128;
    ASSERT_TRUE(Texture_Draw(id, 0, 0));
    for (const auto& v : LastQuad()) EXPECT_EQ(v.colour, 0x80FFFFFFu);
    g_CornerIdEnabled = 1;
    ASSERT_TRUE(Texture_Draw(id, 0, 0));
    auto q = LastQuad();
    // top left, top right, bottom right, bottom right, bottom left, top left
    const uint32_t ids[6] = {0x000000, 0x000001, 0x010000, 0x010000, 0x010001, 0x000000};
    // Corner ids use only bits 0 and 16 and leave the rest of the colour alone: for the top right
    // corner 0x80FFFFFF becomes 0x80FEFFFE, then 0x80FEFFFF.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(q[size_t(i)].colour, (0x80FFFFFFu & ~0x010001u) | ids[i]) << i;
    // TearDown does not reset the draw alpha, so it is put back here.
    g_DrawAlpha = 255;
}

TEST(DisplayModes, MultisampleLevels) {
    // A level of 3 is not taken up and reads back as 0, whereas 8 is kept.
    SetMultisampleLevel(3);
    EXPECT_EQ(GetMultisampleLevel(), 0);
    SetMultisampleLevel(8);
    EXPECT_EQ(GetMultisampleLevel(), 8);
    SetMultisampleLevel(0);
}

}  // namespace
