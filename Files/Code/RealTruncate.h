// Truncation of reals to integers with a defined result for every double.
// C++ leaves NaN and out-of-range conversions undefined; here NaN gives 0 and
// a value outside the target's range gives its most negative integer, the
// result the format's own conversions define for such values.
//
// Real_ClampToInt32 is for the runner's own integers made from a game's
// number (a millisecond count, a sample, a panel's figure): there the
// nearest end of the range is the sensible answer, not a wrap to the other
// end.
#pragma once

#include <cmath>
#include <cstdint>

inline int64_t Real_TruncateToInt64(double d) {
    if (std::isnan(d)) return 0;
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(d);
}

inline int32_t Real_TruncateToInt32(double d) {
    if (std::isnan(d)) return 0;
    if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(d);
}

// Truncated toward zero and held inside [lo, hi]: a value beyond either end
// (infinities included) gives that end, NaN gives 0 held inside the range.
inline int32_t Real_ClampToInt32(double d, int32_t lo = INT32_MIN, int32_t hi = INT32_MAX) {
    if (std::isnan(d)) d = 0;
    if (!(d > double(lo))) return lo;
    if (!(d < double(hi))) return hi;
    return static_cast<int32_t>(d);
}
