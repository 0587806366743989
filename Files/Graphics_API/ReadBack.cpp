#include "Files/Graphics_API/ReadBack.h"

#include <algorithm>
#include <cstring>

#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/RenderTargetStack.h"
#include "Files/Graphics_API/TexturePage.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Platform/MemoryManager.h"

uint32_t* ReadBackBuffer(int32_t rw, int32_t rh, int32_t x, int32_t y, int32_t& w, int32_t& h) {
    if (!g_D3DDevice) return nullptr;
    FlushBatch();
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    // A script's coordinate plus its size is summed in 64 bits; x and y are
    // no longer negative here, so the differences stay in range.
    if (int64_t(x) + w > rw) w = rw - x;
    if (int64_t(y) + h > rh) h = rh - y;
    if (w <= 0 || h <= 0) return nullptr;
    TexturePage* page = g_TargetPages[0];
    gfx::TextureHandle source = 0;
    int32_t sw = g_D3DDevice->BackbufferWidth(), sh = g_D3DDevice->BackbufferHeight();
    if (page) {
        EnsureTextureCreated(page);
        source = page->texture;
        sw = TexturePage_Width(page);
        sh = TexturePage_Height(page);
        if (!source) return nullptr;
    }
    if (int64_t(x) + w > sw) w = sw - x;
    if (int64_t(y) + h > sh) h = sh - y;
    if (w <= 0 || h <= 0) return nullptr;
    uint32_t* block = static_cast<uint32_t*>(MEM_ALLOC_CLEAR(size_t(w) * size_t(h) * 4));
    if (!g_D3DDevice->ReadPixels(source, x, y, w, h, block)) {
        MEM_FREE(block);
        return nullptr;
    }
    return block;
}

namespace {
// The part of (x, y, w, h) that lies on the page, after x and y are raised to 0.
bool ClipToPage(TexturePage* page, int32_t& x, int32_t& y, int32_t w, int32_t h, int32_t& cw, int32_t& ch) {
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (w <= 0 || h <= 0) return false;
    int32_t pw = TexturePage_Width(page), ph = TexturePage_Height(page);
    // Summed in 64 bits: a script's coordinate and size may each be near
    // the int range's end.
    cw = int64_t(x) + w > pw ? pw - x : w;
    ch = int64_t(y) + h > ph ? ph - y : h;
    return cw > 0 && ch > 0;
}
}  // namespace

uint32_t* ReadSurfacePixelsOnPage(TexturePage* page, int32_t x, int32_t y, int32_t& w, int32_t& h) {
    if (!g_D3DDevice || !page) return nullptr;
    FlushBatch();
    int32_t cw = 0, ch = 0;
    if (!ClipToPage(page, x, y, w, h, cw, ch)) return nullptr;
    EnsureTextureCreated(page);
    if (!page->texture) return nullptr;
    uint32_t* rows = static_cast<uint32_t*>(MEM_ALLOC(size_t(cw) * size_t(ch) * 4));
    if (!g_D3DDevice->ReadPixels(page->texture, x, y, cw, ch, rows)) {
        MEM_FREE(rows);
        return nullptr;
    }
    w = cw;
    h = ch;
    return rows;
}

uint32_t* ReadSurfacePixels(TexturePage* page, int32_t x, int32_t y, int32_t w, int32_t h) {
    int32_t cw = w, ch = h;
    uint32_t* rows = ReadSurfacePixelsOnPage(page, x, y, cw, ch);
    if (!rows) return nullptr;
    // Rows of the requested width; what lies off the page stays 0.
    uint32_t* block = static_cast<uint32_t*>(MEM_ALLOC_CLEAR(size_t(w) * size_t(h) * 4));
    for (int32_t r = 0; r < ch; ++r)
        std::memcpy(block + size_t(r) * size_t(w), rows + size_t(r) * size_t(cw), size_t(cw) * 4);
    MEM_FREE(rows);
    return block;
}

uint32_t* ReadSurfacePixels2(TexturePage* page, int32_t x, int32_t y, int32_t w, int32_t h) {
    return ReadSurfacePixels(page, x, y, w, h);
}

void WriteSurfacePixels(const uint32_t* pixels, TexturePage* page, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!g_D3DDevice || !page || !pixels) return;
    FlushBatch();
    int32_t cw = 0, ch = 0;
    if (w < 1 || h < 1 || !ClipToPage(page, x, y, w, h, cw, ch)) return;
    EnsureTextureCreated(page);
    if (!page->texture) return;
    g_D3DDevice->UploadTexture(page->texture, x, y, cw, ch, pixels, w);
    // Keep the page's own copy in step, so a rebuild shows the same pixels.
    if (page->pixels) {
        int32_t pw = TexturePage_Width(page);
        for (int32_t r = 0; r < ch; ++r)
            std::memcpy(page->pixels + size_t(y + r) * size_t(pw) + size_t(x), pixels + size_t(r) * size_t(w),
                        size_t(cw) * 4);
    }
}

namespace {
// Cuts a copy of w x h pixels from (sx, sy) of a source of sw x sh to (dx,
// dy) of a destination of dw x dh down to what lies on both. False when
// nothing is left.
bool ClipCopy(int32_t& dx, int32_t& dy, int32_t dw, int32_t dh, int32_t& sx, int32_t& sy, int32_t sw, int32_t sh,
              int32_t& w, int32_t& h) {
    // Worked in 64 bits: each step adds or takes away one of a script's
    // coordinates, any of which may be near the int range's end. What is
    // left when the copy is not empty lies on both pages.
    int64_t x = dx, y = dy, u = sx, v = sy, cw = w, ch = h;
    if (u < 0) cw += u, x -= u, u = 0;
    if (v < 0) ch += v, y -= v, v = 0;
    if (x < 0) cw += x, u -= x, x = 0;
    if (y < 0) ch += y, v -= y, y = 0;
    cw = std::min({cw, dw - x, sw - u});
    ch = std::min({ch, dh - y, sh - v});
    if (cw < 1 || ch < 1) return false;
    dx = int32_t(x), dy = int32_t(y), sx = int32_t(u), sy = int32_t(v), w = int32_t(cw), h = int32_t(ch);
    return true;
}
}  // namespace

void CopyPageRect(TexturePage* dest, int32_t dx, int32_t dy, TexturePage* src, int32_t sx, int32_t sy, int32_t w,
                  int32_t h) {
    if (!dest || !src || !g_D3DDevice) return;
    EnsureTextureCreated(src);
    EnsureTextureCreated(dest);
    FlushBatch();
    if (!ClipCopy(dx, dy, TexturePage_Width(dest), TexturePage_Height(dest), sx, sy, TexturePage_Width(src),
                  TexturePage_Height(src), w, h) ||
        !dest->texture || !src->texture)
        return;
    g_D3DDevice->CopyRect(dest->texture, dx, dy, src->texture, sx, sy, w, h);
    dest->flags |= kPageDrawnInto;
}

bool CopyPageToBackbuffer(TexturePage* src, int32_t w, int32_t h, int32_t dx, int32_t dy) {
    if (!src || !g_D3DDevice) return false;
    EnsureTextureCreated(src);
    FlushBatch();
    int32_t sx = 0, sy = 0;
    if (!ClipCopy(dx, dy, g_D3DDevice->BackbufferWidth(), g_D3DDevice->BackbufferHeight(), sx, sy,
                  TexturePage_Width(src), TexturePage_Height(src), w, h) ||
        !src->texture)
        return false;
    return g_D3DDevice->CopyRect(0, dx, dy, src->texture, sx, sy, w, h);
}
