/*
 * Picks a decoder from the first bytes of an in-memory image and gives back pixels the caller
 * owns. PNG goes through one shared reader, so both entry points reset that reader before using
 * it, and concurrent calls would disturb each other.
 */
#include "Files/Graphics/ImageDecode.h"

#include <cstring>

#include "Platform/MemoryManager.h"

namespace {
bool IsPNG(const uint8_t* d, uint64_t n) { return n >= 8 && std::memcmp(d, "\x89PNG", 4) == 0; }
bool IsJPEG(const uint8_t* d, uint64_t n) { return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }
// Four bytes cover both GIF87a and GIF89a.
bool IsGIF(const uint8_t* d, uint64_t n) { return n >= 6 && std::memcmp(d, "GIF8", 4) == 0; }
}  // namespace

uint32_t* Image_Decode(const uint8_t* data, uint64_t size, int32_t* width, int32_t* height) {
    if (!data) return nullptr;
    if (IsJPEG(data, size)) return DecodeJPEG(data, size, width, height);
    if (IsGIF(data, size)) return DecodeGIF(data, size, width, height);
    if (IsBMP(data, size)) return DecodeBMP(data, size, width, height);
    if (!IsPNG(data, size)) return nullptr;
    // The shared reader may hold another image: start from a fresh one, and
    // hand the caller a block of its own.
    FreePNGReader();
    int32_t w = -1, h = -1;
    uint32_t* pixels = DecodePNG(data, size, &w, &h, false);
    // Stays null when decoding fails, and the caller's width and height are then left unwritten.
    uint32_t* out = nullptr;
    if (pixels) {
        out = static_cast<uint32_t*>(MEM_ALLOC(size_t(w) * size_t(h) * 4));
        std::memcpy(out, pixels, size_t(w) * size_t(h) * 4);
        *width = w;
        *height = h;
    }
    // Ends the life of pixels, so it must follow the copy.
    FreePNGReader();
    return out;
}

bool Image_GetInfo(const uint8_t* data, uint64_t size, int32_t* width, int32_t* height) {
    if (!data) return false;
    if (IsPNG(data, size)) {
        FreePNGReader();
        return GetPNGInfo(data, size, width, height, false);
    }
    // These formats cost a full decode and a temporary block of width x height x 4 bytes.
    uint32_t* pixels = Image_Decode(data, size, width, height);
    MEM_FREE(pixels);
    return pixels != nullptr;
}
