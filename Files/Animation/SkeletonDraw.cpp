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
#include "Files/Graphics_API/RenderStateCache.h"
#include "Files/Graphics_API/Transform3D.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/Room/RoomDraw.h"
#include "Host/GLES/GfxDevice.h"
#include "Host/Skeleton/SkeletonClipping.h"

namespace {

// One channel of a vertex colour: the product in 0 .. 1 clamped, so that
// an alpha above 1 saturates instead of wrapping round to transparent.
uint32_t Channel(float value) {
    float v = value * 255.0f;
    // Negated so that NaN gives 0 along with zero and negative values; the cast below then sees
    // only values between 0 and 255. A product of 0.5 gives 127, and 1.2 saturates at 255.
    if (!(v > 0)) return 0;
    return v >= 255.0f ? 255u : uint32_t(v);
}

// Copies one indexed triangle list into the batch, writing out a vertex per index. An attachment
// with more indices than a batch can hold is left out whole, not split, and so is one for which
// AllocVerts returns nothing.
void Emit(int32_t texture, const std::vector<float>& world, const float* uvs, const uint16_t* indices,
          size_t count, uint32_t colour) {
    if (count == 0 || count > size_t(MaxBatchVertices)) return;
    auto* v = static_cast<VertexPosColourTex*>(AllocVerts(gfx::kTriangleList, Texture_Get(texture), 24, int32_t(count)));
    if (!v) return;
    for (size_t i = 0; i < count; ++i) {
        // The same index picks the position and the texture coordinate, both stored as pairs of
        // floats, so vertex k starts at 2 * k in each.
        size_t k = indices[i];
        v[i] = {world[2 * k], world[2 * k + 1], g_DrawDepth, colour, uvs[2 * k], uvs[2 * k + 1]};
    }
}

// Triangles listed whole, three vertices each (what clipping leaves).
void EmitListed(int32_t texture, const std::vector<float>& world, const std::vector<float>& uvs, uint32_t colour) {
    // There are no indices here: the arrays hold two floats per vertex, already in triangle order.
    size_t count = world.size() / 2;
    if (count == 0 || count > size_t(MaxBatchVertices)) return;
    auto* v = static_cast<VertexPosColourTex*>(AllocVerts(gfx::kTriangleList, Texture_Get(texture), 24, int32_t(count)));
    if (!v) return;
    for (size_t i = 0; i < count; ++i) v[i] = {world[2 * i], world[2 * i + 1], g_DrawDepth, colour, uvs[2 * i], uvs[2 * i + 1]};
}

// The device's blend factors for a slot's blend mode; a normal slot
// keeps what the game set.
void SetSlotBlend(skel::BlendMode mode, uint32_t gameSource, uint32_t gameDest) {
    // These are the device's own factor values. The source colour times the first factor is added
    // to the target's times the second, so additive lays the alpha-weighted source over an
    // undimmed target.
    constexpr uint32_t kOne = 2, kInvSrcColour = 4, kSrcAlpha = 5, kInvSrcAlpha = 6, kDestColour = 9;
    switch (mode) {
    case skel::BLEND_NORMAL: return GR_SetBlendModeExt(gameSource, gameDest);
    case skel::BLEND_ADDITIVE: return GR_SetBlendModeExt(kSrcAlpha, kOne);
    case skel::BLEND_MULTIPLY: return GR_SetBlendModeExt(kDestColour, kInvSrcAlpha);
    case skel::BLEND_SCREEN: return GR_SetBlendModeExt(kOne, kInvSrcColour);
    }
}

// A temporary skeleton for one call, with the first animation and the
// default skin.
std::unique_ptr<CSkeletonInstance> Temporary(const skel::SkeletonData* data) {
    return std::make_unique<CSkeletonInstance>(data);
}

// A null name means the first animation. A name that is not found gives a null animation, which
// PlayFromStart ignores, so the temporary skeleton keeps the first animation its constructor
// started.
void ChooseAnimation(CSkeletonInstance& s, const skel::SkeletonData& data, const char* animation) {
    const skel::Animation* a = animation ? data.FindAnimation(animation)
                                         : (data.animations.empty() ? nullptr : &data.animations[0]);
    s.PlayFromStart(a);
}

}  // namespace

// Draws a skeleton that is already posed; the callers run SetFrame first. The game's blend factors
// are changed slot by slot and put back at the end, and one clipper carries its state from slot to
// slot.
void CSkeletonSprite::DrawAttachments(const skel::Skeleton& skeleton, int32_t colour, float alpha) {
    // The lowest byte of colour is red, while the vertex colour built below has red in bits 16 to
    // 23. With the slot, skeleton and alpha all at 1, colour 0x0000FF becomes 0xFFFF0000.
    const float factor[3] = {float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                             float((colour >> 16) & 0xFF) / 255.0f};
    std::vector<float> world, clippedWorld, clippedUVs;
    skel::SkeletonClipper clipper;
    // Read before the loop, because SetSlotBlend overwrites the state; a normal slot that follows
    // an additive one needs the game's factors again.
    const uint32_t gameSource = g_RenderStateCache.GetState(RS_SRCBLEND);
    const uint32_t gameDest = g_RenderStateCache.GetState(RS_DESTBLEND);
    // Region corners: bottom-left, top-left, top-right, bottom-right; two
    // triangles (top-left, top-right, bottom-right), (bottom-right,
    // bottom-left, top-left).
    static const uint16_t kRegionTriangles[6] = {1, 2, 3, 3, 0, 1};
    // The draw order lists slot indices. Empty slots are walked as well, since the check that ends
    // clipping at the foot of the loop must see its end slot even when that slot has no
    // attachment.
    for (int32_t index : skeleton.DrawOrder()) {
        const skel::Slot& slot = skeleton.Slots()[size_t(index)];
        const skel::Attachment* a = slot.attachment;
        const float* uvs = nullptr;
        const uint16_t* triangles = nullptr;
        // A count that stays 0 means nothing to draw, and only then are uvs and triangles left
        // null.
        size_t count = 0;
        if (a && (a->kind == skel::ATTACHMENT_REGION || a->kind == skel::ATTACHMENT_MESH ||
                  a->kind == skel::ATTACHMENT_SKINNED_MESH)) {
            // world is reused from slot to slot to save allocations, so its contents are good only
            // until the next slot.
            skeleton.ComputeWorldVertices(slot, *a, world);
            const bool region = a->kind == skel::ATTACHMENT_REGION;
            // A region keeps four corner coordinates and shares the fixed triangle list above,
            // while both kinds of mesh bring their own coordinates and indices.
            uvs = region ? a->cornerUVs : a->uvs.data();
            triangles = region ? kRegionTriangles : a->triangles.data();
            count = region ? 6 : a->triangles.size();
        } else if (a && a->kind == skel::ATTACHMENT_CLIPPING) {
            skeleton.ComputeWorldVertices(slot, *a, world);
            // A clipping attachment leaves count at 0 and so draws nothing itself. It cuts the
            // slots drawn after it, up to and including endSlot, because End is only called once
            // that slot has been handled.
            clipper.Begin(world, a->endSlot);
        }
        if (count > 0) {
            // Each channel multiplies the slot's, the skeleton's and the call's value before
            // clamping, so an alpha above 1 in one of them can still make up for a lower one in
            // another.
            uint32_t argb = Channel(slot.a * skeleton.a * alpha) << 24 |
                            Channel(slot.r * skeleton.r * factor[0]) << 16 |
                            Channel(slot.g * skeleton.g * factor[1]) << 8 | Channel(slot.b * skeleton.b * factor[2]);
            SetSlotBlend(slot.data->blend, gameSource, gameDest);
            if (clipper.Active()) {
                // Clipping can yield any number of triangles, none included, so its result comes
                // back as plain vertices for EmitListed, which draws nothing for an empty list.
                clipper.Clip(world, uvs, triangles, count, clippedWorld, clippedUVs);
                EmitListed(a->texture, clippedWorld, clippedUVs, argb);
            } else {
                Emit(a->texture, world, uvs, triangles, count, argb);
            }
        }
        // Bounding boxes, points and paths draw nothing.
        if (clipper.EndsAt(index)) clipper.End();
    }
    // Needed even after the last slot, or whatever the game draws next would inherit that slot's
    // blend mode.
    GR_SetBlendModeExt(gameSource, gameDest);
}

// Draws the box round all polygons first, then each polygon as a closed outline, with the index
// wrapping from the last corner to the first.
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
    // The drawing instance's own skeleton comes first because it carries its tracks, skin and
    // attachments. Passing the instance to SetFrame also runs its animation update event, so bones
    // changed there show in this draw.
    if (g_DrawingInstance != nullptr)
        if (CSkeletonInstance* s = Skeleton_ForInstance(g_DrawingInstance)) {
            // A setting shared by all skeletons, so each drawing path sets it before SetFrame
            // works out the bones.
            skel::Bone_SetYDown(true);
            s->SetFrame(frame, x, y, xscale, yscale, angle, g_DrawingInstance);
            DrawAttachments(s->Skeleton(), colour, alpha);
            if (s->collisionDraw) DrawBounds(s->Bounds());
            return;
        }
    // With no instance skeleton to use, a temporary one shows the first animation and the default
    // skin.
    Draw(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr);
}

// Uses the instance's skeleton when there is one and otherwise a temporary that is freed on
// return. Since SetFrame gets a null instance, no event runs here.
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
        // SetAnimation would start again at frame 0, so it is skipped when the animation is
        // already on track 0.
        if (s->GetAnimationName(0) != animation) s->SetAnimation(animation);
    } else if (!data.animations.empty()) {
        // No name given: the first animation is started afresh on each call, even on an instance's
        // own skeleton.
        s->PlayFromStart(&data.animations[0]);
    }
    if (skin != nullptr) {
        // Setting a skin puts the slots back to their setup pose, so it is done only when the skin
        // really changes.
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
    // A null skin falls back to the data's default skin inside SetSkin.
    s->SetSkin(skin);
    int32_t frame = 0;
    if (const skel::Animation* a = s->CurrentAnimation()) {
        float d = a->duration;
        // The animation's length in whole frames at the room's speed, rounded just as
        // CSkeletonInstance::FrameCount does it, so that SetFrame turns the frame back into the
        // same time.
        int32_t n = int32_t(float(Skeleton_FramesPerSecond()) * d + 0.5f);
        // An animation without length stays at its first frame.
        if (d > 0) {
            // Time becomes a frame in proportion to the length: at 30 frames a second a 2 second
            // animation has 60 frames, and a time of 0.5 gives 60 * 0.25 + 0.5 = 15.5, cut to 15.
            // Times past the end are not wrapped here, as SetFrame does that.
            double f = double(n) * double(time / d) + 0.5;
            // Keeps a time that is infinite, NaN or huge from reaching the cast, where it would
            // not fit an int32_t.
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
    // No skin is chosen, so the polygons are those of the default skin the constructor puts on.
    auto s = Temporary(m_data.get());
    ChooseAnimation(*s, *m_data, animation);
    s->SetFrame(frame, x, y, xscale, yscale, angle, nullptr);
    DrawBounds(s->Bounds());
}
