// A font: a table of glyphs sorted by character code, each a rectangle on a
// texture with an advance (shift) and a horizontal offset, and the drawing
// of one line of UTF-16 text with them. Four kinds share the class: package
// fonts (glyphs on a package page entry), sprite fonts (a glyph is a sprite
// frame), fonts loaded from a font file (glyphs rendered on demand into the
// font's glyph cache) and the built-in debug font.
#pragma once

#include <cstdint>

#include "Files/Font/GlyphCache.h"

struct TexturePageEntry;

// The built-in font's glyph table entry: its rectangle on the debug font page.
struct BuiltinGlyphRect {
    uint8_t x, y, width, height;
};

class CFontCL {
public:
    // An empty font with the defaults of Clear.
    CFontCL();
    // The built-in font over an existing texture: last - first + 1 glyphs
    // from table, in code order.
    CFontCL(const BuiltinGlyphRect* table, int32_t first, int32_t last, int32_t texture);
    // A font loaded from a font file (the file name is kept as the name).
    CFontCL(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
    // A sprite font: the i-th character of the UTF-8 list is frame i.
    CFontCL(int32_t sprite, const char* characters, bool proportional, int32_t separation);
    virtual ~CFontCL();
    CFontCL(const CFontCL&) = delete;
    CFontCL& operator=(const CFontCL&) = delete;

    void Clear();

    const char* GetFontName() const { return m_Name ? m_Name : ""; }
    int32_t GetSize() const { return m_Size; }
    bool GetBold() const { return m_Bold; }
    bool GetItalic() const { return m_Italic; }
    int32_t GetFirst() const { return m_First; }
    int32_t GetLast() const { return m_Last; }
    // The page entry's address when the font has one, else its own texture id.
    int64_t GetTexture() const;

    // The glyph of a code (or of U+25AF, the fallback); null when neither.
    // A font with a glyph cache renders the glyph into it when needed.
    FontGlyph* GetGlyph(uint16_t code);
    int32_t GetGlyphShift(uint16_t code);
    // The sum of the shifts of the glyphs found; the font's scale is not
    // applied. A script's text may be long enough to pass the int range.
    int64_t TextWidth(const uint16_t* text);
    int32_t TextHeight() const { return m_LineHeight; }

    // One line of zero-terminated UTF-16 text with its top-left at the pen;
    // colours are script colours, alpha 0..1, angles in degrees.
    void DrawText(float x, float y, const uint16_t* text, int32_t colour, float alpha);
    void DrawTextTransformed(float x, float y, const uint16_t* text, float xscale, float yscale, float angle,
                             int32_t colour, float alpha);
    // Corner colours top-left, top-right, bottom-right, bottom-left.
    void DrawTextColour(float x, float y, const uint16_t* text, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                        float alpha);
    void DrawTextColourTransformed(float x, float y, const uint16_t* text, float xscale, float yscale, float angle,
                                   int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha);

    // Fills the font from its package definition at `at` (Clear first);
    // false, with the reader's message, when the record does not fit.
    bool LoadFromChunk(class PackageReader& reader, uint64_t at);

    void CreateTexture();
    void FreeTexture();

    char* m_Name = nullptr;  // owned
    int32_t m_Size = 12;
    bool m_Bold = false, m_Italic = false;
    int32_t m_Charset = 0;
    int32_t m_Antialias = 0;
    int32_t m_First = 32, m_Last = 128;
    int32_t m_Sprite = -1;
    int32_t m_PageWidth = 0, m_PageHeight = 0;
    int32_t m_LineHeight = 0;
    int32_t m_CoverageSize = 0;
    uint8_t* m_Coverage = nullptr;  // no font this runner builds holds one
    int32_t m_OwnTexture = -1;
    TexturePageEntry* m_PageEntry = nullptr;
    bool m_OwnsPageEntry = false;
    int32_t m_GlyphCount = 0;
    FontGlyph** m_Glyphs = nullptr;  // sorted by code
    bool m_OwnsGlyphRecords = false;  // a package font's records lie in the package
    FontGlyph* m_GlyphRecords = nullptr;
    float m_ScaleX = 1.0f, m_ScaleY = 1.0f;
    float m_HalfTexel = 0.0f;
    uint8_t* m_FileData = nullptr;  // owned: the face reads from it
    int32_t m_FileSize = 0;
    GlyphCache m_Cache;
    GlyphCacheCell** m_GlyphCells = nullptr;  // parallel to m_Glyphs (file fonts only)

private:
    void LoadFreeTypeFont();
    int32_t FindIndex(uint16_t code) const;
    // Makes a glyph table of n records owned by the font.
    void MakeGlyphTable(int32_t n);
    void SortGlyphs();
};

// The codes the built-in font covers and its glyph table (Files/Font/BuiltinFont.cpp).
constexpr int32_t kBuiltinFontFirst = 32, kBuiltinFontLast = 136;
const BuiltinGlyphRect* BuiltinFont_Table();

// The debug font page (embedded image 15, 256 x 128): made on first need,
// forgotten by the text state at shutdown (its texture table entry owns it).
struct TexturePage;
extern TexturePage* g_DebugFontPage;
TexturePage* DebugFontPage_Make();
