// The operations behind the window builtins: the caption, full screen,
// position, size, the visible parts of a rectangle per display, the mouse
// position and the cursor. Size and full-screen changes are applied by the
// frame loop's display change, not at once.
#pragma once

#include <cstdint>

// UTF-8; null or empty sets the empty caption.
void Window_SetCaption(const char* text);
// The last caption set; null before the first.
const char* Window_GetCaption();
void Window_SetFullscreen(bool on);
bool Window_GetFullscreen();
// Centred now in a window, and at the size a display change still to come
// gives it; a window showing full screen is centred when full screen ends.
// A place asked for before (a position kept for then, a rectangle) gives way.
void Window_Center();
// At once in a window; a window showing full screen keeps the place for
// when full screen ends.
void Window_SetPosition(int32_t x, int32_t y);
int32_t Window_GetX();
int32_t Window_GetY();
int32_t Window_GetWidth();
int32_t Window_GetHeight();
// The size is asked for here and taken at the display change that follows
// (in full screen it is kept as the windowed size).
void Window_SetSize(int32_t width, int32_t height);
// Position now, size at the display change, which then leaves the window
// where it was put instead of centring it.
void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
// The window enters or leaves full screen as the renderer's flag asks, at
// the display change (ResetDevice), before the back buffer takes the size
// of the mode; leaving, it goes to a place asked for meanwhile. True when
// it left full screen.
bool Window_TakeFullScreenMode();
// The one way a window changes its size: the client area, the device back
// buffer and the drawing size take (width, height) together, the window
// centred on its display when asked (else its top-left corner stays).
// False, with nothing changed, for a size the device cannot hold; false
// too when the device failed to make the back buffer (the window and the
// drawing size have the size then).
bool Window_TakeSize(int32_t width, int32_t height, bool centre);
// A room's size for the window (sides below 1 change nothing): in a window
// the client area, the back buffer and the drawing size take it at once,
// the window centred unless window_set_rectangle placed it for a display
// change still to come; in full screen it is kept as the windowed size. A
// size the game asked for before it, still waiting for its display change,
// is taken at that change.
void Window_TakeRoomSize(int32_t width, int32_t height);
// Per display, eight numbers: the part of (x1, y1)-(x2, y2) on it (zeros
// when it does not overlap), then the display's rectangle. Answers the
// display count; *records is a new manager block of 8 × count doubles
// (null for none).
int32_t Window_GetVisibleRects(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double** records);
// Only while the window is active.
void Window_SetMousePosition(int32_t x, int32_t y);
void Window_SetCursor(int32_t constant);
int32_t Window_GetCursor();
// The limits the window applies to the player's resizing; 0 or less: none.
void Window_SetMinWidth(int32_t value);
void Window_SetMaxWidth(int32_t value);
void Window_SetMinHeight(int32_t value);
void Window_SetMaxHeight(int32_t value);
// Back to the state before the first game (caption, cursor, limits, colour).
void Window_ResetState();

// The window family of the graphics builtins.
void RegisterWindowFunctions();
