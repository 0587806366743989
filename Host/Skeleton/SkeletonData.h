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

enum AttachmentKind : int32_t {
    ATTACHMENT_REGION = 0,
    ATTACHMENT_BOUNDING_BOX = 1,
    ATTACHMENT_MESH = 2,
    ATTACHMENT_SKINNED_MESH = 3,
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

    // Bounding box and mesh: x, y pairs on the bone. Skinned mesh: per
    // vertex its bone count, then per bone (bone index, x, y, weight).
    std::vector<float> vertices;
    // Mesh kinds: texture coordinates per vertex and the triangle list.
    std::vector<float> uvs;
    std::vector<uint16_t> triangles;
    int32_t vertexCount = 0;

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

struct BoneData {
    std::string name;
    int32_t parent = -1;  // always an earlier bone
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};

struct SlotData {
    std::string name;
    int32_t bone = 0;
    float r = 1, g = 1, b = 1, a = 1;
    bool hasAttachment = false;
    std::string attachment;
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
};

// Keys in time order. Values per key: rotate 1, translate and scale 2,
// colour 4; attachment keys name an attachment (or none); draw-order keys
// hold a whole draw order (or none: the setup order).
struct Timeline {
    TimelineKind kind = TIMELINE_ROTATE;
    int32_t target = 0;  // bone or slot index
    std::vector<float> times;
    std::vector<float> values;
    std::vector<Curve> curves;  // per key, the easing towards the next
    std::vector<std::pair<bool, std::string>> names;
    std::vector<std::vector<int32_t>> drawOrders;
};

class Skeleton;

struct Animation {
    std::string name;
    float duration = 0;
    std::vector<Timeline> timelines;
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

    int32_t FindBone(const std::string& name) const;
    int32_t FindSlot(const std::string& name) const;
    const Skin* FindSkin(const std::string& name) const;
    const Animation* FindAnimation(const std::string& name) const;
};

}  // namespace skel
