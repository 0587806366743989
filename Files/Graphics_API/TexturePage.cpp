/*
 * Creates, fills, binds and frees texture pages, each pairing a device texture with what can
 * rebuild it. With g_CreateTexturesOnDemand set, creation records only the size and the image or a
 * pixel copy, and SetupD3DTexture makes the device texture at the first bind, prefetch or pixel
 * update. Otherwise the texture is made and filled at creation. Pixel uploads go through the
 * page's own CPU copy. Pages stay linked through g_TexturePages from NewPage until
 * FreeTexturePage.
 */
#include "Files/Graphics_API/TexturePage.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Graphics/ImageDecode.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/RenderTargetStack.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Platform/MemoryManager.h"

TexturePage* g_TexturePages = nullptr;
int32_t g_TextureSwapCount = 0;

namespace {

// One handle shared by all stages, so it serves the swap count and never skips a bind.
// ReleaseDeviceObjects clears it, so a new texture given the same handle still counts as a swap.
gfx::TextureHandle g_LastBound = 0;
// The four-byte tag, then width, height and format as little-endian 32-bit words.
constexpr int32_t kRawHeader = 16;

// Sides are stored less one so that 13 bits hold 1 to 8192: 256 by 128 packs to 0xFE0FF. A side of
// 0 would wrap and fill the neighbouring bits, so callers pass at least 1.
uint32_t PackSize(int32_t w, int32_t h) { return uint32_t(w - 1) | uint32_t(h - 1) << 13; }

// Rounds up: 300 gives 512. The last test matters when the limit is no power of two: 2500 under a
// limit of 3000 steps to 4096 and comes back as 3000.
int32_t PowerOfTwoSide(int32_t n, int32_t limit) {
    int32_t p = 1;
    while (p < n && p < limit) p <<= 1;
    return p > limit ? limit : p;
}

TexturePage* NewPage(int32_t width, int32_t height, int32_t formatCode) {
    TexturePage* p = static_cast<TexturePage*>(MEM_ALLOC_CLEAR(sizeof(TexturePage)));
    p->formatCode = formatCode;
    p->packedSize = PackSize(width, height);
    p->next = g_TexturePages;
    g_TexturePages = p;
    return p;
}

// The 16 spare bytes let the start move up to a 16-byte boundary. MEM_FREE must get pixelBlock,
// not the moved pointer. An existing block would be lost, so callers come with a new page or null
// pixels.
void AllocPixels(TexturePage* p) {
    size_t bytes = size_t(TexturePage_Width(p)) * size_t(TexturePage_Height(p)) * 4 + 16;
    p->pixelBlock = MEM_ALLOC_CLEAR(bytes);
    uintptr_t at = (reinterpret_cast<uintptr_t>(p->pixelBlock) + 15) & ~uintptr_t(15);
    p->pixels = reinterpret_cast<uint32_t*>(at);
}

uint32_t Load32(const uint8_t* b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }

// RAW pixels into 0xAARRGGBB words: format 0 bytes R, G, B, A; format 1
// 16-bit words with red, green, blue and alpha nibbles from the top,
// widened to 8 bits each.
void ConvertRaw(const uint8_t* src, int32_t format, size_t count, uint32_t* out) {
    for (size_t i = 0; i < count; ++i) {
        if (format == 0) {
            // Bytes 11 22 33 44 (hex) become 0x44112233.
            const uint8_t* s = src + i * 4;
            out[i] = uint32_t(s[3]) << 24 | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
        } else {
            // Times 17 repeats a nibble, so 15 reaches the full 255: the word 0xF80C becomes
            // 0xCCFF8800.
            uint32_t v = uint32_t(src[i * 2]) | uint32_t(src[i * 2 + 1]) << 8;
            uint32_t r = (v >> 12) & 15, g = (v >> 8) & 15, b = (v >> 4) & 15, a = v & 15;
            out[i] = (a * 17) << 24 | (r * 17) << 16 | (g * 17) << 8 | (b * 17);
        }
    }
}

bool IsRaw(const uint8_t* data, uint64_t size) { return data && size >= 4 && std::memcmp(data, "RAW ", 4) == 0; }

// Decodes an image file into a new block of 0xAARRGGBB pixels.
uint32_t* DecodeImageFile(const uint8_t* data, uint64_t size, int32_t& w, int32_t& h) {
    // The caller owns the returned block and releases it with MEM_FREE.
    return Image_Decode(data, size, &w, &h);
}

bool UploadAll(TexturePage* p) {
    if (!g_D3DDevice || !p->texture || !p->pixels) return false;
    return g_D3DDevice->UploadTexture(p->texture, 0, 0, TexturePage_Width(p), TexturePage_Height(p), p->pixels,
                                      TexturePage_Width(p));
}

}  // namespace

bool RawImage_Check(const uint8_t* data, uint64_t size, int32_t& width, int32_t& height, int32_t& format) {
    // The whole header must be present before its words are read; this also keeps the subtraction
    // at the end from wrapping.
    if (!IsRaw(data, size) || size < kRawHeader) return false;
    width = int32_t(Load32(data + 4));
    height = int32_t(Load32(data + 8));
    format = int32_t(Load32(data + 12));
    // Header words above 0x7FFFFFFF turn negative and fail the lower bound. The upper bound is the
    // largest side a packed size can hold.
    if (width < 1 || height < 1 || width > 8192 || height > 8192) return false;
    if (format != 0 && format != 1) return false;
    uint64_t need = uint64_t(width) * uint64_t(height) * (format == 0 ? 4u : 2u);
    return size - kRawHeader >= need;
}

int32_t MaxTextureSize() {
    int32_t limit = g_D3DDevice ? g_D3DDevice->MaxTextureSize() : 0;
    return limit <= 0 || limit > 8192 ? 8192 : limit;
}

// Without on-demand creation, plain pages grow to powers of two: 300 by 200 becomes 512 by 256
// where the limit allows. Read the real size back from the page. Render targets keep the size
// asked for, up to the limit.
TexturePage* CreateTexturePage(int32_t width, int32_t height, uint32_t flags, int32_t formatCode) {
    if (width < 1 || height < 1) return nullptr;
    bool rt = (flags & kPageRenderTarget) != 0;
    int32_t limit = MaxTextureSize();
    int32_t w = width, h = height;
    if (!g_CreateTexturesOnDemand && !rt) {
        w = PowerOfTwoSide(width, limit);
        h = PowerOfTwoSide(height, limit);
    }
    if (w > limit) w = limit;
    if (h > limit) h = limit;
    TexturePage* p = NewPage(w, h, formatCode);
    p->renderTarget = rt;
    if (!(rt && g_CreateTexturesOnDemand)) AllocPixels(p);
    if (!g_CreateTexturesOnDemand) {
        if (g_D3DDevice) p->texture = g_D3DDevice->CreateTexture(w, h, rt);
        // Also reached without a device, as the handle is then still 0. NewPage has already linked
        // the page, so it has to go through FreeTexturePage.
        if (!p->texture) {
            g_OutputConsole.Output("CreateTexture failed - %08x\n", 0x8876017Cu);
            FreeTexturePage(p);
            return nullptr;
        }
        // Fresh storage holds nothing defined: show the zeroed copy.
        if (!rt) UploadAll(p);
    }
    // The incoming flags are not stored: kPageRenderTarget has the same value as kPageDrawnInto
    // and would mark a new page as drawn into.
    p->flags = rt ? kPagePoolDefault : kPagePoolManaged;
    return p;
}

TexturePage* CreateTexturePageFromRGBA(const uint32_t* pixels, int32_t width, int32_t height, ImageInfo* info) {
    TexturePage* p = CreateTexturePage(width, height, 0, kFormatA8R8G8B8);
    if (info) {
        *info = ImageInfo{p ? TexturePage_Width(p) : width, p ? TexturePage_Height(p) : height, 32, 0,
                          kFormatA8R8G8B8, -1, 0};
    }
    if (p && pixels) UpdateTexturePixels(p, 0, width, height, pixels);
    return p;
}

TexturePage* CreateTexturePageFromImage(const uint8_t* data, uint64_t size, ImageInfo* info, int32_t formatCode) {
    if (!data || size == 0) return nullptr;
    ImageInfo local{};
    if (!info) info = &local;
    if (IsRaw(data, size)) {
        int32_t w = 0, h = 0, format = 0;
        if (!RawImage_Check(data, size, w, h, format)) return nullptr;
        int32_t code = format == 0 ? kFormatA8R8G8B8 : kFormatA4R4G4B4;
        *info = ImageInfo{w, h, format == 0 ? 32 : 16, 0, code, -1, code};
        if (g_CreateTexturesOnDemand) {
            TexturePage* p = NewPage(w, h, code);
            // Only the pointer is kept, so the image bytes must outlive every rebuild of this
            // page.
            p->imageSource = data;
            p->imageSourceSize = size;
            p->flags = kPagePoolManaged;
            return p;
        }
        // Converted into a copy: the package bytes stay as they were, so a
        // page made twice from one block converts the same pixels.
        size_t count = size_t(w) * size_t(h);
        uint32_t* pixels = static_cast<uint32_t*>(MEM_ALLOC(count * 4));
        ConvertRaw(data + kRawHeader, format, count, pixels);
        // The page may be larger than the image; the pixels then sit at its top left and the rest
        // stays zero.
        TexturePage* p = CreateTexturePage(w, h, 0, code);
        if (p) UpdateTexturePixels(p, 0, w, h, pixels);
        MEM_FREE(pixels);
        return p;
    }
    if (g_CreateTexturesOnDemand) {
        int32_t w = -1, h = -1;
        // Only the size is needed now; decoding waits for SetupD3DTexture.
        if (!Image_GetInfo(data, size, &w, &h)) return nullptr;
        TexturePage* p = NewPage(w, h, kFormatA8R8G8B8);
        p->imageSource = data;
        p->imageSourceSize = size;
        p->flags = kPagePoolManaged;
        *info = ImageInfo{w, h, 32, 1, formatCode, 3, 0};
        return p;
    }
    int32_t w = 0, h = 0;
    uint32_t* pixels = DecodeImageFile(data, size, w, h);
    if (!pixels) return nullptr;
    TexturePage* p = CreateTexturePage(w, h, 0, kFormatA8R8G8B8);
    if (p) UpdateTexturePixels(p, 0, w, h, pixels);
    MEM_FREE(pixels);
    *info = ImageInfo{w, h, 32, 1, formatCode, 3, 0};
    return p;
}

// Refills the new texture from the page's image if it has one, otherwise from its CPU copy. On
// failure the handle stays 0, so the next bind tries again.
void SetupD3DTexture(TexturePage* p) {
    if (!p || !g_D3DDevice || p->texture) return;
    int32_t w = TexturePage_Width(p), h = TexturePage_Height(p);
    p->texture = g_D3DDevice->CreateTexture(w, h, p->renderTarget);
    if (!p->texture) {
        g_OutputConsole.Output("SetupD3DTexture failed - %08x\n", 0x8876017Cu);
        return;
    }
    if (p->renderTarget) return;
    if (p->imageSource) {
        int32_t iw = 0, ih = 0, format = 0;
        // UnloadTexturePage drops the copy of image pages, so it may have to be made again.
        if (!p->pixels) AllocPixels(p);
        if (RawImage_Check(p->imageSource, p->imageSourceSize, iw, ih, format)) {
            // Rows are written back to back, which fits because a page that keeps a RAW source was
            // made with exactly its size.
            ConvertRaw(p->imageSource + kRawHeader, format, size_t(iw) * size_t(ih), p->pixels);
        } else {
            uint32_t* pixels = DecodeImageFile(p->imageSource, p->imageSourceSize, iw, ih);
            if (pixels) {
                // Rows are copied one by one because page and image may differ in width: row r
                // starts at r * w in one and r * iw in the other.
                for (int32_t r = 0; r < ih && r < h; ++r)
                    std::memcpy(p->pixels + size_t(r) * size_t(w), pixels + size_t(r) * size_t(iw),
                                size_t(iw < w ? iw : w) * 4);
                MEM_FREE(pixels);
            }
        }
    }
    UploadAll(p);
}

void EnsureTextureCreated(TexturePage* p) {
    if (p && !p->texture) SetupD3DTexture(p);
}

void PrefetchTexture(TexturePage* p) {
    if (g_CreateTexturesOnDemand) EnsureTextureCreated(p);
}

namespace {
// The batcher and the target stack are told first, while the page still has its handle.
void ReleaseDeviceObjects(TexturePage* p) {
    Batch_ForgetPage(p);
    RenderTarget_ForgetPage(p);
    if (p->texture) {
        if (g_LastBound == p->texture) g_LastBound = 0;
        if (g_D3DDevice) g_D3DDevice->ReleaseTexture(p->texture);
        p->texture = 0;
    }
}
}  // namespace

// The page itself stays listed, and the next bind rebuilds its texture. Without on-demand creation
// SetTexture would not rebuild it, so nothing is released.
void UnloadTexturePage(TexturePage* p) {
    if (!p || !g_CreateTexturesOnDemand) return;
    ReleaseDeviceObjects(p);
    // Pages rebuilt from an image decode it again; the copy goes with them.
    if (p->imageSource) {
        MEM_FREE(p->pixelBlock);
        p->pixelBlock = nullptr;
        p->pixels = nullptr;
    }
}

void FreeTexturePage(TexturePage* p) {
    if (!p) return;
    ReleaseDeviceObjects(p);
    MEM_FREE(p->pixelBlock);
    // Walking the links rather than the pages lets the head and a middle page be unlinked alike.
    for (TexturePage** at = &g_TexturePages; *at; at = &(*at)->next)
        if (*at == p) {
            *at = p->next;
            break;
        }
    MEM_FREE(p);
}

// The level is ignored. Only the overlap of both sizes is copied, from the top left: 300 columns
// into a 512-wide page copy 1200 bytes a row, and the other columns keep their old pixels.
bool UpdateTexturePixels(TexturePage* p, int32_t, int32_t width, int32_t height, const uint32_t* pixels) {
    if (!p || !pixels || width < 1 || height < 1) return false;
    if (!p->pixels) AllocPixels(p);
    int32_t pw = TexturePage_Width(p), ph = TexturePage_Height(p);
    int32_t rows = height < ph ? height : ph, cols = width < pw ? width : pw;
    for (int32_t r = 0; r < rows; ++r)
        std::memcpy(p->pixels + size_t(r) * size_t(pw), pixels + size_t(r) * size_t(width), size_t(cols) * 4);
    if (g_CreateTexturesOnDemand && !p->texture) {
        SetupD3DTexture(p);
        return p->texture != 0;
    }
    return UploadAll(p);
}

// For callers that have written into the page's pixels themselves. The rectangle is clipped to the
// page: x = -4 with width 10 uploads columns 0 to 5. One that misses the page counts as success.
bool UpdateTextureRect(TexturePage* p, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!p || !p->pixels) return false;
    if (!p->texture) return true;
    int32_t pw = TexturePage_Width(p), ph = TexturePage_Height(p);
    int32_t left = x > 0 ? x : 0, top = y > 0 ? y : 0;
    int32_t right = x + width < pw ? x + width : pw, bottom = y + height < ph ? y + height : ph;
    if (left >= pw || top >= ph || x + width < 0 || y + height < 0 || right - left <= 0 || bottom - top <= 0)
        return true;
    // The source starts at the first clipped pixel, while the pitch stays the full page width.
    return g_D3DDevice && g_D3DDevice->UploadTexture(p->texture, left, top, right - left, bottom - top,
                                                     p->pixels + size_t(top) * size_t(pw) + size_t(left), pw);
}

// A null page unbinds the stage and leaves the swap count alone.
void SetTexture(int32_t stage, TexturePage* p) {
    if (!g_D3DDevice || stage < 0 || stage > 8) return;
    if (stage >= gfx::kMaxTextureStages) return;
    if (!p) {
        g_D3DDevice->BindTexture(stage, 0);
        return;
    }
    // Must come before the bind, which needs a real handle.
    if (g_CreateTexturesOnDemand) EnsureTextureCreated(p);
    if (p->flags & kPageDrawnInto) ResolveRenderTargetPage(p);
    g_D3DDevice->BindTexture(stage, p->texture);
    if (p->texture != g_LastBound) {
        ++g_TextureSwapCount;
        g_LastBound = p->texture;
    }
}

void SetTextureStageMode(bool modulate) {
    if (g_D3DDevice) g_D3DDevice->SetTextureStageMode(modulate);
}

// A GL render target is its own texture: nothing to copy.
void ResolveRenderTargetPage(TexturePage* p) {
    if (p) p->flags &= ~kPageDrawnInto;
}
