// The runner's one top-level window, over SDL2. The window layer turns
// SDL's events into the runner's window messages and hands each to the
// window procedure the runner installs, as the system's message loop did.
// Nothing outside Host/ calls SDL for the window: it calls this door.
#pragma once

#include <cstdint>

struct SDL_Window;

enum class WindowMessageKind {
    Close,        // the user asked to close the window
    Quit,         // the quit message: the main loop ends
    Size,         // client size changed: a, b = width, height
    Focus,        // a = 1 gained, 0 lost
    KeyDown,      // a = virtual key, flags below
    KeyUp,        // a = virtual key, flags below
    Char,         // a = one UTF-16 unit of typed text
    MouseMove,    // a, b = client position
    MouseDown,    // a = button (1 left, 2 right, 3 middle), b, c = client position
    MouseUp,      // as MouseDown
    MouseWheel,   // a = delta (positive: away from the user)
    DeviceChange, // a joystick or game controller came or went
};

// Key message flags.
constexpr uint32_t kKeyRight = 1;   // the right-hand Shift, Control or Alt (or an extended key)
constexpr uint32_t kKeyRepeat = 2;  // the key was already down (auto-repeat)
constexpr uint32_t kKeyAlt = 4;     // Alt was held: the system-key form of the message

struct WindowMessage {
    WindowMessageKind kind;
    int32_t a, b, c;
    uint32_t flags;
};

using WindowProc = void (*)(const WindowMessage& message);

struct WindowDesc {
    int32_t width, height;  // client size; clamped to the display
    bool borderless;
    bool resizable;
    bool fullscreen;
    const char* caption;    // UTF-8
};

// Creates the window with an OpenGL ES 3.0 context description, so the
// device layer can make its context on it; false (logged) on failure.
bool Window_Create(const WindowDesc& desc, WindowProc proc);
void Window_Destroy();
// The SDL window the device layer makes its GL context on; null when none.
SDL_Window* Window_GetHandle();
bool Window_Exists();

// Takes every waiting event without blocking and hands it to the window
// procedure as messages. Answers false, leaving later events queued, as
// soon as the quit message has been handed over.
bool Window_ProcessMessages();
// Queues the quit message.
void Window_PostQuit();

void Window_SetTitle(const char* utf8);
void Window_GetClientSize(int32_t* width, int32_t* height);
// Limits of the client size for the user's resizing; 0 or less is no limit.
void Window_SetSizeLimits(int32_t minWidth, int32_t maxWidth, int32_t minHeight, int32_t maxHeight);
void Window_SetFullscreenMode(bool on);
// Full-screen display modes (SdlDisplayModes.cpp). Only a server that
// changes modes (X11) lists any; elsewhere every change is refused.
bool Window_CanChangeDisplayMode();
int32_t Window_DisplayModeCount();
bool Window_DisplayModeAt(int32_t index, int32_t* width, int32_t* height, int32_t* rate, int32_t* bits);
// A listed mode of that size (0 or less: the current size), rate and bits
// (0 or less: any). Setting one makes it the full-screen mode, at once when
// the window is full screen; false when no listed mode matches.
bool Window_TestDisplayMode(int32_t width, int32_t height, int32_t rate, int32_t bits);
bool Window_SetDisplayMode(int32_t width, int32_t height, int32_t rate, int32_t bits);
// The SDL full-screen flag: the chosen mode's, else the desktop's own.
uint32_t Window_FullscreenFlag();
bool Window_IsFullscreen();
void Window_ShowCursor(bool shown);
// The client area's top-left corner on the screen, and moving it there.
void Window_GetClientPosition(int32_t* x, int32_t* y);
void Window_SetClientPosition(int32_t x, int32_t y);
void Window_SetClientSize(int32_t width, int32_t height);
// Centres the window on the display it is on.
void Window_CenterOnDisplay();
// The displays in the system's order, in screen coordinates.
int32_t Window_DisplayCount();
bool Window_DisplayBounds(int32_t display, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
// Moves the mouse to a client position.
void Window_WarpMouse(int32_t x, int32_t y);
// The system cursors the window can show; the ones the system lacks show
// the arrow. kCursorNone hides the cursor.
enum WindowCursor : int32_t {
    kCursorArrow, kCursorNone, kCursorCross, kCursorBeam, kCursorSizeNESW, kCursorSizeNS, kCursorSizeNWSE,
    kCursorSizeWE, kCursorUpArrow, kCursorWait, kCursorHand, kCursorNo, kCursorAppStarting, kCursorHelp,
    kCursorSizeAll, kCursorCount
};
void Window_SetSystemCursor(WindowCursor cursor);
// While captured, button-up messages arrive even outside the window.
void Window_CaptureMouse(bool captured);
// The mouse on the desktop, in screen coordinates.
void Window_GetScreenMouse(int32_t* x, int32_t* y);
void Window_SetScreenMouse(int32_t x, int32_t y);
void Window_TakeFocus();
// True when the video driver draws to no display (the offscreen or the
// dummy one): SDL_VIDEODRIVER asked for it, or SDL fell back to it for want
// of an X11 or Wayland display.
bool Window_ShownNowhere();
void Window_BringToFront();
