// The containers' one value comparison, with its global tolerance.
#include <cmath>
#include <cstdint>
#include <limits>

#include "Files/Support/DS_Value.h"
#include "tests/Files/Support/DsTestValues.h"


namespace {

// Rows of operand pairs go through DsValue_Compare, each with its own tolerance, so the table does
// not depend on the global one that the precision test changes and puts back.
struct CompareCase {
    const char* what;
    V a, b;
    double precision;
    // Compared exactly, not by sign. 1 also covers pairs that are merely unequal, such as an array
    // or NaN with itself.
    int expected;
};

TEST(DsValueCompare, FollowsTheKindPairRules) {
    const double eps = 1e-8;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    V arr = V::Array({1});
    // One buffer for both pointer rows, so that bytes and bytes + 8 have a defined order.
    static char bytes[16];
    // Singles just above 1 lie about 1.2e-7 apart, so 1.00000001 rounds to 1. The integer extremes
    // rule out ordering by a wrapped difference: 2147483647 - (-1) does not fit 32 bits and would
    // come out negative.
    const CompareCase cases[] = {
        {"equal reals", 1.0, 1.0, eps, 0},
        {"tolerance 0: nothing is equal", 1.0, 1.0, 0.0, 1},
        {"rounded to single: equal", 1.0, 1.00000001, eps, 0},
        {"2^24 and 2^24+1 meet in single", 16777216.0, 16777217.0, eps, 0},
        {"before", 1.0, 2.0, eps, -1},
        {"after", 2.0, 1.0, eps, 1},
        {"within a wide tolerance", 1.0, 1.4, 0.5, 0},
        {"real and int32 alike", 3.0, V::Int32(3), eps, 0},
        {"int32 and real", V::Int32(2), 3.0, eps, -1},
        {"bool and real", V::Bool(true), 1.0, eps, 0},
        {"real before string", 1.0, "a", eps, -1},
        {"string after real", "a", 1.0, eps, 1},
        {"same text", "abc", "abc", eps, 0},
        {"a before b", "a", "b", eps, -1},
        {"byte above 127 after z", "\xc3\xa9", "z", eps, 1},
        {"arrays never equal", arr, arr, eps, 1},
        {"real before undefined", 1.0, V::Undefined(), eps, -1},
        {"undefined after real", V::Undefined(), 1.0, eps, 1},
        {"two undefined", V::Undefined(), V::Undefined(), eps, 0},
        {"string and undefined", "a", V::Undefined(), eps, 1},
        {"int32 extremes order exactly", V::Int32(2147483647), V::Int32(-1), eps, 1},
        {"int32 lowest before 1", V::Int32(INT32_MIN), V::Int32(1), eps, -1},
        {"int64 extremes order exactly", V::Int64(INT64_MAX), V::Int64(-1), eps, 1},
        {"int64 lowest before int32 1", V::Int64(INT64_MIN), V::Int32(1), eps, -1},
        {"int64 with int32 widened", V::Int64(5), V::Int32(7), eps, -1},
        {"int64 with real truncated", V::Int64(3), 3.9, eps, 0},
        {"int32 with bool", V::Int32(1), V::Bool(true), eps, 0},
        {"NaN after everything", nan, 1.0, eps, 1},
        {"NaN with itself", nan, nan, eps, 1},
        {"1e300 twice: infinite in single", 1e300, 1e300, eps, 1},
        {"same pointer", V::Ptr(bytes), V::Ptr(bytes), eps, 0},
        {"lower pointer gives 1", V::Ptr(bytes), V::Ptr(bytes + 8), eps, 1},
    };
    for (const CompareCase& c : cases) {
        EXPECT_EQ(DsValue_Compare(c.a.p(), c.b.p(), c.precision), c.expected) << c.what;
    }
}

TEST(DsValueCompare, PrecisionIsTheAbsoluteValue) {
    double saved = g_DsPrecision;
    Ds_SetPrecision(-0.5);
    EXPECT_EQ(g_DsPrecision, 0.5);
    // EXPECT_EQ does not end the test, so the global tolerance is restored even when the check
    // above fails.
    Ds_SetPrecision(saved);
}

TEST(DsValueCompare, TruncationNeverOverflows) {
    EXPECT_EQ(Ds_TruncateToInt32(2.9), 2);
    // Truncation goes toward zero; rounding down would give -3.
    EXPECT_EQ(Ds_TruncateToInt32(-2.9), -2);
    // A plain cast of an out-of-range double or NaN is undefined in C++, so the lowest integer is
    // pinned as the result.
    EXPECT_EQ(Ds_TruncateToInt32(1e20), INT32_MIN);
    EXPECT_EQ(Ds_TruncateToInt32(std::numeric_limits<double>::quiet_NaN()), INT32_MIN);
    EXPECT_EQ(Ds_TruncateToInt64(1e30), INT64_MIN);
}

}  // namespace
