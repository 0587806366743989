// The error dialog of windowed runs: the report in a box with Abort, Ignore
// (for an error the game may go on from), Copy, which puts the report on
// the clipboard and leaves the box open, and Clear, which empties the box
// and leaves it open.
#pragma once

#include "Host/Dialogs/Dialogs.h"

// The error reporter's dialog: true when the player chose Abort. A box that
// cannot be shown (no display) is logged and answered as Ignore for an
// error that may be ignored, else as Abort.
bool ErrorDialog_Run(const char* displayText, bool ignorable);

// The box the dialog asks: Dialogs_ShowErrorBox unless replaced (tests
// answer it with a stand-in); null restores it.
using ErrorBoxFn = ErrorBoxChoice (*)(const char* text, const char* caption, bool ignorable);
void ErrorDialog_SetBox(ErrorBoxFn box);
