// The conversions every builtin-variable getter and setter shares: numbers
// out as reals, strings out as fresh copies, numbers in from the numeric
// kinds only, and the rounding and flag rules of integer and flag fields.
#pragma once

#include <cmath>
#include <cstdint>

#include "Files/Code/RValue.h"

namespace builtinvar {

inline bool Real(RValue* out, double d) {
    RValue_Free(out);
    RValue_InitReal(out, d);
    return true;
}

inline bool String(RValue* out, const char* text) {
    RValue_Free(out);
    RValue_InitString(out, text ? text : "");
    return true;
}

// The number a numeric setter stores. A value of another kind (a string,
// an array…) holds no number in its payload, only a pointer; such a write
// is refused rather than storing whatever the pointer's bits read as.
inline bool Number(const RValue* value, double* out) {
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: *out = value->val.real; return true;
    case VALUE_INT32: *out = value->val.v32; return true;
    case VALUE_INT64: *out = static_cast<double>(value->val.v64); return true;
    default: return false;
    }
}

// Nearest integer, halves to even; NaN gives 0 and values beyond the
// 32-bit range saturate, so no conversion is undefined.
inline int32_t Round(double d) {
    if (std::isnan(d)) return 0;
    double r = std::nearbyint(d);
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(r);
}

// The four ways a number becomes a flag.
inline bool RoundsToOne(double d) { return Round(d) >= 1; }
inline bool RoundsToNonZero(double d) { return Round(d) != 0; }
inline bool AtLeastHalf(double d) { return d >= 0.5; }
inline bool AboveHalf(double d) { return d > 0.5; }

// Array-like variables: an index outside 0..count-1 (no index included)
// selects element 0.
inline int32_t Slot(int32_t index, int32_t count) { return index >= 0 && index < count ? index : 0; }

}  // namespace builtinvar
