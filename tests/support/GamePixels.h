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

// T_Pixel itself lives in GameRunFixture.h, beside the other test builtins.
