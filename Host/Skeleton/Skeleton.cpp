#include "Host/Skeleton/Skeleton.h"

#include <cmath>

namespace skel {

namespace {
bool g_YDown = false;
constexpr float kDegRad = 3.14159265358979323846f / 180.0f;
}  // namespace

void Bone_SetYDown(bool yDown) { g_YDown = yDown; }

void Bone::SetToSetupPose() {
    x = data->x;
    y = data->y;
    rotation = data->rotation;
    scaleX = data->scaleX;
    scaleY = data->scaleY;
}

Skeleton::Skeleton(const SkeletonData* data) : m_data(data) {
    m_bones.resize(data->bones.size());
    for (size_t i = 0; i < m_bones.size(); ++i) {
        Bone& b = m_bones[i];
        b.data = &data->bones[i];
        b.parent = b.data->parent >= 0 ? &m_bones[size_t(b.data->parent)] : nullptr;
    }
    m_slots.resize(data->slots.size());
    for (size_t i = 0; i < m_slots.size(); ++i) {
        m_slots[i].data = &data->slots[i];
        m_slots[i].bone = &m_bones[size_t(data->slots[i].bone)];
    }
    SetToSetupPose();
}

void Skeleton::UpdateWorldTransform() {
    // Parents come before their children, so one pass in order serves.
    for (Bone& b : m_bones) {
        if (b.parent) {
            const Bone& p = *b.parent;
            b.worldX = b.x * p.m00 + b.y * p.m01 + p.worldX;
            b.worldY = b.x * p.m10 + b.y * p.m11 + p.worldY;
            b.worldScaleX = p.worldScaleX * b.scaleX;
            b.worldScaleY = p.worldScaleY * b.scaleY;
            b.worldRotation = p.worldRotation + b.rotation;
        } else {
            b.worldX = flipX ? -b.x : b.x;
            b.worldY = (flipY != g_YDown) ? -b.y : b.y;
            b.worldScaleX = b.scaleX;
            b.worldScaleY = b.scaleY;
            b.worldRotation = b.rotation;
        }
        float radians = b.worldRotation * kDegRad;
        float c = std::cos(radians), s = std::sin(radians);
        b.m00 = c * b.worldScaleX;
        b.m10 = s * b.worldScaleX;
        b.m01 = -s * b.worldScaleY;
        b.m11 = c * b.worldScaleY;
        if (flipX) {
            b.m00 = -b.m00;
            b.m01 = -b.m01;
        }
        if (flipY != g_YDown) {
            b.m10 = -b.m10;
            b.m11 = -b.m11;
        }
    }
}

void Skeleton::SetToSetupPose() {
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

void Skeleton::SetBonesToSetupPose() {
    for (Bone& b : m_bones) b.SetToSetupPose();
}

void Skeleton::SetSlotsToSetupPose() {
    m_drawOrder.resize(m_slots.size());
    for (size_t i = 0; i < m_slots.size(); ++i) {
        Slot& s = m_slots[i];
        m_drawOrder[i] = int32_t(i);
        s.r = s.data->r;
        s.g = s.data->g;
        s.b = s.data->b;
        s.a = s.data->a;
        s.attachment = s.data->hasAttachment ? GetAttachment(int32_t(i), s.data->attachment) : nullptr;
    }
}

Bone* Skeleton::FindBone(const std::string& name) {
    int32_t i = m_data->FindBone(name);
    return i < 0 ? nullptr : &m_bones[size_t(i)];
}

Slot* Skeleton::FindSlot(const std::string& name) {
    int32_t i = m_data->FindSlot(name);
    return i < 0 ? nullptr : &m_slots[size_t(i)];
}

bool Skeleton::SetSkinByName(const std::string& name) {
    const Skin* skin = m_data->FindSkin(name);
    if (!skin) return false;
    m_skin = skin;
    return true;
}

const Attachment* Skeleton::GetAttachment(int32_t slot, const std::string& name) const {
    if (m_skin)
        if (const Attachment* a = m_skin->Find(slot, name)) return a;
    return m_data->defaultSkin ? m_data->defaultSkin->Find(slot, name) : nullptr;
}

void Skeleton::ComputeWorldVertices(const Slot& slot, const Attachment& a, std::vector<float>& out) const {
    const Bone& bone = *slot.bone;
    out.clear();
    auto place = [&](const Bone& b, float vx, float vy, float weight) {
        return std::pair<float, float>{(vx * b.m00 + vy * b.m01 + b.worldX) * weight,
                                       (vx * b.m10 + vy * b.m11 + b.worldY) * weight};
    };
    switch (a.kind) {
    case ATTACHMENT_REGION:
        for (int i = 0; i < 8; i += 2) {
            auto [wx, wy] = place(bone, a.offset[i], a.offset[i + 1], 1);
            out.push_back(wx + x);
            out.push_back(wy + y);
        }
        break;
    case ATTACHMENT_BOUNDING_BOX:
    case ATTACHMENT_MESH:
        for (size_t i = 0; i + 1 < a.vertices.size(); i += 2) {
            auto [wx, wy] = place(bone, a.vertices[i], a.vertices[i + 1], 1);
            out.push_back(wx + x);
            out.push_back(wy + y);
        }
        break;
    case ATTACHMENT_SKINNED_MESH: {
        // The reader checked every count and bone index.
        size_t k = 0;
        for (int32_t v = 0; v < a.vertexCount; ++v) {
            int32_t bones = int32_t(a.vertices[k++]);
            float wx = 0, wy = 0;
            for (int32_t j = 0; j < bones; ++j, k += 4) {
                const Bone& b = m_bones[size_t(a.vertices[k])];
                auto [px, py] = place(b, a.vertices[k + 1], a.vertices[k + 2], a.vertices[k + 3]);
                wx += px;
                wy += py;
            }
            out.push_back(wx + x);
            out.push_back(wy + y);
        }
        break;
    }
    }
}

}  // namespace skel
