/*
 * Turns bitmap files and raw pixels into one memory form, a header block followed by unpadded rows
 * from the top, and keeps that block for its owner. File bytes are first checked as a whole, and
 * only then is a block allocated and filled row by row, so a rejected file leaves no half-built
 * image. Raw 32-bit pixels are wrapped in the same header, and each bitmap made from them adopts
 * its own copy of that block. Width, height and format can also be set by hand, in which case the
 * first lock allocates the storage from them.
 */
#include "Files/Graphics/Bitmap.h"

#include <cstring>

#include "Files/Support/MemoryStream.h"
#include "Platform/MemoryManager.h"

namespace {

// Block offsets (file offsets less the two magic bytes).
constexpr int32_t kFileSizeAt = 0, kDataOffsetAt = 8, kInfoSizeAt = 12, kWidthAt = 16, kHeightAt = 20,
                  kPlanesAt = 24, kBitsAt = 26, kCompressionAt = 28, kColoursUsedAt = 44;

// Reads byte by byte, because header fields need not be aligned once the two magic bytes are gone.
// Each byte is widened before its shift, so a high top byte cannot overflow a signed int.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// A zero-filled block: the 52-byte header of a width x height image of
// the given bits, its pixels right after it.
uint8_t* NewBlock(int32_t width, int32_t height, int32_t bits, size_t pixelBytes) {
    // The clear matters: header fields not written below, such as compression and colours used,
    // must read as 0.
    auto* block = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(kBitmapHeaderSize + pixelBytes));
    // The size field still counts the two magic bytes: a 2 x 2 image of 32 bits has 16 pixel bytes
    // and stores 52 + 2 + 16 = 70.
    Put32(block + kFileSizeAt, uint32_t(kBitmapHeaderSize + 2 + pixelBytes));
    // This offset counts from the start of the block, unlike the one in a file, which counts the
    // magic bytes too. InitFromMemory relies on that.
    Put32(block + kDataOffsetAt, kBitmapHeaderSize);
    Put32(block + kInfoSizeAt, 40);
    Put32(block + kWidthAt, uint32_t(width));
    Put32(block + kHeightAt, uint32_t(height));
    Put16(block + kPlanesAt, 1);
    Put16(block + kBitsAt, uint16_t(bits));
    return block;
}

// What one bitmap file says, checked against its size.
struct BmpFile {
    const uint8_t* bytes;  // the whole file, magic included
    int64_t size;
    // The height is positive here; its sign in the file has moved to topDown.
    int32_t width, height, bits;
    bool topDown;
    // The offset counts from the first byte of the file, and the pitch includes the row padding.
    int64_t dataOffset, filePitch;
    const uint8_t* palette;  // 4-byte entries (blue, green, red, reserved)
    int32_t paletteCount;
};

// Returns true only when the rows and the palette entries it reports lie inside the file. After
// false, out may be partly filled and must not be used.
bool ParseBmp(const uint8_t* f, int64_t size, BmpFile& out) {
    if (size < 14 + 40 || Get16(f) != 19778) return false;
    const uint8_t* h = f + 2;  // block offsets from here
    // Widened from unsigned 32 bits, so a huge value stays positive and fails the size test below
    // instead of wrapping.
    int64_t infoSize = Get32(h + kInfoSizeAt);
    int32_t width = int32_t(Get32(h + kWidthAt)), height = int32_t(Get32(h + kHeightAt));
    int32_t bits = Get16(h + kBitsAt);
    uint32_t compression = Get32(h + kCompressionAt);
    if (infoSize < 40 || 14 + infoSize > size || compression != 0) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    bool topDown = height < 0;
    // The lowest height has no positive counterpart.
    if (height == INT32_MIN) return false;
    if (topDown) height = -height;
    if (width < 1 || height < 1 || width > kBitmapMaxSide || height > kBitmapMaxSide) return false;
    // Rounds a row up to whole 4-byte units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, so 16 bytes of which 15 hold pixels.
    int64_t filePitch = (int64_t(width) * bits + 31) / 32 * 4;
    int64_t dataOffset = Get32(h + kDataOffsetAt);
    // The order counts: once the offset is known not to exceed the size, the subtraction cannot go
    // negative. The product is taken in 64 bits.
    if (dataOffset < 14 + infoSize || dataOffset > size || filePitch * height > size - dataOffset) return false;
    // A null palette is what later tells LoadFromStream that the rows can be copied as they are.
    out = {f, size, width, height, bits, topDown, dataOffset, filePitch, nullptr, 0};
    if (bits <= 8) {
        int64_t count = Get32(h + kColoursUsedAt);
        // Zero stands for the full palette, 16 entries at 4 bits, and larger counts are cut to
        // that.
        if (count == 0 || count > (int64_t(1) << bits)) count = int64_t(1) << bits;
        // The palette lies between the info header and the pixels.
        int64_t paletteAt = 14 + infoSize;
        // Pixels at 118 after a 40-byte info header leave (118 - 54) / 4 = 16 entries. A file
        // claiming more gets only those, so no pixel byte is read as a colour.
        int64_t room = (dataOffset - paletteAt) / 4;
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
    // The left pixel of a pair sits in the high half: byte 0x2F gives 2 for an even x and 15 for
    // an odd one.
    if (bits == 4) return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
    // The leftmost pixel is the highest bit, so x = 9 reads bit 6 of the second byte.
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

}  // namespace

int32_t Bitmap_FormatFromBits(int32_t bits) {
    switch (bits) {
        case 1: return kBitmapFormat1;
        case 4: return kBitmapFormat4;
        case 8: return kBitmapFormat8;
        case 15: return kBitmapFormat15;
        case 16: return kBitmapFormat16;
        case 24: return kBitmapFormat24;
        // Unlisted depths count as 32-bit, matching the 4 bytes per pixel that Bitmap_Pitch gives
        // unlisted formats.
        default: return kBitmapFormat32;
    }
}

int32_t Bitmap_Pitch(int32_t format, int32_t width) {
    if (width < 0) width = 0;
    switch (format) {
        case kBitmapFormat1: return width / 8;
        case kBitmapFormat4: return width / 2;
        case kBitmapFormat8: return width;
        case kBitmapFormat15:
        case kBitmapFormat16: return 2 * width;
        case kBitmapFormat24: return 3 * width;
        default: return 4 * width;
    }
}

// m_data points into m_block, so the block is the only thing to free.
TBitmap::~TBitmap() { MEM_FREE(m_block); }

// The three setters change only the numbers and the pitch. A block that already exists keeps its
// size, so new values reach the storage only through a Lock made while there is no block, for
// instance after FreeData.
void TBitmap::SetWidth(int32_t width) {
    m_width = width;
    ++m_changes;
    Recompute();
}

void TBitmap::SetHeight(int32_t height) {
    m_height = height;
    ++m_changes;
    Recompute();
}

void TBitmap::SetFormat(int32_t format) {
    m_format = format;
    ++m_changes;
    Recompute();
}

uint8_t* TBitmap::Lock(int32_t row, uint8_t** rowPointer, int32_t* pitch) {
    if (!m_block) {
        int32_t h = m_height > 0 ? m_height : 0;
        m_blockSize = kBitmapHeaderSize + m_pitch * h;
        m_block = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(size_t(m_blockSize)));
        Put32(m_block + kDataOffsetAt, kBitmapHeaderSize);
        m_data = m_block + kBitmapHeaderSize;
    }
    if (pitch) *pitch = m_pitch;
    // With a pitch of 8 and 4 rows, row 3 ends at byte 32 and is inside, while row 4 would end at
    // 40 and gives null.
    if (rowPointer) {
        // A row outside the block answers null rather than an address past it.
        bool inside = row >= 0 && int64_t(row + 1) * m_pitch <= int64_t(m_blockSize - (m_data - m_block));
        *rowPointer = inside ? m_data + int64_t(row) * m_pitch : nullptr;
    }
    return m_data;
}

void TBitmap::CopyFrom(const IBitmap& base) {
    // The cast is unchecked, so the argument must really be a TBitmap.
    const auto& other = static_cast<const TBitmap&>(base);
    FreeData();
    m_width = other.m_width;
    m_height = other.m_height;
    m_format = other.m_format;
    m_pitch = other.m_pitch;
    // Without a source block only the measures are copied, and a later Lock allocates from them.
    if (other.m_block) {
        m_block = static_cast<uint8_t*>(MEM_ALLOC(size_t(other.m_blockSize)));
        std::memcpy(m_block, other.m_block, size_t(other.m_blockSize));
        m_blockSize = other.m_blockSize;
        // Rebases the pointer by its distance from the block start, since an adopted block may
        // hold its pixels further in than 52 bytes.
        m_data = m_block + (other.m_data - other.m_block);
    }
}

// Width, height, format and pitch survive, so a following Lock allocates a fresh zeroed block of
// the same shape.
void TBitmap::FreeData() {
    MEM_FREE(m_block);
    m_block = m_data = nullptr;
    m_blockSize = 0;
    ++m_changes;
}

// Ownership passes with the call: the block is either kept or freed here, so the caller must not
// use or free it afterwards.
void TBitmap::InitFromMemory(uint8_t* block, int32_t size) {
    FreeData();
    if (!block) return;
    // A block too short for a header gets offset -1, which the next test refuses, so no field is
    // read past its end.
    int64_t offset = size >= kBitmapHeaderSize ? int64_t(Get32(block + kDataOffsetAt)) : -1;
    int32_t width = size >= kBitmapHeaderSize ? int32_t(Get32(block + kWidthAt)) : 0;
    int32_t height = size >= kBitmapHeaderSize ? int32_t(Get32(block + kHeightAt)) : 0;
    // The sum is made in 64 bits. A 2 x 2 image at offset 52 needs 68 bytes; extra bytes after the
    // pixels are accepted.
    if (offset < kBitmapHeaderSize || width < 0 || height < 0 || width > kBitmapMaxSide || height > kBitmapMaxSide ||
        offset + int64_t(width) * height * 4 > size) {
        MEM_FREE(block);
        return;
    }
    m_block = block;
    m_blockSize = size;
    m_data = block + offset;
    m_width = width;
    m_height = height;
    m_format = kBitmapFormat32;
    m_pitch = 4 * width;
}

// The old block goes first, so a failed load leaves no pixels. The stream is moved to its end only
// on success.
void TBitmap::LoadFromStream(CStream* stream) {
    FreeData();
    if (!stream || stream->GetPosition() >= stream->GetSize()) return;
    BmpFile f;
    if (!ParseBmp(stream->GetData(), stream->GetSize(), f)) return;
    // Paletted files become 32-bit, every other depth keeps its bytes.
    int32_t format = f.bits <= 8 ? kBitmapFormat32 : Bitmap_FormatFromBits(f.bits);
    // The memory pitch has no padding: 5 pixels of 24 bits take 15 bytes here against 16 in the
    // file.
    int32_t pitch = Bitmap_Pitch(format, f.width);
    uint8_t* block = NewBlock(f.width, f.height, format == kBitmapFormat32 ? 32 : f.bits, size_t(pitch) * f.height);
    uint8_t* out = block + kBitmapHeaderSize;
    for (int32_t y = 0; y < f.height; ++y) {
        // File rows are padded to 4 bytes and stored bottom row first
        // unless the height was negative.
        int32_t fileRow = f.topDown ? y : f.height - 1 - y;
        // In a bottom-up file of height 3, y = 0 reads file row 2 and y = 2 reads file row 0.
        const uint8_t* in = f.bytes + f.dataOffset + int64_t(fileRow) * f.filePitch;
        uint8_t* dst = out + size_t(y) * size_t(pitch);
        if (!f.palette) {
            // Copies the memory pitch, not the file pitch, which drops the padding bytes.
            std::memcpy(dst, in, size_t(pitch));
            continue;
        }
        for (int32_t x = 0; x < f.width; ++x) {
            uint32_t index = PaletteIndex(in, f.bits, x);
            // An index past the palette the file holds reads as black.
            uint32_t argb = 0xFF000000u;
            if (int32_t(index) < f.paletteCount) {
                const uint8_t* e = f.palette + 4 * index;
                // The reserved fourth byte is ignored and alpha stays 255: entry bytes 0x10, 0x20,
                // 0x30 become 0xFF302010.
                argb |= uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
            }
            Put32(dst + 4 * x, argb);
        }
    }
    m_block = block;
    // Cannot overflow: the largest sides at 4 bytes per pixel give 2^30 bytes plus the header.
    m_blockSize = kBitmapHeaderSize + pitch * f.height;
    m_data = out;
    m_width = f.width;
    m_height = f.height;
    m_format = format;
    m_pitch = pitch;
    // FreeData has already counted once, so a successful load raises the count by two.
    ++m_changes;
    stream->SetPosition(stream->GetSize());
}

TBitmap* TBitmap_Create() { return MEM_NEW(TBitmap); }
// Counterpart of TBitmap_Create, whose object comes from MEM_NEW and so must go back through
// MEM_DELETE.
void TBitmap_Delete(IBitmap* bitmap) { MEM_DELETE(bitmap); }

BitmapLoader::BitmapLoader(const uint32_t* pixels, int32_t width, int32_t height) {
    // Sides above kBitmapMaxSide are refused too. The frame count then stays 0, and MakeTBitmap
    // answers null for every frame.
    if (!pixels || width < 1 || height < 1 || width > kBitmapMaxSide || height > kBitmapMaxSide) return;
    size_t bytes = size_t(width) * size_t(height) * 4;
    m_block = NewBlock(width, height, 32, bytes);
    std::memcpy(m_block + kBitmapHeaderSize, pixels, bytes);
    m_blockSize = int32_t(kBitmapHeaderSize + bytes);
    m_frames = 1;
}

BitmapLoader::~BitmapLoader() { MEM_FREE(m_block); }

TBitmap* BitmapLoader::MakeTBitmap(int32_t frame) const {
    if (frame < 0 || frame >= m_frames) return nullptr;
    auto* copy = static_cast<uint8_t*>(MEM_ALLOC(size_t(m_blockSize)));
    std::memcpy(copy, m_block, size_t(m_blockSize));
    TBitmap* bitmap = TBitmap_Create();
    // The bitmap takes over the copy, so it is not freed here. The check inside passes exactly, as
    // 52 + width * height * 4 is the block size.
    bitmap->InitFromMemory(copy, m_blockSize);
    return bitmap;
}
