/*
 * Turns an instance's position, scales and angle, with its collision sprite's box and origin, into
 * whole-pixel edges stored on the instance as left, top, right, bottom. Computing picks one of
 * three ways: a single pixel without sprite information, a plain scaling at angle 0, or the extent
 * of the turned corners. It then clears the dirty flag, which the refresh tests before working and
 * the getter relies on through it.
 */
#include "Files/Object/InstanceBBox.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Files/Code/RealTruncate.h"
#include "Files/Object/CollisionSprite.h"
#include "Files/Object/Instance.h"
#include "Files/Object/InstanceMotion.h"
#include "Files/Debug/Profiler.h"

namespace {

// Halves go to the even neighbour; NaN and overflow get the defined
// truncation results instead of undefined conversions.
int32_t RoundToInt(double v) { return Real_TruncateToInt32(std::nearbyint(v)); }

void SetBox(CInstance* i, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    i->i_bbox[0] = left;
    i->i_bbox[1] = top;
    i->i_bbox[2] = right;
    i->i_bbox[3] = bottom;
}

// Right and bottom are computed from the left and top already rounded, so
// a scaled box keeps its width in whole pixels.
void UnrotatedBox(CInstance* i, const CollisionSpriteInfo& s) {
    // With columns 0 to 15, origin 8, scale 1 and x 100, left is 92 and right 108, stored as 92 to
    // 107: sixteen pixels. Scale -1 gives 108 and 92, which the swap puts in order for the same
    // result. A scale of 0 leaves both edges equal, so the stored right is left - 1.
    const CollisionBox& b = s.bbox;
    double sx = i->i_imagescalex, sy = i->i_imagescaley;
    int32_t left = RoundToInt((double(b.left) - s.originX) * sx + double(i->i_x));
    int32_t right = RoundToInt((double(b.right) - b.left + 1) * sx + left);
    if (right < left) std::swap(left, right);
    int32_t top = RoundToInt((double(b.top) - s.originY) * sy + double(i->i_y));
    int32_t bottom = RoundToInt((double(b.bottom) - b.top + 1) * sy + top);
    if (bottom < top) std::swap(top, bottom);
    // Inclusive: the last covered pixel, not the edge. Saturated sums stay
    // defined for absurd scales.
    SetBox(i, left, top, right == INT32_MIN ? right : right - 1, bottom == INT32_MIN ? bottom : bottom - 1);
}

void RotatedBox(CInstance* i, const CollisionSpriteInfo& s) {
    const CollisionBox& b = s.bbox;
    float sx = i->i_imagescalex, sy = i->i_imagescaley;
    // The added 1 makes the far edge exclusive before scaling, so the last pixel's full width is
    // turned too.
    float x1 = float(int64_t(std::min(b.left, b.right)) - s.originX) * sx;
    float x2 = float(int64_t(std::max(b.left, b.right)) - s.originX + 1) * sx;
    float y1 = float(int64_t(std::min(b.top, b.bottom)) - s.originY) * sy;
    float y2 = float(int64_t(std::max(b.top, b.bottom)) - s.originY + 1) * sy;
    double theta = Motion_Radians(i->i_imageangle);
    float c = float(std::cos(theta)), sn = float(std::sin(theta));
    float cx1 = c * x1, cx2 = c * x2, cy1 = c * y1, cy2 = c * y2;
    float sx1 = sn * x1, sx2 = sn * x2, sy1 = sn * y1, sy2 = sn * y2;
    double x = i->i_x, y = i->i_y;
    // Column and row terms vary independently, so adding their separate minima or maxima gives the
    // extreme corner without visiting all four. Rows subtract the sine terms because y grows
    // downwards.
    int32_t left = RoundToInt(x + std::min(cx1, cx2) + std::min(sy1, sy2));
    int32_t right = RoundToInt(x + std::max(cx1, cx2) + std::max(sy1, sy2));
    int32_t top = RoundToInt(y + std::min(cy1, cy2) - std::max(sx1, sx2));
    int32_t bottom = RoundToInt(y + std::max(cy1, cy2) - std::min(sx1, sx2));
    SetBox(i, left, top, right == INT32_MIN ? right : right - 1, bottom == INT32_MIN ? bottom : bottom - 1);
}

}  // namespace

void Instance_ComputeBoundingBox(CInstance* i) {
    ProfileScope scope(PROFILE_ENGINE, PROFILE_Compute_BoundingBox);
    CollisionSpriteInfo sprite;
    if (!CollisionSprite_Info(CollisionSprite_Of(i->i_spriteindex, i->i_maskindex), &sprite)) {
        int32_t x = Real_TruncateToInt32(i->i_x), y = Real_TruncateToInt32(i->i_y);
        SetBox(i, x, y, x, y);
        i->i_precise = false;
    } else {
        // Only an exact 0 takes the plain way. Other angles round both edges separately, so the
        // width may differ by a pixel.
        if (i->i_imageangle == 0) UnrotatedBox(i, sprite);
        else RotatedBox(i, sprite);
        i->i_precise = sprite.precise;
    }
    i->dirty = false;
}

void Instance_RefreshBoundingBox(CInstance* i) {
    if (i->dirty) Instance_ComputeBoundingBox(i);
}

CollisionBox Instance_GetBBox(CInstance* i) {
    Instance_RefreshBoundingBox(i);
    return {i->i_bbox[0], i->i_bbox[1], i->i_bbox[2], i->i_bbox[3]};
}
