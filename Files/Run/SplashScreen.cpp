/*
 * Shows an image in a short run of frames of its own, before the game draws any. ShowSplashScreen
 * opens and presents each frame, and DrawSplashScreen fills it, calling Load for the texture. The
 * file bytes, texture and size are kept between frames until a call with a negative frame releases
 * them.
 */
#include "Files/Run/SplashScreen.h"

#include <string>

#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/ImageDecode.h"
#include "Files/Graphics_API/DeviceMatrices.h"
#include "Files/Graphics_API/RenderStateCache.h"
#include "Files/IO/SaveArea.h"
#include "Files/Run/MessagePump.h"
#include "Files/Runner/GamePackage.h"
#include "Linux/FileSystem.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kSplashFrames = 5;

uint8_t* s_file = nullptr;
uint64_t s_fileSize = 0;
int32_t s_texture = -1;
int32_t s_width = 0, s_height = 0;

std::string SplashPath() { return std::string(GetProgramDirectory()) + "splash.png"; }

bool Load() {
    if (s_texture >= 0) return true;
    // The bytes stay in s_file even when the steps below fail, so the next frame tries to decode
    // again without reading the file again.
    if (!s_file) {
        char error[256];
        if (!GamePackage_ReadFile(SplashPath().c_str(), &s_file, &s_fileSize, error, sizeof error)) return false;
    }
    // Sizes of zero or less are refused here because the drawing divides by both.
    if (!Image_GetInfo(s_file, s_fileSize, &s_width, &s_height) || s_width <= 0 || s_height <= 0) return false;
    s_texture = Texture_CreateFromData(s_width, s_height, s_file, s_fileSize);
    return s_texture >= 0;
}

}  // namespace

bool HasSplashScreen() { return File_Exists(SplashPath().c_str()); }

void DrawSplashScreen(int32_t frame) {
    if (frame < 0) {
        MEM_FREE(s_file);
        s_file = nullptr;
        s_fileSize = 0;
        if (s_texture >= 0) Texture_Free(s_texture);
        s_texture = -1;
        return;
    }
    if (!Load()) return;
    int32_t w = 0, h = 0;
    GR_GetBackbufferSize(w, h);
    if (w <= 0 || h <= 0) return;
    GR_SetViewport(0, 0, w, h);
    GR_SetViewProjection(0, 0, float(w), float(h), 0);
    // Letter-boxed: the image keeps its aspect, centred on the other axis.
    const double window = double(w) / double(h), image = double(s_width) / double(s_height);
    // An 800x600 image in a 1920x1080 window: 1.78 > 1.33, so dw is 1440 and x is 240, and both
    // scales come to 1.8.
    double x = 0, y = 0, dw = w, dh = h;
    if (window > image) {
        dw = double(h) * image;
        x = (double(w) - dw) / 2;
    } else {
        dh = double(w) / image;
        y = (double(h) - dh) / 2;
    }
    Texture_DrawExt(s_texture, 0, 0, float(x), float(y), float(dw / s_width), float(dh / s_height), 0, 0xFFFFFF, 1);
}

void ShowSplashScreen() {
    const bool interpolation = GR_GetTextureInterpolation();
    GR_SetTextureInterpolation(true);
    for (int32_t i = 0; i < kSplashFrames; ++i) {
        GR_D3D_StartFrame();
        ClearScreen(0xFF000000u, 1.0f, 0, 1);
        DrawSplashScreen(i);
        GR_D3D_EndFrame(true);
        ProcessMessages();
    }
    // The caller's setting comes back before the game draws, and the call after it frees the file
    // and texture.
    GR_SetTextureInterpolation(interpolation);
    DrawSplashScreen(-1);
}
