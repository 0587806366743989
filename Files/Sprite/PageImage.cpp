/*
 * Reads a texture page entry's rectangle back from its page and lays it at the entry's offset in a
 * new image that is otherwise transparent. The read-back buffer is scratch and is freed here,
 * while the image passes to the caller.
 */
#include "Files/Sprite/PageImage.h"

#include "Files/Graphics/Bitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/ReadBack.h"
#include "Platform/MemoryManager.h"

CBitmap32* PageEntry_ReadImage(const TexturePageEntry* e, int32_t width, int32_t height) {
    TexturePage* page = e != nullptr && Texture_Exists(e->texture) ? Texture_Get(e->texture) : nullptr;
    if (page == nullptr || e->w < 1 || e->h < 1) return nullptr;
    // Read-back keeps to the page: what lies off it comes back transparent.
    uint32_t* pixels = ReadSurfacePixels2(page, e->x, e->y, e->w, e->h);
    if (pixels == nullptr) return nullptr;
    int32_t w = e->boundW > 0 ? e->boundW : width, h = e->boundH > 0 ? e->boundH : height;
    CBitmap32* image = MEM_NEW(CBitmap32, w, h, 0);
    image->SetAlpha(0);
    uint32_t* out = image->GetData();
    const int32_t iw = image->GetWidth(), ih = image->GetHeight();
    for (int32_t y = 0; y < e->h && out != nullptr; ++y) {
        int32_t ty = y + e->yOffset;
        // Rows and columns that the offset pushes off the image are dropped: with yOffset -2, rows
        // 0 and 1 give ty -2 and -1.
        if (ty < 0 || ty >= ih) continue;
        for (int32_t x = 0; x < e->w; ++x) {
            int32_t tx = x + e->xOffset;
            if (tx >= 0 && tx < iw) out[size_t(ty) * size_t(iw) + size_t(tx)] = pixels[size_t(y) * size_t(e->w) + size_t(x)];
        }
    }
    MEM_FREE(pixels);
    return image;
}
