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

int TransparentIndex(const SavedImage& image) {
    for (int i = 0; i < image.ExtensionBlockCount; ++i) {
        const ExtensionBlock& b = image.ExtensionBlocks[i];
        if (b.Function == GRAPHICS_EXT_FUNC_CODE && b.ByteCount == 4 && (b.Bytes[0] & 1)) return b.Bytes[3];
    }
    return -1;
}

}  // namespace

uint32_t* DecodeGIF(const uint8_t* data, uint64_t size, int32_t* width, int32_t* height) {
    if (!data || size < 6) return nullptr;
    GifSource src{data, size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&src, ReadGif, &error);
    if (!gif) return nullptr;
    uint32_t* out = nullptr;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1 && gif->SavedImages[0].RasterBits) {
        const SavedImage& image = gif->SavedImages[0];
        const GifImageDesc& d = image.ImageDesc;
        // The first frame's own colour map wins over the global one; a file
        // with neither has no colours to give.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        int32_t w = gif->SWidth > 0 ? gif->SWidth : d.Width;
        int32_t h = gif->SHeight > 0 ? gif->SHeight : d.Height;
        if (map && map->Colors && w >= 1 && h >= 1 && w <= kMaxImageSide && h <= kMaxImageSide && d.Width >= 0 &&
            d.Height >= 0) {
            int transparent = TransparentIndex(image);
            out = static_cast<uint32_t*>(MEM_ALLOC_CLEAR(size_t(w) * size_t(h) * 4));
            // A frame smaller than the screen, or placed off it, fills only
            // its own pixels; the rest stays transparent.
            for (int32_t y = 0; y < d.Height; ++y) {
                int32_t sy = d.Top + y;
                if (sy < 0 || sy >= h) continue;
                for (int32_t x = 0; x < d.Width; ++x) {
                    int32_t sx = d.Left + x;
                    if (sx < 0 || sx >= w) continue;
                    int index = image.RasterBits[size_t(y) * size_t(d.Width) + size_t(x)];
                    uint32_t pixel = 0;
                    if (index != transparent && index < map->ColorCount) {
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
    DGifCloseFile(gif, &error);
    return out;
}
