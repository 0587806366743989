// System fonts by face name and style: fontconfig finds the file that best
// matches the face, weight and slant, FreeType opens it at a pixel height
// and renders glyphs as 8-bit coverage. This stands in for the platform's
// named fonts; nothing outside Host/ sees fontconfig or FreeType.
#pragma once

#include <cstdint>

namespace fonts {

struct FontFace;

struct FontRequest {
    const char* face;  // family name; null or "" for the default sans face
    // The height as a font is asked for by size: below 0 the character
    // height (em) in pixels, above 0 the cell height (ascent + descent),
    // 0 a default height.
    int32_t height;
    bool bold, italic;
};

struct FontMetrics {
    int32_t ascent, descent, lineHeight;  // pixels; descent is positive
    int32_t pixelSize;                    // the em size the face was opened at
};

struct GlyphImage {
    int32_t width, height;  // coverage rows, width bytes each
    int32_t left, top;      // from the pen position to the top-left (top up)
    int32_t advance;        // pixels
    const uint8_t* coverage;  // valid until the next glyph of this face
};

// Null when no font file can be found or opened.
FontFace* FontFace_Open(const FontRequest& request);
void FontFace_Close(FontFace* face);
// The file fontconfig chose (for the log and for tests).
const char* FontFace_File(const FontFace* face);
FontMetrics FontFace_Metrics(const FontFace* face);
// False when the face has no glyph for the code point.
bool FontFace_RenderGlyph(FontFace* face, uint32_t codePoint, GlyphImage* out);

}  // namespace fonts
