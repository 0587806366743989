// Glyph quads as they reach the vertex batch: positions, texture
// coordinates and colours worked out from the glyph rectangles.
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/Files/Graphics_API/RendererFixture.h"

#include "Files/Base/EmbeddedImages.h"
#include "Files/Font/FontTable.h"
#include "Files/Graphics/TextLayout.h"
#include "Platform/MemoryManager.h"

namespace {

class FontQuads : public RecordingRenderer {
protected:
    void SetUp() override {
        RecordingRenderer::SetUp();
        EmbeddedImages_RegisterBuiltIn();
        // Every glyph 10 x 12 at (20, 30) of a 256 x 128 page; '!' is 5 wide.
        for (BuiltinGlyphRect& r : table) r = {20, 30, 10, 12};
        table['!' - kBuiltinFontFirst].width = 5;
        int32_t page = Texture_CreateEmpty(256, 128, false);
        font = MEM_NEW(CFontCL, table, kBuiltinFontFirst, kBuiltinFontLast, page);
        Text_SetFont(g_Fonts.Append(font, "__test"));
    }
    void TearDown() override {
        Font_FreeAll();
        Text_Free();
        RecordingRenderer::TearDown();
    }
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
    static std::vector<uint16_t> U16(const char* text) {
        std::vector<uint16_t> out(text, text + std::strlen(text));
        out.push_back(0);
        return out;
    }
    BuiltinGlyphRect table[kBuiltinFontLast - kBuiltinFontFirst + 1];
    CFontCL* font = nullptr;
};

TEST_F(FontQuads, BuiltinFontQuadsReachHalfAPixelBeyondTheGlyph) {
    Text_SetFont(-1);
    Text_Draw(10, 20, "A", -1, -1);
    auto v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    const BuiltinGlyphRect a = BuiltinFont_Table()['A' - kBuiltinFontFirst];
    EXPECT_FLOAT_EQ(v[0].x, 9.5f);
    EXPECT_FLOAT_EQ(v[0].y, 19.5f);
    EXPECT_FLOAT_EQ(v[2].x, 10 + 11 + 0.5f);
    EXPECT_FLOAT_EQ(v[2].y, 20 + 13 + 0.5f);
    EXPECT_FLOAT_EQ(v[0].u, (a.x - 0.5f) / 256);
    EXPECT_FLOAT_EQ(v[0].v, (a.y - 0.5f) / 128);
    EXPECT_FLOAT_EQ(v[2].u, (a.x + 11 + 0.5f) / 256);
    EXPECT_FLOAT_EQ(v[2].v, (a.y + 13 + 0.5f) / 128);
    // Opaque black: the draw colour at the start.
    EXPECT_EQ(v[0].colour, 0xFF000000u);
}

TEST_F(FontQuads, CentringAnOddWidthDiffersBetweenPlainAndTransformed) {
    Text_SetHAlign(1);
    Text_Draw(100, 0, "!", -1, -1);
    Text_DrawTransformed(100, 0, "!", -1, -1, 1, 1, 0);
    auto v = Drawn();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_FLOAT_EQ(v[0].x, 100 - 2 - 0.5f);    // (5 - 1) / 2 to the left
    EXPECT_FLOAT_EQ(v[6].x, 100 - 2.5f - 0.5f);  // exactly 5 / 2
}

TEST_F(FontQuads, ScaleRotationAndVerticalAlignmentPlaceTheQuads) {
    // A font scale of 2 doubles the quads and the pen's steps.
    font->m_ScaleX = font->m_ScaleY = 2;
    Text_Draw(0, 0, "ab", -1, -1);
    auto v = Drawn();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_FLOAT_EQ(v[2].x - v[0].x, 2 * 10 + 1);
    EXPECT_FLOAT_EQ(v[2].y - v[0].y, 2 * 12 + 1);
    EXPECT_FLOAT_EQ(v[6].x - v[0].x, 2 * 10);
    font->m_ScaleX = font->m_ScaleY = 1;

    // At 90 degrees a glyph's right vector points up the screen and its
    // down vector right.
    Text_DrawTransformed(50, 50, "a", -1, -1, 1, 1, 90);
    v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_NEAR(v[1].x - v[0].x, 0, 1e-4);
    EXPECT_NEAR(v[1].y - v[0].y, -10, 1e-4);
    EXPECT_NEAR(v[4].x - v[0].x, 12 + 1, 1e-4);
    EXPECT_NEAR(v[4].y - v[0].y, 0 + 1, 1e-4);

    // Bottom alignment lifts two lines by two line heights; middle by one.
    Text_SetVAlign(2);
    Text_Draw(0, 100, "a#b", -1, -1);
    Text_SetVAlign(1);
    Text_Draw(0, 100, "a#b", -1, -1);
    v = Drawn();
    ASSERT_EQ(v.size(), 24u);
    EXPECT_FLOAT_EQ(v[0].y, 100 - 24 - 0.5f);
    EXPECT_FLOAT_EQ(v[6].y, 100 - 12 - 0.5f);
    EXPECT_FLOAT_EQ(v[12].y, 100 - 12 - 0.5f);
}

TEST_F(FontQuads, CornerColoursBlendAcrossTheWholeText) {
    // Red to blue along two glyphs of 10: the first glyph's right edge is halfway.
    Text_DrawColour(0, 0, "ab", -1, -1, 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, 1);
    auto v = Drawn();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[0].colour, 0xFFFF0000u);   // top-left: red
    EXPECT_EQ(v[1].colour, 0xFF800080u);   // top-right: halfway, rounded to even
    EXPECT_EQ(v[7].colour, 0xFF0000FFu);   // the second glyph's top-right: blue
}

TEST_F(FontQuads, AMissingGlyphShowsTheFallbackOrNothing) {
    std::vector<uint16_t> text = {'a', 0x4E00, 'b', 0};
    EXPECT_EQ(font->TextWidth(text.data()), 20);
    font->DrawText(0, 0, text.data(), 0xFFFFFF, 1);
    EXPECT_EQ(Drawn().size(), 12u);
    // A font that has U+25AF draws it in place of the missing glyph.
    static BuiltinGlyphRect box[1] = {{0, 0, 7, 9}};
    CFontCL* withBox = MEM_NEW(CFontCL, box, 0x25AF, 0x25AF, font->m_PageEntry->texture);
    std::vector<uint16_t> missing = {0x4E00, 0x4E01, 0};
    EXPECT_EQ(withBox->TextWidth(missing.data()), 14);
    withBox->DrawText(0, 0, missing.data(), 0xFFFFFF, 1);
    EXPECT_EQ(Drawn().size(), 12u);
    MEM_DELETE(withBox);
}

}  // namespace
