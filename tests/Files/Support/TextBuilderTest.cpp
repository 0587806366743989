/*
 * Checks a growing text buffer and the in-place conversion of '#' into line breaks. A builder is
 * used in the order Init, appends or formatted prints, then Free; Reset empties the text but keeps
 * the buffer. The conversion shortens a text where it stands, so its checks place a guard byte
 * behind the terminator.
 */
#include <gtest/gtest.h>

#include <string>

#include "Files/Support/TextBuilder.h"
#include "Files/Graphics_API/VertexFormat.h"
#include "Files/Support/TextHelpers.h"

TEST(TextBuilder, AppendGrowsByHalfAgain) {
    TextBuilder b;
    b.Init();
    b.Append(nullptr);
    EXPECT_EQ(b.capacity, 0);
    b.Append("abc");
    // Three characters and a terminator need 4 bytes, and half as much again makes 6.
    EXPECT_EQ(b.capacity, 6);
    EXPECT_STREQ(b.data, "abc");
    b.Append("defghijk");
    EXPECT_STREQ(b.data, "abcdefghijk");
    EXPECT_EQ(b.length, 11);
    EXPECT_EQ(b.Reset(), b.data);
    EXPECT_STREQ(b.data, "");
    b.Free();
    EXPECT_EQ(b.data, nullptr);
}

TEST(TextBuilder, PrintfNeverKeepsAPartialResult) {
    TextBuilder b;
    b.Init();
    b.Printf("%d-%s", 42, "x");
    EXPECT_STREQ(b.data, "42-x");
    std::string big(5000, 'z');
    // The text is 5002 characters long, so the buffer has to grow in the middle of a formatted
    // print without losing the "42-x" before it.
    b.Printf("[%s]", big.c_str());
    EXPECT_EQ(std::string(b.data), "42-x[" + big + "]");
    EXPECT_EQ(b.length, int32_t(4 + big.size() + 2));
    for (int i = 0; i < 200; ++i) b.Printf("%05d", i);
    EXPECT_EQ(b.length, int32_t(4 + big.size() + 2 + 200 * 5));
    EXPECT_EQ(std::string(b.data).substr(b.length - 5), "00199");
    b.Free();
}

TEST(TextHelpers, HashBecomesALineBreak) {
    struct Case {
        const char* in;
        const char* out;
        int32_t count;
    };
    const Case cases[] = {
        {"a#b", "a\rb", 3},
        {"a\\#b", "a#b", 3},
        {"#", "\r", 1},
        {"\\\\#", "\\#", 2},
        {"\xC3\xA9#\xE2\x82\xAC", "\xC3\xA9\r\xE2\x82\xAC", 3},
        {"\\#", "#", 1},
        {"", "", 0},
        {"ab\xE2\x82", "ab\xE2\x82", 3},  // a cut sequence is kept, never widened
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        text.push_back('\0');
        text.push_back('G');  // guard byte after the terminator
        // The count is of characters after the conversion, not bytes: the two-byte and three-byte
        // characters around a '#' give 3. In the cut sequence, stepping three bytes from \xE2
        // would pass the terminator and reach the guard.
        EXPECT_EQ(String_HashToNewline(text.data()), c.count) << c.in;
        EXPECT_STREQ(text.c_str(), c.out) << c.in;
        EXPECT_EQ(text.back(), 'G');
    }
    EXPECT_EQ(String_HashToNewline(nullptr), 0);
    static_assert(!Vertex_NeedsByteSwap());
}
