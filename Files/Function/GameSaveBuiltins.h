// The saved-game builtins of the game family: game_save, game_load,
// game_save_buffer and game_load_buffer over Files/Run/GameSave.h.
#pragma once

// Called with the game family's registrations at start-up.
void RegisterGameSaveFunctions();
