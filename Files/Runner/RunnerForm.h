// Loading the game package: finding and reading the file (with options.ini
// and the debug-information file beside it), the first pass over its chunks
// before the main window exists, and the full chunk walk that hands every
// chunk to its reader. Each step answers false with a clear message in
// Loader_Error(); the start-up shows it and ends with a non-zero exit.
#pragma once

#include <cstdint>

#include "Files/Runner/GamePackage.h"

// The loaded package: its one memory block and chunk index.
extern GamePackage g_GameData;
// The package path as resolved, options.ini beside it, the debug file.
extern char* g_GameFileName;
extern int64_t g_GamePackageMemory;  // package size + 128, for the memory graph

// Reads the package at path whole (one read, no further copy), checks its
// framing and reads options.ini and the debug file beside it.
bool RunnerLoadGame(const char* path);
// The first pass: header, code and string tables, variable references.
bool Code_Load();
// The full chunk walk; false when a chunk is damaged or unknown.
bool LoadGameData();
bool Game_ProcessChunks();
// The three steps above for a path; what tests and the start-up call.
bool Runner_LoadPackage(const char* path);
// The same for a package already in memory, which is copied into the
// loader's own block; used by the fuzzer and tests.
bool Runner_LoadPackageFromMemory(const uint8_t* data, uint64_t size);

// Why the last step failed.
const char* Loader_Error();
// How the loader's messages name the package: `game package "PATH"` for
// one read from a file, `game package` for one handed over in memory.
const char* Loader_PackageWhat();
// Releases everything the loader holds; safe to call when nothing is loaded.
void Game_FreeData();
