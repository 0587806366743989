// One instance's posed skeleton: its animation state with tracks and
// mixes, its skin, slot attachments (including attachments made from
// sprites), and the bounding polygons of its last pose. Time follows the
// instance's image index: a frame is 1 / room speed seconds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Files/Object/CollisionSprite.h"
#include "Host/Skeleton/AnimationState.h"
#include "Host/Skeleton/Skeleton.h"
#include "Host/Skeleton/SkeletonBounds.h"

class CInstance;
class CSprite;
class CSkeletonSprite;

class CSkeletonInstance {
public:
    explicit CSkeletonInstance(const skel::SkeletonData* data);
    // A copy that plays what the source plays, wears what it wears and
    // stands where it stands.
    explicit CSkeletonInstance(const CSkeletonInstance& source);
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    // Poses the skeleton for a frame and a placement. The animation moves
    // only when the frame changed, always forwards; an instance given runs
    // its Animation Update event before the world transform.
    void SetFrame(int32_t frame, float x, float y, float xscale, float yscale, float angle, CInstance* instance);
    // Null: the first animation. Unknown names change nothing.
    void SetAnimation(const char* name);
    void SetAnimationExt(const char* name, int32_t track);
    void SetMix(const char* from, const char* to, float duration);
    void SetSkin(const char* name);
    // A null attachment clears the slot.
    void SetAttachment(const char* slot, const char* attachment);
    void ClearTrack(int32_t track);
    std::string GetAnimationName(int32_t track) const;
    std::string GetSkin() const;
    std::string GetAttachment(const char* slot) const;
    float GetAnimationDuration(const char* name) const;
    bool GetBoneData(const char* bone, int32_t map);
    bool SetBoneData(const char* bone, int32_t map);
    bool GetBoneState(const char* bone, int32_t map);
    bool SetBoneState(const char* bone, int32_t map);
    void CreateAttachmentFromSprite(const char* name, const CSprite& sprite, int32_t frame, float x, float y,
                                    float xscale, float yscale, float rotation);
    void CreateAttachment(const char* name, const char* pageName, int32_t texture, int32_t width, int32_t height,
                          float u, float v, float u2, float v2, float x, float y, float xscale, float yscale,
                          float rotation);
    // The frames one loop of the current animation takes at the room speed.
    int32_t FrameCount() const;

    // ---- collisions (each poses first) ----
    bool GetBoundingBox(CollisionBox* out, const SkeletonPose& pose);
    bool CollisionPoint(const SkeletonPose& pose, float px, float py);
    bool CollisionLine(const SkeletonPose& pose, float x1, float y1, float x2, float y2);
    bool CollisionRectangle(const SkeletonPose& pose, float x1, float y1, float x2, float y2);
    bool CollisionEllipse(const SkeletonPose& pose, const CollisionBox& ellipse);
    bool CollisionSprite(const SkeletonPose& pose, const CSprite* sprite, const CollisionBox& spriteBox,
                         const SkeletonPose& spritePose);
    bool CollisionSkeleton(const SkeletonPose& pose, CSkeletonInstance& other, const SkeletonPose& otherPose);

    const skel::Skeleton& Skeleton() const { return *m_skeleton; }
    const skel::SkeletonBounds& Bounds() const { return m_bounds; }
    const skel::Animation* CurrentAnimation() const { return m_current; }
    // The load of the sprite this skeleton was made from.
    uint64_t spriteSerial = 0;
    // The current animation becomes this one, on track 0 from its start.
    void PlayFromStart(const skel::Animation* animation);
    // The default skin (when there is one), every slot back to its setup attachment.
    void SetDefaultSkin();

    bool collisionDraw = false;

private:
    void Pose(const SkeletonPose& pose);

    const skel::SkeletonData* m_data;
    std::unique_ptr<skel::Skeleton> m_skeleton;
    std::unique_ptr<skel::AnimationStateData> m_stateData;
    std::unique_ptr<skel::AnimationState> m_state;
    skel::SkeletonBounds m_bounds;
    const skel::Animation* m_current = nullptr;
    int32_t m_appliedFrame = 0;
    float m_rootScaleX = 1, m_rootScaleY = 1;
    // Never posed, or changed since the last pose (animation, skin,
    // attachments, bones): the next SetFrame poses whatever it is asked.
    bool m_stale = true;
    std::vector<std::unique_ptr<skel::Attachment>> m_created;
};

// The room speed that turns frames into seconds: the current room's, 30 without one.
int32_t Skeleton_FramesPerSecond();
