// Plain script values for tests of the value code itself, which hands them
// to the functions under test unwrapped; the test releases what it made.
#pragma once

#include "Files/Code/RValue.h"

inline RValue Real(double d) {
    RValue v;
    RValue_InitReal(&v, d);
    return v;
}

inline RValue Undefined() {
    RValue v;
    RValue_InitUndefined(&v);
    return v;
}
