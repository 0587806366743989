// Texture records made from glyph coverage and wrapped pages, script values
// resolved to ids, and pages unloaded and made again on demand.
#include <vector>

#include "tests/Files/Graphics_API/RendererFixture.h"

#include "Files/Graphics_API/TexturePage.h"

namespace {

class TextureTable : public RecordingRenderer {
protected:
    void TearDown() override {
        g_CreateTexturesOnDemand = false;
        RecordingRenderer::TearDown();
    }
};

TEST_F(TextureTable, GlyphCoverageBecomesTheAlphaOfWhite) {
    const uint8_t coverage[6] = {0, 128, 255, 1, 2, 3};
    int32_t id = Texture_CreateFromGlyphs(3, 2, coverage);
    ASSERT_TRUE(Texture_Exists(id));
    TexturePage* p = Texture_Get(id);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(TexturePage_Width(p), 4);  // a page of powers of two
    const uint32_t rows[2][3] = {{0x00FFFFFFu, 0x80FFFFFFu, 0xFFFFFFFFu}, {0x01FFFFFFu, 0x02FFFFFFu, 0x03FFFFFFu}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(p->pixels[y * 4 + x], rows[y][x]) << x << "," << y;
    EXPECT_EQ(p->pixels[3], 0u);
    // The largest u and v of the glyphs on their page.
    EXPECT_FLOAT_EQ(Texture_GetWidth(id), 0.75f);
    EXPECT_FLOAT_EQ(Texture_GetHeight(id), 1.0f);
    EXPECT_FLOAT_EQ(Texture_GetHeight(-1), 1.0f);

    EXPECT_EQ(Texture_CreateFromGlyphs(0, 2, coverage), -1);
    EXPECT_EQ(Texture_CreateFromGlyphs(3, -1, coverage), -1);
    EXPECT_EQ(Texture_CreateFromGlyphs(3, 2, nullptr), -1);
}

TEST_F(TextureTable, WrappedPageAndScriptValues) {
    TexturePage* page = CreateTexturePage(8, 8, 0, kFormatA8R8G8B8);
    int32_t id = Texture_WrapPage(page, 5, 4);
    ASSERT_TRUE(Texture_Exists(id));
    EXPECT_EQ(Texture_Get(id), page);
    EXPECT_FLOAT_EQ(g_Textures[id]->inversePageWidth, 0.2f);  // 1 / the given size
    EXPECT_FLOAT_EQ(g_Textures[id]->inversePageHeight, 0.25f);

    int32_t resolved = -2;
    TexturePageEntry* entry = reinterpret_cast<TexturePageEntry*>(1);
    ASSERT_TRUE(Texture_ResolveValue(id, resolved, entry));
    EXPECT_EQ(resolved, id);
    EXPECT_EQ(entry, nullptr);
    Texture_Free(id);  // frees the page too
    EXPECT_FALSE(Texture_ResolveValue(id, resolved, entry));
    EXPECT_EQ(resolved, -1);
    // An entry that was never handed out is no value, whatever its address.
    TexturePageEntry stray{};
    EXPECT_FALSE(Texture_ResolveValue(int64_t(reinterpret_cast<uintptr_t>(&stray)), resolved, entry));
    TexturePageEntry_Register(&stray);
    EXPECT_TRUE(Texture_ResolveValue(int64_t(reinterpret_cast<uintptr_t>(&stray)), resolved, entry));
    EXPECT_EQ(entry, &stray);
    TexturePageEntry_Unregister(&stray);
    EXPECT_FALSE(Texture_ResolveValue(int64_t(reinterpret_cast<uintptr_t>(&stray)), resolved, entry));
}

TEST_F(TextureTable, RawPagesUnloadAndComeBackOnDemand) {
    g_CreateTexturesOnDemand = true;
    // "RAW ", 2 x 1, format 0 (bytes R, G, B, A).
    const std::vector<uint8_t> raw = {'R', 'A', 'W', ' ', 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                                      0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD};
    int32_t id = Texture_CreateFromData(2, 1, raw.data(), raw.size());
    TexturePage* p = Texture_Get(id);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->texture, 0u);  // nothing made before it is needed
    Texture_Preload(id);
    ASSERT_NE(p->texture, 0u);
    ASSERT_NE(p->pixels, nullptr);
    EXPECT_EQ(p->pixels[0], 0x44112233u);
    EXPECT_EQ(p->pixels[1], 0xDDAABBCCu);
    Texture_UnloadAll();
    EXPECT_EQ(p->texture, 0u);
    EXPECT_EQ(p->pixels, nullptr);  // rebuilt from the image, not from a copy
    SetTexture(0, p);
    ASSERT_NE(p->texture, 0u);
    EXPECT_EQ(p->pixels[1], 0xDDAABBCCu);
    Texture_SetPriority(id, 3);  // no residency hints: nothing changes
    EXPECT_TRUE(Texture_Exists(id));
}

}  // namespace
