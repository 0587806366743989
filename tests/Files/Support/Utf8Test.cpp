/*
 * Checks decoding, encoding, counting, comparing and searching of UTF-8 text under a model where a
 * character is one 16-bit value of at most three bytes. Malformed input still decodes to fixed
 * values, and a terminator ends the text even inside a sequence. The two helpers drive the decoder
 * and the encoder through the cursor that each call advances.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Support/Utf8.h"

namespace {

std::vector<uint16_t> DecodeAll(const char* text) {
    // The loop ends only if the decoder never steps over the terminator, which a later test
    // checks.
    std::vector<uint16_t> out;
    while (*text) out.push_back(UTF8_DecodeChar(&text));
    return out;
}

std::string EncodeOne(uint32_t c) {
    char buffer[4] = {};
    char* cursor = buffer;
    UTF8_EncodeChar(&cursor, c);
    // The distance the cursor moved must agree with the length function, which callers can use to
    // size a buffer.
    EXPECT_EQ(cursor - buffer, UTF8_EncodedLength(c));
    return std::string(buffer, size_t(cursor - buffer));
}

}  // namespace

TEST(Utf8, DecodesAndEncodesTheSixteenBitModel) {
    struct Case {
        const char* bytes;
        std::vector<uint16_t> codes;
    };
    // In the last row F0 9F 98 is read as three bytes: 0, then 0x1F << 6 = 0x7C0, plus 0x18, which
    // makes 0x07D8. The 0x80 left over starts a pair with nothing behind it and gives 0.
    const Case cases[] = {
        {"A", {0x41}},
        {"\xC3\xA9", {0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\x80" "AB", {0x01, 'B'}},                  // stray continuation byte leads a pair
        {"\xF0\x9F\x98\x80", {0x07D8, 0x0000}},      // 4-byte form read as 3 bytes, then a cut pair
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeAll(c.bytes), c.codes) << c.bytes;

    EXPECT_EQ(EncodeOne(0xE9), "\xC3\xA9");
    EXPECT_EQ(EncodeOne(0x20AC), "\xE2\x82\xAC");
    EXPECT_EQ(EncodeOne(0x7F), "\x7F");
    EXPECT_EQ(EncodeOne(0x1F600), EncodeOne(0xF600)) << "only the low 16 bits count";
}

TEST(Utf8, ATerminatorInsideASequenceEndsTheText) {
    // Each text is followed by a guard byte the decoder must never reach.
    const char* truncated[] = {"\xE2\0\x41", "\xE2\x82\0\x41", "\xC3\0\x41"};
    for (const char* text : truncated) {
        const char* cursor = text;
        UTF8_DecodeChar(&cursor);
        EXPECT_EQ(*cursor, '\0');
        EXPECT_EQ(UTF8_Length(text), 1);
    }
    EXPECT_EQ(UTF8_Length("a\xE2"), 2);
    EXPECT_EQ(UTF8_CompareN("\xE2", "\xE2", 5), 0);
}

TEST(Utf8, LengthCountsCodePoints) {
    EXPECT_EQ(UTF8_Length(nullptr), 0);
    EXPECT_EQ(UTF8_Length(""), 0);
    EXPECT_EQ(UTF8_Length("h\xC3\xA9llo"), 5);
    // Four bytes count as two characters: one of three bytes and one cut short.
    EXPECT_EQ(UTF8_Length("\xF0\x9F\x98\x80"), 2);
}

TEST(Utf8, Comparisons) {
    EXPECT_EQ(UTF8_CompareN("abc", "abd", 2), 0);
    EXPECT_EQ(UTF8_CompareN("abc", "abd", 3), -1);
    // When the first text ends before the second within the limit, the result is -99, apart from
    // the -1 of an ordinary difference.
    EXPECT_EQ(UTF8_CompareN("ab", "abc", 3), -99);
    EXPECT_EQ(UTF8_CompareN("\xC3\xA9", "\xC3\xA8", 1), 1);
    EXPECT_EQ(UTF8_CompareNoCase("Path", "pATH"), 0);
    // The result is the difference of the letters as written, 97 - 66 = 31. Its sign therefore
    // gives no alphabetical order.
    EXPECT_EQ(UTF8_CompareNoCase("a", "B"), 'a' - 'B');
    EXPECT_NE(UTF8_CompareNoCase("ab", "a"), 0);
    EXPECT_NE(UTF8_CompareNoCase("a", "ab"), 0);
    EXPECT_NE(UTF8_CompareNoCase("\xC3\xA9", "\xC3\x89"), 0) << "only A-Z fold";
}

TEST(Utf8, Find) {
    const char* text = "h\xC3\xA9llo";
    // The result points to a byte: 'h' takes one and the accented letter two, so "llo" starts at
    // 3.
    EXPECT_EQ(UTF8_Find(text, "llo"), text + 3);
    EXPECT_EQ(UTF8_Find(text, "\xC3\xA9"), text + 1);
    EXPECT_EQ(UTF8_Find(text, "lol"), nullptr);
    EXPECT_EQ(UTF8_Find(text, ""), text);
    // An empty text gives null even for an empty search, unlike the line above.
    EXPECT_EQ(UTF8_Find("", ""), nullptr);
    EXPECT_EQ(UTF8_Find("ab", "abc"), nullptr);
}
