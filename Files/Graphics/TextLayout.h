// Text layout and drawing: the text state (current font, alignments), the
// built-in default font used when no font is set, texts split into lines at
// line breaks ('#' among them) and optionally at a wrap width, measured, and
// drawn plain or with four corner colours, transformed or not. The glyph
// work is the font's (Files/Font/Font.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CFontCL;

extern int32_t g_TextFont;    // the font index draw_set_font set; -1 the default font
extern int32_t g_TextHAlign;  // 0 left, 1 centre, 2 right
extern int32_t g_TextVAlign;  // 0 top, 1 middle, 2 bottom
extern CFontCL* g_DefaultFont;
extern CFontCL* g_LayoutFont;  // the font of the current layout call

// The lines of one text: one UTF-16 buffer, each line zero-terminated in
// place and named by where it starts (so lines stay valid when the buffer
// grows).
struct TStringList {
    std::vector<uint16_t> buffer;
    std::vector<int32_t> starts;
    int32_t Count() const { return int32_t(starts.size()); }
    const uint16_t* Line(int32_t i) const { return buffer.data() + starts[size_t(i)]; }
    void Clear() {
        buffer.clear();
        starts.clear();
    }
};

// At game end: default font index and alignments, opaque black drawing.
void Text_Init();
// At shutdown: forgets the debug font page and the default font.
void Text_Free();
void Text_SetFont(int32_t index);
void Text_SetHAlign(int32_t value);
void Text_SetVAlign(int32_t value);
void Text_CreateDefaultFont();

// Texts are UTF-8 and are not changed ('#' is handled in a copy). A null
// text gives no lines. A separation below 0 is the font's line height; a
// wrap width below 0 means no wrapping.
void Text_SplitLines(const char* text, int32_t width, TStringList& list);
// A script's separation may be near the int range's end, and its text
// long: the sizes are the exact figures, in 64 bits.
int64_t Text_GetWidth(const char* text, int32_t separation, int32_t width);
int64_t Text_GetHeight(const char* text, int32_t separation, int32_t width);
void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width);
void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                          float yscale, float angle);
// Corner colours top-left, top-right, bottom-right, bottom-left.
void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, int32_t c1, int32_t c2,
                     int32_t c3, int32_t c4, float alpha);
void Text_DrawColourTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                                float yscale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                                float alpha);
