// Skeletons into the vertex batch: every slot's attachment in draw order
// as textured triangles, and the bounding shapes as lines.
#include <cmath>
#include <memory>
#include <vector>

#include "Files/Animation/SkeletonInstance.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Animation/SkeletonWorld.h"
#include "Files/Graphics/DrawShapes.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Transform3D.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/Room/RoomDraw.h"
#include "Host/GLES/GfxDevice.h"

namespace {

// One channel of a vertex colour: the product in 0 .. 1 clamped, so that
// an alpha above 1 saturates instead of wrapping round to transparent.
uint32_t Channel(float value) {
    float v = value * 255.0f;
    if (!(v > 0)) return 0;
    return v >= 255.0f ? 255u : uint32_t(v);
}

void Emit(int32_t texture, const std::vector<float>& world, const float* uvs, const uint16_t* indices,
          size_t count, uint32_t colour) {
    if (count == 0 || count > size_t(MaxBatchVertices)) return;
    auto* v = static_cast<VertexPosColourTex*>(AllocVerts(gfx::kTriangleList, Texture_Get(texture), 24, int32_t(count)));
    if (!v) return;
    for (size_t i = 0; i < count; ++i) {
        size_t k = indices[i];
        v[i] = {world[2 * k], world[2 * k + 1], g_DrawDepth, colour, uvs[2 * k], uvs[2 * k + 1]};
    }
}

// A temporary skeleton for one call, with the first animation and the
// default skin.
std::unique_ptr<CSkeletonInstance> Temporary(const skel::SkeletonData* data) {
    return std::make_unique<CSkeletonInstance>(data);
}

void ChooseAnimation(CSkeletonInstance& s, const skel::SkeletonData& data, const char* animation) {
    const skel::Animation* a = animation ? data.FindAnimation(animation)
                                         : (data.animations.empty() ? nullptr : &data.animations[0]);
    s.PlayFromStart(a);
}

}  // namespace

void CSkeletonSprite::DrawAttachments(const skel::Skeleton& skeleton, int32_t colour, float alpha) {
    const float factor[3] = {float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                             float((colour >> 16) & 0xFF) / 255.0f};
    std::vector<float> world;
    // Region corners: bottom-left, top-left, top-right, bottom-right; two
    // triangles (top-left, top-right, bottom-right), (bottom-right,
    // bottom-left, top-left).
    static const uint16_t kRegionTriangles[6] = {1, 2, 3, 3, 0, 1};
    for (int32_t index : skeleton.DrawOrder()) {
        const skel::Slot& slot = skeleton.Slots()[size_t(index)];
        const skel::Attachment* a = slot.attachment;
        if (!a) continue;
        uint32_t argb = Channel(slot.a * skeleton.a * alpha) << 24 |
                        Channel(slot.r * skeleton.r * factor[0]) << 16 |
                        Channel(slot.g * skeleton.g * factor[1]) << 8 | Channel(slot.b * skeleton.b * factor[2]);
        switch (a->kind) {
        case skel::ATTACHMENT_REGION:
            skeleton.ComputeWorldVertices(slot, *a, world);
            Emit(a->texture, world, a->cornerUVs, kRegionTriangles, 6, argb);
            break;
        case skel::ATTACHMENT_MESH:
        case skel::ATTACHMENT_SKINNED_MESH:
            skeleton.ComputeWorldVertices(slot, *a, world);
            Emit(a->texture, world, a->uvs.data(), a->triangles.data(), a->triangles.size(), argb);
            break;
        case skel::ATTACHMENT_BOUNDING_BOX:
            break;
        }
    }
}

void CSkeletonSprite::DrawBounds(const skel::SkeletonBounds& b) {
    Draw_Line(b.minX, b.minY, b.minX, b.maxY);
    Draw_Line(b.minX, b.maxY, b.maxX, b.maxY);
    Draw_Line(b.maxX, b.maxY, b.maxX, b.minY);
    Draw_Line(b.maxX, b.minY, b.minX, b.minY);
    for (int32_t i = 0; i < b.PolygonCount(); ++i) {
        const std::vector<float>& p = b.Polygon(i);
        size_t n = p.size() / 2;
        for (size_t j = 0; j < n; ++j) {
            size_t k = (j + 1) % n;
            Draw_Line(p[2 * j], p[2 * j + 1], p[2 * k], p[2 * k + 1]);
        }
    }
}

void CSkeletonSprite::DrawForSprite(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                    int32_t colour, float alpha) const {
    if (!IsLoaded()) return;
    if (g_DrawingInstance != nullptr)
        if (CSkeletonInstance* s = Skeleton_ForInstance(g_DrawingInstance)) {
            skel::Bone_SetYDown(true);
            s->SetFrame(frame, x, y, xscale, yscale, angle, g_DrawingInstance);
            DrawAttachments(s->Skeleton(), colour, alpha);
            if (s->collisionDraw) DrawBounds(s->Bounds());
            return;
        }
    Draw(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr);
}

void CSkeletonSprite::Draw(const char* animation, const char* skin, int32_t frame, float x, float y, float xscale,
                           float yscale, float angle, int32_t colour, float alpha, CInstance* instance) const {
    if (!IsLoaded()) return;
    skel::Bone_SetYDown(true);
    std::unique_ptr<CSkeletonInstance> temporary;
    CSkeletonInstance* s = instance ? Skeleton_ForInstance(instance) : nullptr;
    if (!s) {
        temporary = Temporary(m_data.get());
        s = temporary.get();
    }
    const skel::SkeletonData& data = *s->Skeleton().Data();
    if (animation != nullptr) {
        if (s->GetAnimationName(0) != animation) s->SetAnimation(animation);
    } else if (!data.animations.empty()) {
        s->PlayFromStart(&data.animations[0]);
    }
    if (skin != nullptr) {
        if (s->GetSkin() != skin) s->SetSkin(skin);
    } else {
        s->SetDefaultSkin();
    }
    s->SetFrame(frame, x, y, xscale, yscale, angle, nullptr);
    DrawAttachments(s->Skeleton(), colour, alpha);
}

void CSkeletonSprite::DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale,
                               float yscale, float angle, int32_t colour, float alpha) const {
    if (!IsLoaded()) return;
    skel::Bone_SetYDown(true);
    auto s = Temporary(m_data.get());
    ChooseAnimation(*s, *m_data, animation);
    s->SetSkin(skin);
    int32_t frame = 0;
    if (const skel::Animation* a = s->CurrentAnimation()) {
        float d = a->duration;
        int32_t n = int32_t(float(Skeleton_FramesPerSecond()) * d + 0.5f);
        // An animation without length stays at its first frame.
        if (d > 0) {
            double f = double(n) * double(time / d) + 0.5;
            frame = std::isfinite(f) && std::fabs(f) < 2e9 ? int32_t(f) : 0;
        }
    }
    s->SetFrame(frame, x, y, xscale, yscale, angle, nullptr);
    DrawAttachments(s->Skeleton(), colour, alpha);
}

void CSkeletonSprite::DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale,
                                    float yscale, float angle) const {
    if (!IsLoaded()) return;
    skel::Bone_SetYDown(true);
    auto s = Temporary(m_data.get());
    ChooseAnimation(*s, *m_data, animation);
    s->SetFrame(frame, x, y, xscale, yscale, angle, nullptr);
    DrawBounds(s->Bounds());
}
