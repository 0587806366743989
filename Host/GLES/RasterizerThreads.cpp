/*
 * Counts the 64-pixel tiles a window covers, turns that into a thread count, and hands it to
 * llvmpipe through the process environment unless a count is already set there.
 */
#include "Host/GLES/RasterizerThreads.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace gfx {

namespace {

constexpr int64_t kTileSide = 64;
constexpr int64_t kTilesAThread = 64;

}  // namespace

int32_t RasterizerThreadsFor(int32_t width, int32_t height, int32_t processors) {
    // A 640x480 window is 10 by 8 tiles; those 80 tiles round up to 2 threads. Sizes below 1 count
    // as 1.
    int64_t across = (int64_t(width > 1 ? width : 1) + kTileSide - 1) / kTileSide;
    int64_t down = (int64_t(height > 1 ? height : 1) + kTileSide - 1) / kTileSide;
    int64_t threads = (across * down + kTilesAThread - 1) / kTilesAThread;
    if (threads > processors) threads = processors;
    return threads < 1 ? 1 : static_cast<int32_t>(threads);
}

void RasterizerThreads_Choose(int32_t width, int32_t height) {
    if (getenv("LP_NUM_THREADS")) return;
    long processors = sysconf(_SC_NPROCESSORS_ONLN);
    char count[16];
    snprintf(count, sizeof count, "%d",
             RasterizerThreadsFor(width, height, processors > 0 ? static_cast<int32_t>(processors) : 1));
    setenv("LP_NUM_THREADS", count, 0);
}

}  // namespace gfx
