// The glyph cache of a font loaded from a font file: one square texture
// page cut into equal cells, a glyph rendered into a cell the first time
// text needs it. Cells are recycled in the order they were filled; a cell
// whose glyph was looked up in the current frame flushes the pending batch
// before it is overwritten, since queued quads may still read its pixels.
#pragma once

#include <cstdint>

struct TexturePage;
namespace fonts {
struct MemoryFace;
}

// 16 bytes, the same layout in the package and in memory.
struct FontGlyph {
    uint16_t code;
    int16_t x, y;   // on the texture; -1, -1: a file font's glyph not in the cache
    int16_t width;  // a sprite font's frame index
    int16_t height;
    int16_t shift;   // how far the pen moves
    int16_t offset;  // from the pen to the glyph's left edge
    int16_t unused;
};
static_assert(sizeof(FontGlyph) == 16);

struct GlyphCacheCell {
    GlyphCacheCell* next;
    GlyphCacheCell* previous;
    FontGlyph* occupant;
    int32_t x, y;
    int32_t frame;  // when its glyph was last looked up
};

class GlyphCache {
public:
    // Makes the cache texture and the cells for the face's current size.
    void Init(int32_t pageWidth, int32_t pageHeight, fonts::MemoryFace* face);
    // Takes the oldest-filled cell for the glyph and renders it there; null
    // when the page holds no cell.
    GlyphCacheCell* LoadGlyph(FontGlyph* glyph, int32_t frame);
    void FreeCells();

    GlyphCacheCell* m_Head = nullptr;
    GlyphCacheCell* m_Tail = nullptr;
    TexturePage* m_Page = nullptr;
    int32_t m_TextureId = -1;
    int32_t m_CellCount = 0;
    fonts::MemoryFace* m_Face = nullptr;  // owned by the font
    int32_t m_CellWidth = 0, m_CellHeight = 0;
    int32_t m_PageWidth = 0, m_PageHeight = 0;
    int32_t m_GapX = 2, m_GapY = 2;
    int64_t m_Ascender26 = 0;  // the size's ascender, 26.6: the baseline below a cell's top
    // Flushes forced by overwriting a cell drawn from in the same frame.
    int32_t m_ReuseFlushes = 0;

private:
    void ClearCell(const GlyphCacheCell* cell);
    void RenderInto(const GlyphCacheCell* cell, uint16_t code);
};

// ceil of a 26.6 length in pixels, (v + 63) >> 6 with sign.
inline int32_t Ceil64(int64_t v) { return int32_t((v + 63) >> 6); }
