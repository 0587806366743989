/*
 * Keeps the draw colour as one ARGB word whose top byte mirrors g_DrawAlpha: setting the colour or
 * the alpha rewrites that word, so readers need no merge.
 */
#include "Files/Graphics/DrawState.h"

#include "Files/Graphics_API/DeviceMatrices.h"
#include "Files/Graphics_API/VertexBatcher.h"

uint32_t g_DrawColour = 0xFF000000u;
int32_t g_DrawAlpha = 255;
uint8_t g_CornerIdEnabled = 0;

void Draw_SetColour(int32_t colour) { g_DrawColour = Colour_ToARGB(colour, uint8_t(g_DrawAlpha)); }

void Draw_SetAlpha(float alpha) {
    // NaN fails both tests: it counts as 0.
    float a = alpha > 1.0f ? 1.0f : alpha >= 0.0f ? alpha : 0.0f;
    // Truncates: 0.5 becomes 127, and Draw_GetAlpha then answers about 0.498.
    g_DrawAlpha = int32_t(a * 255.0f);
    g_DrawColour = (g_DrawColour & 0x00FFFFFFu) | uint32_t(g_DrawAlpha) << 24;
}

uint32_t Draw_GetColour() { return Colour_FromARGB(g_DrawColour); }

float Draw_GetAlpha() { return float(g_DrawAlpha) / 255.0f; }

void Draw_Clear(uint32_t colourWithAlpha) {
    // Shapes still batched must be drawn first, or they would land on top of the cleared target.
    FlushBatch();
    ClearScreen(colourWithAlpha, 1.0f, 0, 7);
}

void Draw_ClearAlpha(int32_t colour, float alpha) {
    Draw_Clear((uint32_t(colour) & 0xFFFFFFu) | uint32_t(Colour_AlphaToByte(alpha)) << 24);
}
