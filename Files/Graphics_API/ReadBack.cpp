#include "Files/Graphics_API/ReadBack.h"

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
    if (x + w > rw) w = rw - x;
    if (y + h > rh) h = rh - y;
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
    if (x + w > sw) w = sw - x;
    if (y + h > sh) h = sh - y;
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
    cw = x + w > pw ? pw - x : w;
    ch = y + h > ph ? ph - y : h;
    return cw > 0 && ch > 0;
}
}  // namespace

uint32_t* ReadSurfacePixels(TexturePage* page, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!g_D3DDevice || !page) return nullptr;
    FlushBatch();
    int32_t cw = 0, ch = 0;
    if (!ClipToPage(page, x, y, w, h, cw, ch)) return nullptr;
    EnsureTextureCreated(page);
    if (!page->texture) return nullptr;
    uint32_t* block = static_cast<uint32_t*>(MEM_ALLOC_CLEAR(size_t(w) * size_t(h) * 4));
    uint32_t* rows = static_cast<uint32_t*>(MEM_ALLOC(size_t(cw) * size_t(ch) * 4));
    bool ok = g_D3DDevice->ReadPixels(page->texture, x, y, cw, ch, rows);
    // Rows of the requested width; what lies off the page stays 0.
    if (ok)
        for (int32_t r = 0; r < ch; ++r)
            std::memcpy(block + size_t(r) * size_t(w), rows + size_t(r) * size_t(cw), size_t(cw) * 4);
    MEM_FREE(rows);
    if (!ok) {
        MEM_FREE(block);
        return nullptr;
    }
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
    if (sx < 0) w += sx, dx -= sx, sx = 0;
    if (sy < 0) h += sy, dy -= sy, sy = 0;
    if (dx < 0) w += dx, sx -= dx, dx = 0;
    if (dy < 0) h += dy, sy -= dy, dy = 0;
    if (w > dw - dx) w = dw - dx;
    if (h > dh - dy) h = dh - dy;
    if (w > sw - sx) w = sw - sx;
    if (h > sh - sy) h = sh - sy;
    return w >= 1 && h >= 1;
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
