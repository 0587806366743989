// A stand-in sprite table for collision tests: sprite 0 is a 10 x 10 block
// with its origin at the top left; no other sprite exists.
#pragma once

#include "Files/Object/CollisionSprite.h"

namespace blocksprite {

inline bool Block(int32_t sprite, CollisionSpriteInfo* out) {
    if (sprite != 0) return false;
    *out = {{0, 0, 9, 9}, 0, 0, 10, 10, 1, false};
    return true;
}
inline const CollisionSpriteServices kBlock = {Block, nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace blocksprite
