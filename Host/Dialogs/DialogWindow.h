// Whether our own dialog windows (the input dialog, the file chooser) can
// be shown: a display, or the offscreen driver when tests asked for it.
#pragma once

struct SDL_Window;

bool DialogWindow_CanShow();

// A dialog window of that client size, centred, for SDL's software
// renderer; null when it cannot be made. Its pixels never go through a GL
// context of SDL's own: the game's context stays the current one, so the
// game draws on while a dialog is open and after it.
SDL_Window* DialogWindow_Create(const char* utf8Caption, int width, int height);
