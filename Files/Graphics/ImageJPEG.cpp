/*
 * Decodes a JPEG held in memory into a block of 32-bit pixels, alpha in the top byte, then red,
 * green and blue. DecodeJPEG prepares a zeroed Decode on the heap, Run does the library work
 * inside it, and DecodeJPEG then releases everything but the pixels, whichever way Run ended. A
 * library error jumps back to the setjmp in Run and exhausted input sets ranOut; both lead to a
 * null result. On success the caller owns the block.
 */
#include <cstdio>  // jpeglib.h needs FILE
#include <csetjmp>
#include <cstring>

#include <jpeglib.h>

#include "Files/Graphics/ImageDecode.h"
#include "Platform/MemoryManager.h"

namespace {

// The library's errors long-jump back here instead of ending the program.
struct ErrorManager {
    // Has to stay the first member: cinfo->err points here, and ErrorExit casts that pointer back
    // to the whole ErrorManager.
    jpeg_error_mgr base;
    jmp_buf jump;
};

void ErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }
void Silent(j_common_ptr, int) {}

// A source over the block: running out marks the stream truncated and feeds
// an end marker, so a truncated file is refused rather than read past.
struct MemorySource {
    jpeg_source_mgr base;
    bool ranOut;
};
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}
boolean FillInput(j_decompress_ptr cinfo) {
    MemorySource* src = reinterpret_cast<MemorySource*>(cinfo->src);
    src->ranOut = true;
    src->base.next_input_byte = kEndOfImage;
    src->base.bytes_in_buffer = 2;
    return TRUE;
}
// With 10 bytes left, a skip of 50 drops them and moves to the end marker with ranOut set. A skip
// of exactly 10 empties the buffer, and the next read calls FillInput.
void SkipInput(j_decompress_ptr cinfo, long count) {
    MemorySource* src = reinterpret_cast<MemorySource*>(cinfo->src);
    if (count <= 0) return;
    if (size_t(count) > src->base.bytes_in_buffer) {
        FillInput(cinfo);
        return;
    }
    src->base.next_input_byte += count;
    src->base.bytes_in_buffer -= size_t(count);
}

struct Decode {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    MemorySource src;
    // Kept here and not as locals of Run, whose changed values would be indeterminate after a
    // longjmp; DecodeJPEG picks both up from here.
    uint8_t* row = nullptr;
    uint32_t* out = nullptr;
};

// Everything that can long-jump happens in this frame; the caller frees.
bool Run(Decode& d, const uint8_t* data, uint64_t size, int32_t* width, int32_t* height) {
    if (setjmp(d.err.jump)) return false;
    jpeg_create_decompress(&d.cinfo);
    d.src.base.init_source = InitSource;
    d.src.base.fill_input_buffer = FillInput;
    d.src.base.skip_input_data = SkipInput;
    d.src.base.resync_to_restart = jpeg_resync_to_restart;
    d.src.base.term_source = TermSource;
    d.src.base.next_input_byte = data;
    d.src.base.bytes_in_buffer = size_t(size);
    d.cinfo.src = &d.src.base;
    int header;
    // Tables may come before the image, so reading goes on past them. Exhausted input ends the
    // loop, because the injected end marker is not a start of image and raises an error.
    while ((header = jpeg_read_header(&d.cinfo, FALSE)) == JPEG_HEADER_TABLES_ONLY) {}
    if (header != JPEG_HEADER_OK || d.src.ranOut) return false;
    if (d.cinfo.image_width > uint32_t(kMaxImageSide) || d.cinfo.image_height > uint32_t(kMaxImageSide)) return false;
    jpeg_start_decompress(&d.cinfo);
    int comps = d.cinfo.output_components;
    if (comps != 1 && comps != 3 && comps != 4) return false;
    uint32_t w = d.cinfo.output_width, h = d.cinfo.output_height;
    d.row = static_cast<uint8_t*>(MEM_ALLOC(size_t(w) * size_t(comps)));
    d.out = static_cast<uint32_t*>(MEM_ALLOC(size_t(w) * size_t(h) * 4));
    while (d.cinfo.output_scanline < h) {
        uint32_t y = d.cinfo.output_scanline;
        JSAMPROW rows[1] = {d.row};
        if (jpeg_read_scanlines(&d.cinfo, rows, 1) != 1) return false;
        uint32_t* o = d.out + size_t(y) * w;
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = d.row + size_t(x) * size_t(comps);
            // Gray 0x80 becomes 0xFF808080; RGB bytes 10 20 30 (hex) become 0xFF102030.
            if (comps == 1)
                o[x] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[0]) << 8 | p[0];
            else if (comps == 3)
                o[x] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            else
                o[x] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    }
    if (d.src.ranOut) return false;
    jpeg_finish_decompress(&d.cinfo);
    *width = int32_t(w);
    *height = int32_t(h);
    // Finishing reads on to the end marker, so a file whose pixels are complete but whose marker
    // is missing runs out here and is refused.
    return !d.src.ranOut;
}

}  // namespace

uint32_t* DecodeJPEG(const uint8_t* data, uint64_t size, int32_t* width, int32_t* height) {
    if (!data || size < 2) return nullptr;
    Decode* d = static_cast<Decode*>(MEM_ALLOC_CLEAR(sizeof(Decode)));
    // The error table is in place before Run, since creating the decompressor can already fail.
    // jpeg_std_error fills the whole table, so the handlers below go in after it.
    d->cinfo.err = jpeg_std_error(&d->err.base);
    d->err.base.error_exit = ErrorExit;
    d->err.base.emit_message = Silent;
    bool ok = Run(*d, data, size, width, height);
    jpeg_destroy_decompress(&d->cinfo);
    MEM_FREE(d->row);
    uint32_t* out = d->out;
    if (!ok) {
        MEM_FREE(out);
        out = nullptr;
    }
    MEM_FREE(d);
    return out;
}
