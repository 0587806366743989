// The room, game and transition builtins of the game family (room_goto,
// game_end, game_restart, sleep ...). They only request what the frame
// loop carries out at the end of the step.
#pragma once

void RegisterGameFunctions();

// Requests the end of the game exactly as game_end does (the window, the
// loader and fatal errors use it).
void EndGame();
