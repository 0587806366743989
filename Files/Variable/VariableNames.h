// The tables that turn variable names into VariableIds and back: the
// run-time table (names resolved while the game runs, ids 100000 + index,
// kept for the life of the process) and the package tables of
// shared-bytecode packages (global and instance names by slot, and the
// local names of each code record).
#pragma once

#include <cstdint>

// Ids from here up name a variable slot (100000 + slot); below 10000 they
// are builtin-variable indices.
constexpr int32_t kVariableIdFirstNamed = 100000;

// Run-time table: an id handed out names the same variable while the
// package is loaded.
int32_t Variable_FindOrAddInstanceName(const char* name);
int32_t Variable_FindInstanceVarId(const char* name);  // -1 when unknown
// A builtin variable's index, else the run-time id of the name.
int32_t Variable_GetID(const char* name);
// How many names the run-time table holds.
int32_t Variable_RunTimeNameCount();

// Package tables, filled by the loader.
void Variable_AllocNameTables(int32_t globalCount, int32_t instanceCount);
// The id of a VARI entry: for kind -6 the builtin index (-1 when the name
// is none), otherwise 100000 + index; globals (-5) and instance variables
// (-1) keep their names.
int32_t Variable_SetName(const char* name, int32_t instanceKind, int32_t index);
// One record of the FUNC locals block.
void Variable_AddLocalNames(const char* codeName, int32_t count, const char* const* names);
int32_t Variable_FindGlobalName(const char* name);    // slot or -1
// The package's global (or instance) names by slot, for the debugger; null
// for a slot without one.
int32_t Variable_PackageNameCount(bool global);
const char* Variable_PackageNameAt(bool global, int32_t slot);
int32_t Variable_FindInstanceName(const char* name);  // slot or -1

class QBObjectBase;
// The slot a property name has in an object: its global slot for the
// global object (whose cells are the global variables), an instance slot
// otherwise; -1 for none.
int32_t Variable_FindSlotForObject(const QBObjectBase* object, const char* name);
// The global slot of a name (older packages: its run-time index), -1 for none.
int32_t Variable_GlobalSlotOfName(const char* name);
// The global object's cell for a variable that code names by its scope
// (instance-name) id: the global slot of the same name, -1 for none.
int32_t Variable_GlobalSlotForScopeId(int32_t id);

// The id a name has where code names it in a scope (an instance kind, and
// for locals the code record's name): the inverse of Variable_GetName, for
// code that arrives as names, such as the debugger's watches. -1 when the
// game has no such variable there; nothing is added.
int32_t Variable_FindIdInScope(const char* codeName, int32_t instanceKind, const char* name);
// The name for messages; "<unknown variable>" when there is none.
const char* Variable_GetName(const char* codeName, int32_t instanceKind, int32_t id);

// Releases the package tables (each package load fills them afresh).
void Variable_FreePackageNames();
// Releases the run-time table: when the package is released (no code of it
// is left to name its ids), at process end and in tests.
void Variable_FreeRunTimeNames();
void Code_Variable_Shutdown();
