// The game the saved-game fuzz target loads into and its seed generator
// saves from: a package written by the package writer with two rooms, the
// first persistent and kept after it was left, the second played, each
// with instances and tiles; globals and instance variables (an array among
// them) set by the game's own code. Loads are queued as buffer loads and
// applied, as a step applies them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace savefuzz {

// Writes and loads the package, plays the rooms into the kept-room table
// and points the save area at saveDirectory (with a trailing "/"). False
// with a message in error.
bool StartGame(const std::string& saveDirectory, std::string& error);

// The whole game as a saved game sees it (Game_SaveBuffer into a new buffer).
std::vector<uint8_t> Snapshot();

// Queues the bytes as a buffer of their size and applies the load; true
// when the game was loaded.
bool LoadBytes(const uint8_t* bytes, size_t size);

// Runs one of the package's code entries with the nth instance of the
// current room as self; false when there is no such code or instance.
bool RunCode(const char* codeName, int instanceIndex);

// Moves, adds and removes things in the running game so that its save
// differs from the first one in every record.
void ChangeGame();

}  // namespace savefuzz
