// The draw state shared by all 2D drawing. The draw-state builtins set it;
// the quad writers read it.
#pragma once

#include <cstdint>

extern uint32_t g_DrawColour;  // ARGB, the draw alpha on top
extern int32_t g_DrawAlpha;    // 0..255
extern uint8_t g_CornerIdEnabled;

// Script colour 0x00BBGGRR and alpha 0..1 into a vertex colour ARGB: the
// alpha byte is alpha x 255 truncated, then clamped to 0..255.
inline uint32_t Colour_PackARGB(int32_t colour, float alpha) {
    float a = alpha * 255.0f;
    // NaN fails both tests and would reach the conversion: it counts as 0.
    int32_t byte = a >= 255.0f ? 255 : !(a > 0.0f) ? 0 : int32_t(a);
    uint32_t c = uint32_t(colour);
    return uint32_t(byte) << 24 | (c & 0xFFu) << 16 | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
