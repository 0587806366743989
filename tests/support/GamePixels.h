// t_pixel(x, y) for games played in process: logs the back buffer's pixel
// as 0xRRGGBB in hex ("rrggbb;"), read straight from the device after what
// the game drew reached it.
#pragma once

#include <cstdio>

#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics_API/ReadBack.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Platform/MemoryManager.h"
#include "support/GameRunFixture.h"

namespace gamerun {

inline void T_Pixel(RValue&, CInstance*, CInstance*, int, RValue* args) {
    FlushBatch();
    int32_t bw = 0, bh = 0;
    GR_GetBackbufferSize(bw, bh);
    int32_t w = 1, h = 1;
    uint32_t* p = ReadBackBuffer(bw, bh, QBGetInt32(args, 0), QBGetInt32(args, 1), w, h);
    char text[16];
    std::snprintf(text, sizeof text, "%06x;", p ? p[0] & 0xFFFFFFu : 0xDEADu);
    MEM_FREE(p);
    Log() += text;
}

}  // namespace gamerun
