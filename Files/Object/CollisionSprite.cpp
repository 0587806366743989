/*
 * Keeps the two installed call tables as bare pointers for the collision code to fetch, and
 * notifies the instance grid after each install or skeleton load.
 */
#include "Files/Object/CollisionSprite.h"

#include "Files/Object/InstanceGrid.h"

namespace {
const CollisionSpriteServices* g_SpriteServices = nullptr;
const CollisionSkeletonServices* g_SkeletonServices = nullptr;
}  // namespace

// Which instances take their box from a skeleton follows the tables.
void CollisionSprite_Install(const CollisionSpriteServices* services) {
    g_SpriteServices = services;
    InstanceGrid_SkeletonsChanged();
}
void CollisionSkeleton_Install(const CollisionSkeletonServices* services) {
    g_SkeletonServices = services;
    InstanceGrid_SkeletonsChanged();
}
void CollisionSprite_SkeletonLoaded() { InstanceGrid_SkeletonsChanged(); }
const CollisionSpriteServices* CollisionSprite_Services() { return g_SpriteServices; }
const CollisionSkeletonServices* CollisionSkeleton_Services() { return g_SkeletonServices; }

bool CollisionSprite_Info(int32_t sprite, CollisionSpriteInfo* out) {
    // A negative index never reaches the table, and out stays unwritten on this path.
    if (sprite < 0 || !g_SpriteServices || !g_SpriteServices->info) return false;
    return g_SpriteServices->info(sprite, out);
}

// Mask 0 counts as set: sprite 5 with mask 0 gives 0, with mask -1 it gives 5.
int32_t CollisionSprite_Of(int32_t spriteIndex, int32_t maskIndex) { return maskIndex >= 0 ? maskIndex : spriteIndex; }
