/*
 * Cuts textured triangles to a polygon that may be concave. Begin splits the polygon once into
 * counter-clockwise triangles by ear clipping; Clip then cuts each incoming triangle against each
 * of those pieces and writes the remains as plain triangles. The counter-clockwise order matters
 * throughout, because "inside" means a cross product of zero or more along every edge.
 */
#include "Host/Skeleton/SkeletonClipping.h"

#include <array>
#include <cmath>

namespace skel {

namespace {

using Point = std::array<float, 4>;  // x, y, u, v

// Twice the signed area of the triangle a, b, c: positive when it is counter-clockwise, zero when
// the points are in line.
float Cross(float ax, float ay, float bx, float by, float cx, float cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

bool InTriangle(float px, float py, const float* t) {
    return Cross(t[0], t[1], t[2], t[3], px, py) >= 0 && Cross(t[2], t[3], t[4], t[5], px, py) >= 0 &&
           Cross(t[4], t[5], t[0], t[1], px, py) >= 0;
}

// Ear clipping: the polygon (either winding) into counter-clockwise triangles.
void Triangulate(const std::vector<float>& polygon, std::vector<float>& out) {
    size_t n = polygon.size() / 2;
    float area = 0;
    // The shoelace sum, twice the signed area: the square (0,0), (1,0), (1,1), (0,1) gives 2. A
    // negative sum means clockwise, and the index list below is then filled backwards.
    for (size_t i = 0, j = n - 1; i < n; j = i++) area += polygon[2 * j] * polygon[2 * i + 1] - polygon[2 * i] * polygon[2 * j + 1];
    std::vector<size_t> left(n);
    for (size_t i = 0; i < n; ++i) left[i] = area >= 0 ? i : n - 1 - i;
    auto x = [&](size_t k) { return polygon[2 * left[k]]; };
    auto y = [&](size_t k) { return polygon[2 * left[k] + 1]; };
    // Each round removes one corner or stops the loop, so it always ends.
    while (left.size() > 3) {
        size_t m = left.size();
        bool cut = false;
        for (size_t i = 0; i < m; ++i) {
            size_t a = (i + m - 1) % m, b = i, c = (i + 1) % m;
            if (Cross(x(a), y(a), x(b), y(b), x(c), y(c)) <= 0) continue;  // a reflex corner
            // The corners are copied out before the erase, since x and y look them up through
            // left.
            const float t[6] = {x(a), y(a), x(b), y(b), x(c), y(c)};
            bool empty = true;
            for (size_t k = 0; k < m && empty; ++k)
                if (k != a && k != b && k != c && InTriangle(x(k), y(k), t)) empty = false;
            if (!empty) continue;
            out.insert(out.end(), t, t + 6);
            left.erase(left.begin() + std::ptrdiff_t(b));
            cut = true;
            break;
        }
        // A polygon with no ear left (it crosses itself) keeps what was cut.
        if (!cut) break;
    }
    if (left.size() == 3 && Cross(x(0), y(0), x(1), y(1), x(2), y(2)) > 0) {
        const float t[6] = {x(0), y(0), x(1), y(1), x(2), y(2)};
        out.insert(out.end(), t, t + 6);
    }
}

// One convex polygon against one counter-clockwise triangle.
std::vector<Point> ClipConvex(std::vector<Point> subject, const float* t) {
    // Keeps what lies on the inner side of each triangle edge in turn (Sutherland-Hodgman), each
    // pass working on the result of the last.
    for (int e = 0; e < 3 && !subject.empty(); ++e) {
        const float ax = t[2 * e], ay = t[2 * e + 1], bx = t[(2 * e + 2) % 6], by = t[(2 * e + 3) % 6];
        std::vector<Point> kept;
        for (size_t i = 0; i < subject.size(); ++i) {
            const Point& p = subject[i];
            const Point& q = subject[(i + 1) % subject.size()];
            float dp = Cross(ax, ay, bx, by, p[0], p[1]), dq = Cross(ax, ay, bx, by, q[0], q[1]);
            if (dp >= 0) kept.push_back(p);
            if ((dp >= 0) != (dq >= 0)) {
                // p and q lie on different sides, so dp - dq is not zero. With dp = 3 and dq = -1
                // the cut falls at s = 0.75 of the way to q, and the texture coordinates are
                // blended by the same share.
                float s = dp / (dp - dq);
                kept.push_back({p[0] + (q[0] - p[0]) * s, p[1] + (q[1] - p[1]) * s, p[2] + (q[2] - p[2]) * s,
                                p[3] + (q[3] - p[3]) * s});
            }
        }
        subject = std::move(kept);
    }
    return subject;
}

}  // namespace

// A polygon of three or more vertices but no area still activates clipping; it yields no pieces,
// so Clip then returns nothing.
void SkeletonClipper::Begin(const std::vector<float>& polygon, int32_t endSlot) {
    m_pieces.clear();
    m_endSlot = endSlot;
    m_active = polygon.size() >= 6;
    if (m_active) Triangulate(polygon, m_pieces);
}

// The outputs are cleared first, so outVertices must not be the same vector as vertices. Indices
// left over after the last whole triangle are ignored.
void SkeletonClipper::Clip(const std::vector<float>& vertices, const float* uvs, const uint16_t* indices,
                           size_t count, std::vector<float>& outVertices, std::vector<float>& outUVs) const {
    outVertices.clear();
    outUVs.clear();
    for (size_t i = 0; i + 2 < count; i += 3) {
        std::vector<Point> triangle;
        for (size_t k = 0; k < 3; ++k) {
            size_t v = indices[i + k];
            triangle.push_back({vertices[2 * v], vertices[2 * v + 1], uvs[2 * v], uvs[2 * v + 1]});
        }
        for (size_t p = 0; p + 5 < m_pieces.size(); p += 6) {
            // ClipConvex takes its subject by value, so the same triangle can be cut again by the
            // next piece.
            std::vector<Point> cut = ClipConvex(triangle, &m_pieces[p]);
            // The cut polygon is convex: a fan from its first corner.
            for (size_t k = 1; k + 1 < cut.size(); ++k)
                for (const Point* q : {&cut[0], &cut[k], &cut[k + 1]}) {
                    outVertices.push_back((*q)[0]);
                    outVertices.push_back((*q)[1]);
                    outUVs.push_back((*q)[2]);
                    outUVs.push_back((*q)[3]);
                }
        }
    }
}

}  // namespace skel
