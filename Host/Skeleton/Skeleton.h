// A posed skeleton: live bones and slots over shared skeleton data, their
// world transforms, the current skin and the draw order.
#pragma once

#include <string>
#include <vector>

#include "Host/Skeleton/SkeletonData.h"

namespace skel {

// World transforms grow y downwards (as rooms do) when this is on; off,
// y grows upwards as in the skeleton editor. One switch for every skeleton.
void Bone_SetYDown(bool yDown);

struct Bone {
    const BoneData* data = nullptr;
    Bone* parent = nullptr;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
    float m00 = 1, m01 = 0, m10 = 0, m11 = 1;
    float worldX = 0, worldY = 0, worldRotation = 0, worldScaleX = 1, worldScaleY = 1;
    void SetToSetupPose();
};

struct Slot {
    const SlotData* data = nullptr;
    Bone* bone = nullptr;
    float r = 1, g = 1, b = 1, a = 1;
    const Attachment* attachment = nullptr;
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

    void UpdateWorldTransform();
    void SetToSetupPose();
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
    void ComputeWorldVertices(const Slot& slot, const Attachment& attachment, std::vector<float>& out) const;

    float r = 1, g = 1, b = 1, a = 1;
    float x = 0, y = 0;
    bool flipX = false, flipY = false;

private:
    const SkeletonData* m_data;
    std::vector<Bone> m_bones;
    std::vector<Slot> m_slots;
    std::vector<int32_t> m_drawOrder;
    const Skin* m_skin = nullptr;
};

}  // namespace skel
