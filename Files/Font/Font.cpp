/*
 * Builds glyph tables, looks glyphs up in them by character code and measures text. The
 * constructors fill records through MakeGlyphTable, and the table must end up in ascending code
 * order because FindIndex is a binary search. Lookups go through GetGlyph, which falls back to one
 * substitute glyph and, in fonts with cache cells, renders a glyph the first time it is asked for,
 * so measuring text can render too. Clear gives back what the font owns and restores defaults; the
 * destructor and a load from the package both run it.
 */
#include "Files/Font/Font.h"

#include <algorithm>
#include <cstring>

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Support/Utf8.h"
#include "Host/Fonts/MemoryFace.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr uint16_t kFallbackGlyph = 0x25AF;
constexpr uint16_t kSpace = 32;
// The shift of a sprite font's added space when no other glyph gives one.
constexpr int16_t kNoShift = -999;

char* Copy(const char* text) { return VM_StrDup(text ? text : ""); }

}  // namespace

CFontCL::CFontCL() = default;

CFontCL::CFontCL(const BuiltinGlyphRect* table, int32_t first, int32_t last, int32_t texture) {
    m_Name = Copy("debug");
    m_Size = 10;
    m_First = first;
    m_Last = last;
    m_Antialias = 3;
    m_HalfTexel = 0.5f;
    // Both ends count, so codes 32 to 136 make 105 glyphs; a reversed range or a null table makes
    // none.
    int32_t count = last - first + 1;
    if (count < 0 || !table) count = 0;
    MakeGlyphTable(count);
    for (int32_t i = 0; i < count; ++i) {
        FontGlyph& g = *m_Glyphs[i];
        const BuiltinGlyphRect& r = table[i];
        g = FontGlyph{uint16_t(first + i), r.x, r.y, r.width, r.height, r.width, 0, 0};
        m_LineHeight = std::max<int32_t>(m_LineHeight, r.height);
    }
    m_PageWidth = 256;
    m_PageHeight = 128;
    m_PageEntry = static_cast<TexturePageEntry*>(MEM_ALLOC_CLEAR(sizeof(TexturePageEntry)));
    *m_PageEntry = TexturePageEntry{0, 0, 256, 128, 0, 0, 256, 128, 256, 128, int16_t(texture)};
    m_OwnsPageEntry = true;
}

CFontCL::CFontCL(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last) {
    m_Name = Copy(fileName);
    m_Size = size;
    m_Bold = bold;
    m_Italic = italic;
    // The range is cut to 0..255 but only recorded: LoadFreeTypeFont measures every character of
    // the face whatever it says.
    m_First = first < 0 ? 0 : first;
    m_Last = last > 255 ? 255 : last;
    m_Charset = 0;
    m_Antialias = 3;
    LoadFreeTypeFont();
    // CreateTexture first frees the font's own texture, so it must not run once loading has set
    // the cache's texture there.
    if (m_OwnTexture < 0) CreateTexture();
}

CFontCL::CFontCL(int32_t sprite, const char* characters, bool proportional, int32_t separation) {
    const CSprite* s = Sprite_Data(sprite);
    if (!s) return;
    m_Sprite = sprite;
    const int32_t frames = s->m_FrameCount > 0 ? s->m_FrameCount : 0;
    int32_t n = std::min(UTF8_Length(characters), frames);
    uint16_t* codes = static_cast<uint16_t*>(MEM_ALLOC(sizeof(uint16_t) * size_t(n + 1)));
    const char* cursor = characters;
    bool hasSpace = false;
    for (int32_t i = 0; i < n; ++i) {
        codes[i] = UTF8_DecodeChar(&cursor);
        hasSpace = hasSpace || codes[i] == kSpace;
    }
    const bool addSpace = !hasSpace;
    if (addSpace) codes[n++] = kSpace;
    MakeGlyphTable(n);
    int16_t widest = kNoShift;
    for (int32_t i = 0; i < n; ++i) {
        int32_t left = 0, right = s->m_Width;
        // The added space can have index n - 1 equal to the frame count, which is no frame, so it
        // is not measured.
        if (i < frames && proportional) {
            if (const TexturePageEntry* e = s->FrameEntry(i)) {
                // With xOffset 3, targetW 10 and separation 2, left is 3 and right 13: the shift
                // becomes 12 and the offset -3.
                left = e->xOffset;
                right = e->xOffset + e->targetW;
            } else {
                SpriteRect bounds = s->GetFrameBounds(i);
                left = bounds.left;
                right = bounds.right;
            }
        }
        FontGlyph& g = *m_Glyphs[i];
        // The script's separation is added in 64 bits, then cut to the
        // record's 16 bits as before.
        g = FontGlyph{codes[i], 0, 0, int16_t(i), int16_t(s->m_Height), int16_t(int64_t(separation) + right - left),
                      int16_t(-left), 0};
        if (codes[i] != kSpace) widest = std::max(widest, g.shift);
    }
    // This must come before the sort, while the added space is still the last pointer.
    if (addSpace) m_Glyphs[n - 1]->shift = widest;
    MEM_FREE(codes);
    m_LineHeight = s->m_Height;
    SortGlyphs();
    m_First = m_GlyphCount > 0 ? m_Glyphs[0]->code : 0;
    m_Last = m_First + m_GlyphCount;
}

CFontCL::~CFontCL() {
    Clear();
    m_Cache.FreeCells();
}

void CFontCL::Clear() {
    MEM_FREE(m_Name);
    m_Name = nullptr;
    // The face reads from m_FileData, so it is closed before that memory is freed.
    fonts::MemoryFace_Close(m_Cache.m_Face);
    m_Cache.FreeCells();
    m_Cache = GlyphCache{};
    MEM_FREE(m_FileData);
    m_FileData = nullptr;
    m_FileSize = 0;
    MEM_FREE(m_GlyphCells);
    m_GlyphCells = nullptr;
    FreeTexture();
    MEM_FREE(m_Coverage);
    m_Coverage = nullptr;
    m_CoverageSize = 0;
    MEM_FREE(m_Glyphs);
    m_Glyphs = nullptr;
    MEM_FREE(m_GlyphRecords);
    m_GlyphRecords = nullptr;
    // Only the debug font allocates its entry; a package font's entry lies inside the package and
    // must not be freed.
    if (m_OwnsPageEntry) MEM_FREE(m_PageEntry);
    m_PageEntry = nullptr;
    m_OwnsPageEntry = false;
    m_Size = 12;
    m_Bold = m_Italic = false;
    m_First = 32;
    m_Last = 128;
    m_HalfTexel = 0.0f;
    m_Sprite = -1;
    m_ScaleX = m_ScaleY = 1.0f;
    m_LineHeight = 0;
    m_GlyphCount = 0;
    m_PageWidth = m_PageHeight = 0;
}

// Overwrites both arrays without freeing them, so the font must hold no table yet. A count of zero
// still allocates one element.
void CFontCL::MakeGlyphTable(int32_t n) {
    m_GlyphCount = n;
    m_Glyphs = static_cast<FontGlyph**>(MEM_ALLOC_CLEAR(sizeof(FontGlyph*) * size_t(n > 0 ? n : 1)));
    m_GlyphRecords = static_cast<FontGlyph*>(MEM_ALLOC_CLEAR(sizeof(FontGlyph) * size_t(n > 0 ? n : 1)));
    for (int32_t i = 0; i < n; ++i) m_Glyphs[i] = &m_GlyphRecords[i];
}

// Only the pointers move; the records stay where they are, and equal codes keep their order.
void CFontCL::SortGlyphs() {
    std::stable_sort(m_Glyphs, m_Glyphs + m_GlyphCount,
                     [](const FontGlyph* a, const FontGlyph* b) { return a->code < b->code; });
}

int64_t CFontCL::GetTexture() const {
    if (m_PageEntry) return int64_t(reinterpret_cast<intptr_t>(m_PageEntry));
    return m_OwnTexture;
}

// For codes 32, 65, 66, 9647 a search for 66 tries index 1, then finds it at index 2. An empty
// table gives -1 at once.
int32_t CFontCL::FindIndex(uint16_t code) const {
    int32_t low = 0, high = m_GlyphCount - 1;
    while (low <= high) {
        int32_t middle = low + (high - low) / 2;
        uint16_t at = m_Glyphs[middle]->code;
        if (at == code) return middle;
        if (at < code) low = middle + 1;
        else high = middle - 1;
    }
    return -1;
}

FontGlyph* CFontCL::GetGlyph(uint16_t code) {
    int32_t index = FindIndex(code);
    if (index < 0) {
        if (code == kFallbackGlyph) return nullptr;
        index = FindIndex(kFallbackGlyph);
        if (index < 0) return nullptr;
    }
    FontGlyph* glyph = m_Glyphs[index];
    if (m_GlyphCells) {
        // Both coordinates at -1 mark a glyph with no place on the cache page.
        if (glyph->x == -1 && glyph->y == -1) m_GlyphCells[index] = m_Cache.LoadGlyph(glyph, g_RenderFrameNumber);
        // Stamped on every lookup, not just on rendering, so the cell carries the last frame that
        // asked for it.
        if (m_GlyphCells[index]) m_GlyphCells[index]->frame = g_RenderFrameNumber;
    }
    return glyph;
}

int32_t CFontCL::GetGlyphShift(uint16_t code) {
    const FontGlyph* glyph = GetGlyph(code);
    return glyph ? glyph->shift : 0;
}

int64_t CFontCL::TextWidth(const uint16_t* text) {
    if (!text) return 0;
    int64_t width = 0;
    for (; *text; ++text)
        if (const FontGlyph* glyph = GetGlyph(*text)) width += glyph->shift;
    return width;
}

void CFontCL::CreateTexture() {
    FreeTexture();
    if (m_Sprite < 0 && m_Name && m_Name[0] && m_Coverage)
        m_OwnTexture = Texture_CreateFromGlyphs(m_PageWidth, m_PageHeight, m_Coverage);
}

// Id 0 counts as a texture and -1 as none; the reset makes a second call do nothing.
void CFontCL::FreeTexture() {
    if (m_OwnTexture >= 0) Texture_Free(m_OwnTexture);
    m_OwnTexture = -1;
}
