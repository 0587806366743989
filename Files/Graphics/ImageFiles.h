// PNG files of the screen and of surfaces, written through the save area,
// so a relative name lands where the game's other files do.
#pragma once

#include <cstdint>

// 0xAARRGGBB pixels, rows from the top, as an 8-bit RGBA PNG; false (logged)
// when encoding or writing failed.
bool WritePNGFile(const char* name, const uint32_t* argb, int32_t width, int32_t height);
// Screen images are opaque whatever alpha the target holds.
void SetOpaque(uint32_t* argb, int32_t width, int32_t height);
// A rectangle of what slot 0 renders into, clipped to the window's client
// area; nothing is written when nothing of it is left.
void ScreenSave(const char* name, int32_t x, int32_t y, int32_t width, int32_t height);
// A surface with its alpha, as far as its page holds it; false when the
// surface is unknown.
bool SurfaceSave(int32_t surface, const char* name);
// A rectangle of a surface with its alpha, read as Surface_ReadRect reads
// it: the file has the size asked, what lies off the surface clear. False
// when the surface is unknown.
bool SurfaceSavePart(int32_t surface, const char* name, int32_t x, int32_t y, int32_t width, int32_t height);
