// What the instance motion and collision code needs from sprites and
// skeletons, behind a table of calls the sprite subsystem installs. Until
// one is installed no sprite exists: boxes fall back to the instance's
// position and only the box tests answer. A table without the per-pixel
// calls makes every precise test answer from the boxes alone.
#pragma once

#include <cstdint>

class CInstance;
class CSkeletonInstance;

// An inclusive pixel box.
struct CollisionBox {
    int32_t left, top, right, bottom;
};

// The sprite fields the box and the collision tests read.
struct CollisionSpriteInfo {
    CollisionBox bbox;  // the sprite's own box, in image pixels
    int32_t originX, originY;
    int32_t width, height;
    int32_t frameCount;  // 0: unusable for collisions
    bool precise;        // per-pixel masks exist
    // A skeleton sprite: its instances take their box from the skeleton.
    bool skeleton = false;
};

// An instance placed for a per-pixel test: frame, its box, its position
// rounded to whole pixels, scales and angle.
struct CollisionPose {
    float frame;
    CollisionBox box;
    int32_t x, y;
    float xscale, yscale, angle;
};

// The same for the skeleton tests, which take positions unrounded.
struct SkeletonPose {
    float frame;
    float x, y;
    float xscale, yscale, angle;
};

struct CollisionSpriteServices {
    // False when no sprite has that index.
    bool (*info)(int32_t sprite, CollisionSpriteInfo* out);
    // Per-pixel tests against the sprite's masks; any may be null.
    bool (*point)(int32_t sprite, const CollisionPose& pose, int32_t px, int32_t py);
    bool (*rectangle)(int32_t sprite, const CollisionPose& pose, const CollisionBox& rect);
    bool (*ellipse)(int32_t sprite, const CollisionPose& pose, const CollisionBox& ellipse);
    bool (*line)(int32_t sprite, const CollisionPose& pose, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    bool (*precise)(int32_t sprite, const CollisionPose& pose, int32_t otherSprite, const CollisionPose& otherPose);
};

struct CollisionSkeletonServices {
    // The posed skeleton's box; false when it has no bounding polygons.
    bool (*boundingBox)(CSkeletonInstance* skeleton, CollisionBox* out, const SkeletonPose& pose);
    bool (*point)(CSkeletonInstance* skeleton, const SkeletonPose& pose, float px, float py);
    bool (*rectangle)(CSkeletonInstance* skeleton, const SkeletonPose& pose, float x1, float y1, float x2, float y2);
    bool (*ellipse)(CSkeletonInstance* skeleton, const SkeletonPose& pose, const CollisionBox& ellipse);
    bool (*line)(CSkeletonInstance* skeleton, const SkeletonPose& pose, float x1, float y1, float x2, float y2);
    bool (*skeleton)(CSkeletonInstance* skeleton, const SkeletonPose& pose, CSkeletonInstance* other,
                     const SkeletonPose& otherPose);
    bool (*sprite)(CSkeletonInstance* skeleton, const SkeletonPose& pose, int32_t otherSprite,
                   const CollisionBox& otherBox, const SkeletonPose& otherPose);
    // The instance's skeleton, made on first use; null: the instance's
    // stored one is taken as it is.
    CSkeletonInstance* (*of)(CInstance* instance);
};

// The tables are kept by pointer; null removes them.
void CollisionSprite_Install(const CollisionSpriteServices* services);
void CollisionSkeleton_Install(const CollisionSkeletonServices* services);
// A sprite that existed became a skeleton sprite.
void CollisionSprite_SkeletonLoaded();
const CollisionSpriteServices* CollisionSprite_Services();
const CollisionSkeletonServices* CollisionSkeleton_Services();

// The sprite's fields; false when it does not exist.
bool CollisionSprite_Info(int32_t sprite, CollisionSpriteInfo* out);
// The sprite collisions are tested against: the mask when one is set.
int32_t CollisionSprite_Of(int32_t spriteIndex, int32_t maskIndex);
