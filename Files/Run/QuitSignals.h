// Ctrl+C and SIGTERM end the game the way closing its window does, even
// while a script runs a long loop: the first one sets the interpreter's
// quit flag and ends the main loop at the next message pump; the game-end
// events run and the process then exits with 128 + the signal (130, 143).
// A program the game waits for is passed the signal too. A watchdog ends
// the process when the game has not ended 5 seconds after the first signal
// (a frame held in work that never looks at the quit flag, a game-end
// event that never finishes); a second Ctrl+C (or SIGTERM) ends it at
// once. Either way a program the game waits for goes with it.
#pragma once

// Installed by the program entry before the window layer starts, which then
// leaves the two signals to us.
void QuitSignals_Install();
// True once a quit signal arrived (the pump turns it into the quit message).
bool QuitSignals_Received();
// Forgets the signal after the run it ended (a relaunched game starts
// afresh); a second signal still ends the process at once.
void QuitSignals_Reset();
// The signal that asked the process to end (0: none yet); kept past the
// reset, since the process exits with it once the game has ended.
int QuitSignals_Ending();
// Brackets a game's run, from its start-up to the end of its shutdown
// (its game-end events included): a quit signal inside arms the watchdog,
// and leaving disarms it.
void QuitSignals_WatchRun(bool watching);
