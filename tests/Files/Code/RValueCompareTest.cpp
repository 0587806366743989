// Equality and hashing of values as keyed tables use them.
#include <gtest/gtest.h>

#include <cmath>

#include "Files/Code/RValue.h"
#include "support/RawValue.h"

namespace {

// Checks the two operations a keyed table needs: RValue_Equals to match keys and RValue_Hash to
// place them. Equality looks at the kind first and then applies that kind's rule: an epsilon for
// reals, contents for strings, shared storage for arrays. The hash reduces a value to 32 bits by
// kind and gives 0 where there is nothing usable to hash.
TEST(RValueEquals, ByKind) {
    RValue a, b;
    // Bools never compare equal, undefined always does.
    RValue_InitBool(&a, true);
    RValue_InitBool(&b, true);
    EXPECT_FALSE(RValue_Equals(&a, &b));
    RValue_InitUndefined(&a);
    RValue_InitUndefined(&b);
    EXPECT_TRUE(RValue_Equals(&a, &b));
    // Two nulls do not match, although two undefined values do.
    a.kind = b.kind = VALUE_NULL;
    EXPECT_FALSE(RValue_Equals(&a, &b));

    // Reals within the epsilon are equal; different kinds never are.
    a = Real(1.0);
    // A difference of 0.000009 is within the default epsilon and 0.00002 is not. Raising the
    // global epsilon to 0.1 makes that second pair equal, so the old value must be put back for
    // later tests.
    b = Real(1.0 + 0.000009);
    EXPECT_TRUE(RValue_Equals(&a, &b));
    b = Real(1.00002);
    EXPECT_FALSE(RValue_Equals(&a, &b));
    double saved = g_MathEpsilon;
    g_MathEpsilon = 0.1;
    EXPECT_TRUE(RValue_Equals(&a, &b));
    g_MathEpsilon = saved;
    // NaN fails the epsilon comparison even against itself.
    a = Real(NAN);
    EXPECT_FALSE(RValue_Equals(&a, &a));
    RValue_InitInt32(&b, 1);
    a = Real(1);
    EXPECT_FALSE(RValue_Equals(&a, &b));
    RValue_InitInt32(&a, 1);
    EXPECT_TRUE(RValue_Equals(&a, &b));
    RValue_InitInt64(&a, INT64_C(1) << 40);
    RValue_InitInt64(&b, (INT64_C(1) << 40) + 1);
    EXPECT_FALSE(RValue_Equals(&a, &b));

    // Pointers compare whole, not by their low 32 bits.
    RValue_InitPtr(&a, reinterpret_cast<void*>(uintptr_t{0x100000010}));
    RValue_InitPtr(&b, reinterpret_cast<void*>(uintptr_t{0x200000010}));
    EXPECT_FALSE(RValue_Equals(&a, &b));
}

TEST(RValueEquals, StringsAndArrays) {
    RValue a, b, c;
    RValue_InitString(&a, "same");
    RValue_InitString(&b, "same");
    RValue_InitString(&c, "other");
    EXPECT_TRUE(RValue_Equals(&a, &b));
    EXPECT_FALSE(RValue_Equals(&a, &c));
    // A string value with no string behind it, built by hand: it equals another such value but no
    // real string, whichever side it is on.
    RValue none;
    none.val.v64 = 0;
    none.flags = 0;
    none.kind = VALUE_STRING;
    EXPECT_TRUE(RValue_Equals(&none, &none));
    EXPECT_FALSE(RValue_Equals(&none, &a));
    EXPECT_FALSE(RValue_Equals(&a, &none));

    RValue x, y, copy;
    RValue_InitUndefined(&x);
    RValue_InitUndefined(&y);
    RValue_ArraySet(&x, &a, 0);
    RValue_ArraySet(&y, &a, 0);
    // The copy shares the rows of x, which is what makes the two equal.
    RValue_Copy(&copy, &x);
    EXPECT_TRUE(RValue_Equals(&x, &copy));
    EXPECT_FALSE(RValue_Equals(&x, &y));  // same contents, other storage
    RValue_Free(&copy);
    RValue_Free(&x);
    RValue_Free(&y);
    RValue_Free(&a);
    RValue_Free(&b);
    RValue_Free(&c);
}

TEST(RValueHash, ByKind) {
    // Reals hash to their value truncated towards zero, so 42.9 gives 42 and -3.5 gives -3.
    RValue v = Real(42.9);
    EXPECT_EQ(RValue_Hash(&v), 42);
    v = Real(-3.5);
    EXPECT_EQ(RValue_Hash(&v), -3);
    // Reals without an int32 truncation hash to 0 instead of undefined behaviour.
    for (double d : {std::nan(""), HUGE_VAL, 1e300, -3e9}) {
        v = Real(d);
        EXPECT_EQ(RValue_Hash(&v), 0) << d;
    }
    RValue_InitString(&v, "abc");
    EXPECT_EQ(static_cast<uint32_t>(RValue_Hash(&v)), 0xCADBBE3Du);  // CRC-32 of "abc", not inverted
    RValue_Free(&v);
    RValue_InitString(&v, "");
    EXPECT_EQ(static_cast<uint32_t>(RValue_Hash(&v)), 0xFFFFFFFFu);
    RValue_Free(&v);
    // A missing string hashes to 0, unlike the empty string, which keeps the checksum's starting
    // value 0xFFFFFFFF.
    v.kind = VALUE_STRING;
    EXPECT_EQ(RValue_Hash(&v), 0);
    RValue_InitUndefined(&v);
    EXPECT_EQ(RValue_Hash(&v), 0);
    // Just the low 32 bits count, so the upper half 0x12345678 has no effect.
    RValue_InitInt64(&v, INT64_C(0x1234567800000009));
    EXPECT_EQ(RValue_Hash(&v), 9);

    RValue a;
    RValue_InitUndefined(&a);
    // An array kind without storage hashes to 0. Once it has rows, the low 32 bits of their
    // address are the hash, so arrays that share storage also share a hash.
    a.kind = VALUE_ARRAY;
    EXPECT_EQ(RValue_Hash(&a), 0);
    RValue one = Real(1);
    RValue_ArraySet(&a, &one, 0);
    EXPECT_EQ(RValue_Hash(&a), static_cast<int32_t>(reinterpret_cast<uintptr_t>(a.val.arr->rows)));
    RValue_Free(&a);
}

}  // namespace
