// The input dialog's prompt: cut at line breaks, wrapped at blanks to the
// box's width, and drawn inside the buffer it is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Host/Dialogs/DialogText.h"
#include "Host/Fonts/FontFace.h"

namespace {

class DialogTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No face is named, and the negative size asks for a height in pixels, here 13.
        m_face = fonts::FontFace_Open({nullptr, -13, false, false});
        if (!m_face) GTEST_SKIP() << "no system font";
    }
    void TearDown() override { fonts::FontFace_Close(m_face); }

    // Measures a line apart from the layout code, by adding up the glyphs' advances. A glyph that
    // cannot be rendered adds nothing.
    int32_t Width(const std::u32string& line) {
        int32_t w = 0;
        for (char32_t c : line) {
            fonts::GlyphImage g{};
            if (fonts::FontFace_RenderGlyph(m_face, uint32_t(c), &g)) w += g.advance;
        }
        return w;
    }
    // Each character is cut down to one byte, which is right just for ASCII, so the texts compared
    // through it have to stay ASCII.
    static std::string Narrow(const std::u32string& s) { return std::string(s.begin(), s.end()); }

    fonts::FontFace* m_face = nullptr;
};

TEST_F(DialogTextTest, LineBreaksCutTheText) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"one", {"one"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb\n\nc", {"a", "b", "", "c"}},
    };
    // A carriage return with its line feed is one break, while either alone is a break too. In
    // "a\rb\n\nc" the two line feeds leave an empty line between them, giving four lines, and that
    // empty line counts in the height like the others.
    for (const Case& c : cases) {
        DialogText text = DialogText_Layout(m_face, c.text, 300);
        std::vector<std::string> got;
        for (const std::u32string& line : text.lines) got.push_back(Narrow(line));
        EXPECT_EQ(got, c.lines) << c.text;
        EXPECT_EQ(text.Height(), int32_t(c.lines.size()) * text.lineHeight);
    }
    // Empty text gives no lines at all, not one empty line.
    EXPECT_TRUE(DialogText_Layout(m_face, "", 300).lines.empty());
    EXPECT_TRUE(DialogText_Layout(m_face, nullptr, 300).lines.empty());
    EXPECT_TRUE(DialogText_Layout(nullptr, "x", 300).lines.empty());
}

TEST_F(DialogTextTest, LongTextWrapsAtBlanksWithinTheWidth) {
    const std::string words = "the quick brown fox jumps over the lazy dog and keeps running far away";
    const int32_t width = 120;
    DialogText text = DialogText_Layout(m_face, words.c_str(), width);
    ASSERT_GT(text.lines.size(), 2u);
    std::string joined;
    for (const std::u32string& line : text.lines) {
        EXPECT_LE(Width(line), width) << Narrow(line);
        // The blank at a cut belongs to neither line. The test for emptiness comes first, since
        // front and back may not be called on an empty string.
        EXPECT_FALSE(line.empty() || line.front() == U' ' || line.back() == U' ') << "[" << Narrow(line) << "]";
        joined += (joined.empty() ? "" : " ") + Narrow(line);
    }
    // Joining with single blanks restores the text because its words are one blank apart; a lost,
    // doubled or split word would show here.
    EXPECT_EQ(joined, words) << "no word lost or split";
    // A word wider than the box breaks inside it.
    DialogText word = DialogText_Layout(m_face, std::string(60, 'W').c_str(), width);
    // With no blank to cut at, 60 letters still have to give more than one line.
    EXPECT_GT(word.lines.size(), 1u);
}

TEST_F(DialogTextTest, DrawingInksOnlyInsideTheBuffer) {
    DialogText text = DialogText_Layout(m_face, "Name?\nWho goes there", 200);
    const int32_t w = 200, h = text.Height();
    // A guard row on both sides catches writes past the buffer.
    std::vector<uint32_t> pixels(size_t(w) * size_t(h + 2), 0xFFFFFFFFu);
    // Drawing starts one row into the vector and is told the height without the guards, so the row
    // above and the row below must stay white.
    DialogText_Draw(m_face, text, pixels.data() + w, w, h, 0xFF000000u);
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.begin() + w, [](uint32_t p) { return p == 0xFFFFFFFFu; }));
    EXPECT_TRUE(std::all_of(pixels.end() - w, pixels.end(), [](uint32_t p) { return p == 0xFFFFFFFFu; }));
    // Both lines carry ink.
    auto inked = [&](int32_t y0, int32_t y1) {
        // Row y of the drawing is row y + 1 of the vector. Black on white takes the low byte from
        // 0xFF towards 0, so a value under 0x80 means a pixel more than half covered.
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = 0; x < w; ++x)
                if ((pixels[size_t(y + 1) * w + x] & 0xFF) < 0x80) return true;
        return false;
    };
    EXPECT_TRUE(inked(0, text.lineHeight));
    // This range runs to the bottom, so it also holds if the second line of the prompt wraps.
    EXPECT_TRUE(inked(text.lineHeight, h));
}

}  // namespace
