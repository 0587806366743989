/*
 * Applies IK, transform and path constraints to a skeleton whose world transforms are already up
 * to date. IK and local transform constraints change a bone's applied values; path and world
 * transform constraints change its world matrix and position. In both cases applied values and
 * world transform are brought back into agreement and the bones below are updated before the next
 * bone is handled, so later bones see the earlier results. Angles are in degrees except inside the
 * two-bone solver's trigonometry.
 */
#include "Host/Skeleton/SkeletonConstraints.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Host/Skeleton/Skeleton.h"

namespace skel {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegRad = kPi / 180.0f;
constexpr float kRadDeg = 180.0f / kPi;
// Lengths below this count as zero, which keeps them out of divisions and direction tests.
constexpr float kTiny = 1e-6f;

// Brings an angle into -180 to 180, so that mixing a difference turns the short way: 270 becomes
// -90 and -190 becomes 170.
float Wrap180(float degrees) {
    degrees = std::fmod(degrees, 360.0f);
    if (degrees > 180) degrees -= 360;
    else if (degrees < -180) degrees += 360;
    return degrees;
}

float Angle(float x, float y) { return std::atan2(y, x) * kRadDeg; }

// A bone's world matrix with the skeleton's reflections taken out, so that
// angles turn the way the skeleton was made whatever the flips; and back.
struct Unflipped {
    // The bone's x axis is the column (a, c) and its y axis the column (b, d). Reflecting twice
    // cancels out, so Store uses the same factors as the constructor.
    float a, b, c, d;
    Unflipped(const Skeleton& s, const Bone& bone)
        : a(bone.m00 * s.ReflectX()), b(bone.m01 * s.ReflectX()), c(bone.m10 * s.ReflectY()),
          d(bone.m11 * s.ReflectY()) {}
    void Store(const Skeleton& s, Bone& bone) const {
        bone.m00 = a * s.ReflectX(), bone.m01 = b * s.ReflectX();
        bone.m10 = c * s.ReflectY(), bone.m11 = d * s.ReflectY();
    }
    // Turns both axes together, which keeps scales and shear. The new values go to temporaries
    // because each one needs the old ones.
    void Rotate(float degrees) {
        float cs = std::cos(degrees * kDegRad), sn = std::sin(degrees * kDegRad);
        float na = cs * a - sn * c, nb = cs * b - sn * d, nc = sn * a + cs * c, nd = sn * b + cs * d;
        a = na, b = nb, c = nc, d = nd;
    }
    // Turns the y axis alone, which changes the shear but neither scale.
    void RotateY(float degrees) {
        float cs = std::cos(degrees * kDegRad), sn = std::sin(degrees * kDegRad);
        float nb = cs * b - sn * d, nd = sn * b + cs * d;
        b = nb, d = nd;
    }
    float AngleX() const { return Angle(a, c); }
    float AngleY() const { return Angle(b, d); }
    float ScaleX() const { return std::sqrt(a * a + c * c); }
    float ScaleY() const { return std::sqrt(b * b + d * d); }
};

// A bone whose applied values or world transform a constraint set: the
// applied values are brought to match the world transform, the world
// transform is made again from them (with its rotation and scales), and
// the bones below follow.
void Settle(Skeleton& s, Bone& bone, bool worldChanged) {
    // This has to come first: UpdateBoneWorld rebuilds the matrix from the applied values and
    // would otherwise wipe out the change just made to it.
    if (worldChanged) s.UpdateAppliedFromWorld(bone);
    s.UpdateBoneWorld(bone);
    s.UpdateDescendants(bone);
}

struct Frame {
    float a, b, c, d, det;
    // A world vector in the frame's terms.
    void Local(float wx, float wy, float& lx, float& ly) const {
        lx = (d * wx - b * wy) / det;
        ly = (a * wy - c * wx) / det;
    }
};

// Gives false for a frame squashed flat, for example by a zero scale, as Local divides by the
// determinant. Callers then leave the bones as they are.
bool FrameOf(const Skeleton& s, const Bone& bone, Frame& f) {
    float m[4];
    s.InheritedMatrix(bone, m);
    f = {m[0], m[1], m[2], m[3], m[0] * m[3] - m[1] * m[2]};
    return std::fabs(f.det) > 1e-12f;
}

// Turns one bone so that its x axis points at the target, by the share mix.
void SolveOne(Skeleton& s, Bone& bone, float tx, float ty, float mix) {
    Frame f;
    if (!FrameOf(s, bone, f)) return;
    float lx, ly;
    f.Local(tx - bone.worldX, ty - bone.worldY, lx, ly);
    // A target on the bone's own origin gives no direction, so the rotation is kept.
    if (std::fabs(lx) < kTiny && std::fabs(ly) < kTiny) return;
    // The x axis points along rotation plus shearX, so the shear is taken off; a negative scaleX
    // points it backwards, hence the extra half turn. For a target at 90 degrees with scaleX -1
    // and no shear this gives 270, so a bone at 0 turns by -90, or by -45 at mix 0.5.
    float rotation = Angle(lx, ly) - bone.ashearX;
    if (bone.ascaleX < 0) rotation += 180;
    bone.arotation += Wrap180(rotation - bone.arotation) * mix;
    Settle(s, bone, false);
}

// Treats the two bones and the line to the target as a triangle with sides l1, l2 and d, and finds
// the parent's angle by the law of cosines. With l1 = 3, l2 = 4 and d = 5 the cosine is (9 + 25 -
// 16) / 30 = 0.6, so the parent stands about 53 degrees off the target line, on the side bend
// selects.
void SolveTwo(Skeleton& s, Bone& parent, Bone& child, float tx, float ty, float mix, float softness,
              bool bendPositive) {
    // Everything in the terms of the frame the parent bone turns in.
    Frame f;
    if (!FrameOf(s, parent, f)) return;
    float txl, tyl, cxl, cyl, axl, ayl;
    f.Local(tx - parent.worldX, ty - parent.worldY, txl, tyl);
    f.Local(child.worldX - parent.worldX, child.worldY - parent.worldY, cxl, cyl);
    f.Local(child.m00, child.m10, axl, ayl);  // the child's x axis
    const float l1 = std::sqrt(cxl * cxl + cyl * cyl);
    // The bone's set length times the length its x axis has in this frame, so scale counts towards
    // the reach.
    const float l2 = child.data->length * std::sqrt(axl * axl + ayl * ayl);
    float d = std::sqrt(txl * txl + tyl * tyl);
    // With the child sitting on the parent's origin, or the target on it, there is no triangle to
    // solve.
    if (l1 < kTiny || d < kTiny) return SolveOne(s, parent, tx, ty, mix);
    // Softness eases the last stretch before full reach, so the chain
    // does not snap straight.
    if (softness > 0) {
        float start = l1 + l2 - softness;
        // With a full reach of 100 and softness 20, easing starts at 80; a target at 100 is then
        // treated as about 92.6 away, and farther ones approach 100 without passing it.
        if (d > start) d = start + softness * (1 - std::exp(-(d - start) / softness));
    }
    // Outside these limits the three sides form no triangle: beyond the upper one the chain is
    // straight, below the lower one it is folded.
    d = std::clamp(d, std::fabs(l1 - l2), l1 + l2);
    // Bones of equal length allow a distance of zero, which would divide by zero in cosA.
    if (d < kTiny) return;
    // The bend is meant as the skeleton was made: a frame that reflects
    // (after the skeleton's own flips come out) turns it round.
    const float unflippedDet = f.det * s.ReflectX() * s.ReflectY();
    const float bend = (bendPositive ? 1.0f : -1.0f) * (unflippedDet < 0 ? -1.0f : 1.0f);
    const float base = std::atan2(tyl, txl);
    const float cosA = std::clamp((l1 * l1 + d * d - l2 * l2) / (2 * l1 * d), -1.0f, 1.0f);
    const float upper = base - bend * std::acos(cosA);
    // (ex, ey) is the joint between the two bones and (rx, ry) the point to reach, at the clamped
    // distance along the target line.
    const float ex = l1 * std::cos(upper), ey = l1 * std::sin(upper);
    const float rx = d * std::cos(base), ry = d * std::sin(base);
    const float parentTurn = Wrap180((upper - std::atan2(cyl, cxl)) * kRadDeg);
    // The parent's turn already carries the child round, so it is subtracted from the turn the
    // child still needs.
    float childTurn = Wrap180(Angle(rx - ex, ry - ey) - Angle(axl, ayl) - parentTurn);
    // A parent that reflects its child turns the child's rotation the other way.
    const float parentDet = (parent.m00 * parent.m11 - parent.m01 * parent.m10) / f.det;
    if (parentDet < 0) childTurn = -childTurn;
    parent.arotation += parentTurn * mix;
    // The child's world transform is built on its parent's, so the parent has to be remade before
    // the child.
    s.UpdateBoneWorld(parent);
    child.arotation += childTurn * mix;
    s.UpdateBoneWorld(child);
    s.UpdateDescendants(parent);
}

}  // namespace

// A single bone aims at the target; otherwise the list must hold the parent first and the child
// second. The target's position is passed by value, so it stays fixed during the solve even if the
// target lies below a bone being turned.
void IkConstraint_Apply(Skeleton& s, const IkConstraint& c) {
    const IkConstraintData& d = *c.data;
    if (c.mix == 0) return;
    const Bone& target = s.Bones()[size_t(d.target)];
    if (d.bones.size() == 1) {
        SolveOne(s, s.Bones()[size_t(d.bones[0])], target.worldX, target.worldY, c.mix);
    } else {
        SolveTwo(s, s.Bones()[size_t(d.bones[0])], s.Bones()[size_t(d.bones[1])], target.worldX, target.worldY,
                 c.mix, c.softness, c.bendPositive);
    }
}

// Local mode works on applied values, world mode on matrices. Relative adds the target's values to
// the bone's own, while absolute moves the bone towards them by each mix.
void TransformConstraint_Apply(Skeleton& s, const TransformConstraint& c) {
    const TransformConstraintData& d = *c.data;
    const Bone& target = s.Bones()[size_t(d.target)];
    for (int32_t index : d.bones) {
        Bone& bone = s.Bones()[size_t(index)];
        if (d.local) {
            if (d.relative) {
                bone.arotation += (target.arotation + d.offsetRotation) * c.mixRotate;
                bone.ax += (target.ax + d.offsetX) * c.mixX;
                bone.ay += (target.ay + d.offsetY) * c.mixY;
                // Relative scale multiplies by the target's departure from 1: a target scale of
                // 1.5 at mix 0.5 with no offset gives a factor of 1.25, and a mix of 0 leaves the
                // bone unchanged.
                bone.ascaleX *= 1 + (target.ascaleX - 1 + d.offsetScaleX) * c.mixScaleX;
                bone.ascaleY *= 1 + (target.ascaleY - 1 + d.offsetScaleY) * c.mixScaleY;
                bone.ashearY += (target.ashearY + d.offsetShearY) * c.mixShearY;
            } else {
                // Wrapping the difference takes the short way: from -170 to 170 it turns by -20,
                // not by 340.
                bone.arotation += Wrap180(target.arotation + d.offsetRotation - bone.arotation) * c.mixRotate;
                bone.ax += (target.ax + d.offsetX - bone.ax) * c.mixX;
                bone.ay += (target.ay + d.offsetY - bone.ay) * c.mixY;
                bone.ascaleX += (target.ascaleX + d.offsetScaleX - bone.ascaleX) * c.mixScaleX;
                bone.ascaleY += (target.ascaleY + d.offsetScaleY - bone.ascaleY) * c.mixScaleY;
                bone.ashearY += Wrap180(target.ashearY + d.offsetShearY - bone.ashearY) * c.mixShearY;
            }
            Settle(s, bone, false);
            continue;
        }
        // The matrix is edited in this copy, while worldX and worldY are written straight to the
        // bone; Store must come before Settle or the matrix changes are lost.
        Unflipped b(s, bone);
        // Read again for every bone, because settling an earlier one may have moved a target below
        // it.
        const Unflipped t(s, target);
        // The offset is measured along the target's own axes, so it turns and scales with the
        // target.
        const float tx = target.worldX + target.m00 * d.offsetX + target.m01 * d.offsetY;
        const float ty = target.worldY + target.m10 * d.offsetX + target.m11 * d.offsetY;
        // The angle from the target's x axis to its y axis, 90 degrees for an unsheared and
        // unmirrored bone.
        const float targetShear = t.AngleY() - t.AngleX();
        if (d.relative) {
            b.Rotate((t.AngleX() + d.offsetRotation) * c.mixRotate);
            bone.worldX += tx * c.mixX;
            bone.worldY += ty * c.mixY;
            float sx = 1 + (t.ScaleX() - 1 + d.offsetScaleX) * c.mixScaleX;
            float sy = 1 + (t.ScaleY() - 1 + d.offsetScaleY) * c.mixScaleY;
            b.a *= sx, b.c *= sx, b.b *= sy, b.d *= sy;
            b.RotateY(Wrap180(targetShear - 90 + d.offsetShearY) * c.mixShearY);
        } else {
            b.Rotate(Wrap180(t.AngleX() + d.offsetRotation - b.AngleX()) * c.mixRotate);
            bone.worldX += (tx - bone.worldX) * c.mixX;
            bone.worldY += (ty - bone.worldY) * c.mixY;
            // A scale is changed by a factor, so an axis of no length is left alone rather than
            // divided by. From 2 towards 3 at mix 0.5, k = 2.5 / 2 = 1.25.
            if (float s0 = b.ScaleX(); s0 > kTiny) {
                float k = (s0 + (t.ScaleX() + d.offsetScaleX - s0) * c.mixScaleX) / s0;
                b.a *= k, b.c *= k;
            }
            if (float s0 = b.ScaleY(); s0 > kTiny) {
                float k = (s0 + (t.ScaleY() + d.offsetScaleY - s0) * c.mixScaleY) / s0;
                b.b *= k, b.d *= k;
            }
            b.RotateY(Wrap180(targetShear - (b.AngleY() - b.AngleX()) + d.offsetShearY) * c.mixShearY);
        }
        b.Store(s, bone);
        Settle(s, bone, true);
    }
}

namespace {

// A path as a polyline of samples along its cubic segments, measured, so
// that a distance along it gives a point and a direction.
class PathWalk {
public:
    PathWalk(const std::vector<float>& v, const Attachment& path) {
        const size_t count = v.size() / 2;
        // Segment s runs through vertices 3s + 1 to 3s + 4, so neighbours share an end point and
        // vertex 0 is used only when the path closes. Twelve vertices make three segments when
        // open; closed, they make four, the last through 10, 11, 0 and 1.
        const size_t segments = path.closed ? count / 3 : (count >= 3 ? count / 3 - 1 : 0);
        auto at = [&](size_t i, float& x, float& y) {
            i %= count;
            x = v[2 * i], y = v[2 * i + 1];
        };
        // Stored lengths are running totals, each the distance at the end of its segment. With
        // fewer of them than segments, the path is measured instead.
        const bool bySegment = !path.constantSpeed && path.lengths.size() >= segments;
        // Long paths are measured more coarsely, so that a pose's work stays bounded.
        const int steps = segments ? std::clamp(int(kMostSamples / segments), 1, kSteps) : kSteps;
        float reached = 0;
        for (size_t s = 0; s < segments; ++s) {
            float x0, y0, x1, y1, x2, y2, x3, y3;
            at(3 * s + 1, x0, y0);
            at(3 * s + 2, x1, y1);
            at(3 * s + 3, x2, y2);
            at(3 * s + 4, x3, y3);
            const float segmentStart = bySegment ? (s == 0 ? 0 : path.lengths[s - 1]) : reached;
            const float segmentEnd = bySegment ? path.lengths[s] : 0;
            float px = x0, py = y0;
            // Later segments skip k = 0, since that point is the previous segment's last sample.
            for (int k = (s == 0 ? 0 : 1); k <= steps; ++k) {
                float t = float(k) / float(steps), u = 1 - t;
                float x = u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3;
                float y = u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3;
                reached += std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
                px = x, py = y;
                // Without constant speed, a segment's share of the path is
                // its stored length, spread evenly over its parameter.
                float along = bySegment ? segmentStart + (segmentEnd - segmentStart) * t : reached;
                m_points.push_back({x, y, along});
            }
        }
        // The binary search in At needs distances that never decrease, and stored lengths may not
        // keep to that.
        for (size_t i = 1; i < m_points.size(); ++i)
            if (m_points[i].along < m_points[i - 1].along) m_points[i].along = m_points[i - 1].along;
        m_closed = path.closed;
    }

    bool Empty() const { return m_points.size() < 2; }
    // Length and At need samples to read, so callers check Empty first.
    float Length() const { return m_points.back().along; }

    // The point at a distance along the path and the direction there. Past
    // the ends of an open path the end's direction goes on straight; a
    // closed path wraps.
    void At(float distance, float& x, float& y, float& dx, float& dy) const {
        const float length = Length();
        if (m_closed && length > 0) {
            distance = std::fmod(distance, length);
            if (distance < 0) distance += length;
        }
        // Picks the pair of samples i - 1 and i around the distance; i is at least 1 so that the
        // earlier one exists.
        size_t i = 1;
        if (distance >= length) {
            i = m_points.size() - 1;
        } else if (distance > 0) {
            auto it = std::lower_bound(m_points.begin(), m_points.end(), distance,
                                       [](const Sample& p, float v) { return p.along < v; });
            i = std::max<size_t>(1, size_t(it - m_points.begin()));
        }
        const Sample& p = m_points[i - 1];
        const Sample& q = m_points[i];
        dx = q.x - p.x, dy = q.y - p.y;
        float n = std::sqrt(dx * dx + dy * dy);
        // Two samples in the same place leave the direction at zero, which the caller takes as
        // nothing to turn towards.
        if (n > kTiny) dx /= n, dy /= n;
        float span = q.along - p.along;
        float t = span > kTiny ? (distance - p.along) / span : 0;
        if (!m_closed && (distance < 0 || distance > length)) {
            // On an open path of length 100, a distance of 110 lands 10 beyond the last sample
            // along the last direction.
            const Sample& from = distance < 0 ? p : q;
            float beyond = distance < 0 ? distance : distance - length;
            x = from.x + dx * beyond, y = from.y + dy * beyond;
            return;
        }
        x = p.x + (q.x - p.x) * t, y = p.y + (q.y - p.y) * t;
    }

private:
    static constexpr int kSteps = 32;
    static constexpr size_t kMostSamples = 2048;
    struct Sample {
        float x, y, along;
    };
    std::vector<Sample> m_points;
    bool m_closed = false;
};

}  // namespace

// Places the bones along the path in list order, each one spacing further than the one before.
// Nothing happens unless the target slot currently shows a path attachment with at least two
// samples.
void PathConstraint_Apply(Skeleton& s, const PathConstraint& c) {
    const PathConstraintData& d = *c.data;
    const Slot& slot = s.Slots()[size_t(d.targetSlot)];
    if (!slot.attachment || slot.attachment->kind != ATTACHMENT_PATH) return;
    std::vector<float> vertices;
    // Bone world positions leave out the skeleton's own position, so the path's vertices must do
    // so too.
    s.ComputeWorldVertices(slot, *slot.attachment, vertices, false);
    const PathWalk walk(vertices, *slot.attachment);
    if (walk.Empty()) return;
    const float length = walk.Length();
    // In percent mode a position of 0.25 on a path of length 200 starts at 50.
    float distance = d.positionMode == PositionMode::PERCENT ? c.position * length : c.position;
    const float fx = s.ReflectX(), fy = s.ReflectY();
    for (int32_t index : d.bones) {
        Bone& bone = s.Bones()[size_t(index)];
        // Taken before the bone is changed, so the spacing follows the scale it had on arrival.
        const float boneLength = bone.data->length * bone.worldScaleX;
        float space = d.spacingMode == SpacingMode::LENGTH  ? boneLength + c.spacing
                      : d.spacingMode == SpacingMode::FIXED ? c.spacing
                                                            : c.spacing * length;
        float x, y, dx, dy;
        walk.At(distance, x, y, dx, dy);
        float reach = 0;
        if (d.rotateMode != RotateMode::TANGENT) {
            float nx, ny, ndx, ndy;
            // The bone points at the spot one spacing ahead, where the next bone is placed, rather
            // than along the curve's tangent.
            walk.At(distance + space, nx, ny, ndx, ndy);
            dx = nx - x, dy = ny - y;
            reach = std::sqrt(dx * dx + dy * dy);
        }
        bone.worldX += (x - bone.worldX) * c.mixX;
        bone.worldY += (y - bone.worldY) * c.mixY;
        Unflipped b(s, bone);
        if (c.mixRotate != 0 && (dx != 0 || dy != 0)) {
            // The matrix in b has the flips taken out, so the path's direction is reflected the
            // same way before the angles are compared.
            b.Rotate(Wrap180(Angle(dx * fx, dy * fy) + d.offsetRotation - b.AngleX()) * c.mixRotate);
            if (d.rotateMode == RotateMode::CHAIN_SCALE && boneLength > kTiny) {
                // Stretches the bone to span the gap: a reach of 60 for a length of 50 gives k =
                // 1.2 at full mix and 1.1 at half.
                float k = 1 + (reach / boneLength - 1) * c.mixRotate;
                b.a *= k, b.c *= k;
            }
        }
        b.Store(s, bone);
        Settle(s, bone, true);
        distance += space;
    }
}

}  // namespace skel
