// The comparison of two reals by their difference, within the math epsilon:
// the one rule the interpreter's fast path and its typed comparisons share.
#pragma once

#include "Files/Code/RValue.h"
#include "Files/Code/VMInstructions.h"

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
