// The named-constant table: the script interface's builtin constants, the
// platform's, and the constants of the game and its extensions. Entries are
// only appended; lookups search from the last entry, so a later definition
// hides an earlier one of the same name. The interpreter never reads it: it
// serves name lookups (asset_get_index, key names in the input options).
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

struct ConstantTable {
    int32_t count = 0;
    char** names = nullptr;   // memory-manager copies
    RValue* values = nullptr;
};
extern ConstantTable g_Constants;

// Appends an entry: the name is copied, the value copied with a reference of its own.
void Code_Constant_Add(const char* name, const RValue& value);
void Code_Constant_AddReal(const char* name, double value);
// Not empty, a letter or "_" first, then letters, digits and "_" only (ASCII).
bool Code_Constant_IsValidName(const char* name);
// Defines a game or extension constant: the name, cut of blanks and control
// bytes at both ends, holds the real 0 (the value text is not used). An
// invalid name shows "Constant name %s  is not valid." and answers false.
bool Code_Constant_Define(const char* name, const char* valueText);
// Defines the game options' constants in order; false at the first failure.
bool Code_Constant_Prepare();
// The last entry of that name, compared without regard to ASCII case; null when none.
RValue* Code_Constant_Find(const char* name);
// What a name means to asset_get_index: the index of the first resource with
// exactly that name, else a constant of exactly that name; out is the real -1
// and the answer false when neither.
bool Code_Constant_Resolve(const char* name, RValue& out);
// Adds the builtin constants in their order (all but the calling
// conventions), then the platform's, and installs the game-preparation step that defines the game's constants.
void Code_Constant_RegisterBuiltins();
// The calling-convention constants (dll_cdecl, dll_stdcall): added by the
// start-up beside the external-call builtins, once the package header has
// said whether the game may call out at all.
void Code_Constant_RegisterExternalCallConstants();
// Releases every entry and leaves the table empty.
void Code_Constant_Free();

// The platform's constants (os_, device_, browser_, asset_, ds_type_ ...).
void Platform_RegisterOSConstants();

// Resource kinds that names resolve to, in the order they are searched.
enum class ConstantResource : int32_t {
    Object,
    Sprite,
    Sound,       // the legacy sound system
    Audio,       // the audio system
    Background,
    Path,
    Font,
    TimeLine,
    Script,
    Room,
    Shader,
    Count
};
// A resource subsystem's lookup by exact name: an index, or -1.
using ConstantResourceFinder = int32_t (*)(const char* name);
// Installed by each resource subsystem; a kind without one finds nothing.
// null removes it.
void Code_Constant_SetFinder(ConstantResource kind, ConstantResourceFinder finder);
// The finder installed for a kind; null when none (asset_get_type asks each kind).
ConstantResourceFinder Code_Constant_GetFinder(ConstantResource kind);
