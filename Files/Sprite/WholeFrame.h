// An image index as a whole frame: rounded down, so that drawing, the
// collision tests and the room's depth merge all show the same frame;
// values no frame can have (NaN, infinities, beyond two billion) count as 0.
#pragma once

#include <cmath>
#include <cstdint>

inline int32_t Sprite_WholeFrame(float index) {
    return std::isfinite(index) && std::fabs(index) < 2e9f ? int32_t(std::floor(index)) : 0;
}
