/*
 * Wraps FreeType faces made from font data in memory behind plain integer types and an opaque
 * handle. After opening a face, a caller sets its size and character map, finds glyph indices by
 * walking the map or by code, then loads a glyph and renders it. Loading and rendering share the
 * face's one glyph slot, so rendering works on whatever was loaded last, and the next load
 * replaces it.
 */
#include "Host/Fonts/MemoryFace.h"

#include "Host/Fonts/FreeTypeLibrary.h"

namespace fonts {

struct MemoryFace {
    FT_Face face;
};

int32_t FreeType_Init() {
    int error = 0;
    FreeType_Library(&error);
    return error;
}

int32_t MemoryFace_Open(const uint8_t* data, int64_t size, MemoryFace** out) {
    *out = nullptr;
    int error = 0;
    FT_Library library = FreeType_Library(&error);
    // The -1 keeps a missing library from being answered as 0, which would mean success.
    if (!library) return error ? error : -1;
    FT_Face face = nullptr;
    error = FT_New_Memory_Face(library, data, FT_Long(size), 0, &face);
    if (error != 0) return error;
    *out = new MemoryFace{face};
    return 0;
}

void MemoryFace_Close(MemoryFace* face) {
    if (!face) return;
    FT_Done_Face(face->face);
    delete face;
}

int32_t MemoryFace_SetCharSize(MemoryFace* face, int64_t height26) {
    return FT_Set_Char_Size(face->face, 0, FT_F26Dot6(height26), 0, 0);
}

int32_t MemoryFace_SelectUnicode(MemoryFace* face) { return FT_Select_Charmap(face->face, FT_ENCODING_UNICODE); }

uint32_t MemoryFace_FirstChar(MemoryFace* face, uint32_t* glyphIndex) {
    FT_UInt index = 0;
    FT_ULong code = FT_Get_First_Char(face->face, &index);
    *glyphIndex = index;
    return uint32_t(code);
}

uint32_t MemoryFace_NextChar(MemoryFace* face, uint32_t code, uint32_t* glyphIndex) {
    FT_UInt index = 0;
    FT_ULong next = FT_Get_Next_Char(face->face, code, &index);
    *glyphIndex = index;
    return uint32_t(next);
}

uint32_t MemoryFace_CharIndex(MemoryFace* face, uint32_t code) { return FT_Get_Char_Index(face->face, code); }

FaceSizeMetrics MemoryFace_SizeMetrics(const MemoryFace* face) {
    // A face without an active size answers zeros in all three fields instead of reading through
    // null.
    if (!face->face->size) return {};
    const FT_Size_Metrics& m = face->face->size->metrics;
    return {m.ascender, m.height, m.max_advance};
}

int32_t MemoryFace_LoadGlyph(MemoryFace* face, uint32_t glyphIndex, GlyphMetrics* metrics) {
    int32_t error = FT_Load_Glyph(face->face, glyphIndex, FT_LOAD_DEFAULT);
    // metrics may be null when the glyph is loaded only to be rendered; on failure it is left
    // untouched.
    if (error == 0 && metrics) {
        const FT_Glyph_Metrics& m = face->face->glyph->metrics;
        *metrics = {m.width, m.height, m.horiBearingX, m.horiBearingY, m.horiAdvance};
    }
    return error;
}

int32_t MemoryFace_RenderGlyph(MemoryFace* face, GlyphBitmap* bitmap) {
    FT_GlyphSlot slot = face->face->glyph;
    int32_t error = FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL);
    if (error != 0) return error;
    const FT_Bitmap& b = slot->bitmap;
    *bitmap = {int32_t(b.rows), int32_t(b.width), int32_t(b.pitch), int32_t(b.pixel_mode), b.buffer};
    return 0;
}

}  // namespace fonts
