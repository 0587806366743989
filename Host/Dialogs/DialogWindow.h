// Whether our own dialog windows (the input dialog, the file chooser) can
// be shown: a display, or the offscreen driver when tests asked for it.
#pragma once

bool DialogWindow_CanShow();
