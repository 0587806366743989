// Number conversions with a defined result for every input. C++ leaves the
// conversion of NaN or of an out-of-range double to an integer undefined;
// here NaN gives 0 and a value outside the range gives the most negative
// integer of the target width, as the format's conversions define it.
#pragma once

#include <cmath>
#include <cstdint>

#include "Files/Code/RealTruncate.h"

inline int32_t VM_TruncToInt32(double d) { return Real_TruncateToInt32(d); }
inline int64_t VM_TruncToInt64(double d) { return Real_TruncateToInt64(d); }
// Two's complement arithmetic that wraps at its width.
inline int32_t VM_Wrap32(uint32_t v) { return static_cast<int32_t>(v); }
inline int64_t VM_Wrap64(uint64_t v) { return static_cast<int64_t>(v); }
// Quotient and remainder with a result for the most negative value by -1
// (the quotient wraps to itself, the remainder is 0) instead of a trap.
inline int32_t VM_Div32(int32_t a, int32_t b) { return (b == -1) ? VM_Wrap32(0u - static_cast<uint32_t>(a)) : a / b; }
inline int64_t VM_Div64(int64_t a, int64_t b) { return (b == -1) ? VM_Wrap64(0u - static_cast<uint64_t>(a)) : a / b; }
inline int32_t VM_Rem32(int32_t a, int32_t b) { return (b == -1) ? 0 : a % b; }
inline int64_t VM_Rem64(int64_t a, int64_t b) { return (b == -1) ? 0 : a % b; }
