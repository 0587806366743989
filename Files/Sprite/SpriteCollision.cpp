// The per-pixel tests instance collisions run once two boxes overlap. The
// float rules (single precision, which tests round down and which cut toward
// zero) are part of what games see: two instances touch or not by them.
#include <cmath>
#include <cstdlib>
#include <utility>

#include "Files/Sprite/Sprite.h"
#include "Files/Debug/Profiler.h"

namespace {

constexpr float kPi = 3.1415927f;
// Below this an angle counts as none in the shape tests.
constexpr float kNoAngle = 0.0001f;

// World pixel -> frame cell for one placed frame.
struct Placement {
    // The fields are plain inputs of the inverse transform: take off the position, turn back by
    // the angle, undo the scale, add the origin.
    int32_t x, y;
    float xscale, yscale;
    float s, c;  // of -angle
    int32_t originX, originY;
    int32_t width, height;

    Placement(const CSprite& sprite, int32_t px, int32_t py, float xs, float ys, float angle, bool rotate)
        : x(px), y(py), xscale(xs), yscale(ys), s(0), c(1), originX(sprite.m_OriginX), originY(sprite.m_OriginY),
          width(sprite.m_Width), height(sprite.m_Height) {
        // Without rotation s and c stay exactly 0 and 1, so no sine rounding enters the mapping.
        if (rotate) {
            // At angle 90, s is -1 and c about 0: a pixel 5 above the position (dy -5) maps 5
            // cells right of the origin, so positive angles turn anticlockwise on screen.
            float a = -angle * kPi / 180.0f;
            s = std::sin(a);
            c = std::cos(a);
        }
    }

    // Rounded down: the shape tests.
    bool CellFloor(int32_t X, int32_t Y, int32_t& u, int32_t& v) const {
        // The subtraction runs in 64 bits, where two far-apart positions cannot overflow. With
        // xscale 2, originX 8 and no rotation, dx 5 gives 10.5 and so column 10.
        float dx = float(int64_t(X) - x), dy = float(int64_t(Y) - y);
        float fu = (dy * s + dx * c) / xscale + float(originX);
        float fv = (dy * c - dx * s) / yscale + float(originY);
        // Inside-tests on the float first: no conversion of a value out of range.
        if (!(fu >= 0 && fu < float(width) && fv >= 0 && fv < float(height))) return false;
        u = int32_t(std::floor(fu));
        v = int32_t(std::floor(fv));
        // float(width) can round up for widths beyond 2^24, so the integers are tested once more.
        return u < width && v < height;
    }

    // Through the reciprocals, cut toward zero: the mask-against-mask test,
    // where a value between -1 and 0 lands in column or row 0.
    bool CellTruncate(int32_t X, int32_t Y, bool rotated, int32_t& u, int32_t& v) const {
        float dx = float(int64_t(X) - x), dy = float(int64_t(Y) - y);
        // Multiplying by a rounded reciprocal can differ in the last bit from the division in
        // CellFloor, so the two forms are not interchangeable.
        float ix = 1.0f / xscale, iy = 1.0f / yscale;
        float fu, fv;
        if (rotated) {
            fu = (dy * s + dx * c) * ix + float(originX);
            fv = (dy * c - dx * s) * iy + float(originY);
        } else {
            fu = dx * ix + float(originX);
            fv = dy * iy + float(originY);
        }
        // The lower limit is -1, not 0: at xscale 2 and origin 0, dx -1 gives -0.5, which is cut
        // to column 0 and accepted here, while CellFloor rejects it. The negated test also turns
        // away the NaN or infinity of a zero scale.
        if (!(fu > -1.0f && fu < float(width) && fv > -1.0f && fv < float(height))) return false;
        u = int32_t(fu);
        v = int32_t(fv);
        return u >= 0 && u < width && v >= 0 && v < height;
    }

    bool CellInteger(int32_t X, int32_t Y, int32_t& u, int32_t& v) const {
        // Exact whole-number mapping, valid just for scale 1 and no angle, which callers establish
        // first.
        int64_t fu = int64_t(X) - x + originX, fv = int64_t(Y) - y + originY;
        if (fu < 0 || fu >= width || fv < 0 || fv >= height) return false;
        u = int32_t(fu);
        v = int32_t(fv);
        return true;
    }
};

bool Solid(const CollisionMask* mask, int32_t width, int32_t u, int32_t v) {
    // A frame without a mask counts as solid throughout. The cell must already be in range, as
    // nothing is checked here.
    return mask == nullptr || mask->cells[size_t(v) * size_t(width) + size_t(u)] != 0;
}

SpriteRect Overlap(const SpriteRect& a, const SpriteRect& b) {
    // Boxes that do not meet give an inverted rectangle: 0 to 9 and 20 to 29 yield left 20 and
    // right 9, so the callers' loops run zero times.
    return {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
            a.bottom < b.bottom ? a.bottom : b.bottom};
}

}  // namespace

// Maps the world pixels shared by both boxes into each frame and stops at the first one solid in
// both. Unlike the shape tests it does not ask m_MasksBuilt: a missing mask makes the whole frame
// solid.
bool CSprite::PreciseCollision(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale,
                               float yscale, float angle, const CSprite* other, int32_t otherFrame,
                               const SpriteRect& otherBox, int32_t otherX, int32_t otherY, float otherXscale,
                               float otherYscale, float otherAngle) const {
    if (other == nullptr || m_FrameCount <= 0 || other->m_FrameCount <= 0) return false;
    ProfileScope scope(PROFILE_ENGINE, PROFILE_PreciseCollision);
    const CollisionMask* maskA = MaskForFrame(frame);
    const CollisionMask* maskB = other->MaskForFrame(otherFrame);
    SpriteRect area = Overlap(box, otherBox);
    bool integer = xscale == 1 && yscale == 1 && otherXscale == 1 && otherYscale == 1 && angle == 0 && otherAngle == 0;
    // One turned sprite sends both through the rotation formula. Angles are compared with exactly
    // 0 here, not with kNoAngle.
    bool rotated = !(angle == 0 && otherAngle == 0);
    Placement a(*this, x, y, xscale, yscale, angle, rotated);
    Placement b(*other, otherX, otherY, otherXscale, otherYscale, otherAngle, rotated);
    // The counters have 64 bits so that stepping past a right edge at the int maximum ends the
    // loop instead of wrapping.
    for (int64_t X = area.left; X <= area.right; ++X)
        for (int64_t Y = area.top; Y <= area.bottom; ++Y) {
            int32_t u, v;
            bool inA = integer ? a.CellInteger(int32_t(X), int32_t(Y), u, v)
                               : a.CellTruncate(int32_t(X), int32_t(Y), rotated, u, v);
            if (!inA || !Solid(maskA, m_Width, u, v)) continue;
            bool inB = integer ? b.CellInteger(int32_t(X), int32_t(Y), u, v)
                               : b.CellTruncate(int32_t(X), int32_t(Y), rotated, u, v);
            if (inB && Solid(maskB, other->m_Width, u, v)) return true;
        }
    return false;
}

bool CSprite::CollisionPoint(int32_t frame, const SpriteRect&, int32_t x, int32_t y, float xscale, float yscale,
                             float angle, int32_t px, int32_t py) const {
    // Without built masks the box overlap found beforehand decides. This comes before the frame
    // count, so even a sprite without frames answers true here.
    if (!m_MasksBuilt) return true;
    if (m_FrameCount <= 0) return false;
    const CollisionMask* mask = MaskForFrame(frame);
    // Angles below kNoAngle are dropped altogether, leaving s at 0 and c at 1.
    Placement p(*this, x, y, xscale, yscale, angle, std::fabs(angle) >= kNoAngle);
    int32_t u, v;
    return p.CellFloor(px, py, u, v) && Solid(mask, m_Width, u, v);
}

bool CSprite::CollisionRectangle(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale,
                                 float yscale, float angle, const SpriteRect& rect) const {
    if (!m_MasksBuilt) return true;
    if (m_FrameCount <= 0) return false;
    const CollisionMask* mask = MaskForFrame(frame);
    SpriteRect area = Overlap(box, rect);
    // The whole-number path ignores s and c. A scaled sprite with a tiny angle goes through
    // CellFloor with that angle's real sine, unlike in CollisionPoint.
    bool integer = xscale == 1 && yscale == 1 && std::fabs(angle) < kNoAngle;
    Placement p(*this, x, y, xscale, yscale, angle, true);
    for (int64_t Y = area.top; Y <= area.bottom; ++Y)
        for (int64_t X = area.left; X <= area.right; ++X) {
            int32_t u, v;
            bool in = integer ? p.CellInteger(int32_t(X), int32_t(Y), u, v) : p.CellFloor(int32_t(X), int32_t(Y), u, v);
            if (in && Solid(mask, m_Width, u, v)) return true;
        }
    return false;
}

bool CSprite::CollisionEllipse(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale,
                               float yscale, float angle, const SpriteRect& ellipse) const {
    if (!m_MasksBuilt) return true;
    if (m_FrameCount <= 0) return false;
    const CollisionMask* mask = MaskForFrame(frame);
    SpriteRect area = Overlap(box, ellipse);
    bool integer = xscale == 1 && yscale == 1 && std::fabs(angle) < kNoAngle;
    Placement p(*this, x, y, xscale, yscale, angle, true);
    // Centre and radius are halved as integers before they become floats: left 0 and right 5 give
    // centre 2 and radius 2, so column 5 falls outside at 1.5. The sums use 64 bits to avoid
    // overflow.
    float cx = float((int64_t(ellipse.left) + ellipse.right) / 2), rx = float((int64_t(ellipse.right) - ellipse.left) / 2);
    float cy = float((int64_t(ellipse.top) + ellipse.bottom) / 2), ry = float((int64_t(ellipse.bottom) - ellipse.top) / 2);
    for (int64_t Y = area.top; Y <= area.bottom; ++Y)
        for (int64_t X = area.left; X <= area.right; ++X) {
            // A radius of 0 gives 0 / 0 on the centre line, which is not
            // greater than 1: only that line is tested then.
            float ex = (float(X) - cx) / rx, ey = (float(Y) - cy) / ry;
            // Tested before the mask, so pixels in the box's corners outside the ellipse cannot
            // hit.
            if (ex * ex + ey * ey > 1.0f) continue;
            int32_t u, v;
            bool in = integer ? p.CellInteger(int32_t(X), int32_t(Y), u, v) : p.CellFloor(int32_t(X), int32_t(Y), u, v);
            if (in && Solid(mask, m_Width, u, v)) return true;
        }
    return false;
}

bool CSprite::CollisionLine(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale,
                            float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    if (!m_MasksBuilt) return true;
    if (m_FrameCount <= 0) return false;
    // Past this branch both differences are nonzero, so neither slope below divides by zero.
    if (x1 == x2 || y1 == y2) {
        SpriteRect rect = {x1, y1 < y2 ? y1 : y2, x2, y1 < y2 ? y2 : y1};
        return CollisionRectangle(frame, box, x, y, xscale, yscale, angle, rect);
    }
    const CollisionMask* mask = MaskForFrame(frame);
    Placement p(*this, x, y, xscale, yscale, angle, true);
    auto hit = [&](float X, float Y) {
        if (!(std::fabs(X) < 2e9f && std::fabs(Y) < 2e9f)) return false;
        int32_t u, v;
        // The line's point is not rounded: the mapping takes it as a float.
        float dx = X - float(x), dy = Y - float(y);
        // The same inverse mapping and rounding as CellFloor, repeated because that one takes
        // whole world pixels.
        float fu = (dy * p.s + dx * p.c) / xscale + float(m_OriginX);
        float fv = (dy * p.c - dx * p.s) / yscale + float(m_OriginY);
        if (!(fu >= 0 && fu < float(m_Width) && fv >= 0 && fv < float(m_Height))) return false;
        u = int32_t(std::floor(fu));
        v = int32_t(std::floor(fv));
        return u < m_Width && v < m_Height && Solid(mask, m_Width, u, v);
    };
    // Steps along the longer axis so that the samples leave no gaps. From 0, 0 to 4, 10 the rows
    // are walked with k = 0.4, and row 5 tests x = 2.0. Equal lengths take the other branch.
    if (std::llabs(int64_t(x2) - x1) < std::llabs(int64_t(y2) - y1)) {
        int32_t xa = x1, ya = y1, xb = x2, yb = y2;
        // The ends are swapped as pairs, which keeps the same line while the loop can count
        // upward.
        if (yb < ya) std::swap(xa, xb), std::swap(ya, yb);
        float k = float(int64_t(xb) - xa) / float(int64_t(yb) - ya);
        // Clipping to the box moves just the first and last row. X is still measured from ya, so
        // the line does not shift, and hit rejects points beside the frame.
        for (int64_t Y = ya > box.top ? ya : box.top; Y <= (yb < box.bottom ? yb : box.bottom); ++Y)
            if (hit(float(Y - ya) * k + float(xa), float(Y))) return true;
    } else {
        if (x2 < x1) std::swap(x1, x2), std::swap(y1, y2);
        // The same walk by columns: from 0, 0 to 10, 4 the slope is 0.4, and column 5 tests y =
        // 2.0.
        float k = float(int64_t(y2) - y1) / float(int64_t(x2) - x1);
        for (int64_t X = x1 > box.left ? x1 : box.left; X <= (x2 < box.right ? x2 : box.right); ++X)
            if (hit(float(X), float(X - x1) * k + float(y1))) return true;
    }
    return false;
}
