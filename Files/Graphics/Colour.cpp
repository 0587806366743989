/*
 * Converts colours between script order, with red in the lowest byte, and ARGB pixel order, and
 * mixes, splits and builds them, also by hue, saturation and value. The functions keep no state.
 * They differ in how fractions become bytes: alpha is cut down, HSV components round half up, and
 * mixes round halves to the even neighbour, so the helpers are not interchangeable.
 */
#include "Files/Graphics/Colour.h"

#include <cmath>

namespace {
// Nearest integer, exactly halfway going to the even neighbour (the default
// rounding mode). A NaN mix (amount NaN) counts as 0 rather than reaching a
// conversion that is undefined for it.
int32_t RoundEvenByte(double v) {
    // A mix of two colours lies in [0, 256): adding and taking away 2^52
    // rounds it just as nearbyint does, in the current mode, without the
    // library call (particles merge colours for each of thousands a step).
    if (v >= 0.0 && v < 0x1p52) return int32_t(int64_t((v + 0x1p52) - 0x1p52) & 0xFF);
    // Reached by negative, very large and NaN mixes, which arise when the amount lies outside 0 to
    // 1.
    double r = std::nearbyint(v);
    // Written as a negated range test so that NaN fails it too and gives 0.
    if (!(r > -2147483648.0 && r < 2147483648.0)) return 0;
    // Keeps the low byte instead of clamping: 256 becomes 0 and -1 becomes 255.
    return int32_t(int64_t(r) & 0xFF);
}

uint8_t UnitToByte(float v) {
    // Adding a half makes the cast round to nearest: 0.5 gives 128. NaN fails the next test and
    // gives 0.
    float s = v * 255.0f + 0.5f;
    if (!(s > 0.0f)) return 0;
    if (s >= 255.0f) return 255;
    return uint8_t(int32_t(s));
}
}  // namespace

uint8_t Colour_AlphaToByte(float alpha) {
    if (alpha > 1.0f) return 255;
    if (!(alpha >= 0.0f)) return 0;
    // Truncates, so 0.5 gives 127 where UnitToByte would give 128. NaN was turned into 0 above.
    return uint8_t(int32_t(alpha * 255.0f));
}

uint32_t Colour_ToARGB(int32_t colour, uint8_t alphaByte) {
    uint32_t c = uint32_t(colour);
    // Swaps the outer colour bytes and drops the top byte of the input: 0x00112233 with alpha 255
    // becomes 0xFF332211.
    return uint32_t(alphaByte) << 24 | (c & 0xFFu) << 16 | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

uint32_t Colour_FromARGB(uint32_t argb) {
    // Keeps alpha and swaps red and blue, so applying it twice gives the first value back.
    return (argb & 0xFF00FF00u) | ((argb & 0xFFu) << 16) | ((argb >> 16) & 0xFFu);
}

int32_t Colour_MakeRGB(int32_t red, int32_t green, int32_t blue) {
    // Each component wraps within its own byte: 257 counts as 1 and cannot spill into the next
    // channel.
    return (red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16;
}

int64_t Colour_MakeRGBUnmasked(int64_t red, int64_t green, int64_t blue) {
    // Wrapping in unsigned arithmetic: huge components must not overflow.
    return int64_t(uint64_t(red) + uint64_t(green) * 256u + uint64_t(blue) * 65536u);
}

// In all three getters the remainder keeps the sign, so a negative colour can give a negative
// component. 197121 splits into 1, 2 and 3.
int64_t Colour_GetRed(int64_t colour) { return colour % 256; }
int64_t Colour_GetGreen(int64_t colour) { return (colour / 256) % 256; }
int64_t Colour_GetBlue(int64_t colour) { return (colour / 65536) % 256; }

void Colour_ToBytes(ColourTriple& t, uint8_t a, uint8_t b, uint8_t c) {
    t.b[0] = a;
    t.b[1] = b;
    t.b[2] = c;
}

ColourTriple Colour_ToHSV(int32_t colour) {
    float r = float(colour & 0xFF) / 255.0f, g = float((colour >> 8) & 0xFF) / 255.0f,
          b = float((colour >> 16) & 0xFF) / 255.0f;
    float max = r > g ? (r > b ? r : b) : (g > b ? g : b);
    float min = r < g ? (r < b ? r : b) : (g < b ? g : b);
    float delta = max - min;
    float s = max == 0.0f ? 0.0f : delta / max;
    float h = 0.0f;
    // Greys have no hue and a zero delta; skipping them avoids dividing by it and leaves hue 0.
    if (s != 0.0f) {
        if (r == max) h = 60.0f * (g - b) / delta;
        else if (g == max) h = 120.0f + 60.0f * (b - r) / delta;
        else h = 240.0f + 60.0f * (r - g) / delta;
        // Only the red branch can go below zero: magenta gives -60, which becomes 300 and is
        // stored as 213.
        if (h < 0.0f) h += 360.0f;
    }
    ColourTriple out;
    // Scales 360 degrees to 255 steps, rounding to nearest: pure blue at 240 is stored as 170.
    float hue = h * 255.0f / 360.0f + 0.5f;
    out.b[0] = hue >= 255.0f ? 255 : hue > 0.0f ? uint8_t(int32_t(hue)) : 0;
    out.b[1] = UnitToByte(s);
    out.b[2] = UnitToByte(max);
    return out;
}

int32_t Colour_MakeHSV(const ColourTriple& hsv) {
    float h = float(hsv.b[0]) * 360.0f / 255.0f;
    // Byte 255 maps to the full circle, which is red again; without the reset it would select
    // sector 6.
    if (h == 360.0f) h = 0.0f;
    float s = float(hsv.b[1]) / 255.0f, v = float(hsv.b[2]) / 255.0f;
    float r = v, g = v, b = v;
    if (s != 0.0f) {
        // Splits the hue into a sector of 60 degrees and the fraction within it. Byte 170 is 240
        // degrees, sector 4 with fraction 0, which at full saturation and value gives pure blue
        // back.
        int32_t i = int32_t(h / 60.0f);
        float f = h / 60.0f - float(i);
        float p = (1.0f - s) * v, q = (1.0f - f * s) * v, t = (1.0f - (1.0f - f) * s) * v;
        switch (i) {
            case 0: r = v, g = t, b = p; break;
            case 1: r = q, g = v, b = p; break;
            case 2: r = p, g = v, b = t; break;
            case 3: r = p, g = q, b = v; break;
            case 4: r = t, g = p, b = v; break;
            default: r = v, g = p, b = q; break;
        }
    }
    return UnitToByte(r) | UnitToByte(g) << 8 | UnitToByte(b) << 16;
}

int32_t Colour_Merge(int32_t c1, int32_t c2, double amount) {
    // The kept share is computed in float while amount stays double, so the two may not add up to
    // exactly 1, and results can differ from Colour_Lerp near a half.
    double keep = double(1.0f - float(amount));
    int32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= RoundEvenByte(double((c1 >> shift) & 0xFF) * keep + double((c2 >> shift) & 0xFF) * amount) << shift;
    return out;
}

// Uses double for both shares. Mixing 0 and 255 at 0.5 gives 127.5, which rounds to the even 128;
// the top byte of both inputs is dropped.
int32_t Colour_Lerp(int32_t c1, int32_t c2, double t) {
    int32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= RoundEvenByte(double((c1 >> shift) & 0xFF) * (1.0 - t) + double((c2 >> shift) & 0xFF) * t) << shift;
    return out;
}
