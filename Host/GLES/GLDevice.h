// The graphics device over OpenGL ES 3.0 in an SDL2 window's EGL context.
//
// The window code hands its window over: it creates the window with
// SDL_WINDOW_OPENGL and passes the SDL_Window* to GLDevice_Create; the
// device makes the GL ES context on it. With no window (tests, headless
// tools) the device makes its own hidden window. The device never owns a
// window it was given.
#pragma once

#include <cstdint>

#include "Host/GLES/GfxDevice.h"

struct SDL_Window;

namespace gfx {

// Null (with the reason logged) when no GL ES 3 context can be made.
IGfxDevice* GLDevice_Create(SDL_Window* window, int32_t width, int32_t height);
void GLDevice_Destroy(IGfxDevice* device);
// The largest texture side of the last GL ES context made, kept when the
// device then failed (a size beyond it); 0 when no context was ever made.
int32_t GLDevice_LastLargestTextureSide();

}  // namespace gfx
