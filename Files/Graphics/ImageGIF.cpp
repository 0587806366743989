#include <gif_lib.h>

#include <cstring>

#include "Files/Graphics/ImageDecode.h"
#include "Platform/MemoryManager.h"

namespace {

struct GifSource {
    const uint8_t* data;
    uint64_t size;
    uint64_t at;
};

// Bounded: gives what is left, and giflib treats a short read as an error.
int ReadGif(GifFileType* gif, GifByteType* out, int count) {
    GifSource* s = static_cast<GifSource*>(gif->UserData);
    if (count <= 0) return 0;
    uint64_t left = s->size - s->at;
    size_t n = size_t(uint64_t(count) < left ? uint64_t(count) : left);
    std::memcpy(out, s->data + s->at, n);
    s->at += n;
    return int(n);
}

// The first frame, read record by record so that its size is checked before
// anything is allocated for it; later frames are read through (a file cut
// short anywhere is refused) but not kept.
struct FirstFrame {
    GifImageDesc desc;
    ColorMapObject* map;  // copy of the frame's own map, or null
    uint8_t* raster;      // desc.Width x desc.Height, rows in display order
    int transparent;
};

bool SkipImageData(GifFileType* gif) {
    int size = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &size, &block) != GIF_OK) return false;
    while (block)
        if (DGifGetCodeNext(gif, &block) != GIF_OK) return false;
    return true;
}

bool ReadFirstFrame(GifFileType* gif, FirstFrame& f) {
    bool haveFrame = false;
    int pendingTransparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
        if (type == TERMINATE_RECORD_TYPE) return haveFrame;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) != GIF_OK) return false;
            // Graphic control: 4 bytes, bit 0 of the first flags transparency.
            if (!haveFrame && code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] == 4 && (ext[1] & 1))
                pendingTransparent = ext[4];
            while (ext)
                if (DGifGetExtensionNext(gif, &ext) != GIF_OK) return false;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) return false;
        if (DGifGetImageDesc(gif) != GIF_OK) return false;
        if (haveFrame) {
            if (!SkipImageData(gif)) return false;
            continue;
        }
        const GifImageDesc& d = gif->Image;
        if (d.Width < 1 || d.Height < 1 || d.Width > kMaxImageSide || d.Height > kMaxImageSide) return false;
        f.desc = d;
        f.transparent = pendingTransparent;
        if (d.ColorMap) f.map = GifMakeMapObject(d.ColorMap->ColorCount, d.ColorMap->Colors);
        f.raster = static_cast<uint8_t*>(MEM_ALLOC(size_t(d.Width) * size_t(d.Height)));
        // Interlaced frames arrive in four passes.
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        int passes = d.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass)
            for (int y = d.Interlace ? kStart[pass] : 0; y < d.Height; y += d.Interlace ? kStep[pass] : 1)
                if (DGifGetLine(gif, f.raster + size_t(y) * size_t(d.Width), d.Width) != GIF_OK) return false;
        haveFrame = true;
    }
}

}  // namespace

uint32_t* DecodeGIF(const uint8_t* data, uint64_t size, int32_t* width, int32_t* height) {
    if (!data || size < 6) return nullptr;
    GifSource src{data, size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&src, ReadGif, &error);
    if (!gif) return nullptr;
    uint32_t* out = nullptr;
    FirstFrame f{};
    if (gif->SWidth <= kMaxImageSide && gif->SHeight <= kMaxImageSide && ReadFirstFrame(gif, f)) {
        const GifImageDesc& d = f.desc;
        // The first frame's own colour map wins over the global one; a file
        // with neither has no colours to give.
        const ColorMapObject* map = f.map ? f.map : gif->SColorMap;
        int32_t w = gif->SWidth > 0 ? gif->SWidth : d.Width;
        int32_t h = gif->SHeight > 0 ? gif->SHeight : d.Height;
        if (map && map->Colors) {
            out = static_cast<uint32_t*>(MEM_ALLOC_CLEAR(size_t(w) * size_t(h) * 4));
            // A frame smaller than the screen, or placed off it, fills only
            // its own pixels; the rest stays transparent.
            for (int32_t y = 0; y < d.Height; ++y) {
                int32_t sy = d.Top + y;
                if (sy < 0 || sy >= h) continue;
                for (int32_t x = 0; x < d.Width; ++x) {
                    int32_t sx = d.Left + x;
                    if (sx < 0 || sx >= w) continue;
                    int index = f.raster[size_t(y) * size_t(d.Width) + size_t(x)];
                    uint32_t pixel = 0;
                    if (index != f.transparent && index < map->ColorCount) {
                        const GifColorType& c = map->Colors[index];
                        pixel = 0xFF000000u | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
                    }
                    out[size_t(sy) * size_t(w) + size_t(sx)] = pixel;
                }
            }
            *width = w;
            *height = h;
        }
    }
    MEM_FREE(f.raster);
    if (f.map) GifFreeMapObject(f.map);
    DGifCloseFile(gif, &error);
    return out;
}
