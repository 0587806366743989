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

void ScreenSave(const char* name, int32_t x, int32_t y, int32_t width, int32_t height) {
    int32_t cw = 0, ch = 0;
    Window_GetClientSize(&cw, &ch);
    if (x < 0) width += x, x = 0;
    if (y < 0) height += y, y = 0;
    if (x + int64_t(width) > cw) width = cw - x;
    if (y + int64_t(height) > ch) height = ch - y;
    if (width < 1 || height < 1) return;
    FlushBatch();
    uint32_t* pixels = ReadBackBuffer(cw, ch, x, y, width, height);
    if (!pixels) return;
    SetOpaque(pixels, width, height);
    WritePNGFile(name, pixels, width, height);
    MEM_FREE(pixels);
}

bool SurfaceSave(int32_t surface, const char* name, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!Surface_Exists(surface)) {
        ReportScriptError("Trying to use non-existing surface.", false);
        return false;
    }
    // The rectangle stays on the surface: a script's size never sizes a block.
    const int32_t sw = Surface_GetWidth(surface), sh = Surface_GetHeight(surface);
    if (x < 0) width += x, x = 0;
    if (y < 0) height += y, y = 0;
    if (x + int64_t(width) > sw) width = sw - x;
    if (y + int64_t(height) > sh) height = sh - y;
    FlushBatch();
    TexturePage* page = Texture_Get(Surface_GetTexture(surface));
    uint32_t* pixels = page && width > 0 && height > 0 ? ReadSurfacePixels(page, x, y, width, height) : nullptr;
    if (!pixels) return true;
    WritePNGFile(name, pixels, width, height);
    MEM_FREE(pixels);
    return true;
}
