// System fonts asked for by face and style, found by fontconfig and
// rendered by FreeType (the DejaVu faces the install script provides).
#include <gtest/gtest.h>

#include <string>

#include "Files/Graphics/QBFont.h"
#include "Host/Fonts/FontFace.h"

namespace {

std::string FileOf(const TFont& f) { return fonts::FontFace_File(f.GetHandle()); }

TEST(FontFace, FacesAreFoundByNameSizeAndStyle) {
    TFont font;
    font.SetSize(-20);
    font.SetFace("DejaVu Sans");
    ASSERT_NE(font.GetHandle(), nullptr);
    EXPECT_NE(FileOf(font).find("DejaVuSans"), std::string::npos) << FileOf(font);
    EXPECT_EQ(FileOf(font).find("Bold"), std::string::npos);
    EXPECT_EQ(fonts::FontFace_Metrics(font.GetHandle()).pixelSize, 20);
    font.SetStyle(kFontStyleBold | kFontStyleUnderline | kFontStyleStrikeOut);
    EXPECT_NE(FileOf(font).find("Bold"), std::string::npos) << FileOf(font);
    EXPECT_EQ(font.GetStyle(), kFontStyleBold | kFontStyleUnderline | kFontStyleStrikeOut);
    font.SetFace("DejaVu Serif");
    EXPECT_NE(FileOf(font).find("Serif"), std::string::npos) << FileOf(font);

    // A positive size is the cell: ascent and descent together.
    font.SetStyle(0);
    font.SetSize(30);
    fonts::FontMetrics m = fonts::FontFace_Metrics(font.GetHandle());
    EXPECT_NEAR(m.ascent + m.descent, 30, 1);
    EXPECT_LT(m.pixelSize, 30);
}

TEST(FontFace, GlyphsRenderAsCoverage) {
    TFont font;
    font.SetSize(-24);
    font.SetFace("DejaVu Sans Mono");
    ASSERT_NE(font.GetHandle(), nullptr);
    fonts::GlyphImage a{}, i{};
    ASSERT_TRUE(fonts::FontFace_RenderGlyph(font.GetHandle(), 'A', &a));
    int32_t covered = 0;
    for (int32_t k = 0; k < a.width * a.height; ++k) covered += a.coverage[k] > 128;
    EXPECT_GT(covered, 20);
    EXPECT_GT(a.height, 10);
    ASSERT_TRUE(fonts::FontFace_RenderGlyph(font.GetHandle(), 'i', &i));
    EXPECT_EQ(i.advance, a.advance);  // a fixed-pitch face
    EXPECT_FALSE(fonts::FontFace_RenderGlyph(font.GetHandle(), 0x10FFFD, &a));
}

TEST(FontFace, AssignCopiesTheFaceAndKeepsItsOwnHandle) {
    const char* name = "fnt_title";
    auto* first = new TFont;
    first->SetName(name);
    first->SetSize(-16);
    first->SetFace("DejaVu Sans");
    first->SetStyle(kFontStyleBold);
    TFont second;
    second.Assign(*first);
    EXPECT_STREQ(second.GetFace(), "DejaVu Sans");
    EXPECT_NE(second.GetFace(), first->GetFace());
    EXPECT_EQ(second.GetName(), name);
    EXPECT_EQ(second.GetStyle(), kFontStyleBold);
    ASSERT_NE(second.GetHandle(), nullptr);
    EXPECT_NE(second.GetHandle(), first->GetHandle());
    delete first;
    fonts::GlyphImage g{};
    EXPECT_TRUE(fonts::FontFace_RenderGlyph(second.GetHandle(), 'x', &g));
}

}  // namespace
