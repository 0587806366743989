// System fonts asked for by face and style, found by fontconfig and
// rendered by FreeType (the DejaVu faces the install script provides).
#include <gtest/gtest.h>

#include <string>

#include "Host/Fonts/FontFace.h"

namespace {

// The file chosen for the request ("" when none opened).
std::string FileFor(const fonts::FontRequest& request, fonts::FontMetrics* metrics = nullptr) {
    fonts::FontFace* face = fonts::FontFace_Open(request);
    if (!face) return "";
    std::string file = fonts::FontFace_File(face);
    if (metrics) *metrics = fonts::FontFace_Metrics(face);
    fonts::FontFace_Close(face);
    return file;
}

TEST(FontFace, FacesAreFoundByNameSizeAndStyle) {
    fonts::FontMetrics m{};
    std::string file = FileFor({"DejaVu Sans", -20, false, false}, &m);
    EXPECT_NE(file.find("DejaVuSans"), std::string::npos) << file;
    EXPECT_EQ(file.find("Bold"), std::string::npos) << file;
    EXPECT_EQ(m.pixelSize, 20);
    file = FileFor({"DejaVu Sans", -20, true, false});
    EXPECT_NE(file.find("Bold"), std::string::npos) << file;
    file = FileFor({"DejaVu Serif", -20, false, false});
    EXPECT_NE(file.find("Serif"), std::string::npos) << file;

    // A positive size is the cell: ascent and descent together.
    FileFor({"DejaVu Sans", 30, false, false}, &m);
    EXPECT_NEAR(m.ascent + m.descent, 30, 1);
    EXPECT_LT(m.pixelSize, 30);
}

TEST(FontFace, GlyphsRenderAsCoverage) {
    fonts::FontFace* face = fonts::FontFace_Open({"DejaVu Sans Mono", -24, false, false});
    ASSERT_NE(face, nullptr);
    fonts::GlyphImage a{}, i{};
    ASSERT_TRUE(fonts::FontFace_RenderGlyph(face, 'A', &a));
    int32_t covered = 0;
    for (int32_t k = 0; k < a.width * a.height; ++k) covered += a.coverage[k] > 128;
    EXPECT_GT(covered, 20);
    EXPECT_GT(a.height, 10);
    ASSERT_TRUE(fonts::FontFace_RenderGlyph(face, 'i', &i));
    EXPECT_EQ(i.advance, a.advance);  // a fixed-pitch face
    EXPECT_FALSE(fonts::FontFace_RenderGlyph(face, 0x10FFFD, &a));
    fonts::FontFace_Close(face);
}

}  // namespace
