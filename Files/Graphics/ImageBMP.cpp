// Windows bitmap files (uncompressed 1-, 4-, 8-, 24- and 32-bit) decoded
// into 0xAARRGGBB rows from the top. Every image is opaque: the fourth byte
// of a 32-bit file is padding in the files games carry. The header, the
// palette and every row are checked against the file's size first.
#include <climits>
#include <cstring>

#include "Files/Graphics/ImageDecode.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int64_t kFileHeaderSize = 14, kInfoHeaderSize = 40;

uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// What one file says, checked against its size.
struct BmpFile {
    int32_t width, height, bits;
    bool topDown;
    int64_t dataOffset, filePitch;
    const uint8_t* palette;  // 4-byte entries (blue, green, red, reserved)
    int32_t paletteCount;
};

bool ParseBmp(const uint8_t* f, uint64_t size, BmpFile& out) {
    if (size < uint64_t(kFileHeaderSize + kInfoHeaderSize) || size > uint64_t(INT64_MAX)) return false;
    const int64_t fileSize = int64_t(size);
    int64_t infoSize = Get32(f + 14);
    int32_t width = int32_t(Get32(f + 18)), height = int32_t(Get32(f + 22));
    int32_t bits = Get16(f + 28);
    uint32_t compression = Get32(f + 30);
    if (infoSize < kInfoHeaderSize || kFileHeaderSize + infoSize > fileSize || compression != 0) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    // The lowest height has no positive counterpart.
    if (height == INT32_MIN) return false;
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) return false;
    const int64_t filePitch = (int64_t(width) * bits + 31) / 32 * 4;
    const int64_t dataOffset = Get32(f + 10);
    if (dataOffset < kFileHeaderSize + infoSize || dataOffset > fileSize || filePitch * height > fileSize - dataOffset)
        return false;
    out = {width, height, bits, topDown, dataOffset, filePitch, nullptr, 0};
    if (bits <= 8) {
        int64_t count = Get32(f + 46);
        if (count == 0 || count > (int64_t(1) << bits)) count = int64_t(1) << bits;
        // The palette lies between the info header and the pixels.
        const int64_t paletteAt = kFileHeaderSize + infoSize;
        const int64_t room = (dataOffset - paletteAt) / 4;
        if (count > room) count = room;
        if (count < 1) return false;
        out.palette = f + paletteAt;
        out.paletteCount = int32_t(count);
    }
    return true;
}

// The palette index of pixel x of a 1-, 4- or 8-bit file row.
uint32_t PaletteIndex(const uint8_t* row, int32_t bits, int32_t x) {
    if (bits == 8) return row[x];
    if (bits == 4) return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

uint32_t Pixel(const BmpFile& f, const uint8_t* row, int32_t x) {
    if (!f.palette) {
        const uint8_t* p = row + int64_t(x) * (f.bits / 8);
        return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    const uint32_t index = PaletteIndex(row, f.bits, x);
    // An index past the palette the file holds reads as black.
    if (int32_t(index) >= f.paletteCount) return 0xFF000000u;
    const uint8_t* e = f.palette + 4 * index;
    return 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
}

}  // namespace

bool IsBMP(const uint8_t* data, uint64_t size) { return size >= 2 && data[0] == 'B' && data[1] == 'M'; }

uint32_t* DecodeBMP(const uint8_t* data, uint64_t size, int32_t* width, int32_t* height) {
    BmpFile f;
    if (!data || !IsBMP(data, size) || !ParseBmp(data, size, f)) return nullptr;
    auto* out = static_cast<uint32_t*>(MEM_ALLOC(size_t(f.width) * size_t(f.height) * 4));
    for (int32_t y = 0; y < f.height; ++y) {
        // File rows are padded to 4 bytes and stored bottom row first
        // unless the height was negative.
        const int32_t fileRow = f.topDown ? y : f.height - 1 - y;
        const uint8_t* in = data + f.dataOffset + int64_t(fileRow) * f.filePitch;
        uint32_t* dst = out + size_t(y) * size_t(f.width);
        for (int32_t x = 0; x < f.width; ++x) dst[x] = Pixel(f, in, x);
    }
    *width = f.width;
    *height = f.height;
    return out;
}
