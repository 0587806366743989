// The extension packages of the loaded game: read from the "EXTN" chunk,
// prepared before anything else of the game (every function of a library
// file is defined then), their initialisation functions run when the game
// starts and their finalisation functions when it ends. Game code calls an
// extension function by name like a builtin; its function id is 500000 +
// the function's id.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class PackageReader;
class CExtensionPackage;

struct ExtensionPackageTable {
    int32_t count = 0;
    int32_t capacity = 0;
    CExtensionPackage** packages = nullptr;  // a slot is null when empty
};
extern ExtensionPackageTable g_ExtensionPackages;
extern int32_t g_ExtensionMaxId;

// Forgets the last game's packages and installs the name lookup and the
// preparation step (the start of every chunk walk).
void Extension_Reset();
// The chunk walk's reader of "EXTN"; false (the reader holding the reason)
// for a damaged chunk, which leaves no packages behind.
bool Extension_Load(PackageReader& r, uint64_t body, uint64_t length);
// The first preparation step; always succeeds.
bool Extension_Prepare();
// The id of the first function of that exact name, or -1.
int32_t Extension_FindFunction(const char* name);
// False when id names no extension function.
bool Extension_CallFunction(int32_t id, int32_t argc, RValue* args, RValue* result);
// False when a function could not be found or its script failed: the game
// is ending through the fatal error already shown.
bool Extension_RunInit();
bool Extension_RunFinal();
// Releases the packages and the per-id tables.
void Extension_FreeAll();
