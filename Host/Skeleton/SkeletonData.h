// The skeletal-animation layer: what a skeleton description and its
// texture atlas hold once read. Everything here is set up by the readers
// (SkeletonJson.h, SkeletonAtlas.h), which check every index and reference
// they store, so that posing, animating and drawing index without checks.
// Positions are in pixels, angles in degrees, colours floats from 0 to 1.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace skel {

// ---- atlas ----

struct AtlasPage {
    std::string name;
    int32_t width = 0, height = 0;
    int32_t texture = 0;  // the host's texture id; 0 when it has none
};

struct AtlasRegion {
    std::string name;
    int32_t page = 0;  // index into the atlas's pages
    int32_t x = 0, y = 0, width = 0, height = 0;
    float u = 0, v = 0, u2 = 0, v2 = 0;
    int32_t offsetX = 0, offsetY = 0;
    int32_t originalWidth = 0, originalHeight = 0;
    int32_t index = -1;
    bool rotate = false;
};

struct Atlas {
    std::vector<AtlasPage> pages;
    std::vector<AtlasRegion> regions;
    const AtlasRegion* FindRegion(const std::string& name) const;
    const AtlasPage& PageOf(const AtlasRegion& region) const { return pages[size_t(region.page)]; }
};

// ---- attachments ----

// A mesh whose vertices are weighted to bones is kind 3, whatever its
// JSON type was called; a linked mesh takes its parent's kind.
enum AttachmentKind : int32_t {
    ATTACHMENT_REGION = 0,
    ATTACHMENT_BOUNDING_BOX = 1,
    ATTACHMENT_MESH = 2,
    ATTACHMENT_SKINNED_MESH = 3,
    ATTACHMENT_PATH = 4,
    ATTACHMENT_POINT = 5,
    ATTACHMENT_CLIPPING = 6,
};

// One attachment of a skin (or one made by the host). The textured kinds
// keep the texture id of their region's page and their final texture
// coordinates; the region's place is kept for copying.
struct Attachment {
    std::string name;
    AttachmentKind kind = ATTACHMENT_REGION;
    int32_t texture = 0;
    AtlasRegion region;  // textured kinds: the region drawn from (page index unused)
    std::string pageName;

    // Region: placement on its bone, and the four corners it gives
    // (bottom-left, top-left, top-right, bottom-right; x, y pairs) with
    // their texture coordinates.
    float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, width = 0, height = 0;
    float offset[8] = {};
    float cornerUVs[8] = {};

    // Unweighted (meshes, bounding boxes, paths, clipping): x, y pairs on
    // the slot's bone. Weighted: per vertex its bone count, then per bone
    // (bone index, x, y, weight).
    std::vector<float> vertices;
    bool weighted = false;
    // Mesh kinds: texture coordinates per vertex (on the page, and as the
    // JSON gave them within the region) and the triangle list.
    std::vector<float> uvs;
    std::vector<float> regionUVs;
    std::vector<uint16_t> triangles;
    int32_t vertexCount = 0;
    // A linked mesh that shares its parent's deform keys names the parent;
    // null for the others.
    const Attachment* deformParent = nullptr;
    const Attachment* DeformTarget() const { return deformParent ? deformParent : this; }
    // Clipping: the slot whose attachment is the last one clipped; -1 to
    // the end of the draw order.
    int32_t endSlot = -1;
    // Path: cubic segments through every third vertex; closed joins the
    // last to the first. Without constant speed, positions along a segment
    // follow its parameter and the lengths (one per segment) share out the path.
    bool closed = false, constantSpeed = true;
    std::vector<float> lengths;

    // Region kind: recompute the corners after a placement field changed.
    void UpdateOffset();
    // Region kind: the corner texture coordinates from the region.
    void SetRegionUVs();
};

// Attachments by (slot index, name).
struct Skin {
    std::string name;
    std::map<std::pair<int32_t, std::string>, std::unique_ptr<Attachment>> attachments;
    const Attachment* Find(int32_t slot, const std::string& attachment) const;
};

// ---- bones, slots ----

// What a bone takes from its parent besides its position.
enum class Inherit : uint8_t {
    NORMAL,
    ONLY_TRANSLATION,
    NO_ROTATION_OR_REFLECTION,
    NO_SCALE,
    NO_SCALE_OR_REFLECTION,
};

struct BoneData {
    std::string name;
    int32_t parent = -1;  // always an earlier bone
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    Inherit inherit = Inherit::NORMAL;
};

enum BlendMode : uint8_t { BLEND_NORMAL, BLEND_ADDITIVE, BLEND_MULTIPLY, BLEND_SCREEN };

struct SlotData {
    std::string name;
    int32_t bone = 0;
    float r = 1, g = 1, b = 1, a = 1;
    bool hasAttachment = false;
    std::string attachment;
    BlendMode blend = BLEND_NORMAL;
};

// ---- constraints ----

// One or two bones turned so that the last one's tip points at the
// target bone; with two, the second is the first's child and the bend
// direction picks which way the joint between them folds.
struct IkConstraintData {
    std::string name;
    int32_t order = 0;
    std::vector<int32_t> bones;
    int32_t target = 0;
    float mix = 1, softness = 0;
    bool bendPositive = true;
};

// Bones take the target bone's rotation, position, scale and shear (in
// world or local terms, absolutely or added to their own) by the mixes.
struct TransformConstraintData {
    std::string name;
    int32_t order = 0;
    std::vector<int32_t> bones;
    int32_t target = 0;
    float offsetRotation = 0, offsetX = 0, offsetY = 0, offsetScaleX = 0, offsetScaleY = 0, offsetShearY = 0;
    float mixRotate = 1, mixX = 1, mixY = 1, mixScaleX = 1, mixScaleY = 1, mixShearY = 1;
    bool local = false, relative = false;
};

enum class PositionMode : uint8_t { FIXED, PERCENT };
enum class SpacingMode : uint8_t { LENGTH, FIXED, PERCENT };
enum class RotateMode : uint8_t { TANGENT, CHAIN, CHAIN_SCALE };

// Bones placed one after another along the path attachment of the
// target slot.
struct PathConstraintData {
    std::string name;
    int32_t order = 0;
    std::vector<int32_t> bones;
    int32_t targetSlot = 0;
    PositionMode positionMode = PositionMode::PERCENT;
    SpacingMode spacingMode = SpacingMode::LENGTH;
    RotateMode rotateMode = RotateMode::TANGENT;
    float offsetRotation = 0, position = 0, spacing = 0, mixRotate = 1, mixX = 1, mixY = 1;
};

enum ConstraintKind : uint8_t { CONSTRAINT_IK, CONSTRAINT_TRANSFORM, CONSTRAINT_PATH };

struct ConstraintRef {
    ConstraintKind kind;
    int32_t index;
};

// ---- events ----

struct EventData {
    std::string name;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

// An event key: its values start as the event data's and the key may
// override each.
struct Event {
    int32_t data = 0;
    float time = 0;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

// ---- animations ----

struct Curve {
    enum Kind : uint8_t { LINEAR, STEPPED, BEZIER } kind = LINEAR;
    float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;
    // The eased fraction of a linear fraction from 0 to 1.
    float Apply(float t) const;
};

enum TimelineKind : uint8_t {
    TIMELINE_ROTATE,
    TIMELINE_TRANSLATE,
    TIMELINE_SCALE,
    TIMELINE_COLOUR,
    TIMELINE_ATTACHMENT,
    TIMELINE_DRAW_ORDER,
    TIMELINE_SHEAR,
    TIMELINE_INHERIT,
    TIMELINE_DEFORM,
    TIMELINE_IK,
    TIMELINE_TRANSFORM,
    TIMELINE_PATH_POSITION,
    TIMELINE_PATH_SPACING,
    TIMELINE_PATH_MIX,
};

// Keys in time order. Values per key: rotate, path position and spacing
// 1, translate, scale and shear 2, IK 2 (mix, softness) with its bend in
// flags, path mix 3 (rotate, x, y), colour 4, transform 6 (rotate, x, y,
// scale x, scale y, shear y); inherit keys hold the mode in flags;
// attachment keys name an attachment (or none); draw-order keys hold a
// whole draw order (or none: the setup order); deform keys the vertices
// of one attachment.
struct Timeline {
    TimelineKind kind = TIMELINE_ROTATE;
    int32_t target = 0;  // bone, slot or constraint index
    const Attachment* attachment = nullptr;  // deform
    std::vector<float> times;
    std::vector<float> values;
    std::vector<Curve> curves;  // per key, the easing towards the next
    std::vector<std::pair<bool, std::string>> names;
    std::vector<std::vector<int32_t>> drawOrders;
    std::vector<uint8_t> flags;
    std::vector<std::vector<float>> deforms;
};

class Skeleton;

struct Animation {
    std::string name;
    float duration = 0;
    std::vector<Timeline> timelines;
    std::vector<Event> events;  // in time order
    // Poses the skeleton at the time; alpha 1 sets the keyed values, less
    // mixes them into what the skeleton holds.
    void Apply(Skeleton& skeleton, float time, bool loop, float alpha) const;
};

struct SkeletonData {
    std::vector<BoneData> bones;
    std::vector<SlotData> slots;
    std::vector<std::unique_ptr<Skin>> skins;
    const Skin* defaultSkin = nullptr;
    std::vector<Animation> animations;
    std::vector<EventData> events;
    std::vector<IkConstraintData> ikConstraints;
    std::vector<TransformConstraintData> transformConstraints;
    std::vector<PathConstraintData> pathConstraints;
    // Every constraint, in the order they are applied.
    std::vector<ConstraintRef> constraintOrder;

    int32_t FindBone(const std::string& name) const;
    int32_t FindSlot(const std::string& name) const;
    const Skin* FindSkin(const std::string& name) const;
    const Animation* FindAnimation(const std::string& name) const;
};

}  // namespace skel
