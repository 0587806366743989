// The draw state shared by all 2D drawing: the current colour and alpha.
// The draw-state builtins set it; the shapes, the user primitive, text and
// the quad writers read it. One copy, main thread only.
#pragma once

#include <cstdint>

#include "Files/Graphics/Colour.h"

extern uint32_t g_DrawColour;  // ARGB, the draw alpha on top; 0xFF000000 at start
extern int32_t g_DrawAlpha;    // 0..255, 255 at start
extern uint8_t g_CornerIdEnabled;

// Script colour 0x00BBGGRR and alpha 0..1 into a vertex colour ARGB: the
// alpha byte is alpha x 255 truncated, then clamped to 0..255.
inline uint32_t Colour_PackARGB(int32_t colour, float alpha) {
    float a = alpha * 255.0f;
    // NaN fails both tests and would reach the conversion: it counts as 0.
    int32_t byte = a >= 255.0f ? 255 : !(a > 0.0f) ? 0 : int32_t(a);
    return Colour_ToARGB(colour, uint8_t(byte));
}

// The colour keeps the current alpha on top.
void Draw_SetColour(int32_t colour);
// Clamped to 0..1, stored as a truncated byte, and put on top of the colour.
void Draw_SetAlpha(float alpha);
// 0xAABBGGRR (the builtin keeps the low 24 bits).
uint32_t Draw_GetColour();
float Draw_GetAlpha();

// Flushes the batch, then clears colour, depth (1.0) and stencil (0) of the
// current target within the viewport. The colour is 0xAABBGGRR.
void Draw_Clear(uint32_t colourWithAlpha);
void Draw_ClearAlpha(int32_t colour, float alpha);
