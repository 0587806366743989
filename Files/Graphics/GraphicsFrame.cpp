#include "Files/Graphics/GraphicsFrame.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Files/Graphics_API/VertexBuffer.h"
#include "Files/Base/Console.h"
#include "Files/Code/RealTruncate.h"
#include "Files/Graphics/DebugOverlay.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/WindowMapping.h"
#include "Files/Graphics_API/DeviceMatrices.h"
#include "Files/Graphics_API/DisplayModes.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/ReadBack.h"
#include "Files/Graphics_API/RenderStateCache.h"
#include "Files/Graphics_API/RenderTargetStack.h"
#include "Files/Graphics_API/TexturePage.h"
#include "Files/Graphics_API/Transform3D.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/Runner/PackageFixups.h"
#include "Files/Variable/BuiltinVariables_GlobalState.h"
#include "Host/GLES/GLDevice.h"
#include "Host/Window/Window.h"
#include "Linux/Timing.h"
#include "Platform/MemoryManager.h"
#include "Files/Debug/Profiler.h"

gfx::IGfxDevice* g_D3DDevice = nullptr;
int32_t g_DeviceWidth = 0, g_DeviceHeight = 0;
int32_t g_ScreenWidth = 0, g_ScreenHeight = 0;
ViewportRect g_Viewport = {0, 0, 0, 0};
ViewRegion g_ViewRegion = {0, 0, 0, 0, 0};
IntRect g_ViewRegionBounds = {0, 0, 0, 0};
IntRect g_VisibleRoomRect = {0, 0, 0, 0};
int32_t g_OpenFrameCount = 0;
int32_t g_WhiteTexture = -1;
uint64_t g_PresentTime = 0;
bool g_FullScreen = false;
int32_t g_PendingBackbufferWidth = -1, g_PendingBackbufferHeight = -1;
int32_t g_DeferredWindowWidth = -1, g_DeferredWindowHeight = -1;
bool g_SkipWindowCentring = false;
int32_t g_RenderFrameNumber = 0;

bool g_ViewBoundsDirty = true;

namespace {
bool g_OwnsDevice = false;
// Whether the back buffer holds nothing drawn since a reset or a resize
// cleared it, and whether the window was shown a picture since the device
// was made.
bool s_backbufferBlank = true;
bool s_windowShown = false;

void TruncRect(IntRect& r, double l, double t, double rt, double b) {
    r = {Real_TruncateToInt32(l), Real_TruncateToInt32(t), Real_TruncateToInt32(rt), Real_TruncateToInt32(b)};
}
}  // namespace

bool GR_D3D_InitWithDevice(gfx::IGfxDevice* device, int32_t width, int32_t height, uint32_t flags) {
    g_D3DDevice = device;
    g_FullScreen = (flags & kStartFullScreen) != 0;
    bool ok = device != nullptr;
    if (device) {
        int32_t w = width, h = height;
        if (flags & kStartFullScreen) w = device->DisplayWidth(), h = device->DisplayHeight();
        if (w < 1 || h < 1) w = width, h = height;
        device->ResizeBackbuffer(w, h);
        s_backbufferBlank = true;
        s_windowShown = false;
        g_DisplayAALevels = device->MultisampleLevels();
        if (!device->SetMultisample(GetMultisampleLevel())) SetMultisampleLevel(0);
        SetVSync((flags & kStartVSync) != 0);
        device->SetVSync(GetVSync());
        g_DeviceWidth = device->BackbufferWidth();
        g_DeviceHeight = device->BackbufferHeight();
        // Full screen draws on the whole display from the first frame on.
        const bool whole = (flags & kStartFullScreen) != 0;
        g_ScreenWidth = whole || width >= g_DeviceWidth ? g_DeviceWidth : width;
        g_ScreenHeight = whole || height >= g_DeviceHeight ? g_DeviceHeight : height;
    }
    g_GraphicsState.startupInterpolation = (flags & kStartInterpolate) ? 1 : 0;
    g_KeepAspectRatio = (flags & kStartKeepAspect) != 0;
    Surface_InstallHooks();
    Matrix identity;
    Matrix_SetIdentity(identity);
    SetMatrix(MATRIX_WORLD, identity);
    Texture_ClearTable();
    g_RenderStateCache.Reset();
    // A new device starts in 2D, whatever a previous game in this process
    // left on (its depth and perspective states were just reset).
    g_3DMode = 0;
    g_DrawDepth = 0.0f;
    std::fill(std::begin(g_GraphicsState.interpolate), std::end(g_GraphicsState.interpolate),
              g_GraphicsState.startupInterpolation);
    GR_ApplyDefaultStates();
    D3D_ClearAll();
    if (g_D3DDevice) {
        FlushBatch();
        g_Viewport = {0, 0, g_DeviceWidth, g_DeviceHeight};
        g_D3DDevice->SetViewport(0, 0, g_DeviceWidth, g_DeviceHeight);
    }
    GR_SetViewProjection(0, 0, float(g_DeviceWidth), float(g_DeviceHeight), 0);
    g_OpenFrameCount = 0;
    PerfOverlay_Init();
    // The package's texture pages are read after start-up: they become pages here.
    Texture_InstallPackageHook();
    if (g_WhiteTexture < 0 || !Texture_Exists(g_WhiteTexture)) {
        const uint32_t white = 0xFFFFFFFFu;
        g_WhiteTexture = Texture_CreateFromData(1, 1, &white, 4);
    }
    return ok;
}

bool GR_D3D_Init(SDL_Window* window, int32_t width, int32_t height, uint32_t flags) {
    g_OutputConsole.Output("Create GLES device\n");
    gfx::IGfxDevice* device = gfx::GLDevice_Create(window, width, height);
    if (!device) {
        // A size the device cannot hold is the package's fault, which the
        // start-up reports; the drivers are blamed only for a real failure.
        if (!GR_D3D_WindowSizeUnsupported(width, height))
            g_OutputConsole.Output("Failed to create Direct3D Device. Please check that your drivers are up-to-date.\n");
        return false;
    }
    g_OwnsDevice = true;
    g_OutputConsole.Output("Graphics initialisation end...\n");
    return GR_D3D_InitWithDevice(device, width, height, flags);
}

int32_t GR_D3D_LargestTextureSide() { return gfx::GLDevice_LastLargestTextureSide(); }

bool GR_D3D_WindowSizeUnsupported(int32_t width, int32_t height) {
    const int32_t largest = GR_D3D_LargestTextureSide();
    return width < 1 || height < 1 || (largest > 0 && (width > largest || height > largest));
}

bool GR_D3D_StartFrame() {
    ProfileScope scope(PROFILE_ENGINE, PROFILE_Start_Frame);
    if (!g_D3DDevice) return false;
    if (g_OpenFrameCount != 0) return true;
    Surface_UnwindStack();
    PopAllRenderTargets();
    g_DrawCallCount = 0;
    g_TextureSwapCount = 0;
    ++g_OpenFrameCount;
    PerfOverlay_FrameBegin();
    return true;
}

namespace {
void EndFrame() {
    if (g_OpenFrameCount != 1) return;
    FlushBatch();
    --g_OpenFrameCount;
    FlushBatch();
    // A frame that left targets pushed returns to the window's target, and
    // the surface stack with it, so the two stacks never drift apart.
    Surface_UnwindStack();
    if (g_RenderTargetDepth != 0) PopAllRenderTargets();
    // On top of everything the frame drew, on the window's own target.
    DebugOverlay_Draw();
    FlushBatch();
    RecycleBatchBuffers();
}
}  // namespace

bool GR_D3D_EndFrame(bool present) {
    ProfileScope scope(PROFILE_ENGINE, PROFILE_End_Frame);
    if (!g_D3DDevice) return false;
    EndFrame();
    ++g_RenderFrameNumber;
    if (!present) return true;
    int64_t start = Timing_Time();
    bool ok = g_D3DDevice->Present();
    g_PresentTime = uint64_t(Timing_Time() - start);
    s_windowShown = true;
    return ok;
}

void GR_D3D_Shutdown() {
    if (g_D3DDevice) PerfOverlay_PrintFPSSummary();
    PerfOverlay_Shutdown();
    if (g_WhiteTexture >= 0) Texture_Free(g_WhiteTexture);
    g_WhiteTexture = -1;
    Surface_FreeAll();
    PopAllRenderTargets();
    VertexBuffer_FreeAllDevice();
    FreeBatchPool();
    TXTR_SetTextureMaker(nullptr);
    if (g_OwnsDevice) gfx::GLDevice_Destroy(g_D3DDevice);
    g_OwnsDevice = false;
    g_D3DDevice = nullptr;
    g_DeferredWindowWidth = g_DeferredWindowHeight = -1;
    g_SkipWindowCentring = false;
}

void OnGraphicsReady() {}

void GR_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!g_D3DDevice) return;
    FlushBatch();
    g_Viewport = {x, y, width, height};
    g_D3DDevice->SetViewport(x, y, width, height);
}

void GR_SetBackbufferSize(int32_t width, int32_t height) {
    if (g_D3DDevice) {
        int32_t dw = g_D3DDevice->DisplayWidth(), dh = g_D3DDevice->DisplayHeight();
        if (dw > 0 && width > dw) width = dw;
        if (dh > 0 && height > dh) height = dh;
    }
    if (width == g_ScreenWidth && height == g_ScreenHeight) return;
    g_ScreenWidth = width;
    g_ScreenHeight = height;
    if (g_D3DDevice) {
        FlushBatch();
        GR_SetViewport(0, 0, width, height);
    }
    GR_SetViewProjection(0, 0, float(width), float(height), 0);
}

bool GR_ResizeBackbuffer(int32_t width, int32_t height) {
    if (!g_D3DDevice || GR_D3D_WindowSizeUnsupported(width, height)) return false;
    FlushBatch();
    if (!g_D3DDevice->ResizeBackbuffer(width, height)) return false;
    g_DeviceWidth = g_D3DDevice->BackbufferWidth();
    g_DeviceHeight = g_D3DDevice->BackbufferHeight();
    GR_SetBackbufferSize(g_DeviceWidth, g_DeviceHeight);
    // Nothing of the last picture is left to show around the next one.
    if (g_TargetPages[0] == nullptr) {
        GR_SetViewport(0, 0, g_DeviceWidth, g_DeviceHeight);
        g_D3DDevice->Clear(gfx::kClearColour | gfx::kClearDepth | gfx::kClearStencil, 0xFF000000u, 1.0f, 0);
    }
    s_backbufferBlank = true;
    return true;
}

// A window shown nothing yet (one that pauses while behind another, from
// its first step) is shown the cleared back buffer: some window systems
// put a window on the screen only with its first picture.
bool GR_BackbufferBlank() { return s_backbufferBlank && s_windowShown; }
void GR_MarkBackbufferDrawn() { s_backbufferBlank = false; }

void GR_GetBackbufferSize(int32_t& width, int32_t& height) {
    width = g_ScreenWidth;
    height = g_ScreenHeight;
}

void GR_SetViewProjection(float x, float y, float width, float height, float angle) {
    g_ViewRegion = {x, y, width, height, angle};
    if (std::fabs(angle) < 0.001f) {
        TruncRect(g_ViewRegionBounds, x - 0.999, y - 0.999, double(x) + width + 0.999, double(y) + height + 0.999);
    } else {
        double a = double(angle * kDegToRad);
        double c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
        double bw = c * width + s * height, bh = s * width + c * height;
        TruncRect(g_ViewRegionBounds, x + (width - bw) / 2, y + (height - bh) / 2, x + (width + bw) / 2,
                  y + (height + bh) / 2);
    }
    float cx = x + width / 2, cy = y + height / 2, r = -angle * kDegToRad;
    Vec3 up{SinF(r), CosF(r), 0}, target{cx, cy, 0};
    Matrix view, projection;
    if (g_3DMode && g_GraphicsState.perspective) {
        Matrix_BuildLookAt(view, Vec3{cx, cy, -width}, target, up);
        g_ProjZNear = 1;
        g_ProjZFar = 32000;
        g_ProjectionIsOrtho = 0;
        Matrix_BuildPerspective(projection, 1, height / width, 1, 32000);
    } else {
        Matrix_BuildLookAt(view, Vec3{cx, cy, -16000}, target, up);
        g_ProjZNear = 1;
        g_ProjZFar = 32000;
        g_ProjectionIsOrtho = 1;
        Matrix_BuildOrtho(projection, width, g_3DMode ? height : -height, 1, 32000);
    }
    SetMatrix(MATRIX_VIEW, view);
    SetMatrix(MATRIX_PROJECTION, projection);
    g_ViewBoundsDirty = true;
}

void GR_MarkViewBoundsDirty() { g_ViewBoundsDirty = true; }

void GR_RecomputeViewBounds() {
    Matrix w;
    GetMatrix(MATRIX_WORLD, w);
    Matrix_Invert(w);
    const IntRect& b = g_ViewRegionBounds;
    const double corners[4][2] = {{double(b.left), double(b.top)},
                                  {double(b.right), double(b.top)},
                                  {double(b.right), double(b.bottom)},
                                  {double(b.left), double(b.bottom)}};
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        double x = corners[i][0], y = corners[i][1];
        int32_t tx = Real_TruncateToInt32(x * w.m[0][0] + y * w.m[1][0] + w.m[3][0]);
        int32_t ty = Real_TruncateToInt32(x * w.m[0][1] + y * w.m[1][1] + w.m[3][1]);
        if (i == 0 || tx < minX) minX = tx;
        if (i == 0 || tx > maxX) maxX = tx;
        if (i == 0 || ty < minY) minY = ty;
        if (i == 0 || ty > maxY) maxY = ty;
    }
    g_VisibleRoomRect = {minX, minY, maxX, maxY};
    g_ViewBoundsDirty = false;
}

uint32_t GR_GetScreenPixel(int32_t x, int32_t y) {
    int32_t w = 1, h = 1;
    uint32_t* p = ReadBackBuffer(g_ScreenWidth, g_ScreenHeight, x, y, w, h);
    if (!p) return 0;
    uint32_t v = p[0];
    MEM_FREE(p);
    return (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
}

bool ResetDevice() {
    if (!g_D3DDevice) return false;
    PopAllRenderTargets();
    // The window takes the mode with the back buffer, so that the frame
    // before the change is shown at the size it was drawn at, and so is
    // the frame after.
    const bool leftFullScreen = Window_TakeFullScreenMode();
    if (g_FullScreen) {
        // Full screen keeps the display's size: a size asked for before it
        // and not taken yet is the window's when full screen ends.
        if (g_PendingBackbufferWidth > 0) {
            g_DeferredWindowWidth = g_PendingBackbufferWidth;
            g_DeferredWindowHeight = g_PendingBackbufferHeight;
        }
    } else if (g_DeferredWindowWidth > 0) {
        // A size asked for and not taken yet (full screen began and ended
        // with no reset between, or the player resized the window since) is
        // a later word than the size the window had when full screen began.
        if (g_PendingBackbufferWidth <= 0) {
            g_PendingBackbufferWidth = g_DeferredWindowWidth;
            g_PendingBackbufferHeight = g_DeferredWindowHeight;
        }
        g_DeferredWindowWidth = g_DeferredWindowHeight = -1;
    }
    int32_t w = g_PendingBackbufferWidth > 0 ? g_PendingBackbufferWidth : g_DeviceWidth;
    int32_t h = g_PendingBackbufferHeight > 0 ? g_PendingBackbufferHeight : g_DeviceHeight;
    if (g_FullScreen) w = g_D3DDevice->DisplayWidth(), h = g_D3DDevice->DisplayHeight();
    // A window size the device cannot hold is dropped: the window keeps the
    // size it has.
    else if (GR_D3D_WindowSizeUnsupported(w, h)) w = g_DeviceWidth, h = g_DeviceHeight;
    // A level the device does not offer falls back to none.
    if (!g_D3DDevice->SetMultisample(GetMultisampleLevel())) {
        SetMultisampleLevel(0);
        g_D3DDevice->SetMultisample(0);
    }
    // In a window the window's client area takes the size with the back
    // buffer and the drawing size. A window that changes its size or
    // leaves full screen is centred, unless the game placed it; one that
    // keeps it (the player's own resize, a change of vertical sync or
    // anti-aliasing) stays where the player or the game put it. The back
    // buffer is cleared as it is sized, with or without an open frame.
    int32_t clientW = 0, clientH = 0;
    if (!g_FullScreen) Window_GetClientSize(&clientW, &clientH);
    const bool centre = !g_SkipWindowCentring && (leftFullScreen || clientW != w || clientH != h);
    const bool sized = g_FullScreen ? GR_ResizeBackbuffer(w, h) : Window_TakeSize(w, h, centre);
    g_SkipWindowCentring = false;
    g_PendingBackbufferWidth = g_PendingBackbufferHeight = -1;
    if (!sized) return false;
    g_D3DDevice->SetVSync(GetVSync());
    GR_ApplyDefaultStates();
    return true;
}

// Surfaces go first: their targets are reset while the device still has
// them. The clear and the default states are part of ResetDevice.
bool GR_ResetDisplay() {
    Surface_FreeAll();
    return ResetDevice();
}

void LeaveFullscreen() {
    // Also when full screen was switched off and the window still shows it
    // until the display change.
    if (!g_FullScreen && !Window_IsFullscreen()) return;
    g_FullScreen = false;
    if (g_OpenFrameCount == 1) {
        GR_D3D_EndFrame(false);
        ResetDevice();
        GR_D3D_StartFrame();
    } else {
        ResetDevice();
    }
}
