// Pixels read back from the current target or a page, and written into or
// copied between pages. Blocks hold 0xAARRGGBB words, rows from the top,
// come from the memory manager zero-filled, and belong to the caller.
#pragma once

#include <cstdint>

struct TexturePage;

// A rectangle of what slot 0 renders into; width and height come back as read.
uint32_t* ReadBackBuffer(int32_t refWidth, int32_t refHeight, int32_t x, int32_t y, int32_t& width, int32_t& height);
// A width x height block of a page at (x, y), x and y raised to 0 first
// (the size stays); what lies off the page is 0.
uint32_t* ReadSurfacePixels(TexturePage* page, int32_t x, int32_t y, int32_t width, int32_t height);
// Only the part of that rectangle that lies on the page, its size written
// back: a script's rectangle never sizes more than the page holds.
uint32_t* ReadSurfacePixelsOnPage(TexturePage* page, int32_t x, int32_t y, int32_t& width, int32_t& height);
uint32_t* ReadSurfacePixels2(TexturePage* page, int32_t x, int32_t y, int32_t width, int32_t height);
void WriteSurfacePixels(const uint32_t* pixels, TexturePage* page, int32_t x, int32_t y, int32_t width, int32_t height);
void CopyPageRect(TexturePage* dest, int32_t dx, int32_t dy, TexturePage* src, int32_t sx, int32_t sy, int32_t width,
                  int32_t height);
// The top left w x h pixels of a page into the back buffer at (x, y), as
// they are, clipped to both; false when nothing was copied.
bool CopyPageToBackbuffer(TexturePage* src, int32_t width, int32_t height, int32_t x, int32_t y);
