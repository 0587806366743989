// Fonts loaded from a real TrueType file (DejaVu Sans from Debian): the
// glyph cache's page, its cells, the reuse of cells in filling order and
// the flush when a cell drawn from in the same frame is taken.
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/Files/Graphics_API/RendererFixture.h"

#include "Files/Font/Font.h"
#include "Files/Graphics_API/TexturePage.h"
#include "Files/IO/SaveArea.h"
#include "Host/Fonts/MemoryFace.h"
#include "Platform/MemoryManager.h"

namespace {

class GlyphCacheFonts : public RecordingRenderer {
protected:
    void SetUp() override {
        RecordingRenderer::SetUp();
        std::string save = ::testing::TempDir();
        SaveArea_SetDirectories("/usr/share/fonts/truetype/dejavu/", save.c_str(), save.c_str());
    }
    void TearDown() override {
        for (CFontCL* f : fonts) MEM_DELETE(f);
        SaveArea_Reset();
        RecordingRenderer::TearDown();
    }
    CFontCL* Load(const char* file, int32_t size, int32_t first = 32, int32_t last = 128) {
        fonts.push_back(MEM_NEW(CFontCL, file, size, false, false, first, last));
        return fonts.back();
    }
    // Codes of the font's glyphs other than the space, in code order.
    static std::vector<uint16_t> Codes(const CFontCL* f, size_t n) {
        std::vector<uint16_t> out;
        for (int32_t i = 0; i < f->m_GlyphCount && out.size() < n; ++i)
            if (f->m_Glyphs[i]->code > 32) out.push_back(f->m_Glyphs[i]->code);
        out.push_back(0);
        return out;
    }
    // A glyph record looked at without a lookup (which would cache it).
    static const FontGlyph* Record(const CFontCL* f, uint16_t code) {
        for (int32_t i = 0; i < f->m_GlyphCount; ++i)
            if (f->m_Glyphs[i]->code == code) return f->m_Glyphs[i];
        return nullptr;
    }
    std::vector<CFontCL*> fonts;
};

TEST_F(GlyphCacheFonts, APageOfCellsSizedToTheFace) {
    CFontCL* f = Load("DejaVuSans.ttf", 12, -5, 300);
    EXPECT_EQ(f->GetFirst(), 0);
    EXPECT_EQ(f->GetLast(), 255);
    ASSERT_GT(f->m_GlyphCount, 1000);
    EXPECT_GT(f->TextHeight(), 12);
    const GlyphCache& c = f->m_Cache;
    EXPECT_EQ(c.m_PageWidth, 512);
    EXPECT_EQ(f->m_OwnTexture, c.m_TextureId);
    // Every cell lies on the page, apart from every other.
    std::set<std::pair<int32_t, int32_t>> corners;
    int32_t cells = 0;
    for (const GlyphCacheCell* cell = c.m_Head; cell; cell = cell->next, ++cells) {
        EXPECT_GE(cell->x, 2);
        EXPECT_LE(cell->x + c.m_CellWidth, c.m_PageWidth);
        EXPECT_LE(cell->y + c.m_CellHeight, c.m_PageHeight);
        corners.insert({cell->x, cell->y});
    }
    EXPECT_EQ(cells, c.m_CellCount);
    EXPECT_EQ(int32_t(corners.size()), cells);
    EXPECT_GE(cells, 20);

    // A large size grows the page until 20 cells fit by area.
    CFontCL* big = Load("DejaVuSans.ttf", 200);
    int64_t area = int64_t(big->m_Cache.m_CellWidth + 4) * (big->m_Cache.m_CellHeight + 4);
    EXPECT_GT(big->m_Cache.m_PageWidth, 512);
    EXPECT_GE(int64_t(big->m_Cache.m_PageWidth) * big->m_Cache.m_PageWidth / area, 20);
    EXPECT_LT(int64_t(big->m_Cache.m_PageWidth / 2) * (big->m_Cache.m_PageWidth / 2) / area, 20);
}

TEST_F(GlyphCacheFonts, GlyphsAreRenderedIntoTheirCellsOnly) {
    CFontCL* f = Load("DejaVuSans.ttf", 24);
    const std::vector<uint16_t> text = {'H', 'g', 0x00C5, 0};  // ink below the line and above the cap height
    EXPECT_GT(f->TextWidth(text.data()), 0);
    const GlyphCache& c = f->m_Cache;
    const uint32_t* pixels = c.m_Page->pixels;
    auto alpha = [&](int32_t x, int32_t y) { return pixels[size_t(y) * size_t(c.m_PageWidth) + size_t(x)] >> 24; };
    int32_t inside = 0, outside = 0;
    for (int32_t y = 0; y < c.m_PageHeight; ++y) {
        for (int32_t x = 0; x < c.m_PageWidth; ++x) {
            bool inCell = false;
            for (const GlyphCacheCell* cell = c.m_Head; cell && !inCell; cell = cell->next)
                inCell = cell->occupant && x >= cell->x && x < cell->x + c.m_CellWidth && y >= cell->y &&
                         y < cell->y + c.m_CellHeight;
            (inCell ? inside : outside) += alpha(x, y) > 0;
        }
    }
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
    // Each glyph sits at its cell's corner.
    for (const GlyphCacheCell* cell = c.m_Head; cell; cell = cell->next) {
        if (!cell->occupant) continue;
        EXPECT_EQ(std::make_pair(int32_t(cell->occupant->x), int32_t(cell->occupant->y)),
                  std::make_pair(cell->x, cell->y));
    }
}

TEST_F(GlyphCacheFonts, CellsDrawnFromThisFrameFlushBeforeTheyAreReused) {
    CFontCL* f = Load("DejaVuSans.ttf", 12);
    const int32_t cells = f->m_Cache.m_CellCount;
    ASSERT_GT(f->m_GlyphCount, cells + 40);
    // Ten more distinct glyphs than cells in one frame: ten cells are taken
    // back while quads drawn from them wait in the batch.
    std::vector<uint16_t> text = Codes(f, size_t(cells) + 10);
    f->DrawText(0, 0, text.data(), 0xFFFFFF, 1);
    EXPECT_EQ(f->m_Cache.m_ReuseFlushes, 10);
    EXPECT_GE(Draws(), 10);
    // The first ten glyphs lost their cells: measuring them in the next
    // frame renders them again, into cells last drawn from a frame ago.
    GR_D3D_EndFrame(false);
    GR_D3D_StartFrame();
    text.resize(10);
    text.push_back(0);
    for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(Record(f, text[size_t(i)])->x, -1);
    f->TextWidth(text.data());
    EXPECT_EQ(f->m_Cache.m_ReuseFlushes, 10);
    for (int32_t i = 0; i < 10; ++i) EXPECT_NE(Record(f, text[size_t(i)])->x, -1);
}

TEST_F(GlyphCacheFonts, AFileThatDoesNotLoadLeavesAnEmptyFont) {
    for (const char* file : {"NoSuchFont.ttf", "../../../../etc/passwd"}) {
        CFontCL* f = Load(file, 12);
        std::vector<uint16_t> text = {'A', 0};
        EXPECT_EQ(f->m_GlyphCount, 0) << file;
        EXPECT_EQ(f->TextWidth(text.data()), 0);
        EXPECT_EQ(f->TextHeight(), 0);
        EXPECT_EQ(f->m_OwnTexture, -1);
        f->DrawText(0, 0, text.data(), 0, 1);
    }
    EXPECT_EQ(Draws(), 0);
}

}  // namespace

namespace {

// A page too small for one cell of the face gets no cells: glyphs find no
// cell and are never written anywhere.
TEST_F(GlyphCacheFonts, APageWithoutRoomForACellHoldsNoGlyphs) {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fonts::MemoryFace* face = nullptr;
    ASSERT_EQ(fonts::MemoryFace_Open(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), &face), 0);
    ASSERT_EQ(fonts::MemoryFace_SetCharSize(face, 40 * 64), 0);
    GlyphCache cache;
    cache.Init(16, 16, face);
    EXPECT_EQ(cache.m_CellCount, 0);
    FontGlyph glyph{'A', -1, -1, 10, 10, 10, 0, 0};
    EXPECT_EQ(cache.LoadGlyph(&glyph, 0), nullptr);
    EXPECT_EQ(glyph.x, -1);
    cache.FreeCells();
    Texture_Free(cache.m_TextureId);
    fonts::MemoryFace_Close(face);
}

}  // namespace
