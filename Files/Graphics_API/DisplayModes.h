// The display side of the device: the modes a display offers and the
// multisample setting the next device reset takes.
#pragma once

#include <cstdint>

// 2, 4, 8 or 16 samples; anything else is none. The next device reset
// gives the back buffer and the render targets made after it that many
// samples, or none when the device does not offer the level.
void SetMultisampleLevel(int32_t level);
int32_t GetMultisampleLevel();
void SetVSync(bool on);
bool GetVSync();
// The display queries the display builtins answer.
int32_t GetDisplayWidth();
int32_t GetDisplayHeight();
int32_t GetDisplayFrequency();
int32_t GetDisplayColourDepth();
// The full-screen display mode, through the window (X11 changes modes;
// Wayland and the offscreen driver refuse every change). A size, rate or
// bits of 0 or less, or 255 for the rate and bits, keeps the current one.
bool SetDisplayMode(int32_t width, int32_t height, int32_t frequency, int32_t bits);
bool TestDisplayMode(int32_t width, int32_t height, int32_t frequency, int32_t bits);
