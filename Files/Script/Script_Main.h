// The script table: the game's scripts by index (an index without a script
// stays empty), loaded from the SCPT chunk, compiled into code records
// while the game is prepared, and run on request with a self, an other and
// arguments. Compiled code calls script n as function id 100000 + n.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"
#include "Files/Script/Script_Class.h"

class CInstance;
class PackageReader;

// The text of the last failed code execution; a failing script run puts
// "In script NAME:" in front of it.
extern RefString* g_CodeErrorText;

// Deletes every script; the table is empty. Installs the preparation step.
void Script_Reset();
// SCPT: {count, count x entry offset}, an offset of 0 leaving its index
// empty. False (the reason in the reader) for a damaged chunk.
bool Script_Load(PackageReader& reader, uint64_t body, uint64_t length);
// Compiles every script in index order; the first failure is shown as a
// fatal error and the result is false.
bool Script_Prepare();
// Appends a script whose code record is already made (the assembler's);
// returns its index.
int32_t Script_Add(const char* name, CCode* code);

int32_t Script_Count();
bool Script_Exists(int32_t index);
const char* Script_GetName(int32_t index);  // "<undefined>" for no script
int32_t Script_Find(const char* name);       // the lowest index with that exact name, or -1
CScript* Script_Data(int32_t index);         // null out of range or empty

// Runs script index with argc arguments (args may be null for none), which
// are released afterwards; the caller's arguments are restored. False for
// no script, or when the run fails.
bool Script_Perform(int32_t index, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args);

void Script_FreeAll();
// Game end.
void Script_Shutdown();
