/*
 * Turns UTF-8 text into wrapped lines and blends those lines into a pixel buffer.
 * DialogText_Layout decodes the text, splits it at line breaks and has Wrap cut each piece to the
 * width; DialogText_Draw later walks the resulting lines. Both take their advances from the same
 * glyph call, so the measured widths hold only when layout and drawing use the same face.
 */
#include "Host/Dialogs/DialogText.h"

#include "Host/Fonts/FontFace.h"

namespace {

// UTF-8 to code points; a malformed or cut sequence gives U+FFFD and
// decoding goes on at the next byte.
std::u32string Decode(const char* utf8) {
    std::u32string out;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        unsigned char lead = *p;
        int extra = lead < 0x80               ? 0
                    : (lead & 0xE0) == 0xC0   ? 1
                    : (lead & 0xF0) == 0xE0   ? 2
                    : (lead & 0xF8) == 0xF0   ? 3
                                              : -1;
        // Keeps the lead byte's payload bits; the loop below adds six per following byte. E2 82 AC
        // gives 2, then 0x82, then 0x20AC, the euro sign.
        char32_t c = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
        int k = 1;
        // The terminating zero is no continuation byte, so a sequence cut off by the end of the
        // string stops here before reading past it.
        for (; extra > 0 && k <= extra && (p[k] & 0xC0) == 0x80; ++k) c = (c << 6) | (p[k] & 0x3F);
        if (extra < 0 || k != extra + 1) {
            out.push_back(U'\uFFFD');
            // Only one byte is skipped, so a good character after a broken lead survives: C3 41
            // gives U+FFFD and then "A".
            ++p;
            continue;
        }
        out.push_back(c);
        p += k;
    }
    return out;
}

// A glyph that cannot be rendered counts as 0 wide, matching DialogText_Draw, which skips it
// without moving the pen.
int32_t Advance(fonts::FontFace* face, char32_t c) {
    fonts::GlyphImage glyph{};
    return fonts::FontFace_RenderGlyph(face, uint32_t(c), &glyph) ? glyph.advance : 0;
}

// Greedy wrapping: a line breaks at its last blank before the width, or,
// for a word longer than the width, inside the word.
void Wrap(fonts::FontFace* face, const std::u32string& piece, int32_t width, std::vector<std::u32string>* lines) {
    std::u32string line;
    int32_t used = 0;
    for (char32_t c : piece) {
        int32_t advance = Advance(face, c);
        // A line takes at least one character even if that alone is wider than the box; otherwise
        // empty lines would be pushed.
        if (used + advance > width && !line.empty()) {
            // With a width of four equal characters, "ab cd" overflows at "d": "ab" is pushed, the
            // blank dropped, "c" carried over and "d" appended to it.
            size_t blank = line.find_last_of(U' ');
            std::u32string carried;
            if (blank != std::u32string::npos) {
                carried = line.substr(blank + 1);
                line.erase(blank);
            }
            lines->push_back(line);
            line = carried;
            used = 0;
            for (char32_t k : line) used += Advance(face, k);
            if (c == U' ' && line.empty()) continue;  // no line starts with the blank it broke at
        }
        line.push_back(c);
        used += advance;
    }
    // Runs for an empty piece too, so two line breaks in a row leave an empty line between them.
    lines->push_back(line);
}

}  // namespace

DialogText DialogText_Layout(fonts::FontFace* face, const char* utf8, int32_t width) {
    DialogText text;
    if (!face || !utf8 || !*utf8) return text;
    fonts::FontMetrics metrics = fonts::FontFace_Metrics(face);
    text.lineHeight = metrics.lineHeight;
    text.ascent = metrics.ascent;
    std::u32string all = Decode(utf8), piece;
    // Runs one step past the last character: the end of the text acts as a break and flushes the
    // last piece.
    for (size_t i = 0; i <= all.size(); ++i) {
        if (i < all.size() && all[i] != U'\n' && all[i] != U'\r') {
            piece.push_back(all[i]);
            continue;
        }
        // A CR LF pair is one break.
        if (i + 1 < all.size() && all[i] == U'\r' && all[i + 1] == U'\n') ++i;
        Wrap(face, piece, width, &text.lines);
        piece.clear();
    }
    return text;
}

void DialogText_Draw(fonts::FontFace* face, const DialogText& text, uint32_t* pixels, int32_t width, int32_t height,
                     uint32_t colour) {
    if (!face || !pixels) return;
    int32_t baseline = text.ascent;
    for (const std::u32string& line : text.lines) {
        int32_t pen = 0;
        for (char32_t c : line) {
            fonts::GlyphImage g{};
            if (!fonts::FontFace_RenderGlyph(face, uint32_t(c), &g)) continue;
            for (int32_t row = 0; row < g.height; ++row) {
                // g.top is how far the glyph's top row lies above the baseline. Rows and columns
                // outside the buffer are skipped one by one, so glyphs are clipped rather than
                // dropped.
                int32_t y = baseline - g.top + row;
                if (y < 0 || y >= height) continue;
                for (int32_t col = 0; col < g.width; ++col) {
                    int32_t x = pen + g.left + col;
                    uint32_t cover = g.coverage[row * g.width + col];
                    if (x < 0 || x >= width || cover == 0) continue;
                    uint32_t& p = pixels[y * width + x];
                    uint32_t mixed = 0xFF000000u;
                    for (int shift = 0; shift < 24; shift += 8) {
                        uint32_t under = (p >> shift) & 0xFF, over = (colour >> shift) & 0xFF;
                        // Coverage 255 gives the new colour and 0 keeps the old; white over black
                        // at 128 gives 255 * 128 / 255 = 128. Alpha stays at FF from the start
                        // value of mixed.
                        mixed |= ((over * cover + under * (255 - cover)) / 255) << shift;
                    }
                    p = mixed;
                }
            }
            pen += g.advance;
        }
        baseline += text.lineHeight;
    }
}
