// A sprite's geometry changed (offset, box mode, box, precision): every
// instance of the current room showing it, active or deactivated, has its
// bounding box recomputed on next use. The sprite builtins call this.
#pragma once

#include <cstdint>

void Sprite_MarkInstancesBBoxDirty(int32_t sprite);
