/*
 * Answers collision questions in stages, from cheap to costly. The box is brought up to date
 * first, from the skeleton if it supplies one and otherwise from the sprite, and a miss there ends
 * the test. A hit stands unless precision is asked for and applies, in which case the skeleton or
 * sprite services get the instance's pose and decide. Instance pairs with a skeleton on either
 * side are routed to the skeleton test, with the skeleton's owner as first argument.
 */
#include "Files/Object/InstanceCollision.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Files/Code/RealTruncate.h"
#include "Files/Object/CollisionSprite.h"
#include "Files/Object/Instance.h"
#include "Files/Object/InstanceBBox.h"
#include "Files/Debug/Profiler.h"

namespace {

// Positions handed to mask tests are whole pixels, halves to even.
int32_t RoundToInt(double v) { return Real_TruncateToInt32(std::nearbyint(v)); }

// A non-null result implies that the skeleton services are installed, so callers use the services
// pointer without testing it again. An installed lookup call takes precedence over the pointer
// stored on the instance.
CSkeletonInstance* SkeletonOf(CInstance* i) {
    const CollisionSkeletonServices* services = CollisionSkeleton_Services();
    if (!services) return nullptr;
    return services->of ? services->of(i) : i->skeletonInstance;
}

SkeletonPose SkeletonPoseOf(const CInstance* i) {
    return {i->i_imageindex, i->i_x, i->i_y, i->i_imagescalex, i->i_imagescaley, i->i_imageangle};
}

// Copies the box as stored, so the box has to be refreshed before this is called.
CollisionPose SpritePoseOf(const CInstance* i) {
    return {i->i_imageindex,
            {i->i_bbox[0], i->i_bbox[1], i->i_bbox[2], i->i_bbox[3]},
            RoundToInt(i->i_x),
            RoundToInt(i->i_y),
            i->i_imagescalex,
            i->i_imagescaley,
            i->i_imageangle};
}

// A skeleton with bounding polygons for this pose gives the box instead.
void TakeSkeletonBox(CInstance* i) {
    CSkeletonInstance* skeleton = SkeletonOf(i);
    const CollisionSkeletonServices* services = CollisionSkeleton_Services();
    if (!skeleton || !services->boundingBox) return;
    CollisionBox box;
    // A false answer leaves box and dirty flag as they were, and the refresh that follows falls
    // back on the sprite's box.
    if (!services->boundingBox(skeleton, &box, SkeletonPoseOf(i))) return;
    i->i_bbox[0] = box.left;
    i->i_bbox[1] = box.top;
    i->i_bbox[2] = box.right;
    i->i_bbox[3] = box.bottom;
    // Clearing the flag keeps the following refresh from replacing this box with the sprite's.
    // Setting i_precise lets the rectangle, ellipse and line tests go on to the skeleton's own
    // call.
    i->dirty = false;
    i->i_precise = true;
}

// Every test starts here so it reads a current box.
void Preamble(CInstance* i) {
    TakeSkeletonBox(i);
    Instance_RefreshBoundingBox(i);
}

// The collision sprite when it exists and has frames.
bool UsableSprite(const CInstance* i, int32_t* sprite, CollisionSpriteInfo* info) {
    *sprite = CollisionSprite_Of(i->i_spriteindex, i->i_maskindex);
    return CollisionSprite_Info(*sprite, info) && info->frameCount > 0;
}

// The box's exclusive right and bottom edges, kept wide so the last
// representable pixel still has an edge after it.
double EdgeRight(const CInstance* i) { return double(i->i_bbox[2]) + 1; }
double EdgeBottom(const CInstance* i) { return double(i->i_bbox[3]) + 1; }

// The corners may come in either order. For a box over columns 10 to 19 the edge is 20: a
// rectangle starting at 20 misses, one starting at 19.5 touches, and one ending at exactly 10
// touches. A marked instance counts as a miss here, which covers the tests that call this.
bool BoxMissesRectangle(const CInstance* i, float x1, float y1, float x2, float y2) {
    return EdgeRight(i) <= std::min(x1, x2) || i->i_bbox[0] > std::max(x1, x2) || EdgeBottom(i) <= std::min(y1, y2) ||
           i->i_bbox[1] > std::max(y1, y2) || i->i_marked;
}

// Boxes that merely adjoin do not overlap: columns 0 to 9 and 10 to 19 fail because 10 is not
// below the edge 10.
bool BoxesOverlap(const CInstance* a, const CInstance* b) {
    return b->i_bbox[0] < EdgeRight(a) && a->i_bbox[0] < EdgeRight(b) && b->i_bbox[1] < EdgeBottom(a) &&
           a->i_bbox[1] < EdgeBottom(b);
}

// Per-pixel calls not yet installed leave the answer to the boxes.
template <typename Call, typename... Args>
bool AskOrTrue(Call call, Args&&... args) {
    return call ? call(std::forward<Args>(args)...) : true;
}

// One axis of the ellipse test. A half size of 0 (a span of one or two
// pixels) would divide by zero: such an ellipse is as wide as its box on
// that axis, so a point within the span lies on the axis line.
bool EllipseAxis(int64_t low, int64_t high, int64_t p, double* u) {
    // The sum is taken in 64 bits, so two large edges cannot overflow. For a span of 10 to 20 the
    // centre is 15 and the half size 5, so p = 18 gives u = 0.6.
    int64_t centre = (low + high) / 2, half = (high - low) / 2;
    if (half == 0) {
        *u = 0;
        return p >= std::min(low, high) && p <= std::max(low, high);
    }
    *u = double(p - centre) / double(half);
    return true;
}

}  // namespace

bool Bbox_EllipseContainsPoint(const CollisionBox& r, int32_t px, int32_t py) {
    double u, v;
    if (!EllipseAxis(r.left, r.right, px, &u) || !EllipseAxis(r.top, r.bottom, py, &v)) return false;
    // The rim counts as inside. In a rectangle from 0 to 10 on both axes, (8, 8) gives 0.72 and is
    // inside, while (9, 9) gives 1.28 and is not.
    return u * u + v * v <= 1;
}

bool Instance_CollisionPoint(CInstance* i, float px, float py, bool precise) {
    Preamble(i);
    if (px >= EdgeRight(i) || px < i->i_bbox[0] || py >= EdgeBottom(i) || py < i->i_bbox[1] || i->i_marked)
        return false;
    int32_t sprite;
    CollisionSpriteInfo info;
    // Checked before the imprecise answer, so an instance without a usable sprite never contains a
    // point, although it has a box. The rectangle test can accept such an instance by its box
    // alone.
    if (!UsableSprite(i, &sprite, &info)) return false;
    // The collision sprite's own flag decides here, not i_precise, which a skeleton box sets to
    // true.
    if (!precise || !info.precise) return true;
    if (CSkeletonInstance* skeleton = SkeletonOf(i))
        return AskOrTrue(CollisionSkeleton_Services()->point, skeleton, SkeletonPoseOf(i), px, py);
    return AskOrTrue(CollisionSprite_Services()->point, sprite, SpritePoseOf(i), RoundToInt(px), RoundToInt(py));
}

bool Instance_CollisionRectangle(CInstance* i, float x1, float y1, float x2, float y2, bool precise) {
    Preamble(i);
    if (BoxMissesRectangle(i, x1, y1, x2, y2)) return false;
    if (!precise || !i->i_precise) return true;
    int32_t sprite;
    CollisionSpriteInfo info;
    if (!UsableSprite(i, &sprite, &info)) return false;
    if (CSkeletonInstance* skeleton = SkeletonOf(i))
        return AskOrTrue(CollisionSkeleton_Services()->rectangle, skeleton, SkeletonPoseOf(i), x1, y1, x2, y2);
    CollisionBox rect = {RoundToInt(std::min(x1, x2)), RoundToInt(std::min(y1, y2)), RoundToInt(std::max(x1, x2)),
                         RoundToInt(std::max(y1, y2))};
    return AskOrTrue(CollisionSprite_Services()->rectangle, sprite, SpritePoseOf(i), rect);
}

bool Instance_CollisionEllipse(CInstance* i, float x1, float y1, float x2, float y2, bool precise) {
    Preamble(i);
    if (BoxMissesRectangle(i, x1, y1, x2, y2)) return false;
    // Corners that round to the same column or row leave no ellipse to test, so the shape is
    // treated as a rectangle. For example, x from 4.2 to 4.4 rounds to 4 on both sides.
    if (RoundToInt(x1) == RoundToInt(x2) || RoundToInt(y1) == RoundToInt(y2))
        return Instance_CollisionRectangle(i, x1, y1, x2, y2, precise);
    CollisionBox e = {RoundToInt(std::min(x1, x2)), RoundToInt(std::min(y1, y2)), RoundToInt(std::max(x1, x2)),
                      RoundToInt(std::max(y1, y2))};
    float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f;
    const int32_t* b = i->i_bbox;
    // When the centre lies within the box's columns or rows, the nearest part of the box is
    // straight across from it, where the ellipse reaches its full extent. The rectangle rejection
    // above is then enough.
    bool centreInColumns = cx >= b[0] && cx <= b[2];
    bool centreInRows = cy >= b[1] && cy <= b[3];
    // With the centre beside the box diagonally, the box meets the ellipse
    // only where one of its corners lies inside it.
    if (!centreInColumns && !centreInRows) {
        if (!Bbox_EllipseContainsPoint(e, b[0], b[1]) && !Bbox_EllipseContainsPoint(e, b[0], b[3]) &&
            !Bbox_EllipseContainsPoint(e, b[2], b[1]) && !Bbox_EllipseContainsPoint(e, b[2], b[3]))
            return false;
    }
    if (!precise || !i->i_precise) return true;
    if (CSkeletonInstance* skeleton = SkeletonOf(i)) {
        SkeletonPose pose = SkeletonPoseOf(i);
        // The position is rounded here to match the whole-pixel ellipse; the other skeleton tests
        // pass it unrounded.
        pose.x = float(RoundToInt(i->i_x));
        pose.y = float(RoundToInt(i->i_y));
        return AskOrTrue(CollisionSkeleton_Services()->ellipse, skeleton, pose, e);
    }
    int32_t sprite;
    CollisionSpriteInfo info;
    if (!UsableSprite(i, &sprite, &info)) return false;
    return AskOrTrue(CollisionSprite_Services()->ellipse, sprite, SpritePoseOf(i), e);
}

bool Instance_CollisionLine(CInstance* i, float x1, float y1, float x2, float y2, bool precise) {
    Preamble(i);
    if (BoxMissesRectangle(i, x1, y1, x2, y2)) return false;
    // Both coordinates are swapped together, so the segment stays the same and x1 can only need
    // the left clip, x2 only the right.
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // Clipped to the box's columns; the rejection above keeps x2 - x1 above
    // zero wherever a clip divides by it.
    double left = i->i_bbox[0], edge = EdgeRight(i);
    // Each y is worked out before its x is overwritten, since the slope needs the old end. For
    // columns 10 to 19, the segment (0, 0) to (30, 15) becomes (10, 5) to (20, 10).
    if (left > x1) {
        y1 = float((left - x1) * (double(y2) - y1) / (double(x2) - x1) + y1);
        x1 = float(left);
    }
    if (edge < x2) {
        y2 = float((edge - x2) * (double(y2) - y1) / (double(x2) - x1) + y2);
        x2 = float(edge);
    }
    double top = i->i_bbox[1], bottom = EdgeBottom(i);
    // Catches a segment that passes the box by diagonally. With rows 11 to 20, the clipped ends 5
    // and 10 above both lie over the top, although the unclipped segment reached down to 15.
    if ((top > y1 && top > y2) || (bottom <= y1 && bottom <= y2)) return false;
    if (!precise || !i->i_precise) return true;
    int32_t sprite;
    CollisionSpriteInfo info;
    if (!UsableSprite(i, &sprite, &info)) return false;
    if (CSkeletonInstance* skeleton = SkeletonOf(i))
        return AskOrTrue(CollisionSkeleton_Services()->line, skeleton, SkeletonPoseOf(i), x1, y1, x2, y2);
    return AskOrTrue(CollisionSprite_Services()->line, sprite, SpritePoseOf(i), RoundToInt(x1), RoundToInt(y1),
                     RoundToInt(x2), RoundToInt(y2));
}

bool Instance_CollisionInstance(CInstance* i, CInstance* other, bool precise) {
    ProfileScope scope(PROFILE_ENGINE, PROFILE_Collision_Instance);
    if (!other || other == i || i->i_marked || other->i_marked) return false;
    if (SkeletonOf(i)) return Instance_CollisionSkeleton(i, other, precise);
    // The arguments are exchanged because the skeleton test expects its first instance to own the
    // skeleton.
    if (SkeletonOf(other)) return Instance_CollisionSkeleton(other, i, precise);
    Instance_RefreshBoundingBox(i);
    Instance_RefreshBoundingBox(other);
    if (!BoxesOverlap(i, other)) return false;
    int32_t sprite, otherSprite;
    CollisionSpriteInfo info, otherInfo;
    // Both sprites must exist and have frames even when the boxes alone decide.
    if (!UsableSprite(i, &sprite, &info) || !UsableSprite(other, &otherSprite, &otherInfo)) return false;
    // One precise sprite of the two is enough to ask for the per-pixel test.
    if (!precise || (!info.precise && !otherInfo.precise)) return true;
    return AskOrTrue(CollisionSprite_Services()->precise, sprite, SpritePoseOf(i), otherSprite, SpritePoseOf(other));
}

bool Instance_CollisionSkeleton(CInstance* i, CInstance* other, bool precise) {
    CSkeletonInstance* skeleton = SkeletonOf(i);
    if (!skeleton || !other) return false;
    // Both skeleton boxes are taken before the refreshes, which then recompute only a box still
    // dirty.
    TakeSkeletonBox(i);
    TakeSkeletonBox(other);
    Instance_RefreshBoundingBox(i);
    Instance_RefreshBoundingBox(other);
    if (!BoxesOverlap(i, other)) return false;
    int32_t otherSprite;
    CollisionSpriteInfo otherInfo, ownInfo;
    // The other instance needs a usable sprite even if it has a skeleton as well.
    if (!UsableSprite(other, &otherSprite, &otherInfo)) return false;
    // The skeleton's own sprite decides, not a mask.
    bool ownPrecise = CollisionSprite_Info(i->i_spriteindex, &ownInfo) && ownInfo.precise;
    if (!precise || (!ownPrecise && !otherInfo.precise)) return true;
    const CollisionSkeletonServices* services = CollisionSkeleton_Services();
    if (CSkeletonInstance* otherSkeleton = SkeletonOf(other))
        return AskOrTrue(services->skeleton, skeleton, SkeletonPoseOf(i), otherSkeleton, SkeletonPoseOf(other));
    // Without a second skeleton, the other side is described by its sprite, its refreshed box and
    // its pose.
    CollisionBox otherBox = {other->i_bbox[0], other->i_bbox[1], other->i_bbox[2], other->i_bbox[3]};
    return AskOrTrue(services->sprite, skeleton, SkeletonPoseOf(i), otherSprite, otherBox, SkeletonPoseOf(other));
}
