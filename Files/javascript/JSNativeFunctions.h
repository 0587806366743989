// The library's native function objects, by their address: each is kept
// (a root of the collector) from when the runtime makes it until the
// runtime goes, so its address names that one function for that long, and
// a call finds its routine (and the builtin entry it was made for) with one
// probe of this table instead of looking its internal entries up by name.
// A function object that is not kept (a script function, the functions
// made for builtins read as values) answers through its entries as before.
//
// Order: none a walk sees (the collector marks them in table order).
// Cost: an open-addressed table of 16 bytes a slot, at most half full; a
// probe reads one slot, or a few on a collision.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"

class QBObjectBase;

struct JSKeptNative {
    const QBObjectBase* function;
    BuiltinHandler routine;
    int32_t builtin;  // the builtin table's index it was made for, -1 for none
};

// Keeps function, a native function object the runtime made with routine
// as its "[[Call_Cpp]]" (which no script can change).
void JS_KeepNativeFunction(const QBObjectBase* function, BuiltinHandler routine);
// A kept function made for entry index of the builtin table.
void JS_KeptNativeSetBuiltin(const QBObjectBase* function, int32_t index);
// The kept function's record, null when function is not kept.
const JSKeptNative* JS_KeptNative(const QBObjectBase* function);
// The runtime goes: nothing is kept (they are roots no longer).
void JS_ForgetKeptNatives();
