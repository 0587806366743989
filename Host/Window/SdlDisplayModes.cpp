// Full-screen display modes through SDL. X11 lists the modes of the
// window's display and switches to one while the window is full screen;
// Wayland, the offscreen and the dummy drivers change no mode, so every
// request is refused there.
#include <SDL.h>

#include <cstdlib>

#include "Host/Window/Window.h"

namespace {

// The mode chosen for full screen; until one is, full screen keeps the
// desktop's own mode.
bool s_modeChosen = false;

int DisplayIndex() {
    SDL_Window* window = Window_GetHandle();
    int index = window ? SDL_GetWindowDisplayIndex(window) : 0;
    return index < 0 ? 0 : index;
}

// SDL counts a 32-bit mode's colour bits (24); the scripts count its storage.
int32_t StorageBits(Uint32 format) {
    int bits = SDL_BITSPERPIXEL(format);
    return bits == 24 ? 32 : bits == 15 ? 16 : bits;
}

// A rate or bits the caller leaves as they are.
constexpr int32_t kUnchanged = 255;

// The listed mode of that size (0 or less: the current one's), rate (0 or
// less, or 255: any, the highest first as SDL lists them) and bits (likewise).
bool FindMode(int32_t width, int32_t height, int32_t rate, int32_t bits, SDL_DisplayMode* found) {
    if (!Window_CanChangeDisplayMode()) return false;
    const int display = DisplayIndex();
    SDL_DisplayMode current{};
    if (SDL_GetCurrentDisplayMode(display, &current) != 0) return false;
    if (width <= 0) width = current.w;
    if (height <= 0) height = current.h;
    for (int i = 0, n = SDL_GetNumDisplayModes(display); i < n; ++i) {
        SDL_DisplayMode m{};
        if (SDL_GetDisplayMode(display, i, &m) != 0) continue;
        if (m.w != width || m.h != height) continue;
        if (rate > 0 && rate != kUnchanged && m.refresh_rate != rate) continue;
        if (bits > 0 && bits != kUnchanged && StorageBits(m.format) != bits) continue;
        *found = m;
        return true;
    }
    return false;
}

}  // namespace

bool Window_CanChangeDisplayMode() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && SDL_strcasecmp(driver, "x11") == 0;
}

int32_t Window_DisplayModeCount() {
    return Window_CanChangeDisplayMode() ? SDL_GetNumDisplayModes(DisplayIndex()) : 0;
}

bool Window_DisplayModeAt(int32_t index, int32_t* width, int32_t* height, int32_t* rate, int32_t* bits) {
    SDL_DisplayMode m{};
    if (index < 0 || index >= Window_DisplayModeCount() || SDL_GetDisplayMode(DisplayIndex(), index, &m) != 0)
        return false;
    *width = m.w, *height = m.h, *rate = m.refresh_rate, *bits = StorageBits(m.format);
    return true;
}

bool Window_TestDisplayMode(int32_t width, int32_t height, int32_t rate, int32_t bits) {
    SDL_DisplayMode m{};
    return FindMode(width, height, rate, bits, &m);
}

bool Window_SetDisplayMode(int32_t width, int32_t height, int32_t rate, int32_t bits) {
    SDL_DisplayMode m{};
    SDL_Window* window = Window_GetHandle();
    if (!window || !FindMode(width, height, rate, bits, &m) || SDL_SetWindowDisplayMode(window, &m) != 0) return false;
    s_modeChosen = true;
    // A window already full screen moves to the mode now.
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) return SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0;
    return true;
}

uint32_t Window_FullscreenFlag() { return s_modeChosen ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP; }
