// The game the saved-game fuzz target loads into and its seed generator
// saves from: a package written by the package writer with two rooms, the
// first persistent and kept after it was left, the second played, each
// with instances and tiles; globals and instance variables (an array among
// them) set by the game's own code. Its saves are taken and loaded with
// SavedGameBytes.h.
#pragma once

#include <string>

namespace savefuzz {

// Writes and loads the package, plays the rooms into the kept-room table
// and points the save area at saveDirectory (with a trailing "/"). False
// with a message in error.
bool StartGame(const std::string& saveDirectory, std::string& error);

// Moves, adds and removes things in the running game so that its save
// differs from the first one in every record.
void ChangeGame();

// Frees the rooms the game left in the kept-room table.
void EndGame();

}  // namespace savefuzz
