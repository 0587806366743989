// The saved-game builtins of the game family: game_save, game_load,
// game_save_buffer and game_load_buffer over Files/Run/GameSave.h.
#pragma once

// Called with the game family's registrations at start-up (between
// game_restart and transition_define); also hooks the queued load into the
// step.
void RegisterGameSaveFunctions();
