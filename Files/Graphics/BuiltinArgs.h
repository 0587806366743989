// What the graphics builtin files share: reading arguments by position
// without reading past the array, and one registration table per family.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Files/Code/Function.h"

namespace builtinargs {

// A script may call a builtin with fewer arguments than the table gives;
// the missing ones read as 0 instead of past the argument array.
struct Args {
    int argc;
    RValue* args;
    float F(int i) const { return i < argc ? QBGetFloat(args, i) : 0.0f; }
    double D(int i) const { return i < argc ? QBGetReal(args, i) : 0.0; }
    int32_t I(int i) const { return i < argc ? QBGetInt32(args, i) : 0; }
    int64_t L(int i) const { return i < argc ? QBGetInt64(args, i) : 0; }
    bool B(int i) const { return i < argc && QBGetBool(args, i); }
    bool Positive(int i) const { return D(i) > 0; }
    intptr_t P(int i) const { return i < argc ? QBGetPtrOrInt(args, i) : -1; }
    const char* S(int i) const { return i < argc ? QBGetString(args, i) : nullptr; }
};

// What argument checks call "a real": any number kind (a bool too).
inline bool IsNumber(const RValue& v) {
    uint32_t k = v.Kind();
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}
inline bool AllNumbers(int argc, const RValue* args) {
    for (int i = 0; i < argc; ++i)
        if (!IsNumber(args[i])) return false;
    return true;
}

}  // namespace builtinargs

#define DRAW_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
#define ARGS         \
    builtinargs::Args a{argc, args}; \
    (void)a;          \
    (void)result

namespace builtinargs {

struct Registration {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
};

template <size_t N>
void AddAll(const Registration (&table)[N]) {
    for (const Registration& r : table) Function_Add(r.name, r.handler, r.argumentCount, false);
}

}  // namespace builtinargs
