// The window over SDL2, and the translation of SDL's events into window
// messages.
#include <SDL.h>

#include <cstring>

#include "Files/Base/Console.h"
#include "Host/Dialogs/Dialogs.h"
#include "Host/GLES/RasterizerThreads.h"
#include "Host/Window/KeyTable.h"
#include "Host/Window/Window.h"
#include "Host/Window/SdlVideoDrivers.h"

namespace {

SDL_Window* s_window = nullptr;
WindowProc s_proc = nullptr;
bool s_videoStarted = false;

void Send(WindowMessageKind kind, int32_t a = 0, int32_t b = 0, int32_t c = 0, uint32_t flags = 0) {
    if (s_proc) s_proc(WindowMessage{kind, a, b, c, flags});
}

// SDL numbers the middle button 2 and the right one 3; the runner the other
// way round.
int32_t RunnerButton(uint8_t sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_RIGHT: return 2;
        case SDL_BUTTON_MIDDLE: return 3;
        default: return 1;
    }
}

void SendText(const char* utf8) {
    // Text input gives UTF-8; the character messages carry UTF-16 units.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        uint32_t c = *p++;
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (more) c &= 0x3F >> more;
        for (; more > 0 && (*p & 0xC0) == 0x80; --more) c = (c << 6) | (*p++ & 0x3F);
        if (more > 0) continue;  // a sequence cut short is dropped
        if (c >= 0x10000) {
            c -= 0x10000;
            Send(WindowMessageKind::Char, int32_t(0xD800 + (c >> 10)));
            Send(WindowMessageKind::Char, int32_t(0xDC00 + (c & 0x3FF)));
        } else {
            Send(WindowMessageKind::Char, int32_t(c));
        }
    }
}

void SendKey(const SDL_KeyboardEvent& e) {
    KeyTableEntry entry;
    if (!KeyTable_Find(e.keysym.sym, &entry)) return;
    uint32_t flags = (entry.right ? kKeyRight : 0) | ((e.keysym.mod & KMOD_ALT) ? kKeyAlt : 0);
    if (e.type == SDL_KEYUP) {
        Send(WindowMessageKind::KeyUp, entry.vk, 0, 0, flags);
        return;
    }
    if (e.repeat) flags |= kKeyRepeat;
    Send(WindowMessageKind::KeyDown, entry.vk, 0, 0, flags);
    if (entry.control != 0) Send(WindowMessageKind::Char, entry.control);
}

// Focus that moves between the game's window and our dialogs beside it
// stays in the program: the game goes on as the active one, and hears only
// of focus the program as a whole loses.
void SendFocusLost() {
    SDL_Window* now = SDL_GetKeyboardFocus();
    if (now == nullptr || (now != s_window && !Dialogs_IsAsyncWindow(SDL_GetWindowID(now))))
        Send(WindowMessageKind::Focus, 0);
}

void SendWindowEvent(const SDL_WindowEvent& e) {
    switch (e.event) {
        case SDL_WINDOWEVENT_CLOSE: Send(WindowMessageKind::Close); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: Send(WindowMessageKind::Size, e.data1, e.data2); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: Send(WindowMessageKind::Focus, 1); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: SendFocusLost(); break;
        default: break;
    }
}

// True when the event was the quit message.
bool Dispatch(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: Send(WindowMessageKind::Quit); return true;
        case SDL_WINDOWEVENT:
            // What a dialog's window says after it has gone (its closing, its
            // lost focus) is not the game's window's.
            if (e.window.windowID == 0 || (s_window && e.window.windowID == SDL_GetWindowID(s_window)))
                SendWindowEvent(e.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: SendKey(e.key); break;
        case SDL_TEXTINPUT: SendText(e.text.text); break;
        case SDL_MOUSEMOTION: Send(WindowMessageKind::MouseMove, e.motion.x, e.motion.y); break;
        // A button event also tells where the mouse is now.
        case SDL_MOUSEBUTTONDOWN:
            Send(WindowMessageKind::MouseMove, e.button.x, e.button.y);
            Send(WindowMessageKind::MouseDown, RunnerButton(e.button.button), e.button.x, e.button.y);
            break;
        case SDL_MOUSEBUTTONUP:
            Send(WindowMessageKind::MouseMove, e.button.x, e.button.y);
            Send(WindowMessageKind::MouseUp, RunnerButton(e.button.button), e.button.x, e.button.y);
            break;
        case SDL_MOUSEWHEEL: {
            int32_t delta = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            if (delta != 0) Send(WindowMessageKind::MouseWheel, delta);
            break;
        }
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED: Send(WindowMessageKind::DeviceChange); break;
        default: break;
    }
    return false;
}

bool StartVideo() {
    if (s_videoStarted) return true;
    SdlVideo_ChooseDrivers();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        g_ErrorConsole.Output("Failed to create mainwindow\n");
        g_ErrorConsole.Output("%s\n", SDL_GetError());
        return false;
    }
    // The GL library stays loaded for the process: unloading it with every
    // window (a relaunch makes a new one) would lose what it keeps.
    if (SDL_GL_LoadLibrary(nullptr) != 0) g_OutputConsole.Output("GL library: %s\n", SDL_GetError());
    s_videoStarted = true;
    return true;
}

}  // namespace

bool Window_Create(const WindowDesc& desc, WindowProc proc) {
    Window_Destroy();
    gfx::RasterizerThreads_Choose(desc.width, desc.height);
    if (!StartVideo()) return false;
    s_proc = proc;
    int32_t width = desc.width > 0 ? desc.width : 1;
    int32_t height = desc.height > 0 ? desc.height : 1;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        if (width > usable.w) width = usable.w;
        if (height > usable.h) height = usable.h;
    }
    // The device layer makes an OpenGL ES 3.0 context on this window.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    // The back buffer carries a 24-bit depth and an 8-bit stencil buffer (vector
    // sprites clip through the stencil).
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (desc.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    else if (desc.borderless) flags |= SDL_WINDOW_BORDERLESS;
    else if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
    g_OutputConsole.Output("CreateWindowEx\n");
    s_window = SDL_CreateWindow(desc.caption ? desc.caption : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                height, flags);
    if (s_window == nullptr) {
        g_ErrorConsole.Output("Failed to create mainwindow\n");
        g_ErrorConsole.Output("%s\n", SDL_GetError());
        s_proc = nullptr;
        return false;
    }
    SDL_StartTextInput();
    return true;
}

void Window_Destroy() {
    if (s_window != nullptr) {
        SDL_StopTextInput();
        SDL_DestroyWindow(s_window);
        s_window = nullptr;
    }
}

SDL_Window* Window_GetHandle() { return s_window; }
bool Window_Exists() { return s_window != nullptr; }

bool Window_ProcessMessages() {
    if (!s_videoStarted) return true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // The dialogs open beside the game take what is addressed to them.
        if (Dialogs_TakeEvent(e)) {
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                Send(WindowMessageKind::Focus, 1);
            else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                SendFocusLost();
            continue;
        }
        if (Dispatch(e)) return false;
    }
    return true;
}

void Window_PostQuit() {
    if (!s_videoStarted) return;
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

void Window_SetTitle(const char* utf8) {
    if (s_window) SDL_SetWindowTitle(s_window, utf8 ? utf8 : "");
}

void Window_GetScreenMouse(int32_t* x, int32_t* y) {
    int mx = 0, my = 0;
    SDL_GetGlobalMouseState(&mx, &my);
    if (x) *x = mx;
    if (y) *y = my;
}

void Window_SetScreenMouse(int32_t x, int32_t y) { SDL_WarpMouseGlobal(x, y); }

void Window_GetClientSize(int32_t* width, int32_t* height) {
    int w = 0, h = 0;
    if (s_window) SDL_GetWindowSize(s_window, &w, &h);
    if (width) *width = w;
    if (height) *height = h;
}

void Window_SetSizeLimits(int32_t minWidth, int32_t maxWidth, int32_t minHeight, int32_t maxHeight) {
    if (s_window == nullptr) return;
    SDL_SetWindowMinimumSize(s_window, minWidth > 0 ? minWidth : 0, minHeight > 0 ? minHeight : 0);
    // SDL takes 0 as "no limit" for the maximum too.
    SDL_SetWindowMaximumSize(s_window, maxWidth > 0 ? maxWidth : 0, maxHeight > 0 ? maxHeight : 0);
}

void Window_SetFullscreenMode(bool on) {
    if (s_window) SDL_SetWindowFullscreen(s_window, on ? Window_FullscreenFlag() : 0);
}

bool Window_IsFullscreen() { return s_window && (SDL_GetWindowFlags(s_window) & SDL_WINDOW_FULLSCREEN) != 0; }

void Window_ShowCursor(bool shown) {
    if (s_videoStarted) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void Window_CaptureMouse(bool captured) {
    // Not every video driver can capture (offscreen cannot); the button-up
    // then arrives only inside the window.
    if (s_window) SDL_CaptureMouse(captured ? SDL_TRUE : SDL_FALSE);
}

void Window_TakeFocus() {
    if (s_window == nullptr) return;
    SDL_SetWindowInputFocus(s_window);
    // Drivers without a desktop never report focus, so a game that pauses
    // while its window is behind would never run a step; their one window
    // is the active one.
    if (Window_ShownNowhere()) Send(WindowMessageKind::Focus, 1);
}

bool Window_ShownNowhere() {
    const char* driver = s_videoStarted ? SDL_GetCurrentVideoDriver() : nullptr;
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

void Window_BringToFront() {
    if (s_window == nullptr) return;
    SDL_ShowWindow(s_window);
    SDL_RaiseWindow(s_window);
}

void Window_GetClientPosition(int32_t* x, int32_t* y) {
    int px = 0, py = 0;
    if (s_window) SDL_GetWindowPosition(s_window, &px, &py);
    *x = px;
    *y = py;
}

void Window_SetClientPosition(int32_t x, int32_t y) {
    if (s_window) SDL_SetWindowPosition(s_window, x, y);
}

void Window_SetClientSize(int32_t width, int32_t height) {
    if (s_window) SDL_SetWindowSize(s_window, width, height);
}

void Window_CenterOnDisplay() {
    if (s_window) SDL_SetWindowPosition(s_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

int32_t Window_DisplayCount() {
    if (!s_videoStarted) return 0;
    int n = SDL_GetNumVideoDisplays();
    return n > 0 ? n : 0;
}

bool Window_DisplayBounds(int32_t display, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    SDL_Rect r;
    if (!s_videoStarted || SDL_GetDisplayBounds(display, &r) != 0) return false;
    *left = r.x;
    *top = r.y;
    *right = r.x + r.w;
    *bottom = r.y + r.h;
    return true;
}

void Window_WarpMouse(int32_t x, int32_t y) {
    if (s_window) SDL_WarpMouseInWindow(s_window, x, y);
}

void Window_SetSystemCursor(WindowCursor cursor) {
    if (!s_videoStarted || cursor < 0 || cursor >= kCursorCount) return;
    if (cursor == kCursorNone) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    static const SDL_SystemCursor kShapes[kCursorCount] = {
        SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_ARROW,  SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,
        SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS, SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZEWE,
        SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_WAIT,   SDL_SYSTEM_CURSOR_HAND,      SDL_SYSTEM_CURSOR_NO,
        SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_SIZEALL};
    // Made once and kept: SDL shows a cursor only while it lives.
    static SDL_Cursor* s_cursors[kCursorCount] = {};
    if (!s_cursors[cursor]) s_cursors[cursor] = SDL_CreateSystemCursor(kShapes[cursor]);
    if (s_cursors[cursor]) SDL_SetCursor(s_cursors[cursor]);
    SDL_ShowCursor(SDL_ENABLE);
}
