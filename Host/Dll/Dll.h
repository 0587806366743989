// Native libraries loaded at run time and called with arguments chosen by
// the game: shared objects opened by absolute path (never through the
// library search path) and entry points called through a call interface
// built for each call's shape.
#pragma once

#include <cstddef>

struct HostLibrary;

// Null when the file cannot be loaded; error then holds the loader's reason.
HostLibrary* HostDll_Open(const char* absolutePath, char* error, size_t errorSize);
// Null when the library has no entry of that name.
void* HostDll_Symbol(HostLibrary* library, const char* name);
void HostDll_Close(HostLibrary* library);

// One argument of a call: a double, or a pointer to NUL-terminated text.
struct HostDllArgument {
    bool isText;
    double real;
    const char* text;
};
constexpr int kHostDllMaxArguments = 16;

// Calls entry with the arguments in order; the result is a double or a text
// pointer as textResult says. False when the call could not be prepared.
bool HostDll_Call(void* entry, int argc, const HostDllArgument* args, bool textResult, double* realResult,
                  const char** textOut);
// Calls entry with count pointer arguments and no result (handing a library
// the runner's entry points).
bool HostDll_CallWithPointers(void* entry, int count, void* const* pointers);
