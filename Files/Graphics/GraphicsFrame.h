// The renderer's outer shell: graphics start-up, the begin and end of every
// frame, presentation, shutdown, and the 2D camera (viewport, view and
// projection of a room region, and the part of the room that is visible).
#pragma once

#include <cstdint>

#include "Host/GLES/GfxDevice.h"

struct SDL_Window;

struct ViewportRect {
    int32_t x, y, width, height;
};
struct ViewRegion {
    float x, y, width, height, angle;
};
struct IntRect {
    int32_t left, top, right, bottom;
};

extern int32_t g_DeviceWidth, g_DeviceHeight;
extern int32_t g_ScreenWidth, g_ScreenHeight;
extern ViewportRect g_Viewport;
extern ViewRegion g_ViewRegion;
extern IntRect g_ViewRegionBounds;
extern IntRect g_VisibleRoomRect;
extern int32_t g_OpenFrameCount;
extern int32_t g_WhiteTexture;
extern uint64_t g_PresentTime;
extern bool g_FullScreen;
// A back-buffer size the window asked for (-1: none); the next reset takes it.
extern int32_t g_PendingBackbufferWidth, g_PendingBackbufferHeight;
// The windowed size while in full screen (-1: none): the window's size when
// full screen began, or the size asked for before it and still pending at
// the full-screen reset, replaced by any size asked for since
// (window_set_size, a room's size). The window takes it when full screen
// ends, and the next reset in a window as its back-buffer size.
extern int32_t g_DeferredWindowWidth, g_DeferredWindowHeight;
// Set by window_set_rectangle: the next reset leaves the window where the
// game put it instead of centring it; every reset clears it.
extern bool g_SkipWindowCentring;
// The renderer's frame number, advanced at every frame's end (the glyph
// caches stamp the cells a frame reads with it).
extern int32_t g_RenderFrameNumber;

// Start-up flags (the game's option flags).
constexpr uint32_t kStartFullScreen = 0x1;
constexpr uint32_t kStartVSync = 0x2;
constexpr uint32_t kStartSoftwareVertices = 0x4;
constexpr uint32_t kStartInterpolate = 0x8;
constexpr uint32_t kStartKeepAspect = 0x10;

// The graphics start-up the runner calls once its window exists: the window
// (made with SDL_WINDOW_OPENGL), or null for a hidden window of our own.
bool GR_D3D_Init(SDL_Window* window, int32_t width, int32_t height, uint32_t flags);
// The largest texture side of the device last made (0: none was made yet),
// and whether a window of that size is beyond it or below one pixel.
int32_t GR_D3D_LargestTextureSide();
bool GR_D3D_WindowSizeUnsupported(int32_t width, int32_t height);
// The same over a device the caller keeps (tests, tools).
bool GR_D3D_InitWithDevice(gfx::IGfxDevice* device, int32_t width, int32_t height, uint32_t flags);
bool GR_D3D_StartFrame();
bool GR_D3D_EndFrame(bool present);
void GR_D3D_Shutdown();
void OnGraphicsReady();
// The window enters or leaves full screen as g_FullScreen asks, the back
// buffer takes the pending (or full-screen) size and the device goes back
// into the default state; in a window the window takes the size too,
// centred when its size changes or it leaves full screen, unless
// g_SkipWindowCentring. A GL context is never lost, so this is the whole
// of a reset.
bool ResetDevice();
bool GR_ResetDisplay();
// Before a message box or the error dialog: back to a window at once, the
// back buffer reset inside the open frame.
void LeaveFullscreen();

void GR_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void GR_SetBackbufferSize(int32_t width, int32_t height);
void GR_GetBackbufferSize(int32_t& width, int32_t& height);
// The device back buffer and the drawing size made (width, height) at once,
// cleared to black, when the window was given that client size; false
// without a device or for a size the device cannot hold (nothing changes).
bool GR_ResizeBackbuffer(int32_t width, int32_t height);
// Whether the back buffer holds nothing drawn since the device was made or
// a reset or a resize cleared it (in this frame or an earlier one), while
// the window shows a picture: a frame that would show only that is not
// presented, and the window keeps the picture it shows. A step that draws
// its room marks it drawn.
bool GR_BackbufferBlank();
void GR_MarkBackbufferDrawn();
void GR_SetViewProjection(float x, float y, float width, float height, float angle);
void GR_MarkViewBoundsDirty();
// Whether g_VisibleRoomRect must be worked out again from the view and the
// world matrix; asked before every sprite is culled, so the answer is inline.
extern bool g_ViewBoundsDirty;
void GR_RecomputeViewBounds();
inline void GR_UpdateViewBounds() {
    if (g_ViewBoundsDirty) GR_RecomputeViewBounds();
}
// 0xAABBGGRR of a pixel of the current target, 0 when none is read.
uint32_t GR_GetScreenPixel(int32_t x, int32_t y);
