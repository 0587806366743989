#include "Files/Graphics/Graphics_Window.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics/WindowMapping.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Option/Option.h"
#include "Files/Run/MainWindow.h"
#include "Platform/MemoryManager.h"

namespace {

char* s_caption = nullptr;
int32_t s_cursorConstant = 0;
// A place asked for while the window shows full screen, where a window
// cannot be put: the window takes it when full screen ends.
bool s_placeKept = false;
int32_t s_keptX = 0, s_keptY = 0;
int32_t s_minWidth = 0, s_maxWidth = 0, s_minHeight = 0, s_maxHeight = 0;

// The cursor each constant 0..-22 selects.
constexpr WindowCursor kCursorOfConstant[23] = {
    kCursorArrow,  kCursorNone,     kCursorArrow,  kCursorCross,     kCursorBeam,   kCursorNone,
    kCursorSizeNESW, kCursorSizeNS, kCursorSizeNWSE, kCursorSizeWE,  kCursorUpArrow, kCursorWait,
    kCursorHand,   kCursorNo,       kCursorNo,     kCursorNo,        kCursorNo,     kCursorNo,
    kCursorNo,     kCursorAppStarting, kCursorHelp, kCursorHand,     kCursorSizeAll};

void ApplyLimits() { Window_SetSizeLimits(s_minWidth, s_maxWidth, s_minHeight, s_maxHeight); }

}  // namespace

void Window_SetCaption(const char* text) {
    if (!text) text = "";
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MEM_ALLOC(n));
    std::memcpy(copy, text, n);
    MEM_FREE(s_caption);
    s_caption = copy;
    Window_SetTitle(s_caption);
}

const char* Window_GetCaption() { return s_caption; }

void Window_SetFullscreen(bool on) { MainWindow_SetFullScreen(on); }
bool Window_GetFullscreen() { return g_FullScreen; }
void Window_Center() {
    // The last word on the window's place: a place kept for the end of full
    // screen, or one window_set_rectangle gave for a size still to come,
    // gives way, and the window is centred at the size it then takes.
    s_placeKept = false;
    g_SkipWindowCentring = false;
    if (!Window_IsFullscreen()) Window_CenterOnDisplay();
}
void Window_SetPosition(int32_t x, int32_t y) {
    if (!Window_IsFullscreen()) {
        Window_SetClientPosition(x, y);
        return;
    }
    s_placeKept = true;
    s_keptX = x;
    s_keptY = y;
}

int32_t Window_GetX() {
    int32_t x, y;
    Window_GetClientPosition(&x, &y);
    return x;
}

int32_t Window_GetY() {
    int32_t x, y;
    Window_GetClientPosition(&x, &y);
    return y;
}

int32_t Window_GetWidth() {
    if (!Window_Exists()) {
        g_OutputConsole.Output("GetClientRect failed\n");
        return 0;
    }
    int32_t w, h;
    Window_GetClientSize(&w, &h);
    return w;
}

int32_t Window_GetHeight() {
    int32_t w = 0, h = 0;
    Window_GetClientSize(&w, &h);
    return h;
}

namespace {
// Full screen keeps the display's size: a size asked for meanwhile (also
// after full screen was switched off, while the window still shows it until
// the display change) is the window's when it is a window again. True when
// it was kept for then.
bool KeptForWindowedMode(int32_t width, int32_t height) {
    if (!g_FullScreen && !Window_IsFullscreen()) return false;
    g_DeferredWindowWidth = width;
    g_DeferredWindowHeight = height;
    return true;
}
}  // namespace

void Window_SetSize(int32_t width, int32_t height) {
    if (width < 1 || height < 1 || KeptForWindowedMode(width, height)) return;
    // The window keeps its size until the display change, when it takes the
    // last size asked for together with the back buffer and the drawing size
    // (ResetDevice): a window resized before then would show every frame
    // until the change stretched from the size it was drawn at.
    int32_t w = 0, h = 0;
    Window_GetClientSize(&w, &h);
    const bool met = width == w && height == h;
    // The window has the size and no display change is coming: nothing is
    // left waiting, which a later room's size would make stale.
    if (met && g_DisplayChangeCountdown == 0) return;
    // The size is already waiting for its change: asked again (a game may
    // ask every step), it lets the countdown run out instead of starting it
    // over, as a window already of that size would.
    const bool waiting = width == g_PendingBackbufferWidth && height == g_PendingBackbufferHeight;
    if (waiting && g_DisplayChangeCountdown > 0) return;
    g_PendingBackbufferWidth = width;
    g_PendingBackbufferHeight = height;
    if (met) return;
    if (g_DisplayChangeCountdown != 1 && g_DisplayChangeCountdown <= 10) g_DisplayChangeCountdown = 10;
}

void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
    Window_SetPosition(x, y);
    Window_SetSize(width, height);
    g_SkipWindowCentring = true;
}

bool Window_TakeFullScreenMode() {
    if (!Window_Exists() || Window_IsFullscreen() == g_FullScreen) return false;
    Window_SetFullscreenMode(g_FullScreen);
    // The mouse is mapped through the client size the window has now, from
    // the step of the change on (its size message comes after the step).
    Window_GetClientSize(&g_WindowClientWidth, &g_WindowClientHeight);
    if (g_FullScreen) return false;
    if (s_placeKept) Window_SetClientPosition(s_keptX, s_keptY);
    s_placeKept = false;
    return true;
}

bool Window_TakeSize(int32_t width, int32_t height, bool centre) {
    // Nothing can hold the size: the window stays as it is.
    if (g_D3DDevice && GR_D3D_WindowSizeUnsupported(width, height)) return false;
    MainWindow_SetClientSize(width, height, centre);
    if (GR_ResizeBackbuffer(width, height)) return true;
    GR_SetBackbufferSize(width, height);
    return g_D3DDevice == nullptr;
}

void Window_TakeRoomSize(int32_t width, int32_t height) {
    if (width < 1 || height < 1 || KeptForWindowedMode(width, height)) return;
    int32_t w = 0, h = 0;
    Window_GetClientSize(&w, &h);
    int32_t screenW = 0, screenH = 0;
    GR_GetBackbufferSize(screenW, screenH);
    if (w == width && h == height && g_DeviceWidth == width && g_DeviceHeight == height && screenW == width &&
        screenH == height)
        return;
    // A size still waiting for its display change stays asked for: the
    // change comes after the room started and gives the window that size.
    // A place the game gave the window for that change (a rectangle) is
    // kept through the room's size, so the change finds the window there.
    Window_TakeSize(width, height, !g_SkipWindowCentring);
}

int32_t Window_GetVisibleRects(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double** records) {
    *records = nullptr;
    int32_t count = Window_DisplayCount();
    if (count <= 0) return 0;
    double* out = static_cast<double*>(MEM_ALLOC_CLEAR(sizeof(double) * 8 * size_t(count)));
    for (int32_t i = 0; i < count; ++i) {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        Window_DisplayBounds(i, &left, &top, &right, &bottom);
        double* r = out + 8 * i;
        if (x2 > left && x1 < right && y2 > top && y1 < bottom) {
            r[0] = x1 > left ? x1 : left;
            r[1] = y1 > top ? y1 : top;
            r[2] = x2 < right ? x2 : right;
            r[3] = y2 < bottom ? y2 : bottom;
        }
        r[4] = left;
        r[5] = top;
        r[6] = right;
        r[7] = bottom;
    }
    *records = out;
    return count;
}

void Window_SetMousePosition(int32_t x, int32_t y) {
    if (g_WindowActive) Window_WarpMouse(x, y);
}

void Window_SetCursor(int32_t constant) {
    s_cursorConstant = constant;
    if (constant > 0 || constant < -22) return;
    // With the option off the constant is kept and no cursor is shown.
    if (g_GameOptions.showCursor) Window_SetSystemCursor(kCursorOfConstant[-constant]);
}

int32_t Window_GetCursor() { return s_cursorConstant; }

void Window_SetMinWidth(int32_t value) { s_minWidth = value, ApplyLimits(); }
void Window_SetMaxWidth(int32_t value) { s_maxWidth = value, ApplyLimits(); }
void Window_SetMinHeight(int32_t value) { s_minHeight = value, ApplyLimits(); }
void Window_SetMaxHeight(int32_t value) { s_maxHeight = value, ApplyLimits(); }

void Window_ResetState() {
    MEM_FREE(s_caption);
    s_caption = nullptr;
    s_cursorConstant = 0;
    s_placeKept = false;
    s_minWidth = s_maxWidth = s_minHeight = s_maxHeight = 0;
    Window_SetColour(0);
}
