#include "Files/Graphics_API/DisplayModes.h"

#include <cmath>

#include "Files/Graphics_API/GraphicsDevice.h"
#include "Host/Window/Window.h"

namespace {
int32_t g_MultisampleLevel = 0;
bool g_VSync = false;
}  // namespace

int32_t FindClosestDisplayMode(const DisplayModeInfo* modes, int32_t count, int32_t width, int32_t height) {
    if (!modes || count <= 0) return -1;
    int64_t bestDh = 999999999, bestDw = 999999999;
    int32_t found = -1;
    for (int32_t i = 0; i < count; ++i) {
        int64_t dh = int64_t(modes[i].height) - height, dw = int64_t(modes[i].width) - width;
        if (dh >= 0 && dh < bestDh && dw >= 0 && dw < bestDw) {
            found = i;
            bestDh = dh;
            bestDw = dw;
        }
    }
    if (found >= 0) return found;
    double best = 99999999.0;
    double area = double(width) * double(height);
    for (int32_t i = 0; i < count; ++i) {
        double d = std::fabs(1.0 - double(modes[i].width) * double(modes[i].height) / area);
        if (d < best) {
            best = d;
            found = i;
        } else if (d == best && found >= 0) {
            const DisplayModeInfo &m = modes[i], &f = modes[found];
            if (m.bitsPerPixel == 32 && f.bitsPerPixel != 32)
                found = i;
            else if (m.bitsPerPixel == 32 && f.bitsPerPixel == 32 &&
                     std::abs(int(m.refreshRate) - 60) < std::abs(int(f.refreshRate) - 60))
                found = i;
        }
    }
    return found;
}

void SetMultisampleLevel(int32_t level) {
    g_MultisampleLevel = level == 2 || level == 4 || level == 8 || level == 16 ? level : 0;
}
int32_t GetMultisampleLevel() { return g_MultisampleLevel; }
void SetVSync(bool on) { g_VSync = on; }
bool GetVSync() { return g_VSync; }

int32_t GetDisplayWidth() { return g_D3DDevice ? g_D3DDevice->DisplayWidth() : 0; }
int32_t GetDisplayHeight() { return g_D3DDevice ? g_D3DDevice->DisplayHeight() : 0; }
int32_t GetDisplayFrequency() {
    int32_t rate = g_D3DDevice ? g_D3DDevice->DisplayRefreshRate() : 0;
    return rate > 0 ? rate : -1;
}
int32_t GetDisplayColourDepth() { return 32; }
bool SetDisplayMode(int32_t width, int32_t height, int32_t frequency, int32_t bits) {
    return Window_SetDisplayMode(width, height, frequency, bits);
}
bool TestDisplayMode(int32_t width, int32_t height, int32_t frequency, int32_t bits) {
    return Window_TestDisplayMode(width, height, frequency, bits);
}
