// The text a dialog shows (the prompt of the input dialog): cut at line
// breaks, wrapped at blanks to the width of its box, and drawn as coverage
// into a pixel buffer. The box grows by a line height for every line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fonts {
struct FontFace;
}

struct DialogText {
    std::vector<std::u32string> lines;
    int32_t lineHeight = 0;
    int32_t ascent = 0;
    int32_t Height() const { return int32_t(lines.size()) * lineHeight; }
};

// Null or empty text gives no lines; without a face nothing can be measured
// and the text gives no lines either.
DialogText DialogText_Layout(fonts::FontFace* face, const char* utf8, int32_t width);
// Draws the lines from the top left of an ARGB buffer (width × height
// pixels), blending colour over what is there by the glyphs' coverage.
void DialogText_Draw(fonts::FontFace* face, const DialogText& text, uint32_t* pixels, int32_t width, int32_t height,
                     uint32_t colour);
