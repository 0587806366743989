#include "Files/Run/MainWindow.h"

#include <cstdio>

#include "Files/Base/Console.h"
#include "Files/Code/ScriptError.h"
#include "Files/Function/PlatformBuiltins.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics/WindowMapping.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/Joystick.h"
#include "Files/Option/Option.h"
#include "Files/Run/MessagePump.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Runner/PackageHeader.h"
#include "Host/Window/VirtualKeyCodes.h"
#include "Linux/Timing.h"

bool g_WindowActive = false;
int32_t g_DisplayChangeCountdown = 0;
int32_t g_MouseCaptureCount = 0;

namespace {

// Window flags of the package header.
constexpr uint32_t kWindowFullscreen = 0x1;
constexpr uint32_t kWindowShowCursor = 0x20;
constexpr uint32_t kWindowResizable = 0x40;
constexpr uint32_t kWindowBorderless = 0x4000;

// Frames between the end of a resize and the display change.
constexpr int32_t kDisplayChangeDelay = 10;

MainWindowEndGame s_endGame = nullptr;
// The client size the window was made with or last resized to: a size
// message repeating it is the window's own echo, not the user's resize.
int32_t s_knownWidth = 0;
int32_t s_knownHeight = 0;

// A player who started the game with no display (or with the offscreen
// driver asked for) would otherwise see nothing and hear of no reason; told
// once a process, on the standard error. A headless run asked for no window
// and keeps its standard error for failures.
void TellWhenShownNowhere() {
    static bool told = false;
    if (told || g_Headless || !Window_ShownNowhere()) return;
    told = true;
    std::fputs("No display is available: the game runs offscreen and nothing is shown.\n", stderr);
}

// The generic code first, then the side's own code.
int32_t SideCode(int32_t key, bool right) {
    switch (key) {
        case VK_SHIFT: return right ? VK_RSHIFT : VK_LSHIFT;
        case VK_CONTROL: return right ? VK_RCONTROL : VK_LCONTROL;
        case VK_MENU: return right ? VK_RMENU : VK_LMENU;
        default: return 0;
    }
}

void OnKeyDownMessage(const WindowMessage& m) {
    bool repeat = (m.flags & kKeyRepeat) != 0;
    if ((m.flags & kKeyAlt) && m.a == VK_F4 && g_LaunchedByPlayer && s_endGame) s_endGame();
    if ((m.flags & kKeyAlt) && m.a == VK_RETURN && !repeat && g_GameOptions.altEnterFullScreen)
        MainWindow_SetFullScreen(!g_FullScreen);
    MainWindow_OnKeyDown(m.a, repeat);
    if (int32_t side = SideCode(m.a, m.flags & kKeyRight)) MainWindow_OnKeyDown(side, repeat);
}

void OnKeyUpMessage(const WindowMessage& m) {
    MainWindow_OnKeyUp(m.a);
    if (int32_t side = SideCode(m.a, m.flags & kKeyRight)) MainWindow_OnKeyUp(side);
}

void OnSize(int32_t width, int32_t height) {
    // A size the window has already left (the runner changed it again
    // before the message came: full screen ended, then the windowed size
    // was given back) is no resize of the player's.
    if (width > 0 && height > 0 && Window_Exists()) {
        int32_t w = 0, h = 0;
        Window_GetClientSize(&w, &h);
        if (w != width || h != height) return;
    }
    // The mouse is mapped through the client size the window has now,
    // full screen or not.
    g_WindowClientWidth = width;
    g_WindowClientHeight = height;
    // Full screen asked for or still shown (the window leaves it at the
    // display change): the display's size is nobody's resize.
    if (g_FullScreen || Window_IsFullscreen()) return;
    if (width == s_knownWidth && height == s_knownHeight) return;
    s_knownWidth = width;
    s_knownHeight = height;
    g_PendingBackbufferWidth = width > 0 ? width : -1;
    g_PendingBackbufferHeight = width > 0 ? height : -1;
    g_DisplayChangeCountdown = kDisplayChangeDelay;
}

}  // namespace

bool MainWindow_Create(int32_t width, int32_t height) {
    uint32_t flags = g_Gen8Header.optionFlags;
    WindowDesc desc{};
    desc.width = width;
    desc.height = height;
    desc.borderless = (flags & kWindowBorderless) != 0;
    desc.resizable = (flags & kWindowResizable) != 0;
    desc.fullscreen = (flags & kWindowFullscreen) != 0;
    desc.caption = g_Gen8Header.displayName ? g_Gen8Header.displayName : kDefaultDisplayName;
    if (!Window_Create(desc, MainWindow_Proc)) return false;
    TellWhenShownNowhere();
    Window_GetClientSize(&s_knownWidth, &s_knownHeight);
    g_WindowClientWidth = s_knownWidth;
    g_WindowClientHeight = s_knownHeight;
    // Started in full screen, the window comes back at the package's size.
    if (desc.fullscreen) g_DeferredWindowWidth = width, g_DeferredWindowHeight = height;
    Window_ShowCursor((flags & kWindowShowCursor) && g_GameOptions.showCursor);
    // The frame sleep's busy wait keeps the window answering.
    Timing_SetMessagePump(ProcessMessages);
    return true;
}

void MainWindow_Destroy() {
    Timing_SetMessagePump(nullptr);
    Window_Destroy();
    g_MouseCaptureCount = 0;
}

void MainWindow_Proc(const WindowMessage& m) {
    switch (m.kind) {
        case WindowMessageKind::Close:
            // Closing destroys the window, which posts the quit message.
            MainWindow_Destroy();
            PostQuit();
            break;
        case WindowMessageKind::Quit: break;  // the pump ends the main loop
        case WindowMessageKind::Size: OnSize(m.a, m.b); break;
        case WindowMessageKind::Focus:
            g_WindowActive = m.a != 0;
            if (!g_WindowActive) Platform_SetPauseEvent();
            break;
        case WindowMessageKind::KeyDown: OnKeyDownMessage(m); break;
        case WindowMessageKind::KeyUp: OnKeyUpMessage(m); break;
        case WindowMessageKind::Char: IO_OnChar(char16_t(m.a)); break;
        case WindowMessageKind::MouseMove: IO_OnMouseMove(m.a, m.b); break;
        case WindowMessageKind::MouseDown: MainWindow_OnMouseDown(m.a, m.b, m.c); break;
        case WindowMessageKind::MouseUp: MainWindow_OnMouseUp(m.a, m.b, m.c); break;
        case WindowMessageKind::MouseWheel: MainWindow_OnMouseWheel(m.a); break;
        case WindowMessageKind::DeviceChange:
            Gamepad_Scan();
            Joystick_Poll();
            break;
    }
}

void MainWindow_OnKeyDown(int32_t key, bool repeat) { IO_OnKeyDown(key, repeat); }
void MainWindow_OnKeyUp(int32_t key) { IO_OnKeyUp(key); }

void MainWindow_OnMouseDown(int32_t button, int32_t x, int32_t y) {
    if (g_MouseCaptureCount++ == 0) Window_CaptureMouse(true);
    IO_OnMouseDown(button, x, y);
}

void MainWindow_OnMouseUp(int32_t button, int32_t x, int32_t y) {
    if (--g_MouseCaptureCount <= 0) {
        g_MouseCaptureCount = 0;
        Window_CaptureMouse(false);
    }
    IO_OnMouseUp(button, x, y);
}

bool MainWindow_OnMouseWheel(int32_t delta) {
    if (delta > 0) return IO_OnWheelUp();
    if (delta < 0) return IO_OnWheelDown();
    return false;
}

void MainWindow_SetClientSize(int32_t width, int32_t height, bool centre) {
    Window_SetClientSize(width, height);
    if (centre) Window_CenterOnDisplay();
    s_knownWidth = width;
    s_knownHeight = height;
    g_WindowClientWidth = width;
    g_WindowClientHeight = height;
}

void MainWindow_SetFullScreen(bool on) {
    if (on == g_FullScreen) return;
    g_FullScreen = on;
    // The window's size now is the one it gets back when full screen ends,
    // unless a size asked for still waits for its display change (the
    // full-screen reset keeps that one instead), or the window is still in
    // full screen (left and entered again before the change): it has kept
    // the windowed size already.
    if (on && Window_Exists() && !Window_IsFullscreen())
        Window_GetClientSize(&g_DeferredWindowWidth, &g_DeferredWindowHeight);
    g_DisplayChangeCountdown = 1;
}

void MainWindow_SetEndGameHandler(MainWindowEndGame handler) { s_endGame = handler; }

void MainWindow_Reset() {
    MainWindow_Destroy();
    g_WindowActive = false;
    g_PendingBackbufferWidth = g_PendingBackbufferHeight = -1;
    g_DeferredWindowWidth = g_DeferredWindowHeight = -1;
    g_FullScreen = false;
    g_DisplayChangeCountdown = 0;
    s_knownWidth = s_knownHeight = 0;
}
