// Collisions of instances that show skeleton sprites: the bounding box of
// the posed bounding polygons, and point, line, rectangle, ellipse, sprite
// and skeleton tests against those polygons.
#include <algorithm>
#include <cmath>

#include "Files/Animation/SkeletonInstance.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/WholeFrame.h"

namespace {

constexpr float kDegToRad = 0.017453292f;


// Loop bounds as whole pixels, cut toward zero; a span wider than any room
// is refused so a test never walks without end.
bool Span(float from, float to, int32_t& a, int32_t& b) {
    // Besides bounding the loops, the limit keeps both casts within int32_t, where a float out of
    // range would be undefined. Whole numbers up to 1e7 are also exact in a float, so the pixel
    // loops can turn X and Y back without loss. For example 12.9 becomes 12.
    if (!std::isfinite(from) || !std::isfinite(to) || std::fabs(from) > 1e7f || std::fabs(to) > 1e7f) return false;
    a = int32_t(from);
    b = int32_t(to);
    return true;
}

// A box edge as a whole pixel, rounded; edges of hostile skeletons that lie
// beyond any room (or are not numbers) are held at its bounds rather than
// converted out of range.
int32_t BoxEdge(float v) {
    // std::clamp would let a NaN through to the cast, so it is caught first. For other values 10.4
    // gives 10 and 10.6 gives 11.
    if (std::isnan(v)) return 0;
    return int32_t(std::clamp(v + 0.5f, -1e9f, 1e9f));
}

}  // namespace

// Every test below starts here. The null instance means no animation event runs during a collision
// test, and SetFrame returns at once when the pose is the one already shown. Otherwise the
// instance itself is moved to the new pose, with m_bounds updated to match.
void CSkeletonInstance::Pose(const SkeletonPose& p) {
    SetFrame(Sprite_WholeFrame(p.frame), p.x, p.y, p.xscale, p.yscale, p.angle, nullptr);
}

bool CSkeletonInstance::GetBoundingBox(CollisionBox* out, const SkeletonPose& pose) {
    // Polygons come from the pose, so a skeleton is posed once before its
    // first answer.
    Pose(pose);
    // Without polygons there is no box: out is left untouched and the caller must go by the return
    // value.
    if (m_bounds.PolygonCount() == 0) return false;
    out->left = BoxEdge(m_bounds.minX);
    out->top = BoxEdge(m_bounds.minY);
    out->right = BoxEdge(m_bounds.maxX);
    out->bottom = BoxEdge(m_bounds.maxY);
    return true;
}

bool CSkeletonInstance::CollisionPoint(const SkeletonPose& pose, float px, float py) {
    Pose(pose);
    return m_bounds.ContainsPoint(px, py) != nullptr;
}

bool CSkeletonInstance::CollisionLine(const SkeletonPose& pose, float x1, float y1, float x2, float y2) {
    Pose(pose);
    return m_bounds.IntersectsSegment(x1, y1, x2, y2) != nullptr;
}

bool CSkeletonInstance::CollisionRectangle(const SkeletonPose& pose, float x1, float y1, float x2, float y2) {
    Pose(pose);
    // The diagonal is tried first, then the four sides; the first segment that meets a polygon
    // ends the test.
    const float segments[5][4] = {
        {x1, y1, x2, y2}, {x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1}};
    for (const auto& s : segments)
        if (m_bounds.IntersectsSegment(s[0], s[1], s[2], s[3])) return true;
    return false;
}

bool CSkeletonInstance::CollisionSkeleton(const SkeletonPose& pose, CSkeletonInstance& other,
                                          const SkeletonPose& otherPose) {
    // Both skeletons must be posed before either's bounds are read, since the polygons are in room
    // coordinates for the last pose given.
    Pose(pose);
    other.Pose(otherPose);
    const skel::SkeletonBounds& b = other.Bounds();
    for (int32_t i = 0; i < b.PolygonCount(); ++i) {
        const std::vector<float>& p = b.Polygon(i);
        size_t n = p.size() / 2;
        for (size_t j = 0; j < n; ++j) {
            // The index wraps so that the last corner joins the first: with four corners, j = 3
            // gives k = 0. An empty polygon has n = 0 and never reaches the modulo.
            size_t k = (j + 1) % n;
            if (m_bounds.IntersectsSegment(p[2 * j], p[2 * j + 1], p[2 * k], p[2 * k + 1])) return true;
        }
    }
    return false;
}

bool CSkeletonInstance::CollisionSprite(const SkeletonPose& pose, const CSprite* sprite, const CollisionBox& box,
                                        const SkeletonPose& sp) {
    Pose(pose);
    // A skeleton sprite has no place in this pixel test; two skeletons are compared by
    // CollisionSkeleton.
    if (sprite == nullptr || sprite->m_FrameCount <= 0 || sprite->m_Kind == SPRITE_SKELETON) return false;
    const CollisionMask* mask = sprite->MaskForFrame(Sprite_WholeFrame(sp.frame));
    int32_t x0, x1, y0, y1;
    // Only the overlap of the polygons' box and the sprite's box is walked. Boxes that lie apart,
    // such as a start of 20 and an end of 10, leave the loops with nothing to do.
    if (!Span(std::max(m_bounds.minX, float(box.left)), std::min(float(box.right), m_bounds.maxX), x0, x1) ||
        !Span(std::max(m_bounds.minY, float(box.top)), std::min(float(box.bottom), m_bounds.maxY), y0, y1))
        return false;
    // The angle is negated because each room pixel is turned back into the sprite's own frame, the
    // reverse of how the sprite is placed.
    float a = -sp.angle * kDegToRad;
    float s = std::sin(a), c = std::cos(a);
    float rx = 1.0f / sp.xscale, ry = 1.0f / sp.yscale;
    for (int32_t X = x0; X <= x1; ++X)
        for (int32_t Y = y0; Y <= y1; ++Y) {
            float dx = float(X) - sp.x, dy = float(Y) - sp.y;
            // Undo the position, then the rotation, then the scale, and add the origin. With the
            // sprite at (100, 50), scale 2, no rotation and origin (8, 8), room pixel (110, 54)
            // gives 10 / 2 + 8 = 13 and 4 / 2 + 8 = 10.
            float fu = (s * dy + c * dx) * rx + float(sprite->m_OriginX);
            float fv = (c * dy - s * dx) * ry + float(sprite->m_OriginY);
            // Written as a negated comparison so that NaN is skipped as well. A scale of 0 makes
            // rx or ry infinite, and the products can then be infinite or NaN, neither of which
            // may reach the casts.
            if (!(std::fabs(fu) < 1e7f) || !(std::fabs(fv) < 1e7f)) continue;
            int32_t u = int32_t(fu), v = int32_t(fv);
            if (u < 0 || u >= sprite->m_Width || v < 0 || v >= sprite->m_Height) continue;
            // Without a mask the whole frame rectangle counts as solid.
            if (mask != nullptr) {
                // Cells lie row by row, one per pixel. The product is taken in 64 bits so that it
                // cannot overflow before it is compared with the mask's size.
                int64_t cell = int64_t(v) * sprite->m_Width + u;
                if (cell >= mask->size || mask->cells[cell] == 0) continue;
            }
            if (m_bounds.ContainsPoint(float(X), float(Y))) return true;
        }
    return false;
}

bool CSkeletonInstance::CollisionEllipse(const SkeletonPose& pose, const CollisionBox& e) {
    Pose(pose);
    const skel::SkeletonBounds& b = m_bounds;
    // Centre and radii are whole pixels: a box from 10 to 21 has its centre at 15 and a radius of
    // 5.
    int32_t cx = (e.left + e.right) / 2, cy = (e.top + e.bottom) / 2;
    int32_t rx = (e.right - e.left) / 2, ry = (e.bottom - e.top) / 2;
    // How far the pose's position lies from the left and top of the polygons' box; this takes the
    // place of a sprite origin below.
    float ox = pose.x - b.minX, oy = pose.y - b.minY;
    float W = b.maxX - b.minX, H = b.maxY - b.minY;
    int32_t x0, x1, y0, y1;
    if (!Span(std::max(b.minX, float(e.left)), std::min(b.maxX, float(e.right)), x0, x1) ||
        !Span(std::max(b.minY, float(e.top)), std::min(b.maxY, float(e.bottom)), y0, y1))
        return false;
    bool plain = pose.xscale == 1 && pose.yscale == 1 && std::fabs(pose.angle) < 0.0001f;
    float a = -pose.angle * kDegToRad;
    float s = std::sin(a), c = std::cos(a);
    for (int32_t X = x0; X <= x1; ++X)
        for (int32_t Y = y0; Y <= y1; ++Y) {
            // A flat ellipse (a radius of 0) has no inside but its centre line.
            float ex = rx != 0 ? float(X - cx) / float(rx) : (X == cx ? 0.0f : 2.0f);
            float ey = ry != 0 ? float(Y - cy) / float(ry) : (Y == cy ? 0.0f : 2.0f);
            // With radii 10 and 5, a pixel 6 across and 3 down from the centre gives 0.36 + 0.36 =
            // 0.72 and is inside. The 2.0 used for a flat axis squares to 4, so it always fails
            // here.
            if (ex * ex + ey * ey > 1) continue;
            float u, v;
            if (plain) {
                // pose.x - ox is the box's left edge again, and likewise for y, so without scale
                // or rotation u and v simply count pixels from the box's corner.
                u = float(X) - float(int32_t(pose.x - ox - 0.5f));
                v = float(Y) - float(int32_t(pose.y - oy - 0.5f));
            } else {
                float dx = float(X) - pose.x, dy = float(Y) - pose.y;
                u = std::floor((c * dx + s * dy) / pose.xscale + ox);
                v = std::floor((c * dy - s * dx) / pose.yscale + oy);
            }
            // The test is negated so that a NaN, which a scale of 0 can produce above, is rejected
            // too.
            if (!(u >= 0 && u < W && v >= 0 && v < H)) continue;
            if (b.ContainsPoint(float(X), float(Y))) return true;
        }
    return false;
}
