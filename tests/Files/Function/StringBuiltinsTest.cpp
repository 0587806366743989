/*
 * Calls the string builtins one at a time, by name, with script values, and compares the text,
 * number or raw value that comes back. Two tables hold the plain cases; the tests after them cover
 * what a row cannot express, such as reported errors, huge sizes, the locale, pointers and texts
 * cut inside a character. Error flags, the last error text and the environment are shared by the
 * whole process, so tests that disturb them collect the report or put the old state back.
 */
#include <cmath>
#include <cstdlib>

#include "BuiltinHarness.h"
#include "Platform/MemoryManager.h"

using StringBuiltins = BuiltinTest;

namespace {

// One call and the exact text it must give. args needs at least one value, because the failure
// message reads args[0].
struct StringCase {
    const char* name;
    std::vector<V> args;
    std::string expected;
};

// As StringCase, but for a number. The comparison is exact, with no tolerance, so expected must be
// a value a double holds exactly.
struct NumberCase {
    const char* name;
    std::vector<V> args;
    double expected;
};

}  // namespace

// Positions count from 1, in characters. A count past the end is cut short: string_copy of hello
// from 4 for 10 gives lo. A position below 1 reads as 1 in string_copy and string_char_at, but
// makes string_delete leave the text alone. string_format pads to the sum of its two sizes, so 3
// and 2 give the five characters of " 3.14", and ties round to even: 1.5 and 2.5 both give 2.
TEST_F(StringBuiltins, TextResults) {
    // One character in two bytes exposes any builtin that counts bytes: in e + "a" + e the a is
    // character 2 but byte 3.
    const std::string e = "\xC3\xA9";  // é
    const StringCase cases[] = {
        {"string_copy", {"hello", 2, 3}, "ell"},
        {"string_copy", {"hello", 0, 2}, "he"},
        {"string_copy", {"hello", 4, 10}, "lo"},
        {"string_copy", {"hello", 9, 2}, ""},
        {"string_copy", {"hello", 2, -4}, ""},
        {"string_copy", {e + "a" + e, 2, 2}, "a" + e},
        {"string_char_at", {"hello", 0}, "h"},
        {"string_char_at", {"hello", -7}, "h"},
        {"string_char_at", {"hello", -2147483648.0}, "h"},
        {"string_char_at", {"hello", 6}, ""},
        {"string_char_at", {e + "a", 2}, "a"},
        {"string_char_at", {e + "a", 1}, e},
        {"string_delete", {"hello", 2, 2}, "hlo"},
        {"string_delete", {"hello", 4, 10}, "hel"},
        {"string_delete", {"hello", 3, 0}, "hello"},
        {"string_delete", {"hello", 0, 2}, "hello"},
        {"string_delete", {"a" + e + "b", 2, 1}, "ab"},
        {"string_insert", {"XY", "hello", 1}, "XYhello"},
        {"string_insert", {"XY", "hello", 99}, "helloXY"},
        {"string_insert", {"XY", "hello", -5}, "XYhello"},
        {"string_insert", {e, "ab", 2}, "a" + e + "b"},
        {"string_replace", {"a-b-c", "-", "+"}, "a+b-c"},
        {"string_replace_all", {"a-b-c", "-", "+"}, "a+b+c"},
        {"string_replace_all", {"aaa", "aa", "b"}, "ba"},
        {"string_replace_all", {"abc", "", "x"}, "abc"},
        {"string_replace_all", {"abab", "ab", "abab"}, "abababab"},  // the replacement is not searched again
        {"string_replace", {"xyz", "q", "r"}, "xyz"},
        {"string_repeat", {"ab", 3}, "ababab"},
        {"string_repeat", {"ab", 0}, ""},
        {"string_repeat", {"ab", -1}, ""},
        {"string_letters", {"a1-B2" + e, }, "aB"},
        {"string_digits", {"a1-B2" + e}, "12"},
        {"string_lettersdigits", {"a1-B2 " + e}, "a1B2"},
        {"chr", {0x20AC}, "\xE2\x82\xAC"},
        {"chr", {0xE9}, e},
        {"chr", {65}, "A"},
        {"chr", {-1}, "\x7F"},
        {"chr", {0}, ""},
        {"ansi_char", {0x1E9}, "\xE9"},
        {"ansi_char", {0}, ""},
        {"string_set_byte_at", {"hello", 1, 106}, "jello"},
        {"string_set_byte_at", {"hello", 5, 0x1DF}, "hell\xDF"},
        {"string_format", {3.14159, 3, 2}, " 3.14"},
        {"string_format", {1.5, 0, 0}, "2"},
        {"string_format", {2.5, 0, 0}, "2"},
        {"string_format", {-1, 5, 0}, "   -1"},
        {"string_format", {123.456, 2, 1}, "123.5"},
        {"string_format", {"text", 10, 2}, "text"},
        {"string_format", {7, 1, -3}, "7"},
        {"string", {1.5}, "1.50"},
        {"string", {42}, "42"},
        {"string", {"s"}, "s"},
    };
    for (const StringCase& c : cases) {
        EXPECT_EQ(Call(c.name, c.args).Str(), c.expected) << c.name << "(" << RValue_GetString(&c.args[0].v) << ")";
    }
}

// Matches may overlap in string_count, so aa is found twice in aaa. string_byte_at clamps its
// position into the text and answers a signed byte: 0xC3 is 195, and 195 - 256 = -61.
// string_ord_at also raises a low position to 1, but answers -1 past the end.
TEST_F(StringBuiltins, NumberResults) {
    const std::string e = "\xC3\xA9";
    const NumberCase cases[] = {
        {"string_length", {e}, 1},
        {"string_byte_length", {e}, 2},
        {"string_length", {"h" + e + "llo"}, 5},
        {"string_pos", {"l", "hello"}, 3},
        {"string_pos", {"", "hello"}, 0},
        {"string_pos", {"z", "hello"}, 0},
        {"string_pos", {"a", e + e + "a"}, 3},
        {"string_ord_at", {"hello", 6}, -1},
        {"string_ord_at", {"hello", -2147483648.0}, 'h'},
        {"string_ord_at", {"h" + e, 2}, 0xE9},
        {"string_byte_at", {"hello", 99}, 111},
        {"string_byte_at", {"hello", -3}, 104},
        {"string_byte_at", {e, 1}, -61},
        {"string_byte_at", {"", 1}, 0},
        {"string_count", {"aa", "aaa"}, 2},
        {"string_count", {e, e + e}, 2},
        {"string_count", {"", "abc"}, 3},
        {"string_count", {"x", "abc"}, 0},
        {"ord", {e + "z"}, 0xE9},
        {"ord", {""}, 0},
        {"real", {"12.5"}, 12.5},
        {"real", {""}, 0},
        {"real", {V::Int64(-7)}, -7},
    };
    for (const NumberCase& c : cases)
        EXPECT_EQ(Call(c.name, c.args).Real(), c.expected) << c.name << "(" << RValue_GetString(&c.args[0].v) << ")";
    // Out-of-range positions and empty texts are ordinary input here and must not leave a report.
    EXPECT_TRUE(TakeLastError().empty());
}

// A number is not converted where a text is required: 5 counts as no text, and the answer is 0 or
// an empty string.
TEST_F(StringBuiltins, MissingTextsAnswerDefaults) {
    g_ErrorsNonFatal = true;  // the getter's complaint only sets the flag
    EXPECT_EQ(Call("string_length", {5}).Real(), 0);
    EXPECT_EQ(Call("string_byte_length", {5}).Real(), 0);
    EXPECT_EQ(Call("ord", {5}).Real(), 0);
    EXPECT_EQ(Call("string_pos", {5, "abc"}).Real(), 0);
    EXPECT_EQ(Call("string_copy", {5, 1, 2}).Str(), "");
    EXPECT_EQ(Call("string_char_at", {5, 1}).Str(), "");
    EXPECT_EQ(Call("string_replace", {5, "a", "b"}).Str(), "");
    EXPECT_EQ(Call("string_upper", {5}).Str(), "");
    // Both flags are globals that outlive this test. The checks above are EXPECT, which carry on
    // after a failure, so this reset is still reached.
    g_ErrorsNonFatal = false;
    g_ErrorOccurred = false;
}

TEST_F(StringBuiltins, SetByteBeyondTheEndIsReportedAndReturnsTheCopy) {
    // Position 4 is the first one past abc; the table shows that the last byte itself, 5 in hello,
    // can be set.
    EXPECT_EQ(Call("string_set_byte_at", {"abc", 4, 65}).Str(), "abc");
    EXPECT_NE(TakeLastError().find("string_set_byte_at : index beyond end of string"), std::string::npos);
    EXPECT_EQ(Call("string_set_byte_at", {"abc", 0, 65}).Str(), "abc");
    EXPECT_FALSE(TakeLastError().empty());
    // A report of this kind must not ask the game to exit.
    EXPECT_TRUE(s_exitCodes.empty());
}

// In int32 the two sizes would add up to -2, and 4 bytes repeated 2147483647 times would come to
// -4.
TEST_F(StringBuiltins, HugeRequestsNeverOverflow) {
    // width + decimals overflowing int32, and absurd precision: bounded output.
    std::string wide = Call("string_format", {1, 2147483647, 2147483647}).Str();
    EXPECT_LT(wide.size(), 20000u);
    EXPECT_NE(wide.find("1.0"), std::string::npos);
    // 1e300 written out has 301 digits, so a buffer sized for everyday numbers would not hold it.
    EXPECT_LE(Call("string_format", {1e300, 0, 0}).Str().size(), 310u);
    // A repeat whose size passes the largest string is refused, not wrapped.
    EXPECT_EQ(Call("string_repeat", {"abcd", 2147483647}).Str(), "");
    EXPECT_NE(TakeLastError().find("string_repeat"), std::string::npos);
}

TEST_F(StringBuiltins, CaseMappingFollowsTheUserLocale) {
    const char* saved = std::getenv("LC_ALL");
    // Copied before the first setenv, which may invalidate the pointer getenv returned. Afterwards
    // saved is only tested for null.
    std::string keep = saved ? saved : "";
    setenv("LC_ALL", "C.UTF-8", 1);
    // The sharp s has no single capital letter, so its two bytes stay as they are while é changes.
    EXPECT_EQ(Call("string_upper", {"abc \xC3\xA9\xC3\x9F z"}).Str(), "ABC \xC3\x89\xC3\x9F Z");
    EXPECT_EQ(Call("string_lower", {"ABC \xC3\x89 Z1"}).Str(), "abc \xC3\xA9 z1");
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(Call("string_upper", {"abc"}).Str(), "ABC");
    if (saved) setenv("LC_ALL", keep.c_str(), 1);
    else unsetenv("LC_ALL");
}

// string() builds its result apart from the printing path: both give the
// same text for every kind of value.
TEST_F(StringBuiltins, StringGivesTheTextFormOfEveryValue) {
    // The values sit on the edges of the number formats: 2147483648 is one past the largest int32,
    // and negative zero, NaN and the infinities need their own handling.
    const std::vector<V> values = {
        0, 7, -42, 1.5, -0.5, 0.125, -0.001, -0.0, 2147483648.0, -9223372036854775808.0, 1e20, 1e300,
        std::nan(""), INFINITY, -INFINITY, V::Int32(-17), V::Int32(INT32_MIN), V::Int64(INT64_MIN),
        V::Int64(9000000000000000000), V::Bool(true), V::Bool(false), V::Undefined(), "", "text",
        V::Array({1, 2.5}),
    };
    for (const V& value : values) {
        char* expected = RValue_ToText(value.p());
        EXPECT_EQ(Call("string", {value}).Str(), expected);
        // The text from RValue_ToText is a block the caller owns, released only after the
        // comparison has read it.
        MEM_FREE(expected);
    }
}

TEST_F(StringBuiltins, ConversionsKeepKinds) {
    // This is 2^53 + 1, which a double cannot hold. Parsing by way of a double would give
    // 9007199254740992.
    V big = Call("int64", {"9007199254740993"});
    EXPECT_EQ(big.Kind(), uint32_t(VALUE_INT64));
    EXPECT_EQ(big.v.val.v64, 9007199254740993LL);
    // The fraction is cut toward zero; rounding down would give -3.
    EXPECT_EQ(Call("int64", {-2.9}).v.val.v64, -2);
}

TEST_F(StringBuiltins, PtrNeverMakesAnAddressOfANumberOrText) {
    int target = 0;
    V known = Call("ptr", {V::Ptr(&target)});
    EXPECT_EQ(known.Kind(), uint32_t(VALUE_PTR));
    EXPECT_EQ(known.v.val.ptr, &target) << "a pointer value passes as it is";

    // The address of a live variable, so a builtin that did convert numbers would return something
    // other than null.
    double address = double(reinterpret_cast<uintptr_t>(&target));
    V forged = Call("ptr", {address});
    EXPECT_EQ(forged.Kind(), uint32_t(VALUE_PTR));
    EXPECT_EQ(forged.v.val.ptr, nullptr) << "a number never becomes an address";
    EXPECT_NE(TakeLastError().find("ptr"), std::string::npos);
    // Room enough for the 16 hex digits of a 64-bit value and the terminator.
    char hex[32];
    snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&target)));
    EXPECT_EQ(Call("ptr", {hex}).v.val.ptr, nullptr) << "nor does a text";
    EXPECT_NE(TakeLastError().find("ptr"), std::string::npos);
    EXPECT_EQ(Call("ptr", {0}).v.val.ptr, nullptr);
    EXPECT_TRUE(TakeLastError().empty()) << "0 is the null pointer, not an error";
}

TEST_F(StringBuiltins, TextsCutInsideASequenceAreNeverReadPastTheirEnd) {
    // Each builtin walks these texts by code points; under the sanitizers a
    // read past a terminator would show. The results only need to be sane.
    const char* cut[] = {"\xE2", "ab\xE2\x82", "\xC3", "x\xF0\x9F\x98", "\x80"};
    // Four texts end in a lead byte or sequence that lacks its remaining bytes; the last is a
    // continuation byte with no lead.
    for (const char* text : cut) {
        EXPECT_GE(Call("string_length", {text}).Real(), 1);
        Call("string_char_at", {text, 2});
        Call("string_ord_at", {text, 3});
        Call("string_copy", {text, 1, 5});
        Call("string_delete", {text, 1, 1});
        Call("string_insert", {text, text, 2});
        Call("string_upper", {text});
        Call("string_lower", {text});
        Call("string_letters", {text});
        Call("string_replace_all", {text, text, "r"});
        // Here the cut text lies in the middle, and the replacement is itself a lone lead byte.
        Call("string_replace_all", {"z" + std::string(text) + "z", "z", "\xE2"});
        Call("string_count", {text, text});
        Call("string_pos", {"\xE2", text});
        Call("ord", {text});
    }
    // Deleting the a must copy the unfinished bytes unchanged, neither dropped nor repaired.
    EXPECT_EQ(Call("string_delete", {"ab\xE2\x82", 1, 1}).Str(), "b\xE2\x82") << "kept as it stood";
}
