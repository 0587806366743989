// The FONT chunk: {count, count offsets of font definitions}, then the
// character map in the body's last 512 bytes. Definitions, glyph records
// and page entries lie in the package, which stays loaded for the game;
// every one is checked to lie inside the file before it is used in place.
#include <cstring>

#include "Files/Font/FontTable.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Runner/PackageReader.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr uint64_t kDefinitionBytes = 44;
// 256 entries of 16 bits each.
constexpr uint64_t kCharMapBytes = 512;

// Records of 16-bit fields are used in place: their offsets must be even.
bool Aligned(PackageReader& r, uint64_t offset, const char* what) {
    return offset % 2 == 0 || r.Fail("%s at %llu is not aligned", what, static_cast<unsigned long long>(offset));
}

}  // namespace

// Checks each range with the reader before using it, then points into the package instead of
// copying. Nothing is sorted here, so the package must list glyphs in ascending code order for
// FindIndex to work.
bool CFontCL::LoadFromChunk(PackageReader& r, uint64_t at) {
    Clear();
    uint32_t nameOffset = 0, faceOffset = 0, bold = 0, italic = 0, firstWord = 0, entryOffset = 0, glyphCount = 0;
    int32_t size = 0, last = 0;
    float scale[2] = {1, 1};
    const char* face = nullptr;
    if (!r.Need(at, kDefinitionBytes, "a font definition") || !r.U32(at, nameOffset, "a font definition") ||
        !r.U32(at + 4, faceOffset, "a font definition") || !r.I32(at + 8, size, "a font definition") ||
        !r.U32(at + 12, bold, "a font definition") || !r.U32(at + 16, italic, "a font definition") ||
        !r.U32(at + 20, firstWord, "a font definition") || !r.I32(at + 24, last, "a font definition") ||
        !r.U32(at + 28, entryOffset, "a font definition") || !r.U32(at + 40, glyphCount, "a font definition") ||
        !r.CString(faceOffset, face, "the face name of a font"))
        return false;
    // Copied bytewise because the definition's own offset is not checked for alignment; the first
    // Need already covers these 8 bytes.
    std::memcpy(scale, r.Data() + at + 32, sizeof scale);
    // The count is widened before multiplying: 0x40000000 glyphs times 4 would wrap to 0 in 32
    // bits and pass the check.
    if (!r.Need(at + kDefinitionBytes, uint64_t(glyphCount) * 4, "the glyph table of a font")) return false;
    TexturePageEntry* entry = nullptr;
    if (entryOffset != 0) {
        if (!r.Need(entryOffset, sizeof(TexturePageEntry), "the page entry of a font") ||
            !Aligned(r, entryOffset, "the page entry of a font"))
            return false;
        entry = reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(r.Data()) + entryOffset);
    }
    // m_OwnsPageEntry is false after Clear, so the package's memory is not freed with the font.
    m_PageEntry = entry;
    m_Size = size;
    m_Bold = bold != 0;
    m_Italic = italic != 0;
    m_First = int32_t(firstWord & 0xFFFF);
    // The word packs three values: 0x04010020 gives first code 32, charset 1 and antialias 3. A
    // zero byte leaves its field alone, and Clear does not reset these two either.
    if ((firstWord >> 16) & 0xFF) m_Charset = int32_t((firstWord >> 16) & 0xFF);
    if (firstWord >> 24) m_Antialias = int32_t(firstWord >> 24) - 1;
    m_Last = last;
    m_PageWidth = entry ? entry->w : 0;
    m_PageHeight = entry ? entry->h : 0;
    m_ScaleX = scale[0];
    m_ScaleY = scale[1];
    m_GlyphCount = int32_t(glyphCount);
    m_Glyphs = static_cast<FontGlyph**>(MEM_ALLOC_CLEAR(sizeof(FontGlyph*) * (size_t(glyphCount) + 1)));
    for (uint32_t i = 0; i < glyphCount; ++i) {
        uint32_t offset = 0;
        if (!r.U32(at + kDefinitionBytes + 4 * uint64_t(i), offset, "a glyph offset") ||
            !r.Need(offset, sizeof(FontGlyph), "a glyph of a font") || !Aligned(r, offset, "a glyph of a font")) {
            // Cuts the table to the glyphs already set, so a lookup cannot reach a null pointer.
            m_GlyphCount = int32_t(i);
            return false;
        }
        m_Glyphs[i] = reinterpret_cast<FontGlyph*>(const_cast<uint8_t*>(r.Data()) + offset);
        if (m_Glyphs[i]->height > m_LineHeight) m_LineHeight = m_Glyphs[i]->height;
    }
    // The name is a copy, unlike the glyphs, because Clear frees it.
    m_Name = VM_StrDup(face);
    return true;
}

// Replaces all loaded fonts. Errors inside the loop only break out; the reader's state then
// decides between success and emptying the table.
bool Font_Load(PackageReader& r, uint64_t body, uint64_t length) {
    Font_FreeAll();
    uint32_t count = 0;
    uint64_t entries = 0;
    if (!r.OffsetTable(body, length, count, entries, "the font table")) return false;
    // Two fonts need at least 4 + 8 + 512 = 524 bytes.
    if (length < 4 + 4 * uint64_t(count) + kCharMapBytes)
        return r.Fail("the font table has no room for its character map");
    const uint64_t map = body + length - kCharMapBytes;
    for (int i = 0; i < 256; ++i)
        if (!r.U16(map + 2 * uint64_t(i), g_FontCharMap[i], "the font character map")) return false;
    g_Fonts.Grow(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0, nameOffset = 0;
        const char* name = nullptr;
        if (!r.U32(entries + 4 * uint64_t(i), offset, "a font offset")) break;
        // A zero offset is skipped but still uses up its index, so later fonts keep their numbers.
        if (offset == 0) continue;
        if (!r.U32(offset, nameOffset, "a font definition") || !r.CString(nameOffset, name, "the name of a font")) break;
        CFontCL* font = MEM_NEW(CFontCL);
        // Stored before loading, so that Font_FreeAll can reach it if the load fails.
        g_Fonts.items[i] = font;
        g_Fonts.SetName(int32_t(i), name);
        if (!font->LoadFromChunk(r, offset)) break;
    }
    if (r.Ok()) return true;
    Font_FreeAll();  // a damaged chunk leaves no half-read table behind
    return false;
}
