// PNG encoding into memory, so that images are written to files through
// the save area like every other file the runner writes.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "Files/Graphics/ImageDecode.h"
#include "Platform/MemoryManager.h"

namespace {

// State of one encoding, owned by EncodePNG's frame. Because it lies outside Encode, where the
// setjmp is, its buffers and stage keep their latest values after a jump.
struct PNGWriter {
    png_structp png;
    png_infop info;
    uint8_t* bytes;
    size_t size, capacity;
    uint8_t* row;
    PNGStage stage;
};

void WriteToMemory(png_structp png, png_bytep data, png_size_t count) {
    auto* w = static_cast<PNGWriter*>(png_get_io_ptr(png));
    if (w->size + count > w->capacity) {
        // Doubling keeps the number of reallocations low while libpng writes in small pieces. With
        // 4000 bytes held and 5000 to add, 9000 are needed, so 4096 grows to 8192 and then 16384.
        size_t capacity = w->capacity ? w->capacity : 4096;
        while (capacity < w->size + count) capacity *= 2;
        w->bytes = static_cast<uint8_t*>(MEM_REALLOC(w->bytes, capacity));
        w->capacity = capacity;
    }
    std::memcpy(w->bytes + w->size, data, count);
    w->size += count;
}
void Flush(png_structp) {}
void Warn(png_structp, png_const_charp) {}
void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// The steps that can long-jump sit in this one frame, which holds nothing
// to destroy; the stage says how far it got.
bool Encode(PNGWriter* w, const uint32_t* argb, int32_t width, int32_t height) {
    // The stage is set before each step, so after a jump it names the step that failed.
    w->stage = PNGStage::InitIO;
    if (setjmp(png_jmpbuf(w->png))) return false;
    png_set_write_fn(w->png, w, WriteToMemory, Flush);
    w->stage = PNGStage::Header;
    png_set_IHDR(w->png, w->info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w->png, w->info);
    w->stage = PNGStage::Bytes;
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* in = argb + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) {
            uint32_t p = in[x];
            uint8_t* o = w->row + 4 * x;
            // PNG wants the bytes in the order R, G, B, A: 0x80102030 is written as 10 20 30 80
            // (hex). Shifting makes this independent of the machine's byte order.
            o[0] = uint8_t(p >> 16), o[1] = uint8_t(p >> 8), o[2] = uint8_t(p), o[3] = uint8_t(p >> 24);
        }
        png_write_row(w->png, w->row);
    }
    w->stage = PNGStage::End;
    png_write_end(w->png, nullptr);
    w->stage = PNGStage::Done;
    return true;
}

}  // namespace

// Expects rows packed top to bottom without padding. The result belongs to the caller; on failure
// it is null and size is 0.
uint8_t* EncodePNG(const uint32_t* argb, int32_t width, int32_t height, int32_t* size, PNGStage* failedAt) {
    *size = 0;
    PNGWriter w{};
    w.stage = PNGStage::CreateWrite;
    uint8_t* out = nullptr;
    // Refused arguments leave the stage at CreateWrite, the same answer as when libpng cannot
    // create its write struct.
    if (argb && width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide) {
        w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Warn);
        if (w.png) {
            w.stage = PNGStage::CreateInfo;
            w.info = png_create_info_struct(w.png);
        }
        if (w.info) {
            w.row = static_cast<uint8_t*>(MEM_ALLOC(size_t(width) * 4));
            // The size is reported as int32_t, so a longer file is dropped here.
            if (Encode(&w, argb, width, height) && w.size <= 0x7FFFFFFF) {
                out = w.bytes;
                *size = int32_t(w.size);
                // Ownership has passed to the caller, so the release below must not see the
                // buffer.
                w.bytes = nullptr;
            }
        }
        if (w.png) png_destroy_write_struct(&w.png, w.info ? &w.info : nullptr);
    }
    MEM_FREE(w.row);
    MEM_FREE(w.bytes);
    if (failedAt) *failedAt = w.stage;
    return out;
}
