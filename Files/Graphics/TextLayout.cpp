/*
 * Turns a UTF-8 text into zero-terminated UTF-16 lines and measures them or hands them to a font
 * for drawing. Each measuring or drawing call settles g_LayoutFont, has the text split, then works
 * through the lines with that font. Splitting rewrites '#' in a copy, decodes the copy into the
 * list's buffer and cuts it at breaks alone or at a wrap width. The current font and the two
 * alignments are globals that stay until set again; alignment moves the drawing but not the
 * measured sizes.
 */
#include "Files/Graphics/TextLayout.h"

#include <cmath>
#include <cstring>

#include "Files/Font/Font.h"
#include "Files/Font/FontTable.h"
#include "Files/Graphics/DebugOverlay.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Support/TextHelpers.h"
#include "Files/Support/Utf8.h"
#include "Platform/MemoryManager.h"

int32_t g_TextFont = -1;
int32_t g_TextHAlign = 0;
int32_t g_TextVAlign = 0;
CFontCL* g_DefaultFont = nullptr;
CFontCL* g_LayoutFont = nullptr;

namespace {

constexpr int32_t kNoWrap = 10000000;
constexpr uint16_t kCR = 13, kLF = 10, kSpace = 32;
enum { kLeft = 0, kCentre = 1, kRight = 2 };
enum { kTop = 0, kMiddle = 1, kBottom = 2 };

// Looks the font up afresh, as g_TextFont holds an index and not a pointer. When the lookup gives
// null the default font stands in, built on first need.
void ChooseLayoutFont() {
    g_LayoutFont = Font_Data(g_TextFont);
    if (!g_LayoutFont) {
        Text_CreateDefaultFont();
        g_LayoutFont = g_DefaultFont;
    }
}

void MakeLine(TStringList& list, int32_t start, int32_t end) {
    // The zero lands on the break or space that ended the line, or on the spare slot at index n,
    // so the caller has to go on from end + 1.
    list.buffer[size_t(end)] = 0;
    list.starts.push_back(start);
}

// A CR, a LF, a CR LF pair and a LF CR pair each end one line.
void SplitAtBreaks(TStringList& list, int32_t n) {
    std::vector<uint16_t>& b = list.buffer;
    uint16_t previousEnd = 0;
    for (int32_t s = 0; s < n;) {
        int32_t e = s;
        while (e < n && b[size_t(e)] != kCR && b[size_t(e)] != kLF) ++e;
        uint16_t ending = e < n ? b[size_t(e)] : 0;
        // An empty stretch right after the other kind of break is the second half of a pair. In a,
        // CR, LF, b the LF is met at s = 2 with previousEnd CR, so it is skipped and the lines are
        // a and b.
        if (e == s && e < n &&
            ((previousEnd == kCR && ending == kLF) || (previousEnd == kLF && ending == kCR))) {
            s = e + 1;
            // Forgetting the pair lets the next break count in full: CR LF CR LF gives two empty
            // lines.
            previousEnd = 0;
            continue;
        }
        MakeLine(list, s, e);
        previousEnd = ending;
        s = e + 1;
    }
}

// Lines no wider than width, broken at spaces where a line has one; only CR
// ends a line here (LF is measured like any character).
void SplitWrapped(TStringList& list, int32_t n, int32_t width, CFontCL* font) {
    std::vector<uint16_t>& b = list.buffer;
    for (int32_t s = 0; s < n;) {
        int32_t i = s;
        while (i < n && b[size_t(i)] == kSpace) ++i;
        const int32_t firstTaken = i;
        int64_t sum = 0;
        // The character that passes the width is taken here and given back after the loop. With
        // shifts of 10, width 25 stops at 30 and keeps two characters; width 20 stops at exactly
        // 20 and keeps both.
        while (i < n && sum < width && b[size_t(i)] != kCR) {
            sum += font->GetGlyphShift(b[size_t(i)]);
            ++i;
        }
        if (sum > width) --i;
        // Tested before the check for nothing taken, so that a CR at the start of a line still
        // makes an empty line.
        if (i < n && b[size_t(i)] == kCR) {
            MakeLine(list, s, i);
            s = i + 1;
            continue;
        }
        // Not even one character fits: the rest of the text gets no lines.
        if (i == firstTaken) break;
        // The cut would fall inside a word, so it goes back to the last space. With shifts of 10
        // and width 40, "ab cd" stops at index 4, goes back to 2 and gives "ab"; the next line
        // starts at 3.
        if (i < n && b[size_t(i)] != kSpace) {
            int32_t j = i - 1;
            while (j > s && b[size_t(j)] != kSpace) --j;
            if (j > s) {
                i = j;
            } else {
                // A word longer than the line is cut where the line is full.
                b.insert(b.begin() + i, kSpace);
                ++n;
            }
        }
        while (i > s && b[size_t(i - 1)] == kSpace) --i;
        // Just spaces lie before the cut: drop one and try again, which keeps the loop moving.
        if (i == s) {
            s = s + 1;
            continue;
        }
        MakeLine(list, s, i);
        s = i + 1;
    }
}

float Alpha() { return Draw_GetAlpha(); }
int32_t Colour() { return int32_t(Draw_GetColour() & 0xFFFFFFu); }

int32_t Separation(int32_t separation) { return separation < 0 ? g_LayoutFont->TextHeight() : separation; }

void DrawPlain(float x, float y, const char* text, int32_t separation, int32_t width, bool coloured, int32_t c1,
               int32_t c2, int32_t c3, int32_t c4, float alpha) {
    // Needed although the split chooses a font too: a null text returns before that, and
    // Separation reads g_LayoutFont.
    ChooseLayoutFont();
    TStringList lines;
    Text_SplitLines(text, width, lines);
    const int32_t sep = Separation(separation), count = lines.Count();
    // A script's separation times the line count: 64 bits hold it.
    const int64_t block = int64_t(count) * sep;
    // Integer halving keeps the shift in whole pixels: three lines at 15 make 45, and the text
    // moves up 22.
    if (g_TextVAlign == kMiddle) y -= float(block / 2);
    else if (g_TextVAlign == kBottom) y -= float(block);
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t* line = lines.Line(i);
        if (*line) {
            int64_t w = g_TextHAlign == kLeft ? 0 : g_LayoutFont->TextWidth(line);
            float offset = g_TextHAlign == kCentre ? -float(w / 2) : g_TextHAlign == kRight ? -float(w) : 0.0f;
            if (coloured) g_LayoutFont->DrawTextColour(x + offset, y, line, c1, c2, c3, c4, alpha);
            else g_LayoutFont->DrawText(x + offset, y, line, Colour(), Alpha());
        }
        y += float(sep);
    }
}

void DrawTurned(float x, float y, const char* text, int32_t separation, int32_t width, float xscale, float yscale,
                float angle, bool coloured, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha) {
    ChooseLayoutFont();
    TStringList lines;
    Text_SplitLines(text, width, lines);
    const int32_t sep = Separation(separation), count = lines.Count();
    const float theta = angle * 3.1415927f / 180.0f, s = std::sin(theta), c = std::cos(theta);
    // The step from line to line, at right angles to the text. At angle 0 it is (0, yscale * sep);
    // at 90 it is (yscale * sep, 0), so the lines follow one another sideways.
    const float stepX = s * yscale * float(sep), stepY = c * yscale * float(sep);
    if (g_TextVAlign == kMiddle) {
        x -= float(count) * stepX * 0.5f;
        y -= float(count) * stepY * 0.5f;
    } else if (g_TextVAlign == kBottom) {
        x -= float(count) * stepX;
        y -= float(count) * stepY;
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t* line = lines.Line(i);
        if (*line) {
            float d = 0;
            if (g_TextHAlign == kCentre) d = -float(g_LayoutFont->TextWidth(line)) * xscale * 0.5f;
            else if (g_TextHAlign == kRight) d = -float(g_LayoutFont->TextWidth(line)) * xscale;
            // The alignment shift runs along the turned text: at 90 degrees a shift of -20 moves
            // the line down by 20.
            const float lx = x + c * d, ly = y - s * d;
            if (coloured)
                g_LayoutFont->DrawTextColourTransformed(lx, ly, line, xscale, yscale, angle, c1, c2, c3, c4, alpha);
            else
                g_LayoutFont->DrawTextTransformed(lx, ly, line, xscale, yscale, angle, Colour(), Alpha());
        }
        x += stepX;
        y += stepY;
    }
}

}  // namespace

void Text_Init() {
    g_TextFont = -1;
    g_TextHAlign = g_TextVAlign = 0;
    Draw_SetColour(0);
    Draw_SetAlpha(1.0f);
}

void Text_Free() {
    g_DebugFontPage = nullptr;
    MEM_DELETE(g_DefaultFont);
    // g_LayoutFont may point at the font just deleted, so both pointers are cleared; a later
    // Text_CreateDefaultFont builds a new one.
    g_DefaultFont = nullptr;
    g_LayoutFont = nullptr;
    Text_Init();
}

void Text_SetFont(int32_t index) {
    if (Font_Exists(index)) {
        g_TextFont = index;
        return;
    }
    Text_CreateDefaultFont();
    g_TextFont = -1;
}

void Text_SetHAlign(int32_t value) { g_TextHAlign = value == kCentre || value == kRight ? value : kLeft; }
void Text_SetVAlign(int32_t value) { g_TextVAlign = value == kMiddle || value == kBottom ? value : kTop; }

void Text_CreateDefaultFont() {
    if (g_DefaultFont) return;
    int32_t texture = -1;
    if (TexturePage* page = DebugFontPage_Make()) texture = Texture_WrapPage(page, 256, 128);
    g_DefaultFont = MEM_NEW(CFontCL, BuiltinFont_Table(), kBuiltinFontFirst, kBuiltinFontLast, texture);
}

void Text_SplitLines(const char* text, int32_t width, TStringList& list) {
    if (!text) return;
    if (width < 0) width = kNoWrap;
    list.Clear();
    // '#' handling rewrites the text: it works on a copy.
    char* copy = VM_StrDup(text);
    const int32_t n = String_HashToNewline(copy);
    list.buffer.resize(size_t(n) + 1);
    const char* cursor = copy;
    for (int32_t i = 0; i < n; ++i) list.buffer[size_t(i)] = UTF8_DecodeChar(&cursor);
    list.buffer[size_t(n)] = 0;
    MEM_FREE(copy);
    ChooseLayoutFont();
    // A width of 0 counts as a wrap width: no character is taken, and a text without a CR gives no
    // lines.
    if (width >= kNoWrap) SplitAtBreaks(list, n);
    else SplitWrapped(list, n, width, g_LayoutFont);
}

int64_t Text_GetWidth(const char* text, int32_t, int32_t width) {
    ChooseLayoutFont();
    TStringList lines;
    Text_SplitLines(text, width, lines);
    int64_t widest = 0;
    for (int32_t i = 0; i < lines.Count(); ++i) {
        int64_t w = g_LayoutFont->TextWidth(lines.Line(i));
        if (w > widest) widest = w;
    }
    return widest;
}

int64_t Text_GetHeight(const char* text, int32_t separation, int32_t width) {
    ChooseLayoutFont();
    TStringList lines;
    Text_SplitLines(text, width, lines);
    if (lines.Count() == 0) return 0;
    // The last line counts with the font's height, not the separation: three lines of height 16 at
    // separation 20 give 16 + 40 = 56.
    return g_LayoutFont->TextHeight() + int64_t(Separation(separation)) * (lines.Count() - 1);
}

// The overlay's "Text" mark is stored as written, with its alpha byte clear.
constexpr uint32_t kTextMarkColour = 0x00FFFF00u;

void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width) {
    PerfMarkScope mark(kTextMarkColour, "Text");
    DrawPlain(x, y, text, separation, width, false, 0, 0, 0, 0, 0);
}

void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                          float yscale, float angle) {
    PerfMarkScope mark(kTextMarkColour, "Text");
    DrawTurned(x, y, text, separation, width, xscale, yscale, angle, false, 0, 0, 0, 0, 0);
}

void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, int32_t c1, int32_t c2,
                     int32_t c3, int32_t c4, float alpha) {
    DrawPlain(x, y, text, separation, width, true, c1, c2, c3, c4, alpha);
}

void Text_DrawColourTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                                float yscale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                                float alpha) {
    DrawTurned(x, y, text, separation, width, xscale, yscale, angle, true, c1, c2, c3, c4, alpha);
}
