// A sprite font's glyph is one frame of its sprite. These put a frame on
// the current target through the texture table's quad writers: the frame's
// page entry at the position, the sprite's origin applied as a sprite draw
// applies it. Angles in degrees.
#pragma once

#include <cstdint>

void FontSprite_DrawFrame(int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                          int32_t colour, float alpha);
// The whole frame with four corner colours (top-left, top-right,
// bottom-right, bottom-left), placed by its top-left corner.
void FontSprite_DrawFrameGeneral(int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale,
                                 float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha);
