/*
 * Decodes a PNG from memory into 8-bit B, G, R, A pixels, or reads just its dimensions. MakeReader
 * wraps the input, ReadPNG drives libpng over it, and Destroy releases a reader in whatever state
 * ReadPNG left it. A successful decode stays in g_PNGReader, which owns the pixels handed out, so
 * callers copy or use them first and then call FreePNGReader. On failure nothing is kept and both
 * dimensions become -1.
 */
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Graphics/ImageDecode.h"
#include "Platform/MemoryManager.h"

namespace {

struct PNGReader {
    bool error;
    const uint8_t* data;
    uint64_t size;
    uint64_t at;
    int32_t width;
    int32_t height;
    png_structp png;
    png_infop info;
    png_infop endInfo;
    uint8_t* pixels;
    png_bytep* rows;
};

// While this is set, DecodePNG and GetPNGInfo answer from it without looking at their data
// argument, so it has to be freed before another image is decoded.
PNGReader* g_PNGReader = nullptr;

// Bounded: a read past the end is a library error, not a read out of range.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
    PNGReader* r = static_cast<PNGReader*>(png_get_io_ptr(png));
    // Neither side can wrap: at starts at 8 in a block of at least 8 bytes and grows by checked
    // counts. With size 100 and at 90, a request for 12 exceeds the 10 left and fails.
    if (count > r->size - r->at) png_error(png, "read past the end of the data");
    std::memcpy(out, r->data + r->at, count);
    r->at += count;
}

void Warn(png_structp, png_const_charp) {}
// libpng forbids an error handler to return, so this jumps to the setjmp in ReadPNG.
void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void Destroy(PNGReader* r) {
    if (r->png) png_destroy_read_struct(&r->png, r->info ? &r->info : nullptr, r->endInfo ? &r->endInfo : nullptr);
    MEM_FREE(r->pixels);
    MEM_FREE(r->rows);
    MEM_FREE(r);
}

// Header, transformations, and (unless infoOnly) the pixels. The work that
// can long-jump sits in this one frame, which holds nothing to destroy.
bool ReadPNG(PNGReader* r, bool infoOnly) {
    // A null data pointer was given size 0 by MakeReader, so the length test stops it before the
    // signature is read.
    if (r->size < 8 || png_sig_cmp(r->data, 0, 8) != 0) {
        g_OutputConsole.Output("Not a PNG\n");
        return false;
    }
    r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Warn);
    if (!r->png) return false;
    r->info = png_create_info_struct(r->png);
    r->endInfo = png_create_info_struct(r->png);
    if (!r->info || !r->endInfo) return false;
    if (setjmp(png_jmpbuf(r->png))) {
        r->error = true;
        g_OutputConsole.Output("ReadPNG :: a PNG error occured\n");
        return false;
    }
    // The signature was checked above, so reading starts behind it; png_set_sig_bytes tells libpng
    // not to expect it again.
    r->at = 8;
    png_set_read_fn(r->png, r, ReadFromMemory);
    png_set_sig_bytes(r->png, 8);
    png_set_user_limits(r->png, kMaxImageSide, kMaxImageSide);
    png_read_info(r->png, r->info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, type = 0;
    png_get_IHDR(r->png, r->info, &w, &h, &depth, &type, nullptr, nullptr, nullptr);
    // Every layout becomes 8-bit B, G, R, A: palettes, low bit depths and
    // tRNS expand, 16-bit channels drop to 8, gray widens to RGB, and an
    // opaque alpha fills in where there is none.
    png_set_expand(r->png);
    png_set_strip_16(r->png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(r->png);
    png_set_bgr(r->png);
    png_set_filler(r->png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(r->png);
    // Applies the transformations to the info struct, so the row size asked for below is that of
    // the converted pixels. Interlace handling has to be requested before this.
    png_read_update_info(r->png, r->info);
    r->width = int32_t(w);
    r->height = int32_t(h);
    if (infoOnly) return true;
    size_t rowBytes = png_get_rowbytes(r->png, r->info);
    // The rows are handed out as 32-bit pixels, so a width of 10 must give 40 bytes. Raising a
    // library error takes the same exit as a damaged file.
    if (rowBytes != size_t(w) * 4) png_error(r->png, "unexpected row layout");
    r->pixels = static_cast<uint8_t*>(MEM_ALLOC(rowBytes * h));
    r->rows = static_cast<png_bytep*>(MEM_ALLOC(sizeof(png_bytep) * h));
    for (png_uint_32 y = 0; y < h; ++y) r->rows[y] = r->pixels + rowBytes * y;
    png_read_image(r->png, r->rows);
    png_read_end(r->png, r->endInfo);
    return true;
}

PNGReader* MakeReader(const uint8_t* data, uint64_t size) {
    PNGReader* r = static_cast<PNGReader*>(MEM_ALLOC_CLEAR(sizeof(PNGReader)));
    r->data = data;
    r->size = data ? size : 0;
    return r;
}

}  // namespace

uint32_t* DecodePNG(const uint8_t* data, uint64_t size, int32_t* width, int32_t* height, bool) {
    if (!g_PNGReader) {
        PNGReader* r = MakeReader(data, size);
        if (!ReadPNG(r, false)) {
            Destroy(r);
            *width = *height = -1;
            return nullptr;
        }
        g_PNGReader = r;
    }
    *width = g_PNGReader->width;
    *height = g_PNGReader->height;
    // On a little-endian machine the bytes B, G, R, A read as 0xAARRGGBB, the layout DecodeJPEG
    // produces.
    return reinterpret_cast<uint32_t*>(g_PNGReader->pixels);
}

bool GetPNGInfo(const uint8_t* data, uint64_t size, int32_t* width, int32_t* height, bool) {
    if (!g_PNGReader) {
        PNGReader* r = MakeReader(data, size);
        if (!ReadPNG(r, true)) {
            Destroy(r);
            *width = *height = -1;
            return false;
        }
        g_PNGReader = r;
    }
    *width = g_PNGReader->width;
    *height = g_PNGReader->height;
    // The reader goes in either case, so a pixel pointer from an earlier DecodePNG ends here too.
    FreePNGReader();
    return true;
}

void FreePNGReader() {
    if (!g_PNGReader) return;
    Destroy(g_PNGReader);
    g_PNGReader = nullptr;
}
