/*
 * Draws a dialog's boxes and text into a pixel array held in memory, row by row, which starts out
 * filled with the background colour. Frame is built from two Fills; Text lays out one line and
 * passes it to Lines, which blends glyphs in a temporary copy of the area. The font face lives as
 * long as the canvas, and without one text is skipped while fills still work.
 */
#include "Host/Dialogs/DialogCanvas.h"

#include <algorithm>

#include "Host/Dialogs/DialogText.h"
#include "Host/Fonts/FontFace.h"

namespace {

// The desktop's sans face at a dialog's usual size.
constexpr int32_t kEm = -13;

}  // namespace

DialogCanvas::DialogCanvas(int width, int height)
    : m_width(width), m_height(height), m_pixels(size_t(width) * size_t(height), kDialogBackground) {
    m_face = fonts::FontFace_Open({nullptr, kEm, false, false});
}

DialogCanvas::~DialogCanvas() { fonts::FontFace_Close(m_face); }

void DialogCanvas::Fill(int x, int y, int w, int h, uint32_t colour) {
    // Clipped to the canvas: x = -5 with w = 20 fills columns 0 to 14, and a zero or negative size
    // fills nothing.
    for (int row = std::max(y, 0); row < std::min(y + h, m_height); ++row)
        for (int col = std::max(x, 0); col < std::min(x + w, m_width); ++col)
            m_pixels[size_t(row) * size_t(m_width) + size_t(col)] = colour;
}

void DialogCanvas::Frame(int x, int y, int w, int h, uint32_t fill, uint32_t edge) {
    // The edge colour covers the whole box, then the fill leaves a one-pixel border: a 100 by 20
    // box gets a 98 by 18 inside.
    Fill(x, y, w, h, edge);
    Fill(x + 1, y + 1, w - 2, h - 2, fill);
}

void DialogCanvas::Text(const std::string& utf8, int x, int y, int w, int h, uint32_t colour) {
    if (!m_face || utf8.empty() || w <= 0 || h <= 0) return;
    DialogText layout = DialogText_Layout(m_face, utf8.c_str(), 1 << 20);
    if (layout.lines.size() > 1) layout.lines.resize(1);
    // Centres the line vertically: with h 24 and a line height of 16 it starts 4 down and 20 rows
    // remain. A line taller than the box starts at its top.
    int top = std::max((h - layout.lineHeight) / 2, 0);
    Lines(layout, x, y + top, w, h - top, colour);
}

void DialogCanvas::Lines(const DialogText& layout, int x, int y, int w, int h, uint32_t colour) {
    if (!m_face || layout.lines.empty() || w <= 0 || h <= 0) return;
    // The glyphs blend over what the canvas holds under the box.
    std::vector<uint32_t> box(size_t(w) * size_t(h));
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) box[size_t(row) * w + col] = At(x + col, y + row);
    DialogText_Draw(m_face, layout, box.data(), w, h, colour);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            if (x + col >= 0 && x + col < m_width && y + row >= 0 && y + row < m_height)
                m_pixels[size_t(y + row) * size_t(m_width) + size_t(x + col)] = box[size_t(row) * w + col];
}

// Off the canvas this gives the background, so Lines can copy a box that hangs over an edge.
uint32_t DialogCanvas::At(int x, int y) const {
    return x >= 0 && x < m_width && y >= 0 && y < m_height ? m_pixels[size_t(y) * size_t(m_width) + size_t(x)]
                                                           : kDialogBackground;
}
