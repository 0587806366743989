/*
 * Turns an embedded DDS image into a texture. The header is checked field by field, the pixels are
 * copied into a temporary ARGB vector, and that vector goes to the texture maker; an entry that
 * fails a check gives -1 before a texture is made.
 */
#include "Files/Graphics/EmbeddedTexture.h"

#include <cstring>
#include <vector>

#include "Files/Base/EmbeddedImages.h"
#include "Files/Graphics/Graphics_Texture.h"

namespace {

constexpr uint32_t kDdsMagic = 0x20534444u;  // "DDS "
constexpr uint32_t kHeaderBytes = 128;       // magic + 124-byte header
constexpr uint32_t kPixelFormatRgb = 0x40;
constexpr int32_t kLargestSide = 4096;

// Assembles a little-endian word byte by byte, so p needs no alignment: bytes 44 44 53 20 give
// 0x20534444.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The one reader of our DDS images: A8R8G8B8 with the usual masks, whose
// pixels fit in the entry. Answers the pixels as ARGB words, row by row.
bool ReadDds(const uint8_t* data, int32_t size, int32_t& width, int32_t& height, std::vector<uint32_t>& pixels) {
    if (!data || size < int32_t(kHeaderBytes)) return false;
    if (U32(data) != kDdsMagic || U32(data + 4) != 124) return false;
    height = int32_t(U32(data + 12));
    width = int32_t(U32(data + 16));
    // A stored side above 0x7FFFFFFF has turned negative by now and fails the first tests.
    if (width < 1 || height < 1 || width > kLargestSide || height > kLargestSide) return false;
    if (!(U32(data + 80) & kPixelFormatRgb) || U32(data + 84) != 0 || U32(data + 88) != 32) return false;
    if (U32(data + 92) != 0x00FF0000u || U32(data + 96) != 0x0000FF00u || U32(data + 100) != 0x000000FFu ||
        U32(data + 104) != 0xFF000000u)
        return false;
    const size_t count = size_t(width) * size_t(height);
    // size is at least 128 here, so the subtraction cannot wrap. A 2 x 2 image needs 16 bytes
    // after the header; surplus bytes are ignored.
    if (size_t(size) - kHeaderBytes < count * 4) return false;
    pixels.resize(count);
    for (size_t i = 0; i < count; ++i) pixels[i] = U32(data + kHeaderBytes + 4 * i);
    return true;
}

}  // namespace

int32_t EmbeddedImage_CreateTexture(int32_t index) {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    if (!ReadDds(EmbeddedImage_Data(index), EmbeddedImage_Size(index), width, height, pixels)) return -1;
    return Texture_CreateFromData(width, height, pixels.data(), uint64_t(pixels.size()) * 4);
}
