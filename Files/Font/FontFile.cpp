// Fonts loaded from a font file at run time: every character's metrics are
// measured once at creation; glyphs are rendered later, on first use, into
// the font's glyph cache.
#include <algorithm>

#include "Files/Base/Console.h"
#include "Files/Font/Font.h"
#include "Files/IO/LoadSave.h"
#include "Host/Fonts/MemoryFace.h"
#include "Platform/MemoryManager.h"

namespace {

// The cache page grows from this side until at least this many cells fit by area.
constexpr int64_t kFirstPageSide = 512, kLargestPageSide = 8192;
// For cells of 154 x 184 a 512 page holds 9 by area, too few, and a 1024 page holds 37, so the
// side stops at 1024.
constexpr int64_t kCellsByArea = 20;

// A save file wins over a bundled file of the same name. The caller owns the returned bytes and
// frees them with MEM_FREE.
uint8_t* ReadFontFile(const char* name, int32_t* size) {
    if (LoadSave_SaveFileExists(name)) return LoadSave_ReadSaveFile(name, size);
    if (LoadSave_BundleFileExists(name)) return LoadSave_ReadBundleFile(name, size);
    return nullptr;
}

// Metrics come in 1/64 pixel and a started pixel counts as a whole one: 650 becomes 11.
int16_t Pixels(int64_t v26) { return int16_t(Ceil64(v26)); }

}  // namespace

// Opens the face over the file's bytes, walks its characters twice, first to count and then to
// measure, and sets up the glyph cache. On failure the font keeps its name but has no glyphs.
void CFontCL::LoadFreeTypeFont() {
    const char* name = GetFontName();
    int32_t size = 0;
    m_FileData = ReadFontFile(name, &size);
    if (!m_FileData) {
        g_OutputConsole.Output("FreeType :: unable to find font file %s\n", name);
        return;
    }
    m_FileSize = size;
    fonts::MemoryFace* face = nullptr;
    int32_t error = fonts::MemoryFace_Open(m_FileData, m_FileSize, &face);
    const char* failure = nullptr;
    if (error != 0) {
        g_OutputConsole.Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", unsigned(error), int(error),
                               name);
    } else if ((error = fonts::MemoryFace_SetCharSize(face, int64_t(m_Size) * 64)) != 0) {
        failure = "Unable to set font pixel size";
    } else if ((error = fonts::MemoryFace_SelectUnicode(face)) != 0) {
        failure = "Unable to select unicode font character map";
    }
    // A failed open has already printed its own message with the file name, so failure is still
    // null then.
    if (failure) g_OutputConsole.Output("FreeType :: error = %08x(%d) :: %s\n", unsigned(error), int(error), failure);
    if (error != 0) {
        // Nothing of a font that did not load is kept: no face, no data.
        fonts::MemoryFace_Close(face);
        MEM_FREE(m_FileData);
        m_FileData = nullptr;
        m_FileSize = 0;
        return;
    }

    int32_t characters = 0;
    uint32_t glyphIndex = 0;
    // Glyph index 0 ends the walk. Counting first lets the table be allocated once at its full
    // size.
    for (uint32_t c = fonts::MemoryFace_FirstChar(face, &glyphIndex); glyphIndex != 0;
         c = fonts::MemoryFace_NextChar(face, c, &glyphIndex))
        ++characters;
    MakeGlyphTable(characters + 1);

    fonts::GlyphMetrics metrics{};
    // The extra record gives the font a space even if the face has none. Its position is 0, 0
    // rather than -1, -1, so GetGlyph does not send it to the cache.
    FontGlyph& space = *m_Glyphs[0];
    space = FontGlyph{32, 0, 0, 0, 0, 0, 0, 0};
    if (fonts::MemoryFace_LoadGlyph(face, fonts::MemoryFace_CharIndex(face, 32), &metrics) == 0)
        space.shift = Pixels(metrics.advance);

    const fonts::FaceSizeMetrics sizeMetrics = fonts::MemoryFace_SizeMetrics(face);
    int32_t k = 1;
    for (uint32_t c = fonts::MemoryFace_FirstChar(face, &glyphIndex); glyphIndex != 0 && k <= characters;
         c = fonts::MemoryFace_NextChar(face, c, &glyphIndex), ++k) {
        FontGlyph& g = *m_Glyphs[k];
        // A glyph FreeType cannot load keeps no size and no advance.
        g = FontGlyph{uint16_t(c), -1, -1, 0, 0, 0, 0, 0};
        if (fonts::MemoryFace_LoadGlyph(face, glyphIndex, &metrics) != 0) continue;
        g.width = Pixels(metrics.width);
        // Measured from the top of the line to the glyph's bottom, since quads start at the pen's
        // y: ascender 1216, bearing 896 and height 960 give 1280, or 20 pixels.
        g.height = Pixels(sizeMetrics.ascender - metrics.bearingY + metrics.height);
        g.shift = Pixels(metrics.advance);
        g.offset = Pixels(metrics.bearingX);
    }
    // Sorting has to precede any use of m_GlyphCells, which is matched to m_Glyphs by index.
    SortGlyphs();
    m_LineHeight = Ceil64(sizeMetrics.height);

    int64_t area = int64_t(Ceil64(sizeMetrics.maxAdvance) + 4) * int64_t(Ceil64(sizeMetrics.height) + 4);
    int64_t side = kFirstPageSide;
    while (area > 0 && side < kLargestPageSide && side * side / area < kCellsByArea) side *= 2;
    // From here the cache holds the face, and Clear closes it through m_Cache.m_Face.
    m_Cache.Init(int32_t(side), int32_t(side), face);
    m_GlyphCells = static_cast<GlyphCacheCell**>(MEM_ALLOC_CLEAR(sizeof(GlyphCacheCell*) * size_t(m_GlyphCount)));
    // Drawing finds the cache page through this id, and FreeTexture releases it.
    m_OwnTexture = m_Cache.m_TextureId;
    m_PageWidth = m_Cache.m_PageWidth;
    m_PageHeight = m_Cache.m_PageHeight;
    m_HalfTexel = 0.0f;
}
