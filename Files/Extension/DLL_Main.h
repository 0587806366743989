// Functions of native libraries that game code and extension packages call:
// each definition names a library, an entry point and the kinds of its
// arguments and result. A library named "x.dll" is the shared object
// "x.so" (else "libx.so") in the game's own folder; nothing else is loaded.
#pragma once

#include <cstdint>
#include <string>

#include "Files/Code/RValue.h"

struct HostLibrary;

constexpr int32_t kExternalMaxArguments = 16;

struct ExternalFunction {
    char* path;           // the library as resolved at definition
    HostLibrary* module;  // null once the library was freed
    char* name;           // the entry point as given
    void* entry;
    int32_t stdcall;      // 1 when found under the decorated name
    int32_t argumentCount;
    int32_t stringArguments[kExternalMaxArguments];
    int32_t stringResult;
};

struct ExternalFunctionTable {
    int32_t count = 0;
    int32_t capacity = 0;
    ExternalFunction** records = nullptr;
};
extern ExternalFunctionTable g_ExternalFunctions;

// stringFlags holds one flag per argument slot (17 slots; only the first
// argumentCount are read). The calltype is accepted and has no effect: a
// 64-bit process has one convention. Answers the definition's index, or -1.
int32_t DLL_DefineFunction(const char* dllName, const char* functionName, int32_t calltype, int32_t argumentCount,
                           const int32_t* stringFlags, bool resultIsString);
// Result real 0, then the call when the index names a loaded definition of
// exactly argc arguments of the right kinds.
void DLL_CallFunction(int32_t index, int32_t argc, RValue* args, RValue* result);
// Unloads the library of every definition with exactly that path.
void DLL_FreeFunction(const char* path);
// Unloads every library and releases the table (end of the program).
void DLL_FreeAll();
// The absolute path of the library a name stands for, or "" when no such
// file lies in the game's folder (or the name would leave it).
std::string DLL_ResolveLibrary(const char* dllName);
