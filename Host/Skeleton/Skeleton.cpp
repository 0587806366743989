/*
 * Turns a skeleton's local pose into world matrices, and those into attachment vertices.
 * UpdateWorldTransform copies each bone's local pose to its applied fields, builds the world
 * matrices parent first, then runs the constraints; changes to the pose show only after it has
 * run. World values leave out the skeleton's own x and y, which ComputeWorldVertices adds on
 * request. Bones, slots and constraints point into the SkeletonData, which must therefore outlive
 * the skeleton.
 */
#include "Host/Skeleton/Skeleton.h"

#include <cmath>

#include "Host/Skeleton/SkeletonConstraints.h"

namespace skel {

namespace {
// Shared by all skeletons and read at each world update, so a change shows at the next one.
bool g_YDown = false;
constexpr float kDegRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadDeg = 180.0f / 3.14159265358979323846f;

// Rows a, b and c, d; the columns (a, c) and (b, d) are where the x and y axes end up.
struct M2 {
    float a, b, c, d;
};

M2 Mul(const M2& p, const M2& q) {
    return {p.a * q.a + p.b * q.c, p.a * q.b + p.b * q.d, p.c * q.a + p.d * q.c, p.c * q.b + p.d * q.d};
}

M2 Rotation(float degrees) {
    float c = std::cos(degrees * kDegRad), s = std::sin(degrees * kDegRad);
    return {c, -s, s, c};
}

M2 WorldOf(const Bone& b) { return {b.m00, b.m01, b.m10, b.m11}; }

// The matrix a bone's own (local) matrix is multiplied by: its parent's
// world matrix, or what of it the bone inherits. fx, fy reflect the axes
// of the whole skeleton, which every bone keeps.
M2 InheritedOf(const Bone& bone, float fx, float fy) {
    const M2 f{fx, 0, 0, fy};
    if (!bone.parent) return f;
    const M2 p = WorldOf(*bone.parent);
    // The parent's world matrix already holds the reflection; multiplying by f again would cancel
    // it.
    if (bone.inherit == Inherit::NORMAL) return p;
    if (bone.inherit == Inherit::ONLY_TRANSLATION) return f;
    // The parent as the skeleton made it, without the skeleton's reflection.
    const M2 pu{p.a * fx, p.b * fx, p.c * fy, p.d * fy};
    const float parentRotation = std::atan2(pu.c, pu.a) * kRadDeg;
    if (bone.inherit == Inherit::NO_ROTATION_OR_REFLECTION) {
        // The parent's scale and shear with its rotation turned back out.
        M2 q = Mul(Rotation(-parentRotation), pu);
        q.c = 0;
        q.d = std::fabs(q.d);
        return Mul(f, q);
    }
    M2 r = Rotation(parentRotation);
    // A negative determinant means a mirrored parent; negating the y column keeps the mirroring
    // while the scale is dropped.
    if (bone.inherit == Inherit::NO_SCALE && pu.a * pu.d - pu.b * pu.c < 0) {
        r.b = -r.b;
        r.d = -r.d;
    }
    return Mul(f, r);
}

float Wrap180(float degrees) {
    degrees = std::fmod(degrees, 360.0f);
    if (degrees > 180) degrees -= 360;
    else if (degrees < -180) degrees += 360;
    return degrees;
}

}  // namespace

void Bone_SetYDown(bool yDown) { g_YDown = yDown; }

void Bone::SetToSetupPose() {
    x = data->x;
    y = data->y;
    rotation = data->rotation;
    scaleX = data->scaleX;
    scaleY = data->scaleY;
    shearX = data->shearX;
    shearY = data->shearY;
    inherit = data->inherit;
}

Skeleton::Skeleton(const SkeletonData* data) : m_data(data) {
    // Sized before any address is taken: parents and slots point into m_bones, so resizing it
    // later would leave them dangling.
    m_bones.resize(data->bones.size());
    for (size_t i = 0; i < m_bones.size(); ++i) {
        Bone& b = m_bones[i];
        b.data = &data->bones[i];
        b.index = int32_t(i);
        b.parent = b.data->parent >= 0 ? &m_bones[size_t(b.data->parent)] : nullptr;
    }
    m_slots.resize(data->slots.size());
    for (size_t i = 0; i < m_slots.size(); ++i) {
        m_slots[i].data = &data->slots[i];
        m_slots[i].bone = &m_bones[size_t(data->slots[i].bone)];
    }
    for (const IkConstraintData& c : data->ikConstraints) m_ik.push_back({&c});
    for (const TransformConstraintData& c : data->transformConstraints) m_transforms.push_back({&c});
    for (const PathConstraintData& c : data->pathConstraints) m_paths.push_back({&c});
    SetToSetupPose();
}

float Skeleton::ReflectX() const { return flipX ? -1.0f : 1.0f; }
// The two cancel out: a flipped skeleton in a y-down world is not reflected.
float Skeleton::ReflectY() const { return flipY != g_YDown ? -1.0f : 1.0f; }

void Skeleton::UpdateBoneWorld(Bone& b) {
    const float fx = ReflectX(), fy = ReflectY();
    // Each axis has its own angle, so shear can tilt one against the other: rotation 30 with
    // shearY 10 puts x at 30 and y at 130.
    const float rx = (b.arotation + b.ashearX) * kDegRad, ry = (b.arotation + 90 + b.ashearY) * kDegRad;
    const M2 local{std::cos(rx) * b.ascaleX, std::cos(ry) * b.ascaleY, std::sin(rx) * b.ascaleX,
                   std::sin(ry) * b.ascaleY};
    const M2 w = Mul(InheritedOf(b, fx, fy), local);
    b.m00 = w.a, b.m01 = w.b, b.m10 = w.c, b.m11 = w.d;
    if (const Bone* p = b.parent) {
        // The position goes through the parent's full matrix whatever the inherit mode, so even an
        // ONLY_TRANSLATION bone swings round with a turning parent.
        b.worldX = b.ax * p->m00 + b.ay * p->m01 + p->worldX;
        b.worldY = b.ax * p->m10 + b.ay * p->m11 + p->worldY;
    } else {
        b.worldX = b.ax * fx;
        b.worldY = b.ay * fy;
    }
    // The reflection is taken out before the angle is read, so a root at rotation 0 under flipX
    // reports 0 and not 180.
    const float ua = w.a * fx, ub = w.b * fx, uc = w.c * fy, ud = w.d * fy;
    b.worldRotation = std::atan2(uc, ua) * kRadDeg;
    b.worldScaleX = std::sqrt(ua * ua + uc * uc);
    b.worldScaleY = std::sqrt(ub * ub + ud * ud);
}

void Skeleton::InheritedMatrix(const Bone& bone, float out[4]) const {
    const M2 e = InheritedOf(bone, ReflectX(), ReflectY());
    out[0] = e.a, out[1] = e.b, out[2] = e.c, out[3] = e.d;
}

// The reverse of UpdateBoneWorld: finds the applied values that would give the bone's present
// world matrix and position.
void Skeleton::UpdateAppliedFromWorld(Bone& b) {
    const float fx = ReflectX(), fy = ReflectY();
    if (const Bone* p = b.parent) {
        float det = p->m00 * p->m11 - p->m01 * p->m10;
        // A flattened parent can't be inverted, so ax and ay stay as they are. Otherwise, a parent
        // turned 90 and a world offset of 0, 5 give ax 5 and ay 0.
        if (std::fabs(det) > 1e-12f) {
            float dx = b.worldX - p->worldX, dy = b.worldY - p->worldY;
            b.ax = (p->m11 * dx - p->m01 * dy) / det;
            b.ay = (p->m00 * dy - p->m10 * dx) / det;
        }
    } else {
        b.ax = b.worldX * fx;
        b.ay = b.worldY * fy;
    }
    const M2 e = InheritedOf(b, fx, fy);
    float det = e.a * e.d - e.b * e.c;
    if (std::fabs(det) < 1e-12f) return;
    const M2 inv{e.d / det, -e.b / det, -e.c / det, e.a / det};
    const M2 l = Mul(inv, WorldOf(b));
    b.ascaleX = std::sqrt(l.a * l.a + l.c * l.c);
    b.ascaleY = std::sqrt(l.b * l.b + l.d * l.d);
    // The x axis's whole angle goes into the rotation, leaving no shearX. Scales come out as
    // lengths, so a mirrored y axis shows as a shearY of -180. An axis of almost no length has no
    // direction and gets 0.
    b.arotation = b.ascaleX > 1e-6f ? std::atan2(l.c, l.a) * kRadDeg : 0.0f;
    b.ashearX = 0;
    b.ashearY = b.ascaleY > 1e-6f ? Wrap180(std::atan2(l.d, l.b) * kRadDeg - 90 - b.arotation) : 0.0f;
}

void Skeleton::UpdateDescendants(const Bone& bone) {
    m_below.assign(m_bones.size(), 0);
    // The bone is marked but not recomputed, so its world matrix stays as the caller left it;
    // those below follow from their applied pose.
    m_below[size_t(bone.index)] = 1;
    // Parents come before their children.
    for (size_t i = size_t(bone.index) + 1; i < m_bones.size(); ++i) {
        Bone& b = m_bones[i];
        if (b.parent && m_below[size_t(b.parent->index)]) {
            UpdateBoneWorld(b);
            m_below[i] = 1;
        }
    }
}

void Skeleton::UpdateWorldTransform() {
    // Parents come before their children, so one pass in order serves.
    for (Bone& b : m_bones) {
        // Starting again from the local pose drops what constraints wrote to the applied fields
        // last time, so it doesn't build up.
        b.ax = b.x, b.ay = b.y, b.arotation = b.rotation, b.ascaleX = b.scaleX, b.ascaleY = b.scaleY;
        b.ashearX = b.shearX, b.ashearY = b.shearY;
        UpdateBoneWorld(b);
    }
    // The order may mix the kinds, and c.index counts within its own kind. Later constraints see
    // what earlier ones did.
    for (const ConstraintRef& c : m_data->constraintOrder) {
        switch (c.kind) {
        case CONSTRAINT_IK: IkConstraint_Apply(*this, m_ik[size_t(c.index)]); break;
        case CONSTRAINT_TRANSFORM: TransformConstraint_Apply(*this, m_transforms[size_t(c.index)]); break;
        case CONSTRAINT_PATH: PathConstraint_Apply(*this, m_paths[size_t(c.index)]); break;
        }
    }
}

void Skeleton::SetToSetupPose() {
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

void Skeleton::SetBonesToSetupPose() {
    for (Bone& b : m_bones) b.SetToSetupPose();
    SetConstraintsToSetupPose();
}

void Skeleton::SetConstraintsToSetupPose() {
    for (IkConstraint& c : m_ik) {
        c.mix = c.data->mix;
        c.softness = c.data->softness;
        c.bendPositive = c.data->bendPositive;
    }
    for (TransformConstraint& c : m_transforms) {
        const TransformConstraintData& d = *c.data;
        c.mixRotate = d.mixRotate, c.mixX = d.mixX, c.mixY = d.mixY;
        c.mixScaleX = d.mixScaleX, c.mixScaleY = d.mixScaleY, c.mixShearY = d.mixShearY;
    }
    for (PathConstraint& c : m_paths) {
        const PathConstraintData& d = *c.data;
        c.position = d.position, c.spacing = d.spacing;
        c.mixRotate = d.mixRotate, c.mixX = d.mixX, c.mixY = d.mixY;
    }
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
        s.SetAttachment(s.data->hasAttachment ? GetAttachment(int32_t(i), s.data->attachment) : nullptr);
        s.deform.clear();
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
    // Only later lookups use the new skin: slots keep the attachments they show until
    // SetSlotsToSetupPose or another SetAttachment.
    m_skin = skin;
    return true;
}

const Attachment* Skeleton::GetAttachment(int32_t slot, const std::string& name) const {
    // The current skin wins and the default one fills its gaps; null when neither has the name.
    if (m_skin)
        if (const Attachment* a = m_skin->Find(slot, name)) return a;
    return m_data->defaultSkin ? m_data->defaultSkin->Find(slot, name) : nullptr;
}

void Skeleton::ComputeWorldVertices(const Slot& slot, const Attachment& a, std::vector<float>& out,
                                    bool placed) const {
    const Bone& bone = *slot.bone;
    const float ox = placed ? x : 0, oy = placed ? y : 0;
    out.clear();
    auto put = [&](const Bone& b, float vx, float vy) {
        out.push_back(vx * b.m00 + vy * b.m01 + b.worldX + ox);
        out.push_back(vx * b.m10 + vy * b.m11 + b.worldY + oy);
    };
    if (a.kind == ATTACHMENT_REGION) {
        for (int i = 0; i < 8; i += 2) put(bone, a.offset[i], a.offset[i + 1]);
        return;
    }
    if (a.kind == ATTACHMENT_POINT) {
        put(bone, a.x, a.y);
        return;
    }
    // Deformed vertices stand in for the attachment's own when they were
    // made for its layout.
    const std::vector<float>& deform = slot.deform;
    if (!a.weighted) {
        // An unweighted deform holds whole positions, not offsets, so one of another size is
        // passed over.
        const bool deformed = deform.size() == a.vertices.size();
        const std::vector<float>& v = deformed ? deform : a.vertices;
        for (size_t i = 0; i + 1 < v.size(); i += 2) put(bone, v[i], v[i + 1]);
        return;
    }
    // The reader checked every count and bone index. Deform offsets come
    // one x, y pair per bone weight.
    const bool deformed = !deform.empty();
    // k walks the vertex data and f the deform. A vertex is a bone count, then bone index, x, y
    // and weight for each bone, so one with two bones takes 9 values and 4 deform values.
    size_t k = 0, f = 0;
    for (int32_t v = 0; v < a.vertexCount; ++v) {
        int32_t bones = int32_t(a.vertices[k++]);
        float wx = 0, wy = 0;
        for (int32_t j = 0; j < bones; ++j, k += 4, f += 2) {
            const Bone& b = m_bones[size_t(a.vertices[k])];
            float vx = a.vertices[k + 1], vy = a.vertices[k + 2], weight = a.vertices[k + 3];
            if (deformed && f + 1 < deform.size()) vx += deform[f], vy += deform[f + 1];
            // Each bone places its own version of the point and the weights blend them. The
            // skeleton's position is added once after the sum, so weights don't scale it.
            wx += (vx * b.m00 + vy * b.m01 + b.worldX) * weight;
            wy += (vx * b.m10 + vy * b.m11 + b.worldY) * weight;
        }
        out.push_back(wx + ox);
        out.push_back(wy + oy);
    }
}

}  // namespace skel
