/*
 * Finds skeleton, atlas and skin parts by name, eases the fraction between two keys, and works out
 * an image's corners and their texture coordinates. The lookups walk a list and answer the first
 * match, except a skin's, which is a map keyed by slot index and name; a miss gives null or -1.
 * UpdateOffset and SetRegionUVs read the attachment's region, so that must be filled in first.
 */
#include "Host/Skeleton/SkeletonData.h"

#include <cmath>

namespace skel {

namespace {
constexpr float kDegRad = 3.14159265358979323846f / 180.0f;
}

// The pointer is into the regions vector, so adding regions later can leave it dangling.
const AtlasRegion* Atlas::FindRegion(const std::string& name) const {
    for (const AtlasRegion& r : regions)
        if (r.name == name) return &r;
    return nullptr;
}

const Attachment* Skin::Find(int32_t slot, const std::string& attachment) const {
    auto it = attachments.find({slot, attachment});
    return it == attachments.end() ? nullptr : it->second.get();
}

int32_t SkeletonData::FindBone(const std::string& name) const {
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name) return int32_t(i);
    return -1;
}

int32_t SkeletonData::FindSlot(const std::string& name) const {
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].name == name) return int32_t(i);
    return -1;
}

const Skin* SkeletonData::FindSkin(const std::string& name) const {
    for (const auto& s : skins)
        if (s->name == name) return s.get();
    return nullptr;
}

const Animation* SkeletonData::FindAnimation(const std::string& name) const {
    for (const Animation& a : animations)
        if (a.name == name) return &a;
    return nullptr;
}

float Curve::Apply(float t) const {
    // A fraction of 0 holds the earlier key's value right up to the next key.
    if (kind == STEPPED) return 0;
    if (kind == LINEAR) return t;
    // The curve runs from (0, 0) to (1, 1) through two control points;
    // find the parameter whose x is t by halving, then answer its y.
    auto bezier = [](float p1, float p2, float s) {
        float u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    float lo = 0, hi = 1;
    // 24 halvings leave a range 1/16777216 wide. They need x to rise with the parameter, as it
    // does for cx1 and cx2 within 0 to 1.
    for (int i = 0; i < 24; ++i) {
        float mid = (lo + hi) / 2;
        if (bezier(cx1, cx2, mid) < t) lo = mid;
        else hi = mid;
    }
    return bezier(cy1, cy2, (lo + hi) / 2);
}

void Attachment::UpdateOffset() {
    // The region may cover just part of the original image, so its pixels are scaled to the drawn
    // size. With width 200, originalWidth 100, offsetX 10, region width 80 and scaleX 1, sx is 2
    // and x runs from -100 + 20 = -80 to -80 + 160 = 80.
    float sx = region.originalWidth > 0 ? width / float(region.originalWidth) * scaleX : scaleX;
    float sy = region.originalHeight > 0 ? height / float(region.originalHeight) * scaleY : scaleY;
    float localX = -width / 2 * scaleX + float(region.offsetX) * sx;
    float localY = -height / 2 * scaleY + float(region.offsetY) * sy;
    float localX2 = localX + float(region.width) * sx;
    float localY2 = localY + float(region.height) * sy;
    float radians = rotation * kDegRad;
    float c = std::cos(radians), s = std::sin(radians);
    auto corner = [&](int i, float lx, float ly) {
        offset[i] = lx * c - ly * s + x;
        offset[i + 1] = lx * s + ly * c + y;
    };
    corner(0, localX, localY);    // bottom left
    corner(2, localX, localY2);   // top left
    corner(4, localX2, localY2);  // top right
    corner(6, localX2, localY);   // bottom right
}

void Attachment::SetRegionUVs() {
    const AtlasRegion& r = region;
    if (r.rotate) {
        // Packed a quarter turn clockwise: the image's top-left corner
        // sits at the page region's top-right.
        const float uv[8] = {r.u, r.v, r.u2, r.v, r.u2, r.v2, r.u, r.v2};
        for (int i = 0; i < 8; ++i) cornerUVs[i] = uv[i];
    } else {
        // Same corner order as offset: the bottom corners take v2, the top ones v.
        const float uv[8] = {r.u, r.v2, r.u, r.v, r.u2, r.v, r.u2, r.v2};
        for (int i = 0; i < 8; ++i) cornerUVs[i] = uv[i];
    }
}

}  // namespace skel
