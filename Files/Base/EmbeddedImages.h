// The table of images built into the program: {count: int32, count ×
// {size: int32, offset: int32}}, image i being size bytes at table start +
// offset. Entries 1 to 14 are the particle shapes (64 × 64), entry 15 the
// debug font page (256 × 128); entry 0 is empty. Our images are made by our
// own code at first use, as uncompressed 32-bit DDS files (A8R8G8B8, white
// with the shape in the alpha channel).
//
// Turning an entry into a texture (EmbeddedImage_CreateTexture) belongs to
// the renderer; this file holds the data side only.
#pragma once

#include <cstdint>
#include <vector>

struct EmbeddedImageEntry {
    int32_t size;
    int32_t offset;
};

// Records the table and the sum of its images' sizes. Called first by the
// globals' initialisation. null unregisters.
void EmbeddedImages_Register(const void* table);
// Registers the program's own table (EmbeddedImages_BuiltInTable).
void EmbeddedImages_RegisterBuiltIn();
// The program's own table, built once on first call and kept for the process.
const void* EmbeddedImages_BuiltInTable();

const void* EmbeddedImages_Table();
int32_t EmbeddedImages_Count();
int64_t EmbeddedImages_TotalSize();
// Image index's bytes and size; an index outside 0..count-1 (or nothing
// registered, or an empty entry) gives null and 0.
const uint8_t* EmbeddedImage_Data(int32_t index);
int32_t EmbeddedImage_Size(int32_t index);

// Indices other Parts ask for.
constexpr int32_t kEmbeddedImageFirstParticleShape = 1;  // shapes 0..13 are entries 1..14
constexpr int32_t kEmbeddedImageParticleShapeCount = 14;
constexpr int32_t kEmbeddedImageDebugFont = 15;
constexpr int32_t kEmbeddedImageCount = 16;
constexpr int32_t kParticleImageSize = 64;
constexpr int32_t kDebugFontPageWidth = 256;
constexpr int32_t kDebugFontPageHeight = 128;

// The debug font page's layout: character codes 32 to 136, one 16 × 16 cell
// each, 16 cells to a row in code order. Each glyph is a 5 × 7 pixel design
// drawn twice the size; answers its rectangle on the page (false outside 32..136).
constexpr int32_t kDebugFontFirstCode = 32;
constexpr int32_t kDebugFontLastCode = 136;
bool EmbeddedImages_DebugFontGlyph(int32_t code, int32_t* x, int32_t* y, int32_t* width, int32_t* height);

// A 32-bit uncompressed DDS file (A8R8G8B8) of width × height pixels given
// as 0xAARRGGBB words, row by row from the top.
std::vector<uint8_t> DDS_WriteA8R8G8B8(int32_t width, int32_t height, const uint32_t* pixels);
