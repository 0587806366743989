// The value side of the real, ptr and int64 conversions.
#include <gtest/gtest.h>

#include <cmath>

#include "Files/Code/RValue.h"
#include "Files/Code/ScriptError.h"
#include "NonFatalErrorsTest.h"
#include "support/RawValue.h"

namespace {

using ConvertTest = NonFatalErrorsTest;

// A conversion of a string value holding text.
template <typename Result>
Result OfText(Result (*convert)(const RValue*), const char* text) {
    // The string is released before returning, which is fine because each conversion used here
    // yields a plain number that does not point into the value.
    RValue value;
    RValue_InitString(&value, text);
    Result result = convert(&value);
    RValue_Free(&value);
    return result;
}

TEST_F(ConvertTest, ToReal) {
    RValue r = Real(2.5);
    EXPECT_EQ(RValue_ToReal(&r), 2.5);
    // Leading blanks are skipped and reading stops at the first character that cannot continue the
    // number: 12.5e1 is 125, and "xyz" is ignored.
    EXPECT_EQ(OfText(RValue_ToReal, "  12.5e1xyz"), 125.0);
    EXPECT_EQ(OfText(RValue_ToReal, "abc"), 0.0);
    RValue v;
    RValue_InitInt32(&v, -7);
    EXPECT_EQ(RValue_ToReal(&v), -7.0);
    RValue_InitInt64(&v, INT64_C(1) << 40);
    EXPECT_EQ(RValue_ToReal(&v), 1099511627776.0);
    // The address needs 33 bits, so a conversion that kept only the low 32 would give 0x23456789
    // instead.
    RValue_InitPtr(&v, reinterpret_cast<void*>(uintptr_t{0x123456789}));
    EXPECT_EQ(RValue_ToReal(&v), 4886718345.0);  // the whole address
    // The payload is cleared before the kind changes, or the old address would be taken for a
    // string record.
    v.val.v64 = 0;
    v.kind = VALUE_STRING;
    EXPECT_EQ(RValue_ToReal(&v), 0.0);
    // This one check covers all conversions above, so the bool, which does raise an error, has to
    // come last.
    EXPECT_FALSE(g_ErrorOccurred);
    RValue_InitBool(&v, true);
    EXPECT_EQ(RValue_ToReal(&v), 0.0);
    EXPECT_TRUE(g_ErrorOccurred);
}

TEST_F(ConvertTest, ToPtr) {
    EXPECT_EQ(OfText(RValue_ToPtr, "0x1F"), 0x1F);
    // Text is read as hexadecimal with or without the 0x prefix.
    EXPECT_EQ(OfText(RValue_ToPtr, "ff"), 0xFF);
    EXPECT_EQ(OfText(RValue_ToPtr, "7fffffffffff"), INT64_C(0x7fffffffffff));
    RValue v;
    RValue_InitPtr(&v, reinterpret_cast<void*>(uintptr_t{0x7ffd12345678}));
    EXPECT_EQ(RValue_ToPtr(&v), INT64_C(0x7ffd12345678));
    RValue_InitInt64(&v, INT64_C(0x100000002));
    EXPECT_EQ(RValue_ToPtr(&v), INT64_C(0x100000002));
    // The sign is carried to the full width: -1 stays -1 and does not become 0xFFFFFFFF.
    RValue_InitInt32(&v, -1);
    EXPECT_EQ(RValue_ToPtr(&v), -1);
    EXPECT_FALSE(g_ErrorOccurred);
    RValue_InitUndefined(&v);
    EXPECT_EQ(RValue_ToPtr(&v), 0);
    EXPECT_TRUE(g_ErrorOccurred);
}

TEST_F(ConvertTest, RealsToIntegersAreDefinedForEveryDouble) {
    struct Case {
        double value;
        int64_t expected;
    };
    const Case cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {NAN, 0},
        {INFINITY, INT64_MIN},  // out of range: the most negative value
        {-INFINITY, INT64_MIN},
        {1e19, INT64_MIN},
        {-1e19, INT64_MIN},
        {9223372036854774784.0, INT64_C(9223372036854774784)},  // largest double below 2^63
        {-9223372036854775808.0, INT64_MIN},
    };
    // Both integer conversions must agree on each case. Fractions are cut toward zero, so -2.9
    // gives -2, and NaN gives 0.
    for (const Case& c : cases) {
        RValue v = Real(c.value);
        EXPECT_EQ(RValue_ToInt64(&v), c.expected) << c.value;
        EXPECT_EQ(RValue_ToPtr(&v), static_cast<intptr_t>(c.expected)) << c.value;
    }
}

TEST_F(ConvertTest, ToInt64) {
    // Near 9e18 neighbouring doubles lie 1024 apart, so the final 1 survives only if the text is
    // never read through a double.
    EXPECT_EQ(OfText(RValue_ToInt64, "-9000000000000000001"), INT64_C(-9000000000000000001));
    EXPECT_EQ(OfText(RValue_ToInt64, "42abc"), 42);
    RValue v;
    RValue_InitInt32(&v, -5);
    EXPECT_EQ(RValue_ToInt64(&v), -5);
    RValue_InitInt64(&v, INT64_MIN);
    EXPECT_EQ(RValue_ToInt64(&v), INT64_MIN);
    v.val.v64 = 0;
    v.kind = VALUE_STRING;
    EXPECT_EQ(RValue_ToInt64(&v), 0);
    EXPECT_FALSE(g_ErrorOccurred);
    // The payload is still 0 from the empty string case, so the kind alone causes the error.
    v.kind = VALUE_NULL;
    EXPECT_EQ(RValue_ToInt64(&v), 0);
    EXPECT_TRUE(g_ErrorOccurred);
}

}  // namespace
