// A posed skeleton: live bones and slots over shared skeleton data, their
// world transforms, the current skin and the draw order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Host/Skeleton/SkeletonData.h"

namespace skel {

// World transforms grow y downwards (as rooms do) when this is on; off,
// y grows upwards as in the skeleton editor. One switch for every skeleton.
void Bone_SetYDown(bool yDown);

// A bone's pose (what animations and scripts set), the values the
// constraints last applied, and its world transform: the matrix
// (m00 m01 / m10 m11) and position in the skeleton's space, y turned as
// the y-down switch and the flips say. World rotation and scales are read
// off the matrix with the flips taken out.
struct Bone {
    const BoneData* data = nullptr;
    Bone* parent = nullptr;
    int32_t index = 0;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    Inherit inherit = Inherit::NORMAL;
    float ax = 0, ay = 0, arotation = 0, ascaleX = 1, ascaleY = 1, ashearX = 0, ashearY = 0;
    float m00 = 1, m01 = 0, m10 = 0, m11 = 1;
    float worldX = 0, worldY = 0, worldRotation = 0, worldScaleX = 1, worldScaleY = 1;
    void SetToSetupPose();
};

struct Slot {
    const SlotData* data = nullptr;
    Bone* bone = nullptr;
    float r = 1, g = 1, b = 1, a = 1;
    const Attachment* attachment = nullptr;
    // Deformed vertices of the attachment (its vertex layout); empty for
    // none. Changing the attachment drops them.
    std::vector<float> deform;
    void SetAttachment(const Attachment* a) {
        if (a != attachment) deform.clear();
        attachment = a;
    }
};

struct IkConstraint {
    const IkConstraintData* data = nullptr;
    float mix = 1, softness = 0;
    bool bendPositive = true;
};

struct TransformConstraint {
    const TransformConstraintData* data = nullptr;
    float mixRotate = 1, mixX = 1, mixY = 1, mixScaleX = 1, mixScaleY = 1, mixShearY = 1;
};

struct PathConstraint {
    const PathConstraintData* data = nullptr;
    float position = 0, spacing = 0, mixRotate = 1, mixX = 1, mixY = 1;
};

class Skeleton {
public:
    explicit Skeleton(const SkeletonData* data);
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    const SkeletonData* Data() const { return m_data; }
    Bone* RootBone() { return m_bones.empty() ? nullptr : &m_bones[0]; }
    const Bone* RootBone() const { return m_bones.empty() ? nullptr : &m_bones[0]; }
    std::vector<Bone>& Bones() { return m_bones; }
    const std::vector<Bone>& Bones() const { return m_bones; }
    std::vector<Slot>& Slots() { return m_slots; }
    const std::vector<Slot>& Slots() const { return m_slots; }
    // Slot indices in the order they are drawn.
    std::vector<int32_t>& DrawOrder() { return m_drawOrder; }
    const std::vector<int32_t>& DrawOrder() const { return m_drawOrder; }

    // Every bone's world transform from its pose, then each constraint in
    // the data's order, each followed by the bones below those it moved.
    void UpdateWorldTransform();
    // One bone's world transform from its applied values and its parent's world.
    void UpdateBoneWorld(Bone& bone);
    // The applied values that give a bone the world transform it holds.
    void UpdateAppliedFromWorld(Bone& bone);
    // The matrix a bone's own matrix is multiplied by: its parent's world
    // matrix, or what of it the bone inherits (m00 m01 m10 m11).
    void InheritedMatrix(const Bone& bone, float out[4]) const;
    // Every bone below this one, again from its applied values.
    void UpdateDescendants(const Bone& bone);
    // The y-down switch and the flips as one reflection of each axis.
    float ReflectX() const;
    float ReflectY() const;
    void SetToSetupPose();
    void SetConstraintsToSetupPose();
    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();
    Bone* FindBone(const std::string& name);
    Slot* FindSlot(const std::string& name);
    int32_t FindSlotIndex(const std::string& name) const { return m_data->FindSlot(name); }
    // False (skin unchanged) for a name the data does not have.
    bool SetSkinByName(const std::string& name);
    const Skin* CurrentSkin() const { return m_skin; }
    // The current skin's attachment, else the default skin's.
    const Attachment* GetAttachment(int32_t slot, const std::string& name) const;
    // The world positions of an attachment's vertices (x, y pairs): the
    // four corners of a region, every vertex of the other kinds.
    // The skeleton's position is added unless asked not to (constraints
    // work in bone space).
    void ComputeWorldVertices(const Slot& slot, const Attachment& attachment, std::vector<float>& out,
                              bool placed = true) const;

    std::vector<IkConstraint>& IkConstraints() { return m_ik; }
    std::vector<TransformConstraint>& TransformConstraints() { return m_transforms; }
    std::vector<PathConstraint>& PathConstraints() { return m_paths; }

    float r = 1, g = 1, b = 1, a = 1;
    float x = 0, y = 0;
    bool flipX = false, flipY = false;

private:
    const SkeletonData* m_data;
    std::vector<Bone> m_bones;
    std::vector<Slot> m_slots;
    std::vector<int32_t> m_drawOrder;
    std::vector<IkConstraint> m_ik;
    std::vector<TransformConstraint> m_transforms;
    std::vector<PathConstraint> m_paths;
    std::vector<uint8_t> m_below;  // scratch of UpdateDescendants
    const Skin* m_skin = nullptr;
};

}  // namespace skel
