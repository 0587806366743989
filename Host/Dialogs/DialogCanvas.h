// The pixel buffer our dialog windows draw into: filled boxes, framed boxes
// and single lines of text in the dialogs' face, shown through a streaming
// texture of SDL's software renderer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fonts {
struct FontFace;
}
struct DialogText;

constexpr uint32_t kDialogBackground = 0xFFF0F0F0u, kDialogWhite = 0xFFFFFFFFu, kDialogInk = 0xFF000000u,
                   kDialogEdge = 0xFF909090u;

class DialogCanvas {
public:
    DialogCanvas(int width, int height);
    ~DialogCanvas();
    DialogCanvas(const DialogCanvas&) = delete;
    DialogCanvas& operator=(const DialogCanvas&) = delete;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    uint32_t* Pixels() { return m_pixels.data(); }
    fonts::FontFace* Face() { return m_face; }

    void Fill(int x, int y, int w, int h, uint32_t colour);
    void Frame(int x, int y, int w, int h, uint32_t fill, uint32_t edge);
    // One line of text in the box, centred on its height and cut at its
    // right edge.
    void Text(const std::string& utf8, int x, int y, int w, int h, uint32_t colour);
    // Lines laid out in the canvas's face (DialogText_Layout with Face()),
    // from the top of the box.
    void Lines(const DialogText& layout, int x, int y, int w, int h, uint32_t colour);

private:
    uint32_t At(int x, int y) const;

    int m_width, m_height;
    std::vector<uint32_t> m_pixels;
    fonts::FontFace* m_face = nullptr;
};
