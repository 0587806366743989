// How many threads the software rasterizer (Mesa's llvmpipe, the GL of a
// machine without a graphics card and of every headless run) draws with.
// Left to itself it starts one per processor and wakes and gathers them all
// for every scene, however small: for a window the size of most games'
// that costs more than the drawing. Other GL drivers ignore the setting.
#pragma once

#include <cstdint>

namespace gfx {

// One thread for every 64 of the rasterizer's 64x64-pixel tiles the window
// holds, rounded up, and no more than there are processors.
int32_t RasterizerThreadsFor(int32_t width, int32_t height, int32_t processors);

// Sets that count for a window of width by height, unless the player has
// chosen one (LP_NUM_THREADS). The rasterizer reads it once, when the GL
// library starts: call this before the first window with a GL context.
void RasterizerThreads_Choose(int32_t width, int32_t height);

}  // namespace gfx
