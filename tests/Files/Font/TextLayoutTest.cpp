// Text split into lines, wrapped and measured with a fixed-width font whose
// every glyph is 10 wide and 12 high.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Font/FontTable.h"
#include "Files/Graphics/TextLayout.h"
#include "Platform/MemoryManager.h"

namespace {

// Measures text against a synthetic font so that expected line breaks and sizes can be worked out
// by hand. Setup registers the font and makes it current; the tests then split text through Lines
// or call the measuring functions directly. The current font and the alignments are globals, so
// each test relies on setup to select the font and on teardown to release it.
class TextLayout : public ::testing::Test {
protected:
    void SetUp() override {
        // Static storage keeps the table valid for as long as the font may refer to it; the loop
        // refills it for each test.
        static BuiltinGlyphRect table[kBuiltinFontLast - kBuiltinFontFirst + 1];
        for (BuiltinGlyphRect& r : table) r = {0, 0, 10, 12};
        table['!' - kBuiltinFontFirst].width = 5;
        int32_t index = g_Fonts.Append(MEM_NEW(CFontCL, table, kBuiltinFontFirst, kBuiltinFontLast, -1), "__test");
        Text_SetFont(index);
        // Text_SetFont falls back to -1 for an index it cannot find, and the sizes below would
        // then come from another font.
        ASSERT_EQ(g_TextFont, index);
    }
    void TearDown() override {
        Font_FreeAll();
        Text_Free();
    }
    static std::vector<std::string> Lines(const std::string& text, int32_t width) {
        TStringList list;
        Text_SplitLines(text.c_str(), width, list);
        std::vector<std::string> out;
        for (int32_t i = 0; i < list.Count(); ++i) {
            std::string line;
            for (const uint16_t* c = list.Line(i); *c; ++c) line += char(*c);
            out.push_back(line);
        }
        return out;
    }
};

using L = std::vector<std::string>;

TEST_F(TextLayout, LinesEndAtBreaksAndWrapAtSpaces) {
    // A width of 35 holds three glyphs (30), as a fourth makes 40. At 45, "three" (50) has no
    // space to break at, so it is cut after four letters.
    struct Case {
        const char* text;
        int32_t width;
        L lines;
    } cases[] = {
        {"ab\r\ncd", -1, {"ab", "cd"}},
        {"ab\ncd", -1, {"ab", "cd"}},
        {"ab\rcd", -1, {"ab", "cd"}},
        {"ab#cd", -1, {"ab", "cd"}},
        {"ab\n\rcd", -1, {"ab", "cd"}},
        {"ab\n\ncd", -1, {"ab", "", "cd"}},
        {"a\r\n\n\nb", -1, {"a", "", "", "b"}},
        {"ab\\#cd", -1, {"ab#cd"}},
        {"ab\n", -1, {"ab"}},
        {"\n", -1, {""}},
        {"", -1, {}},
        // A width of exactly 10000000 does not wrap either.
        {"ab\ncd", 10000000, {"ab", "cd"}},
        // Wrapped text breaks only at CR ('#'); LF is measured like a letter.
        {"ab\ncd", 1000, {"ab\ncd"}},
        {"ab#cd", 1000, {"ab", "cd"}},
        {"abcdefghij", 35, {"abc", "def", "ghi", "j"}},
        {"aaa   bbb", 35, {"aaa", "  bbb"}},
        {"one two three four", 45, {"one", "two", "thre", "e", "four"}},
        // Not one character fits: no lines at all.
        {"abc", 5, {}},
        {"abc", 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Lines(c.text, c.width), c.lines) << c.text << " at " << c.width;
}

TEST_F(TextLayout, WidthsAndHeightsOfTheLines) {
    // The separation is the step between lines, with -1 meaning the font's own 12: two lines are
    // 12 + 12 = 24 high, or 12 + 3 = 15 with a separation of 3.
    struct Case {
        const char* text;
        int32_t separation, width, wide, high;
    } cases[] = {
        {"a#bbb", -1, -1, 30, 24},
        {"a#bbb", 3, -1, 30, 15},
        {"", -1, -1, 0, 0},
        {"!!!", -1, -1, 15, 12},
        {"aaa   bbb", 20, 35, 50, 32},  // the kept leading spaces count in the width
        {"abc", -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text_GetWidth(c.text, c.separation, c.width), c.wide) << c.text;
        EXPECT_EQ(Text_GetHeight(c.text, c.separation, c.width), c.high) << c.text;
    }
    EXPECT_EQ(Text_GetWidth(nullptr, -1, -1), 0);
    EXPECT_EQ(Text_GetHeight(nullptr, -1, -1), 0);
}

TEST_F(TextLayout, AMissingFontFallsBackToTheDefaultFont) {
    Text_SetFont(99);
    EXPECT_EQ(g_TextFont, -1);
    ASSERT_NE(g_DefaultFont, nullptr);
    // The built-in font's sizes: space 7, 'A' 11, 'M' 12, 'W' 15, lines 15 high.
    EXPECT_EQ(Text_GetWidth(" AMW", -1, -1), 7 + 11 + 12 + 15);
    EXPECT_EQ(Text_GetHeight("A#A", -1, -1), 30);
    // An alignment of 7 is out of range and must leave 0, while 2 is accepted.
    Text_SetHAlign(7);
    Text_SetVAlign(2);
    EXPECT_EQ(g_TextHAlign, 0);
    EXPECT_EQ(g_TextVAlign, 2);
}

}  // namespace
