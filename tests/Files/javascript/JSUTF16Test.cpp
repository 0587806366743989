// Texts read by UTF-16 unit, their way back to UTF-8, searches by unit, the
// one-unit strings, and the text builder.
#include <gtest/gtest.h>

#include <string>

#include "Files/javascript/JSStringUnits.h"
#include "Files/javascript/JSUTF16.h"
#include "Platform/MemoryManager.h"

namespace {

// A text read by unit as String objects read it: short texts in place,
// long ones (256 bytes and more) measured and kept; each case runs both
// ways, the long way behind a prefix of 300 ASCII letters.
const std::string kLongPrefix(300, 'x');

struct HeldText {
    RValue value;
    explicit HeldText(const std::string& text) { RValue_InitString(&value, text.c_str()); }
    ~HeldText() { RValue_Free(&value); }
};

std::string Units(const std::string& text, size_t skip) {
    HeldText t(text);
    JSStringUnits units(t.value);
    std::string out;
    char hex[8];
    for (int64_t i = int64_t(skip); i < units.Length(); ++i) {
        snprintf(hex, sizeof hex, "%s%04X", i > int64_t(skip) ? " " : "", units.At(i));
        out += hex;
    }
    return out;
}

std::string Sliced(const std::string& text, int64_t start, int64_t count) {
    HeldText t(text);
    JSStringUnits units(t.value);
    RValue out;
    RValue_InitUndefined(&out);
    units.Slice(out, start, count);
    std::string result = RValue_GetString(&out);
    RValue_Free(&out);
    return result;
}

class UTF16 : public testing::Test {
protected:
    void TearDown() override { JS_FreeStringUnits(); }
};

TEST_F(UTF16, TextsCountUnitsAndReadInvalidBytesAsReplacements) {
    struct Case {
        const char* text;
        const char* units;
    } cases[] = {
        {"\xF0\x9F\x98\x80", "D83D DE00"},          // U+1F600: a surrogate pair
        {"\xD0\xB0\xD0\xB1\xD0\xB2", "0430 0431 0432"},  // three Cyrillic letters
        {"\x7F\xDF\xBF\xEF\xBF\xBF", "007F 07FF FFFF"},
        {"a\xFF" "b", "0061 FFFD 0062"},             // a byte no sequence starts with
        {"\xE2\x82", "FFFD"},                        // a sequence cut off by the end
        {"\xC0\xAF", "FFFD"},                        // an overlong form is no text
        {"\xED\xA0\x80", "D800"},                    // a lone surrogate keeps its value
        {"\xED\xA0\xBD\xED\xB8\x80", "D83D DE00"},        // two halves stored apart make a pair
        {"\xF4\x90\x80\x80", "FFFD"},                // past U+10FFFF
        {"plain", "0070 006C 0061 0069 006E"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Units(c.text, 0), c.units) << c.text;
        EXPECT_EQ(Units(kLongPrefix + c.text, kLongPrefix.size()), c.units) << c.text;
    }
}

TEST_F(UTF16, UnitsGoBackToUTF8) {
    for (const std::string& prefix : {std::string(), kLongPrefix}) {
        const int64_t at = int64_t(prefix.size());
        EXPECT_EQ(Sliced(prefix + "\xF0\x9F\x98\x80", at, 2), "\xF0\x9F\x98\x80");
        EXPECT_EQ(Sliced(prefix + "\xEE\x80\x80" "A", at, 2), "\xEE\x80\x80" "A");
        // Half a pair at the end of the range is written as it stands.
        EXPECT_EQ(Sliced(prefix + "\xF0\x9F\x98\x80", at, 1), "\xED\xA0\xBD");
        // A range past the end stops at the end; one before the start starts there.
        EXPECT_EQ(Sliced(prefix + "abc", at + 1, 100), "bc");
        EXPECT_EQ(Sliced(prefix + "\xC3\xA9t\xC3\xA9", at + 1, 100), "t\xC3\xA9");
        EXPECT_EQ(Sliced("abc", -5, 2), "ab");
    }
}

TEST_F(UTF16, SearchesCountInUnits) {
    struct Case {
        std::string text, needle;
        int64_t from;
        int64_t first, last;  // IndexOf(needle, from), LastIndexOf(needle, from)
    } cases[] = {
        {"abcd", "", 10, 4, 4},
        {"abcd", "cd", 0, 2, -1},
        {"abcd", "cd", 3, -1, 2},
        {"abcd", "cde", 0, -1, -1},
        {"\xC3\xA9" "ab\xC3\xA9" "ab", "ab", 0, 1, -1},
        {"\xC3\xA9" "ab\xC3\xA9" "ab", "ab", 2, 4, 1},
        {"\xF0\x9F\x98\x80" "x", "x", 0, 2, -1},
        {"xabab", "ab", 10, -1, 3},
    };
    for (const Case& c : cases) {
        for (const std::string& prefix : {std::string(), kLongPrefix}) {
            const int64_t shift = int64_t(prefix.size());
            HeldText text(prefix + c.text), needle(c.needle);
            JSStringUnits t(text.value), n(needle.value);
            int64_t first = t.IndexOf(n, c.from + shift);
            int64_t last = t.LastIndexOf(n, c.from + shift);
            EXPECT_EQ(first < 0 ? first : first - shift, c.first) << c.text << " " << c.needle;
            EXPECT_EQ(last < 0 ? last : last - shift, c.last) << c.text << " " << c.needle;
        }
    }
}

TEST_F(UTF16, OneUnitStringsAreMadeOnce) {
    RefString* a = JS_UnitString('a');
    EXPECT_EQ(JS_UnitString('a'), a);
    EXPECT_STREQ(a->text, "a");
    EXPECT_STREQ(JS_UnitString(0xE9)->text, "\xC3\xA9");
    EXPECT_STREQ(JS_UnitString(0xD83D)->text, "\xED\xA0\xBD");  // a lone surrogate's three bytes
    EXPECT_EQ(JS_UnitString(0)->length, 0);
}

TEST(TextBuilders, GrowAndStayTerminated) {
    TextBuffer b;
    b.Append(std::string(10, 'a').c_str());
    b.Append(std::string(100, 'b').c_str());
    b.Append(nullptr);
    EXPECT_GE(b.capacity, 111);
    EXPECT_EQ(b.length, 110);
    EXPECT_EQ(std::string(b.text), std::string(10, 'a') + std::string(100, 'b'));
    b.Free();
}

}  // namespace
