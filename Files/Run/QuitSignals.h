// Ctrl+C and SIGTERM end the game the way closing its window does, even
// while a script runs a long loop: the first one sets the interpreter's
// quit flag and ends the main loop at the next message pump; a second
// Ctrl+C (or SIGTERM) ends the process at once, for a game that still does
// not stop (a loop in its game-end event).
#pragma once

// Installed by the program entry before the window layer starts, which then
// leaves the two signals to us.
void QuitSignals_Install();
// True once a quit signal arrived (the pump turns it into the quit message).
bool QuitSignals_Received();
// Forgets the signal after the run it ended (a relaunched game starts
// afresh); a second signal still ends the process at once.
void QuitSignals_Reset();
