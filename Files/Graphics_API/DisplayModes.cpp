/*
 * Stores the multisample level and vsync choice, reads the display's size and rate from the
 * device, and passes mode changes and tests to the window layer. Setting either stored value only
 * records it here; no device call follows.
 */
#include "Files/Graphics_API/DisplayModes.h"

#include "Files/Graphics_API/GraphicsDevice.h"
#include "Host/Window/Window.h"

namespace {
int32_t g_MultisampleLevel = 0;
bool g_VSync = false;
}  // namespace

void SetMultisampleLevel(int32_t level) {
    // Any level but 2, 4, 8 or 16 turns into 0, so 3 is not rounded.
    g_MultisampleLevel = level == 2 || level == 4 || level == 8 || level == 16 ? level : 0;
}
int32_t GetMultisampleLevel() { return g_MultisampleLevel; }
void SetVSync(bool on) { g_VSync = on; }
bool GetVSync() { return g_VSync; }

int32_t GetDisplayWidth() { return g_D3DDevice ? g_D3DDevice->DisplayWidth() : 0; }
int32_t GetDisplayHeight() { return g_D3DDevice ? g_D3DDevice->DisplayHeight() : 0; }
int32_t GetDisplayFrequency() {
    int32_t rate = g_D3DDevice ? g_D3DDevice->DisplayRefreshRate() : 0;
    // An unknown rate reads as -1, whereas width and height read 0 without a device.
    return rate > 0 ? rate : -1;
}
int32_t GetDisplayColourDepth() { return 32; }
bool SetDisplayMode(int32_t width, int32_t height, int32_t frequency, int32_t bits) {
    return Window_SetDisplayMode(width, height, frequency, bits);
}
bool TestDisplayMode(int32_t width, int32_t height, int32_t frequency, int32_t bits) {
    return Window_TestDisplayMode(width, height, frequency, bits);
}
