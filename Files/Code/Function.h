// The builtin-function table: every builtin the game's code can call is
// registered here by name; a builtin's FunctionId is its position.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CInstance;

// The caller sets result to the real 0 before the call and releases the
// arguments afterwards; a handler keeps nothing that points into them.
using BuiltinHandler = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

struct BuiltinFunction {
    char name[64];
    BuiltinHandler handler;
    int32_t argumentCount;  // -1: any number
    uint8_t flag;           // kept, never read
    int32_t reserved;       // -1
};

// FunctionId ranges.
constexpr int32_t FUNCTION_ID_SCRIPT_BASE = 100000;
constexpr int32_t FUNCTION_ID_SCRIPT_EXECUTE_DIRECT = 499999;
constexpr int32_t FUNCTION_ID_EXTENSION_BASE = 500000;

// Appends an entry; returns the new count.
int32_t Function_Add(const char* name, BuiltinHandler handler, int32_t argumentCount, bool flag);
void Function_Replace(const char* name, BuiltinHandler handler);
void Function_GetEntry(int32_t index, const char** name, BuiltinHandler* handler, int32_t* argumentCount,
                       bool* flag);
int32_t Function_Count();
const BuiltinFunction* Function_Get(int32_t index);  // null outside the table
void Function_FreeAll();
// A script, an extension function, the direct script_execute, then a builtin.
bool Code_Function_Find(const char* name, int32_t* id);

// The builtin being called; the getters' messages print it.
extern const char* g_CurrentFunctionName;

// Typed argument getters: a wrong kind reports through Builtin_Error and
// answers the getter's error result.
double QBGetReal(RValue* args, int i);
float QBGetFloat(RValue* args, int i);
int32_t QBGetInt32(RValue* args, int i);
uint32_t QBGetUint32(RValue* args, int i);
int64_t QBGetInt64(RValue* args, int i);
bool QBGetBool(RValue* args, int i);
intptr_t QBGetPtrOrInt(RValue* args, int i);
const char* QBGetString(RValue* args, int i);

// Names that resolve before builtins: extension functions (the extension
// subsystem installs the finder) and whether the package's code is
// interpreted (the direct form of script_execute exists only then).
using ExtensionFunctionFinder = bool (*)(const char* name, int32_t* extensionId);
void Function_SetExtensionFinder(ExtensionFunctionFinder finder);
extern bool g_PackageInterpreted;

// The builtin script_execute and the registration of this file's family.
void F_ScriptExecute(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void Function_RegisterVMBuiltins();
