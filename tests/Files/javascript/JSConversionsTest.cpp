// Conversions of primitive values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Files/Code/ScriptError.h"
#include "Files/Object/QBObjectBase.h"
#include "Files/javascript/JSConversions.h"

namespace {

// Checks how the runtime turns values into numbers, texts, 32-bit integers and truth values, and
// which code points it takes for white space. Tables of cases go through small helpers or loops
// that convert a value and compare the plain result. The other cases call the conversions directly
// to pin down what a caller relies on: the status, whether out is written, and that out may be the
// input itself. No core objects are set up here, so an object is a bare record that cannot be
// converted, or just a pointer with the object kind.
constexpr double kInf = std::numeric_limits<double>::infinity();

RValue Real(double d) {
    RValue v;
    RValue_InitReal(&v, d);
    return v;
}

double NumberOfText(const char* text) {
    RValue value, out;
    RValue_InitString(&value, text);
    // Starts as undefined, so the check of the kind below shows that the conversion wrote a real.
    RValue_InitUndefined(&out);
    EXPECT_EQ(JS_ToNumber(out, value), JS_STATUS_OK) << text;
    EXPECT_EQ(out.Kind(), VALUE_REAL) << text;
    RValue_Free(&value);
    return out.val.real;
}

std::string TextOf(const RValue& value) {
    RValue out;
    RValue_InitUndefined(&out);
    EXPECT_EQ(JS_ToString(out, value), JS_STATUS_OK);
    EXPECT_EQ(out.Kind(), VALUE_STRING);
    // Copied before out gives up its reference; the value passed in stays the caller's to free.
    std::string text = RValue_GetString(&out);
    RValue_Free(&out);
    return text;
}

TEST(JSToNumber, Texts) {
    struct Case {
        const char* text;
        double expected;  // NaN: expect NaN
    };
    const double nan = std::nan("");
    // 0xFFFFFFFF has all 32 bits set, which is -1 as a signed number. The texts "infinity", "inf"
    // and "nan" are ones the C library's strtod would accept, but here only the exact spelling
    // Infinity, with or without a sign, is a number.
    const Case cases[] = {
        {" 12 ", 12},
        {"", 0},
        {"   ", 0},
        {"12px", nan},
        {"0x1A", 26},
        {"0X1a", 26},
        {"0xFFFFFFFF", -1},
        {"0x100000001", 1},  // hexadecimal wraps in 32 bits
        {"0x", nan},
        {"0x 1", nan},
        {"1X5", nan},
        {"-Infinity", -kInf},
        {"+Infinity", kInf},
        {"Infinity", kInf},
        {"Infinity1", nan},
        {"infinity", nan},
        {"\xC2\xA0" "12", 12},                      // no-break space
        {"\xE3\x80\x80" "7" "\xE2\x80\xA8", 7},      // ideographic space, line separator
        {"\xE0\xA4\x83" "5", 5},                     // a spacing mark (Mc) counts as white space
        {"\t\n\v\f\r 3.5 \n", 3.5},
        {".5", 0.5},
        {"5.", 5},
        {"-1.25e2", -125},
        {"+7", 7},
        {"1e400", kInf},
        {"-0x10", nan},  // no sign before hexadecimal, no C-library hex floats
        {"0x1p3", nan},
        {"nan", nan},
        {"inf", nan},
        {"1 2", nan},
        {"-", nan},
        {".", nan},
        {"e5", nan},
    };
    for (const Case& c : cases) {
        double d = NumberOfText(c.text);
        // NaN is not equal even to itself, so an equality check could never pass for these cases.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(d)) << "'" << c.text << "' gave " << d;
        } else {
            EXPECT_EQ(d, c.expected) << "'" << c.text << "'";
        }
    }
}

TEST(JSToNumber, Kinds) {
    RValue out = Real(99);
    RValue v;
    RValue_InitBool(&v, true);
    EXPECT_EQ(JS_ToNumber(out, v), JS_STATUS_OK);
    EXPECT_EQ(out.val.real, 1.0);
    RValue_InitInt32(&v, -4);
    JS_ToNumber(out, v);
    EXPECT_EQ(out.val.real, -4.0);
    // 2 to the 40th does not fit in 32 bits but is exact as a double, so a cut on the way would
    // show.
    RValue_InitInt64(&v, INT64_C(1) << 40);
    JS_ToNumber(out, v);
    EXPECT_EQ(out.val.real, 1099511627776.0);
    // Only the kind changes and the 64-bit payload stays behind, so the 0 must come from the kind
    // alone.
    v.kind = VALUE_NULL;
    JS_ToNumber(out, v);
    EXPECT_EQ(out.val.real, 0.0);
    RValue_InitUndefined(&v);
    JS_ToNumber(out, v);
    EXPECT_TRUE(std::isnan(out.val.real));

    // Outside the domain: out stays as the caller set it.
    out = Real(5);
    // A pointer has no number, yet the status is still OK. A caller cannot tell this case by the
    // status and must give out a sensible value beforehand.
    RValue_InitPtr(&v, &out);
    EXPECT_EQ(JS_ToNumber(out, v), JS_STATUS_OK);
    EXPECT_EQ(out.val.real, 5.0);
    // An object with neither valueOf nor toString has no number.
    QBObjectBase* bare = QBObjectBase_Alloc(2, VALUE_UNSET);
    RValue_InitObject(&v, bare);
    EXPECT_EQ(JS_ToNumber(out, v), JS_STATUS_FAILED);
    QBObjectBase_Free(bare);
    QBObjectBase_DrainPool();

    // out may be the value itself.
    RValue s;
    RValue_InitString(&s, " 42 ");
    // The text has to be read before s is overwritten with the real that replaces it.
    EXPECT_EQ(JS_ToNumber(s, s), JS_STATUS_OK);
    EXPECT_EQ(s.Kind(), VALUE_REAL);
    EXPECT_EQ(s.val.real, 42.0);
}

// Expected texts made with node v20: String(x) for each x.
TEST(JSToString, NumbersAsNodePrintsThem) {
    struct Case {
        double value;
        const char* text;
    };
    // Each number prints with the fewest digits that read back as the same double, so 0.1 needs
    // one and 0.30000000000000004 needs seventeen. The edges are here too: 0.000001 is plain and
    // 1e-7 is not, 5e-324 is the smallest double above zero, and 9007199254740994 is the next
    // double after 2 to the 53rd.
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.0, "1"},
        {-1.0, "-1"},
        {0.1, "0.1"},
        {0.3333333333333333, "0.3333333333333333"},
        {0.6666666666666666, "0.6666666666666666"},
        {123.45, "123.45"},
        {1500.0, "1500"},
        {123456789.0, "123456789"},
        {1e+21, "1e+21"},
        {1e-7, "1e-7"},
        {0.000001, "0.000001"},
        {1.5e-7, "1.5e-7"},
        {5e-324, "5e-324"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {1.7976931348623157e+308, "1.7976931348623157e+308"},
        {9007199254740992.0, "9007199254740992"},
        {9007199254740994.0, "9007199254740994"},
        {0.30000000000000004, "0.30000000000000004"},
        {100000000000000000000.0, "100000000000000000000"},
        {1.23e-18, "1.23e-18"},
        {-0.000001, "-0.000001"},
        {4.35, "4.35"},
        {100.0, "100"},
        {1000000000000000.0, "1000000000000000"},
        {0.000012345, "0.000012345"},
        {-123456.789, "-123456.789"},
        {2147483648.0, "2147483648"},
        {-2147483648.0, "-2147483648"},
        {4294967296.0, "4294967296"},
        {1e+100, "1e+100"},
        {2.5e-10, "2.5e-10"},
        {3.141592653589793, "3.141592653589793"},
        {-2.718281828459045, "-2.718281828459045"},
        {0.5, "0.5"},
        {999999999999999900000.0, "999999999999999900000"},
        {0.000012, "0.000012"},
        {0.00001, "0.00001"},
        {0.000003, "0.000003"},
        {7e-7, "7e-7"},
        {123456789012345680000.0, "123456789012345680000"},
        {0.14285714285714285, "0.14285714285714285"},
        {1e+22, "1e+22"},
        {1.5e+300, "1.5e+300"},
        {std::nan(""), "NaN"},
        {kInf, "Infinity"},
        {-kInf, "-Infinity"},
    };
    for (const Case& c : cases) EXPECT_EQ(TextOf(Real(c.value)), c.text) << c.text;
}

TEST(JSToString, LargeNumbersStayPlainUpToTwentyPlacesPastTheirDigits) {
    // The runtime switches to the exponent form only past k + 20 places
    // (k digits), so some numbers that node prints with an exponent print
    // in full here.
    struct Case {
        double value;
        const char* text;
    };
    // 1.5e21 has 2 digits and 22 places, just 2 + 20, and stays plain. 1.2345678e25 has 8 digits
    // and 26 places, within 28, but 1.2345678e28 has 29 places and takes the exponent. 1e21, with
    // 1 digit and 22 places, is past its 21, which is why it agrees with node.
    const Case cases[] = {
        {1.5e21, "1500000000000000000000"},
        {1.1805916207174113e+21, "1180591620717411300000"},
        {1.2345678e25, "12345678000000000000000000"},
        {1.2345678e28, "1.2345678e+28"},
    };
    for (const Case& c : cases) EXPECT_EQ(TextOf(Real(c.value)), c.text) << c.text;
}

TEST(JSToString, OtherKinds) {
    RValue v;
    RValue_InitInt32(&v, -2147483647 - 1);
    EXPECT_EQ(TextOf(v), "-2147483648");
    RValue_InitInt64(&v, INT64_MAX);
    EXPECT_EQ(TextOf(v), "9223372036854775807");  // exact, not through a double
    // The lowest value has no positive counterpart in 64 bits, so it cannot be printed by negating
    // it first.
    RValue_InitInt64(&v, INT64_MIN);
    EXPECT_EQ(TextOf(v), "-9223372036854775808");
    RValue_InitInt64(&v, 0);
    EXPECT_EQ(TextOf(v), "0");
    RValue_InitUndefined(&v);
    EXPECT_EQ(TextOf(v), "undefined");
    v.kind = VALUE_NULL;
    EXPECT_EQ(TextOf(v), "null");
    RValue_InitBool(&v, true);
    EXPECT_EQ(TextOf(v), "true");
    RValue_InitBool(&v, false);
    EXPECT_EQ(TextOf(v), "false");
    // Unlike JS_ToNumber, which leaves out alone for a pointer, this conversion writes a fixed
    // text.
    RValue_InitPtr(&v, &v);
    EXPECT_EQ(TextOf(v), "[[unknown]]");

    RValue out;
    QBObjectBase* bare = QBObjectBase_Alloc(2, VALUE_UNSET);
    RValue_InitObject(&v, bare);
    RValue_InitUndefined(&out);
    EXPECT_EQ(JS_ToString(out, v), JS_STATUS_FAILED);
    QBObjectBase_Free(bare);
    QBObjectBase_DrainPool();

    // A string is the same record with one more reference; out may be the value.
    RValue s;
    RValue_InitString(&s, "abc");
    JS_ToString(out, s);
    EXPECT_EQ(out.val.str, s.val.str);
    EXPECT_EQ(s.val.str->count, 2);
    RValue_Free(&out);
    // Converting in place must neither lose nor add a reference. Were the old value let go before
    // the new reference was taken, the only one would be gone and the text with it.
    EXPECT_EQ(JS_ToString(s, s), JS_STATUS_OK);
    EXPECT_EQ(s.val.str->count, 1);
    EXPECT_STREQ(RValue_GetString(&s), "abc");
    RValue_Free(&s);
}

TEST(JSToInt32, ModuloTwoToThe32) {
    struct Case {
        double value;
        double int32;
        double uint32;
    };
    // Fractions are cut toward zero before the wrap: -1.5 becomes -1, which is 4294967295
    // unsigned. -2147483649 plus 2 to the 32nd is 2147483647, the same in both forms.
    const Case cases[] = {
        {2147483648.0, -2147483648.0, 2147483648.0},
        {-1.5, -1, 4294967295.0},
        {4294967297.0, 1, 1},
        {-1, -1, 4294967295.0},
        {1.9, 1, 1},
        {-2147483649.0, 2147483647.0, 2147483647.0},
        {std::nan(""), 0, 0},
        {kInf, 0, 0},
        {-kInf, 0, 0},
        {-0.0, 0, 0},
        {1e300, 0, 0},                      // no 64-bit truncation: 0
        {9007199254740993.0, 0, 0},         // 2^53 exactly, low 32 bits zero
        {4294967296.0 * 3 + 5, 5, 5},
    };
    for (const Case& c : cases) {
        // Set to 123 so that a 0 expected from JS_ToInt32 must have been written by it.
        RValue out = Real(123);
        EXPECT_EQ(JS_ToInt32(out, Real(c.value)), JS_STATUS_OK);
        EXPECT_EQ(out.val.real, c.int32) << c.value;
        EXPECT_EQ(JS_ToUint32(out, Real(c.value)), JS_STATUS_OK);
        EXPECT_EQ(out.val.real, c.uint32) << c.value;
    }
    RValue s, out = Real(0);
    RValue_InitString(&s, "0x10");
    JS_ToInt32(out, s);
    EXPECT_EQ(out.val.real, 16.0);
    RValue_Free(&s);
    RValue object;
    QBObjectBase* bare = QBObjectBase_Alloc(2, VALUE_UNSET);
    RValue_InitObject(&object, bare);
    EXPECT_EQ(JS_ToInt32(out, object), JS_STATUS_FAILED);
    EXPECT_EQ(JS_ToUint32(out, object), JS_STATUS_FAILED);
    QBObjectBase_Free(bare);
    QBObjectBase_DrainPool();
}

TEST(JSToBoolean, Kinds) {
    bool savedNonFatal = g_ErrorsNonFatal;
    // Errors are made non-fatal because the array case at the end raises one, which the test reads
    // from the flag. The former setting is put back afterwards.
    g_ErrorsNonFatal = true;
    g_ErrorOccurred = false;
    EXPECT_FALSE(JS_ToBoolean(Real(0)));
    EXPECT_FALSE(JS_ToBoolean(Real(-0.0)));
    EXPECT_FALSE(JS_ToBoolean(Real(std::nan(""))));
    EXPECT_TRUE(JS_ToBoolean(Real(-0.5)));
    RValue v;
    RValue_InitInt32(&v, 0);
    EXPECT_FALSE(JS_ToBoolean(v));
    // The low 32 bits of 2 to the 33rd are all zero, so a test of those alone would call it false.
    RValue_InitInt64(&v, INT64_C(1) << 33);
    EXPECT_TRUE(JS_ToBoolean(v));
    RValue_InitBool(&v, true);
    EXPECT_TRUE(JS_ToBoolean(v));
    RValue_InitUndefined(&v);
    EXPECT_FALSE(JS_ToBoolean(v));
    v.kind = VALUE_NULL;
    EXPECT_FALSE(JS_ToBoolean(v));
    // The address is not that of an object. An object is true by its kind alone, and nothing
    // behind the pointer may be read.
    RValue_InitObject(&v, reinterpret_cast<QBObjectBase*>(&v));
    EXPECT_TRUE(JS_ToBoolean(v));
    RValue_InitString(&v, "");
    EXPECT_FALSE(JS_ToBoolean(v));
    RValue_Free(&v);
    // A text is false only when it is empty, so "0" is true although the number 0 is false.
    RValue_InitString(&v, "0");
    EXPECT_TRUE(JS_ToBoolean(v));
    RValue_Free(&v);
    // Shows that no kind so far raised an error, so the one seen below comes from the array.
    EXPECT_FALSE(g_ErrorOccurred);
    v.kind = VALUE_ARRAY;
    EXPECT_FALSE(JS_ToBoolean(v));
    EXPECT_TRUE(g_ErrorOccurred);
    g_ErrorsNonFatal = savedNonFatal;
    g_ErrorOccurred = false;
}

TEST(JSWhiteSpace, CodePoints) {
    // The last four go beyond the language's own white space: the zero width space, a surrogate, a
    // private use code point and a spacing mark.
    for (uint32_t c : {0x20u, 0x09u, 0x0Au, 0x0Bu, 0x0Cu, 0x0Du, 0xA0u, 0x2028u, 0x2029u, 0x1680u, 0x2000u, 0x3000u,
                       0xFEFFu, 0x200Bu, 0xD800u, 0xE000u, 0x0903u}) {
        EXPECT_TRUE(JS_IsWhiteSpace(c)) << std::hex << c;
    }
    // U+0301 is a mark that takes no space of its own and does not count, unlike U+0903 above. The
    // last two values lie past U+10FFFF, the end of Unicode, and must still get a plain false.
    for (uint32_t c : {0x00u, 0x1Fu, 0x7Fu, 0x85u, 0x41u, 0x30u, 0xA1u, 0x4E00u, 0x0301u, 0x110000u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(JS_IsWhiteSpace(c)) << std::hex << c;
    }
}

}  // namespace
