#include "Files/Graphics/ImageFiles.h"

#include "Files/Base/Console.h"
#include "Files/Code/ScriptError.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/ImageDecode.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics_API/ReadBack.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/IO/LoadSave.h"
#include "Host/Window/Window.h"
#include "Platform/MemoryManager.h"

bool WritePNGFile(const char* name, const uint32_t* argb, int32_t width, int32_t height) {
    if (!name || !argb) return false;
    static const char* const kMessages[] = {
        "[write_png_file] png_create_write_struct failed\n", "[write_png_file] png_create_info_struct failed\n",
        "[write_png_file] Error during init_io\n",           "[write_png_file] Error during writing header\n",
        "[write_png_file] Error during writing bytes\n",     "[write_png_file] Error during end of write\n"};
    int32_t size = 0;
    PNGStage stage = PNGStage::Done;
    uint8_t* bytes = EncodePNG(argb, width, height, &size, &stage);
    if (!bytes) {
        g_OutputConsole.Output("%s", kMessages[stage < PNGStage::Done ? int(stage) : 0]);
        return false;
    }
    bool ok = LoadSave_WriteFile(name, bytes, size);
    MEM_FREE(bytes);
    if (!ok) g_OutputConsole.Output("[write_png_file] File %s could not be opened for writing\n", name);
    return ok;
}

void SetOpaque(uint32_t* argb, int32_t width, int32_t height) {
    for (int64_t i = 0, n = int64_t(width) * height; i < n; ++i) argb[i] |= 0xFF000000u;
}

namespace {
// Cuts a rectangle to the w x h area at the origin: a negative x shortens
// the width by as much; false when nothing is left. Worked in 64 bits, as
// each step sums two of a script's numbers.
bool ClipToArea(int32_t& x, int32_t& y, int32_t& width, int32_t& height, int32_t w, int32_t h) {
    int64_t left = x, top = y, right = int64_t(x) + width, bottom = int64_t(y) + height;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right > w) right = w;
    if (bottom > h) bottom = h;
    if (right - left < 1 || bottom - top < 1) return false;
    x = int32_t(left), y = int32_t(top), width = int32_t(right - left), height = int32_t(bottom - top);
    return true;
}
}  // namespace

void ScreenSave(const char* name, int32_t x, int32_t y, int32_t width, int32_t height) {
    int32_t cw = 0, ch = 0;
    Window_GetClientSize(&cw, &ch);
    if (!ClipToArea(x, y, width, height, cw, ch)) return;
    FlushBatch();
    uint32_t* pixels = ReadBackBuffer(cw, ch, x, y, width, height);
    if (!pixels) return;
    SetOpaque(pixels, width, height);
    WritePNGFile(name, pixels, width, height);
    MEM_FREE(pixels);
}

namespace {
// A surface's pixels (null: nothing was read, and no file is written) as a
// PNG with their alpha; the pixels are freed.
void WriteSurfacePNG(const char* name, uint32_t* pixels, int32_t width, int32_t height) {
    if (!pixels) return;
    WritePNGFile(name, pixels, width, height);
    MEM_FREE(pixels);
}

bool KnownSurface(int32_t surface) {
    if (Surface_Exists(surface)) return true;
    ReportScriptError("Trying to use non-existing surface.", false);
    return false;
}
}  // namespace

bool SurfaceSave(int32_t surface, const char* name) {
    if (!KnownSurface(surface)) return false;
    // A surface larger than its page (the page is cut to the largest
    // texture) has pixels only on the page: the file holds that part.
    TexturePage* page = Texture_Get(Surface_GetTexture(surface));
    int32_t width = Surface_GetWidth(surface), height = Surface_GetHeight(surface);
    uint32_t* pixels = page ? ReadSurfacePixelsOnPage(page, 0, 0, width, height) : nullptr;
    WriteSurfacePNG(name, pixels, width, height);
    return true;
}

bool SurfaceSavePart(int32_t surface, const char* name, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!KnownSurface(surface)) return false;
    WriteSurfacePNG(name, Surface_ReadRect(surface, x, y, width, height), width, height);
    return true;
}
