// Colours as scripts hold them and as vertices carry them.
//
// A script colour (`Colour`) is an int 0x00BBGGRR: red in the low byte.
// Vertices and the device carry ARGB 0xAARRGGBB: red and blue exchanged,
// the alpha byte on top. Every conversion between the two goes through
// here; the draw state (DrawState.h), the shapes, particles and coloured
// text all use these helpers.
#pragma once

#include <cstdint>

// A (blue, green, red) or (hue, saturation, value) byte triple.
struct ColourTriple {
    uint8_t b[3];
};

// Alpha 0..1 as a byte: 255 above 1, 0 below 0 (and for NaN), else
// alpha x 255 truncated.
uint8_t Colour_AlphaToByte(float alpha);
// Script colour and alpha byte into ARGB (bits of the colour above 24 dropped).
uint32_t Colour_ToARGB(int32_t colour, uint8_t alphaByte);
// ARGB back into 0xAABBGGRR.
uint32_t Colour_FromARGB(uint32_t argb);
// The low byte of each component: red | green << 8 | blue << 16.
int32_t Colour_MakeRGB(int32_t red, int32_t green, int32_t blue);
// make_colour_rgb: red + green x 256 + blue x 65536 on the integers as given,
// so out-of-range components spill into their neighbours.
int64_t Colour_MakeRGBUnmasked(int64_t red, int64_t green, int64_t blue);
// colour_get_red/green/blue: division and remainder truncate toward zero,
// so a negative colour gives negative components.
int64_t Colour_GetRed(int64_t colour);
int64_t Colour_GetGreen(int64_t colour);
int64_t Colour_GetBlue(int64_t colour);

// Stores (a, b, c) in that order: a (hue, saturation, value) triple.
void Colour_ToBytes(ColourTriple& triple, uint8_t a, uint8_t b, uint8_t c);

// (hue, saturation, value), each 0..255; hue 255 is red like hue 0.
ColourTriple Colour_ToHSV(int32_t colour);
int32_t Colour_MakeHSV(const ColourTriple& hsv);

// merge_colour: per channel the nearest integer (halfway to even) of
// c1 x (1 - amount) + c2 x amount, the low 8 bits kept; amount not clamped.
int32_t Colour_Merge(int32_t c1, int32_t c2, double amount);
// The same mix with t taken in double throughout: health bars, gradients.
int32_t Colour_Lerp(int32_t c1, int32_t c2, double t);
