// What the reader fuzz target and its seed writer share: the builtin
// families registered once, a private save area, and builtins called by name
// the way the interpreter calls them, with values the caller owns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Code/RValue.h"

// An owning script value: released by the value rules when it goes.
struct OwnedValue {
    RValue v;

    OwnedValue() { RValue_InitReal(&v, 0); }
    OwnedValue(double d) { RValue_InitReal(&v, d); }
    OwnedValue(int i) { RValue_InitReal(&v, i); }
    OwnedValue(const char* s) { RValue_InitString(&v, s); }
    OwnedValue(const std::string& s) { RValue_InitString(&v, s.c_str()); }
    OwnedValue(const OwnedValue& o) { RValue_Copy(&v, &o.v); }
    OwnedValue& operator=(const OwnedValue& o) {
        if (this != &o) RValue_Assign(&v, &o.v);
        return *this;
    }
    ~OwnedValue() { RValue_Free(&v); }

    // The real it holds; fallback for any other kind.
    double Real(double fallback = -1) const { return v.Kind() == VALUE_REAL ? v.val.real : fallback; }
    int32_t Id() const { return static_cast<int32_t>(Real()); }
    // The text it holds; "" for any other kind.
    std::string Text() const;
};

// Registers the container, file and buffer builtins (once), makes a private
// temporary save area and program directory and points the resolvers at it.
// Errors are reported quietly: a failed call sets the error flag only.
void ReaderCalls_Setup();
// The save area, with a trailing "/".
const std::string& ReaderCalls_SaveArea();
// Writes the bytes as the named file of the save area.
bool ReaderCalls_WriteSaveFile(const char* name, const uint8_t* bytes, size_t size);

// The argument count the code verifier holds every call of the builtin to;
// -1 for builtins that take any number.
int32_t BuiltinArgumentCount(const char* name);

// Calls the builtin by name; the result is real 0 when there is no such
// builtin or it sets nothing.
OwnedValue Call(const char* name, const std::vector<OwnedValue>& args = {});
