// The runner's window procedure: window messages become keyboard and mouse
// input, window activation, display-change requests and the end of the run.
// The window itself is Host/Window's.
#pragma once

#include <cstdint>

#include "Host/Window/Window.h"

// The window-active flag: set while the window has the focus.
extern bool g_WindowActive;
// Frames until the display change is applied (the frame loop counts it down).
extern int32_t g_DisplayChangeCountdown;
// Buttons held down inside the window: the mouse is captured while any is.
extern int32_t g_MouseCaptureCount;

// Creates the main window from the package header (size, border, full
// screen, caption) and the cursor option; false when it cannot be made (the
// start-up then goes on without a window).
bool MainWindow_Create(int32_t width, int32_t height);
void MainWindow_Destroy();
void MainWindow_Proc(const WindowMessage& message);

// The handlers that pass input on to the keyboard and mouse state.
void MainWindow_OnKeyDown(int32_t key, bool repeat);
void MainWindow_OnKeyUp(int32_t key);
void MainWindow_OnMouseDown(int32_t button, int32_t x, int32_t y);
void MainWindow_OnMouseUp(int32_t button, int32_t x, int32_t y);
bool MainWindow_OnMouseWheel(int32_t delta);

// Gives the window this client size, centred on its display when asked
// (else its top-left corner stays), as the runner's own change: its size
// message is no resize of the player's. The back buffer is the caller's to
// size.
void MainWindow_SetClientSize(int32_t width, int32_t height, bool centre);
// Asks for full screen on or off: the renderer's flag (the mode the game
// sees) at once, the window and the back buffer together at the display
// change of the next frame, so that every frame is shown at the size it
// was drawn at.
void MainWindow_SetFullScreen(bool on);

// What Alt+F4 does when the game was started by another game: the game-end
// command installs itself here. Null: nothing.
using MainWindowEndGame = void (*)();
void MainWindow_SetEndGameHandler(MainWindowEndGame handler);

// Back to the state before the first window (tests, relaunch).
void MainWindow_Reset();
