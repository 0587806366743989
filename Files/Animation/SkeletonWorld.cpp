// Instances' skeletons for the world model: made lazily, dropped with the
// sprite or the instance, copied with the instance, and asked for boxes,
// collisions and animation length.
#include "Files/Animation/SkeletonWorld.h"

#include "Files/Animation/SkeletonInstance.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Object/CollisionSprite.h"
#include "Files/Object/Instance.h"
#include "Files/Sprite/SpriteTable.h"
#include "Platform/MemoryManager.h"

namespace {

const CSkeletonSprite* SkeletonSpriteOf(int32_t index) {
    const CSprite* s = Sprite_Data(index);
    return s && s->m_Kind == SPRITE_SKELETON && s->m_Skeleton && s->m_Skeleton->IsLoaded() ? s->m_Skeleton : nullptr;
}

bool Box(CSkeletonInstance* s, CollisionBox* out, const SkeletonPose& pose) { return s->GetBoundingBox(out, pose); }
bool Point(CSkeletonInstance* s, const SkeletonPose& pose, float px, float py) {
    return s->CollisionPoint(pose, px, py);
}
bool Rectangle(CSkeletonInstance* s, const SkeletonPose& pose, float x1, float y1, float x2, float y2) {
    return s->CollisionRectangle(pose, x1, y1, x2, y2);
}
bool Ellipse(CSkeletonInstance* s, const SkeletonPose& pose, const CollisionBox& e) {
    return s->CollisionEllipse(pose, e);
}
bool Line(CSkeletonInstance* s, const SkeletonPose& pose, float x1, float y1, float x2, float y2) {
    return s->CollisionLine(pose, x1, y1, x2, y2);
}
bool WithSkeleton(CSkeletonInstance* s, const SkeletonPose& pose, CSkeletonInstance* other,
                  const SkeletonPose& otherPose) {
    return other != nullptr && s->CollisionSkeleton(pose, *other, otherPose);
}
bool WithSprite(CSkeletonInstance* s, const SkeletonPose& pose, int32_t sprite, const CollisionBox& box,
                const SkeletonPose& spritePose) {
    return s->CollisionSprite(pose, Sprite_Data(sprite), box, spritePose);
}

const CollisionSkeletonServices kServices = {Box,  Point,        Rectangle,  Ellipse,
                                             Line, WithSkeleton, WithSprite, Skeleton_ForInstance};

}  // namespace

CSkeletonInstance* Skeleton_ForInstance(CInstance* instance) {
    if (instance == nullptr) return nullptr;
    const CSkeletonSprite* sprite = SkeletonSpriteOf(instance->i_spriteindex);
    if (sprite == nullptr) {
        // The sprite went or changed kind behind the instance's back.
        Skeleton_ReleaseInstance(instance);
        return nullptr;
    }
    // A skeleton of an earlier load of the sprite (sprite_replace) goes.
    if (instance->skeletonInstance != nullptr && instance->skeletonInstance->spriteSerial != sprite->Serial())
        Skeleton_ReleaseInstance(instance);
    if (instance->skeletonInstance == nullptr) {
        instance->skeletonInstance = MEM_NEW(CSkeletonInstance, sprite->Data());
        instance->skeletonInstance->spriteSerial = sprite->Serial();
    }
    return instance->skeletonInstance;
}

void Skeleton_ReleaseInstance(CInstance* instance) {
    if (instance == nullptr || instance->skeletonInstance == nullptr) return;
    MEM_DELETE(instance->skeletonInstance);
    instance->skeletonInstance = nullptr;
}

void Skeleton_CopyInstance(CInstance* destination, const CInstance* source) {
    Skeleton_ReleaseInstance(destination);
    const CSkeletonSprite* sprite = SkeletonSpriteOf(source->i_spriteindex);
    // Only a skeleton of the sprite as it is now can be copied.
    if (source->skeletonInstance != nullptr && sprite && source->skeletonInstance->spriteSerial == sprite->Serial()) {
        destination->skeletonInstance = MEM_NEW(CSkeletonInstance, *source->skeletonInstance);
        destination->skeletonInstance->spriteSerial = source->skeletonInstance->spriteSerial;
    }
}

int32_t Skeleton_InstanceFrameCount(CInstance* instance) {
    if (SkeletonSpriteOf(instance->i_spriteindex) == nullptr) return -1;
    CSkeletonInstance* s = Skeleton_ForInstance(instance);
    return s ? s->FrameCount() : -1;
}

void Skeleton_Install() {
    // World transforms grow y downwards from the start, so that collisions
    // tested before the first draw see the same pose the draw shows.
    skel::Bone_SetYDown(true);
    CollisionSkeleton_Install(&kServices);
}
