// Message boxes and dialogs. With no display (or in a headless run) nothing
// blocks: boxes are logged and answered as if dismissed.
#pragma once

// A topmost box with an OK button; returns 1 when it was shown and dismissed, 0 otherwise.
int Dialogs_ShowMessage(const char* utf8Text, const char* utf8Caption);
// The box of fatal errors (out of memory): safe to call from any state of the program.
void Dialogs_ShowFatalMessage(const char* utf8Text, const char* utf8Caption);
