// The comparison of two reals by their difference, within the math epsilon:
// the one rule the interpreter's fast path and its typed comparisons share.
#pragma once

#include "Files/Code/RValue.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMTranslate.h"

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
// STEP_GREATER), without a jump on the kind. e: the epsilon, read once by a
// loop that cannot change it.
inline bool VM_CompareRealOutcomes(uint8_t outcomes, double d, double e = g_MathEpsilon) {
    uint32_t outcome = d < -e ? STEP_LESS : d > e ? STEP_GREATER : d == d ? STEP_EQUAL : 0;
    return outcome & outcomes;
}
