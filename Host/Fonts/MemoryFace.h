// Font faces read from a font file held in memory (fonts a game loads at
// run time): the calls the glyph cache makes, with lengths in 26.6 fixed
// point as FreeType gives them. Every call answers FreeType's error code
// (0 for success). Nothing outside Host/ sees FreeType.
#pragma once

#include <cstdint>

namespace fonts {

struct MemoryFace;

// Pixel modes of a rendered glyph, by FreeType's numbers.
enum GlyphPixelMode : int32_t {
    kPixelModeMono = 1,   // 1 bit per pixel, most significant bit first
    kPixelModeGray = 2,   // 8 bits
    kPixelModeGray2 = 3,  // 2 bits per pixel, most significant pair first
    kPixelModeGray4 = 4,  // 4 bits per pixel, high nibble first
    kPixelModeLcd = 5,
    kPixelModeLcdV = 6,
};

struct FaceSizeMetrics {
    int64_t ascender, height, maxAdvance;  // 26.6
};

struct GlyphMetrics {
    int64_t width, height, bearingX, bearingY, advance;  // 26.6
};

// Rows of the glyph last rendered: valid until the face's next glyph call.
struct GlyphBitmap {
    int32_t rows, width, pitch;  // pitch: bytes from one row to the next (may be negative)
    int32_t pixelMode;
    const uint8_t* buffer;
};

// Makes the shared library when it is not made yet.
int32_t FreeType_Init();
// Face 0 of the file; the data must outlive the face.
int32_t MemoryFace_Open(const uint8_t* data, int64_t size, MemoryFace** out);
void MemoryFace_Close(MemoryFace* face);
// The character height in 26.6 points at the default resolution (one point
// is one pixel); the width follows the height.
int32_t MemoryFace_SetCharSize(MemoryFace* face, int64_t height26);
int32_t MemoryFace_SelectUnicode(MemoryFace* face);
// The character map in order: glyph index 0 ends the walk.
uint32_t MemoryFace_FirstChar(MemoryFace* face, uint32_t* glyphIndex);
uint32_t MemoryFace_NextChar(MemoryFace* face, uint32_t code, uint32_t* glyphIndex);
uint32_t MemoryFace_CharIndex(MemoryFace* face, uint32_t code);
FaceSizeMetrics MemoryFace_SizeMetrics(const MemoryFace* face);
// Loads a glyph with the default flags.
int32_t MemoryFace_LoadGlyph(MemoryFace* face, uint32_t glyphIndex, GlyphMetrics* metrics);
// Renders the glyph last loaded in the normal mode.
int32_t MemoryFace_RenderGlyph(MemoryFace* face, GlyphBitmap* bitmap);

}  // namespace fonts
