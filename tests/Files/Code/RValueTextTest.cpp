// The text form of values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Files/Code/RValue.h"
#include "Platform/MemoryManager.h"
#include "support/RawValue.h"

namespace {

// RValue_ToText hands over a block that the caller must free, so the text is copied into a
// std::string first.
std::string TextOf(const RValue& value) {
    char* text = RValue_ToText(&value);
    std::string result = text;
    MEM_FREE(text);
    return result;
}

TEST(RValueText, Reals) {
    struct Case {
        double value;
        const char* text;
    };
    // Whole numbers within the int64 range print without decimals, and other finite values get
    // exactly two. That is why -0.0, which is whole, prints as "0", while -0.001 takes the
    // two-decimal form and keeps its sign as "-0.00".
    const Case cases[] = {
        {3.0, "3"},
        {3.25, "3.25"},
        {1.0 / 3.0, "0.33"},
        {1.5, "1.50"},
        {-2.5, "-2.50"},
        {0.5, "0.50"},
        {-0.5, "-0.50"},
        {-0.0, "0"},
        {2147483647.0, "2147483647"},
        {-2147483648.0, "-2147483648"},
        {2251799813685248.5, "2251799813685248.50"},
        {1e18, "1000000000000000000"},
        {-9223372036854775808.0, "-9223372036854775808"},
        // Beyond the int64 range the fixed form is used.
        {9223372036854775808.0, "9223372036854775808.00"},
        {1e20, "100000000000000000000.00"},
        {-1e20, "-100000000000000000000.00"},
        // Two decimals, rounded as the exact binary value lies: 0.125 is a
        // tie (to even), 2.675 and 0.005 lie just below and above.
        {0.125, "0.12"},
        {2.675, "2.67"},
        {0.005, "0.01"},
        {0.995, "0.99"},
        {-0.001, "-0.00"},
        {1.5e-7, "0.00"},
        {5e-324, "0.00"},
        {-5e-324, "-0.00"},
        {NAN, "NaN"},
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
    };
    for (const Case& c : cases) EXPECT_EQ(TextOf(Real(c.value)), c.text) << c.value;
    // The longest fixed form: 309 digits, the point and two decimals.
    const std::string largest = TextOf(Real(1.7976931348623157e308));
    EXPECT_EQ(largest.size(), 312u);
    EXPECT_EQ(largest.substr(0, 20), "17976931348623157081");
    // The final digits are those of the exact binary value, not zeros filled in after the first
    // seventeen or so.
    EXPECT_EQ(largest.substr(largest.size() - 6), "368.00");
    EXPECT_EQ(TextOf(Real(-1.7976931348623157e308)), "-" + largest);
}

TEST(RValueText, OtherKinds) {
    RValue v;
    RValue_InitString(&v, "hello");
    EXPECT_EQ(TextOf(v), "hello");
    RValue_Free(&v);
    v.val.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_STRING;  // no record
    EXPECT_EQ(TextOf(v), "");

    RValue_InitUndefined(&v);
    EXPECT_EQ(TextOf(v), "undefined");
    RValue_InitInt32(&v, -17);
    EXPECT_EQ(TextOf(v), "-17");
    RValue_InitInt64(&v, INT64_C(-9000000000000000000));
    EXPECT_EQ(TextOf(v), "-9000000000000000000");
    RValue_InitBool(&v, true);
    EXPECT_EQ(TextOf(v), "1");
    RValue_InitBool(&v, false);
    EXPECT_EQ(TextOf(v), "0");
    RValue_InitObject(&v, nullptr);
    EXPECT_EQ(TextOf(v), "null");
    // No object runtime: an object has no text.
    RValue_InitObject(&v, reinterpret_cast<QBObjectBase*>(&v));
    EXPECT_EQ(TextOf(v), "");
    int target = 0;
    RValue_InitPtr(&v, &target);
    char expected[32];
    // The look of %p differs between platforms, so the expected text is made with the same format
    // and not written out.
    snprintf(expected, sizeof expected, "%p", static_cast<void*>(&target));
    EXPECT_EQ(TextOf(v), expected);
    // The payload is cleared each time, so none of these kinds is tried with the pointer left over
    // from above.
    for (uint32_t kind : {VALUE_NULL, VALUE_VEC3, VALUE_VEC4, VALUE_MATRIX, VALUE_ACCESSOR, VALUE_ITERATOR}) {
        v.val.v64 = 0;
        v.kind = kind;
        EXPECT_EQ(TextOf(v), "") << kind;
    }
}

TEST(RValueText, Arrays) {
    RValue a;
    RValue_InitUndefined(&a);
    RValue one = Real(1), two = Real(2), three = Real(3);
    RValue_ArraySet(&a, &one, 0);
    RValue_ArraySet(&a, &two, 1);
    // Each row is followed by a comma and a blank, the last one too, and the closing brace brings
    // its own blank. This explains the two blanks before the final brace.
    EXPECT_EQ(TextOf(a), "{ { 1,2 },  }");
    // Twice the stride means row 2, column 0, so an empty row 1 appears in between and prints as
    // braces around nothing.
    RValue_ArraySet(&a, &three, ARRAY_ROW_STRIDE * 2);
    EXPECT_EQ(TextOf(a), "{ { 1,2 }, {  }, { 3 },  }");

    RValue empty;
    empty.val.v64 = 0;
    empty.flags = 0;
    empty.kind = VALUE_ARRAY;
    EXPECT_EQ(TextOf(empty), "{  }");
    RValue_Free(&empty);
    // An array record without rows must print the same as an array value with no record at all.
    empty.val.arr = RefArray_New(nullptr);
    empty.kind = VALUE_ARRAY;
    EXPECT_EQ(TextOf(empty), "{  }");

    // Nested, and the same array twice in one print.
    RValue outer;
    RValue_InitUndefined(&outer);
    RValue_ArraySet(&outer, &empty, 0);
    RValue_ArraySet(&outer, &a, 1);
    EXPECT_EQ(TextOf(outer), "{ { {  },{ { 1,2 }, {  }, { 3 },  } },  }");
    // Elements 1 and 2 now share one storage. The first meeting prints it in full, and the second
    // prints only empty braces.
    RValue_ArraySet(&outer, &a, 2);
    EXPECT_EQ(TextOf(outer), "{ { {  },{ { 1,2 }, {  }, { 3 },  },{  } },  }");
    // A later print starts afresh.
    EXPECT_EQ(TextOf(a), "{ { 1,2 }, {  }, { 3 },  }");
    RValue_Free(&outer);
    RValue_Free(&empty);
    RValue_Free(&a);
}

TEST(RValueText, ArrayThatHoldsItselfPrintsOnce) {
    RValue a;
    RValue_InitUndefined(&a);
    RValue one = Real(1);
    RValue_ArraySet(&a, &one, 0);
    // The element refers to the storage it sits in, so a printer that did not remember visited
    // arrays would never finish.
    RValue_ArraySet(&a, &a, 1);
    EXPECT_EQ(TextOf(a), "{ { 1,{  } },  }");
    // Break the cycle so that everything is released.
    RValue_Free(&a.val.arr->rows[0].items[1]);
    RValue_Free(&a);
}

struct HookCall {
    int calls = 0;
    int32_t base = 0;
    int32_t generation = 0;
};
// The hook takes no argument for the caller's own data, so it reports what it saw through this
// global.
HookCall g_hookCall;

// The cursor, buffer and capacity come by address because an append may move the buffer to a
// larger block.
void FakeObjectText(char** cursor, char** buffer, int32_t* capacity, QBObjectBase*, int32_t base, int32_t generation) {
    ++g_hookCall.calls;
    g_hookCall.base = base;
    g_hookCall.generation = generation;
    StringBuilder_Append(cursor, buffer, capacity, "obj");
}

TEST(RValueText, ObjectsGoThroughTheRuntimeHook) {
    RValue_SetObjectTextHook(FakeObjectText);
    RValue a;
    RValue_InitUndefined(&a);
    RValue object;
    RValue_InitObject(&object, reinterpret_cast<QBObjectBase*>(&g_hookCall));
    RValue_ArraySet(&a, &object, 0);
    EXPECT_EQ(TextOf(a), "{ { obj },  }");
    EXPECT_EQ(g_hookCall.calls, 1);
    // The object sits inside an array, so the generation has already moved past the base when the
    // hook runs. Only this order is checked, not the numbers.
    EXPECT_GT(g_hookCall.generation, g_hookCall.base);
    // The hook is global, and other tests expect an object to have no text, so it must not stay
    // installed.
    RValue_SetObjectTextHook(nullptr);
    RValue_Free(&a);
}

TEST(StringBuilder, GrowsToTwiceOrWhatIsNeeded) {
    char* buffer = nullptr;
    char* cursor = nullptr;
    int32_t capacity = 0;
    StringBuilder_Append(&cursor, &buffer, &capacity, "abc");
    EXPECT_EQ(capacity, 5);  // used 0 + 3 + 1, plus one
    StringBuilder_Append(&cursor, &buffer, &capacity, "d");
    // 3 used, 1 new and the terminator make exactly 5, so a full buffer is still enough.
    EXPECT_EQ(capacity, 5);  // still fits
    StringBuilder_Append(&cursor, &buffer, &capacity, "ef");
    // 4 used, 2 new and the terminator need 7, which is more than 5 but less than twice 5.
    EXPECT_EQ(capacity, 10);  // doubled
    StringBuilder_Append(&cursor, &buffer, &capacity, std::string(40, 'x').c_str());
    // Here 47 bytes are needed and doubling would give only 20, so the size becomes the need plus
    // one.
    EXPECT_EQ(capacity, 6 + 40 + 1 + 1);
    EXPECT_EQ(std::string(buffer), "abcdef" + std::string(40, 'x'));
    // The cursor rests on the terminator, where the next append starts: 6 + 40 = 46.
    EXPECT_EQ(cursor - buffer, 46);
    MEM_FREE(buffer);
}

}  // namespace
