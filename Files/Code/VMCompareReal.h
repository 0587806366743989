// The comparison of two reals by their difference, within the math epsilon:
// the one rule the interpreter's fast path and its typed comparisons share.
#pragma once

#include "Files/Code/RValue.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMTranslate.h"

// The difference of two ints as the comparisons read it: exact, never
// wrapped, so that the largest int is greater than -1 and the smallest
// less than 1. In 64 bits every pair of int32 values fits.
inline double VM_IntDifference32(int32_t a, int32_t b) { return static_cast<double>(int64_t{a} - int64_t{b}); }
// Two int64 values whose difference overflows are more than 2^63 apart:
// only its sign matters then, beside any epsilon.
inline double VM_IntDifference64(int64_t a, int64_t b) {
    int64_t d;
    if (!__builtin_sub_overflow(a, b, &d)) return static_cast<double>(d);
    return a < b ? -0x1p63 : 0x1p63;
}

inline bool VM_CompareReal(int kind, double d) {
    double e = g_MathEpsilon;
    switch (kind) {
    case CMP_LT: return d < -e;
    case CMP_LE: return d <= e;
    case CMP_EQ: return d >= -e && d <= e;
    case CMP_NE: return d < -e || d > e;
    case CMP_GE: return d >= -e;
    default: return d > e;
    }
}

// The same comparisons as an outcome mask (STEP_LESS, STEP_EQUAL,
// STEP_GREATER; with STEP_EXACT, no epsilon), without a jump on the kind. e: the epsilon, read once by a
// loop that cannot change it.
inline bool VM_CompareRealOutcomes(uint8_t outcomes, double d, double e = g_MathEpsilon) {
    if (outcomes & STEP_EXACT) e = 0;
    uint32_t outcome = d < -e ? STEP_LESS : d > e ? STEP_GREATER : d == d ? STEP_EQUAL : 0;
    return outcome & outcomes;
}
