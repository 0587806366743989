// UTF-16 copies of texts, their way back to UTF-8, and the text builders.
#include <gtest/gtest.h>

#include <string>

#include "Files/javascript/JSUTF16.h"
#include "Platform/MemoryManager.h"

namespace {

std::string Units(const char* text) {
    C_UTF16String* s = C_UTF16String::FromUTF8(text);
    std::string out;
    char hex[8];
    for (int64_t i = 0; i < s->length; ++i) {
        snprintf(hex, sizeof hex, "%s%04X", i ? " " : "", s->units[i]);
        out += hex;
    }
    OwnedPayload_Delete(s);
    return out;
}

std::string RoundTrip(const char* text, int64_t start, int64_t count) {
    C_UTF16String* s = C_UTF16String::FromUTF8(text);
    RValue out;
    RValue_InitUndefined(&out);
    JS_UTF16ToUTF8(s, out, start, count);
    std::string result = RValue_GetString(&out);
    RValue_Free(&out);
    OwnedPayload_Delete(s);
    return result;
}

TEST(UTF16, CopiesCountUnitsAndReadInvalidBytesAsReplacements) {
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
    };
    for (const Case& c : cases) EXPECT_EQ(Units(c.text), c.units) << c.text;
}

TEST(UTF16, UnitsGoBackToUTF8) {
    EXPECT_EQ(RoundTrip("\xF0\x9F\x98\x80", 0, 2), "\xF0\x9F\x98\x80");
    EXPECT_EQ(RoundTrip("\xEE\x80\x80" "A", 0, 2), "\xEE\x80\x80" "A");
    // Half a pair at the end of the range is written as it stands.
    EXPECT_EQ(RoundTrip("\xF0\x9F\x98\x80", 0, 1), "\xED\xA0\xBD");
    // A range past the end stops at the end.
    EXPECT_EQ(RoundTrip("abc", 1, 100), "bc");
}

TEST(UTF16, SearchAndCodeUnitAt) {
    C_UTF16String* text = C_UTF16String::FromUTF8("abcd");
    C_UTF16String* empty = C_UTF16String::FromUTF8("");
    C_UTF16String* cd = C_UTF16String::FromUTF8("cd");
    C_UTF16String* long_ = C_UTF16String::FromUTF8("cde");
    EXPECT_EQ(JS_UTF16IndexOf(text, empty, 10), 4);
    EXPECT_EQ(JS_UTF16IndexOf(text, cd, 0), 2);
    EXPECT_EQ(JS_UTF16IndexOf(text, cd, 3), -1);
    EXPECT_EQ(JS_UTF16IndexOf(text, long_, 0), -1);
    for (C_UTF16String* s : {text, empty, cd, long_}) OwnedPayload_Delete(s);
    EXPECT_EQ(JS_UTF16CodeUnitAt("x\xF0\x9F\x98\x80y", 1), 0xD83D);
    EXPECT_EQ(JS_UTF16CodeUnitAt("x\xF0\x9F\x98\x80y", 2), 0xDE00);
    EXPECT_EQ(JS_UTF16CodeUnitAt("x\xF0\x9F\x98\x80y", 3), 'y');
    EXPECT_EQ(JS_UTF16CodeUnitAt("x\xF0\x9F\x98\x80y", 4), 0);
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
