#include "Files/Font/GlyphCache.h"

#include <cstdlib>

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/TexturePage.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Host/Fonts/MemoryFace.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr uint32_t kClearPixel = 0x00FFFFFFu;  // white, no coverage

inline uint32_t Covered(uint32_t alpha) { return kClearPixel | alpha << 24; }

// Bytes one row of a bitmap needs for its width in a pixel mode; 0 for a
// mode whose rows are not written.
int32_t RowBytes(int32_t mode, int32_t width) {
    switch (mode) {
        case fonts::kPixelModeMono: return (width + 7) / 8;
        case fonts::kPixelModeGray:
        case fonts::kPixelModeLcd:
        case fonts::kPixelModeLcdV: return width;
        case fonts::kPixelModeGray2: return (width + 3) / 4;
        case fonts::kPixelModeGray4: return (width + 1) / 2;
        default: return 0;
    }
}

// The coverage of pixel x of a row as an alpha byte. Two- and four-bit
// coverage is scaled so that full coverage is fully opaque.
uint32_t CoverageAt(int32_t mode, const uint8_t* row, int32_t x) {
    switch (mode) {
        case fonts::kPixelModeMono: return (row[x >> 3] & (0x80 >> (x & 7))) ? 255u : 0u;
        case fonts::kPixelModeGray2: return uint32_t((row[x >> 2] >> (6 - 2 * (x & 3))) & 3) * 85u;
        case fonts::kPixelModeGray4: return uint32_t((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15) * 17u;
        default: return row[x];
    }
}

}  // namespace

void GlyphCache::Init(int32_t pageWidth, int32_t pageHeight, fonts::MemoryFace* face) {
    m_Face = face;
    m_TextureId = Texture_CreateEmpty(pageWidth, pageHeight, false);
    m_Page = Texture_Get(m_TextureId);
    // The page may come out smaller than asked (the device's largest side):
    // cells are laid out on the page as it is.
    m_PageWidth = m_Page ? TexturePage_Width(m_Page) : pageWidth;
    m_PageHeight = m_Page ? TexturePage_Height(m_Page) : pageHeight;
    if (m_Page && m_Page->pixels) {
        for (size_t i = 0, n = size_t(m_PageWidth) * size_t(m_PageHeight); i < n; ++i) m_Page->pixels[i] = kClearPixel;
        UpdateTextureRect(m_Page, 0, 0, m_PageWidth, m_PageHeight);
    }
    fonts::FaceSizeMetrics size = fonts::MemoryFace_SizeMetrics(face);
    m_Ascender26 = size.ascender;
    m_CellWidth = Ceil64(size.maxAdvance);
    m_CellHeight = Ceil64(size.height);
    m_CellCount = 0;
    // A page on which no cell fits gets none; its glyphs stay uncached and
    // draw as nothing.
    if (m_CellWidth < 1 || m_CellHeight < 1) return;
    int32_t columns = (m_PageWidth - 4) / (m_CellWidth + m_GapX), rows = (m_PageHeight - 4) / (m_CellHeight + m_GapY);
    if (columns < 1 || rows < 1) return;
    int32_t x = 2, y = 2;
    for (int32_t i = 0; i < columns * rows; ++i) {
        auto* cell = static_cast<GlyphCacheCell*>(MEM_ALLOC_CLEAR(sizeof(GlyphCacheCell)));
        cell->x = x;
        cell->y = y;
        cell->previous = m_Tail;
        if (m_Tail) m_Tail->next = cell;
        else m_Head = cell;
        m_Tail = cell;
        ++m_CellCount;
        x += m_CellWidth + m_GapX;
        if (x > m_PageWidth - m_CellWidth) {
            x = 2;
            y += m_CellHeight + m_GapY;
        }
    }
}

void GlyphCache::ClearCell(const GlyphCacheCell* cell) {
    if (!m_Page || !m_Page->pixels) return;
    for (int32_t row = 0; row < m_CellHeight && cell->y + row < m_PageHeight; ++row) {
        uint32_t* line = m_Page->pixels + size_t(cell->y + row) * size_t(m_PageWidth);
        for (int32_t col = 0; col < m_CellWidth && cell->x + col < m_PageWidth; ++col) line[cell->x + col] = kClearPixel;
    }
}

void GlyphCache::RenderInto(const GlyphCacheCell* cell, uint16_t code) {
    fonts::GlyphMetrics metrics{};
    fonts::GlyphBitmap bitmap{};
    uint32_t index = fonts::MemoryFace_CharIndex(m_Face, code);
    if (fonts::MemoryFace_LoadGlyph(m_Face, index, &metrics) != 0) return;
    if (fonts::MemoryFace_RenderGlyph(m_Face, &bitmap) != 0 || !bitmap.buffer) return;
    if (!m_Page || !m_Page->pixels) return;
    const int32_t need = RowBytes(bitmap.pixelMode, bitmap.width), pitch = std::abs(bitmap.pitch);
    if (need == 0 || need > pitch) return;
    const int32_t top = Ceil64(m_Ascender26 - metrics.bearingY);
    // Pixels outside the cell (ink wider than the advance, above the
    // ascender or below the line) are cut off: they belong to other cells.
    for (int32_t r = 0; r < bitmap.rows; ++r) {
        int32_t cy = top + r;
        if (cy < 0 || cy >= m_CellHeight || cell->y + cy >= m_PageHeight) continue;
        const uint8_t* source =
            bitmap.buffer + size_t(bitmap.pitch >= 0 ? r : bitmap.rows - 1 - r) * size_t(pitch);
        uint32_t* line = m_Page->pixels + size_t(cell->y + cy) * size_t(m_PageWidth) + size_t(cell->x);
        for (int32_t c = 0; c < bitmap.width && c < m_CellWidth && cell->x + c < m_PageWidth; ++c)
            line[c] = Covered(CoverageAt(bitmap.pixelMode, source, c));
    }
}

GlyphCacheCell* GlyphCache::LoadGlyph(FontGlyph* glyph, int32_t frame) {
    GlyphCacheCell* cell = m_Tail;
    if (!cell || !glyph) return nullptr;
    if (cell != m_Head) {
        m_Tail = cell->previous;
        m_Tail->next = nullptr;
        cell->previous = nullptr;
        cell->next = m_Head;
        m_Head->previous = cell;
        m_Head = cell;
    }
    if (cell->occupant) {
        if (cell->frame == frame) {
            FlushBatch();
            ++m_ReuseFlushes;
        }
        cell->occupant->x = -1;
        cell->occupant->y = -1;
    }
    cell->occupant = glyph;
    glyph->x = int16_t(cell->x);
    glyph->y = int16_t(cell->y);
    ClearCell(cell);
    RenderInto(cell, glyph->code);
    if (m_Page) UpdateTextureRect(m_Page, cell->x, cell->y, m_CellWidth, m_CellHeight);
    return cell;
}

void GlyphCache::FreeCells() {
    for (GlyphCacheCell* cell = m_Head; cell;) {
        GlyphCacheCell* next = cell->next;
        MEM_FREE(cell);
        cell = next;
    }
    m_Head = m_Tail = nullptr;
    m_CellCount = 0;
}
