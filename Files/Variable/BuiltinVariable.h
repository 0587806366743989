// The builtin-variable table: named values that the runner offers beside
// the game's own variables, each a getter and an optional setter. A
// variable's index is its VariableId (below 10000).
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CInstance;

using BuiltinVariableGetter = bool (*)(CInstance* instance, int32_t arrayIndex, RValue* out);
using BuiltinVariableSetter = bool (*)(CInstance* instance, int32_t arrayIndex, const RValue* value);

struct BuiltinVariable {
    char* name;
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;  // null: read-only
    bool canSet;
    bool takesString;  // its setter refuses any other kind of value
};

constexpr int32_t BUILTIN_VARIABLE_MAX = 500;

void BuiltinVariable_Register(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter,
                              bool takesString = false);
int32_t BuiltinVariable_Find(const char* name);     // -1 when none
const char* BuiltinVariable_GetName(int32_t index);  // "<unknown built-in variable>" outside the table
int32_t BuiltinVariable_Count();
// Whether the variable of that index takes only a string (false outside
// the table), so that a refused store can say so.
bool BuiltinVariable_TakesString(int32_t index);
const BuiltinVariable* BuiltinVariable_Get(int32_t index);  // null outside the table
// Releases every name and empties the table (and the global-declaration
// flags), so that a later start-up registers it afresh.
void BuiltinVariables_Free();
// Debug aid: "vnames.txt" in the current directory, one name a line, "*"
// after a read-only one.
void BuiltinVariable_DumpNames();

// A read or write through the table: the getter, or the setter when the
// variable can be set (false for a read-only one).
bool BuiltinVariable_Read(int32_t index, CInstance* instance, int32_t arrayIndex, RValue* out);
bool BuiltinVariable_Write(int32_t index, CInstance* instance, int32_t arrayIndex, const RValue* value);

// The script-argument family: argument, argument0 ... argument15, argument_count.
void BuiltinVariable_RegisterArguments();
// The id of argument0 (argument1 ... argument15 follow it), -1 before the
// family is registered. The interpreter reads these without a getter call.
extern int32_t g_BuiltinArgument0;
