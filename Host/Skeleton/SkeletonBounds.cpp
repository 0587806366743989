/*
 * Collects the world polygons of the bounding boxes a skeleton currently shows and answers point
 * and segment queries against them. Update rebuilds everything from the slots, and the queries
 * read only that stored copy, so it must run again after the pose changes. Where polygons overlap,
 * the earliest slot's box is returned.
 */
#include "Host/Skeleton/SkeletonBounds.h"

#include <algorithm>

#include "Host/Skeleton/Skeleton.h"

namespace skel {

void SkeletonBounds::Update(const Skeleton& skeleton) {
    m_polygons.clear();
    m_boxes.clear();
    minX = minY = 0;
    maxX = maxY = 0;
    // The first vertex seeds the joint box; otherwise the zeros set above would stretch it to the
    // origin. With no polygons all four limits stay 0.
    bool first = true;
    std::vector<float> world;
    for (const Slot& slot : skeleton.Slots()) {
        const Attachment* a = slot.attachment;
        if (!a || a->kind != ATTACHMENT_BOUNDING_BOX) continue;
        skeleton.ComputeWorldVertices(slot, *a, world);
        for (size_t i = 0; i + 1 < world.size(); i += 2) {
            if (first) {
                minX = maxX = world[i];
                minY = maxY = world[i + 1];
                first = false;
            }
            minX = std::min(minX, world[i]);
            maxX = std::max(maxX, world[i]);
            minY = std::min(minY, world[i + 1]);
            maxY = std::max(maxY, world[i + 1]);
        }
        // World is copied because the next slot reuses it. Both lists grow together, so one index
        // serves a polygon and its attachment.
        m_polygons.push_back(world);
        m_boxes.push_back(a);
    }
}

// Counts edges crossed by a ray towards larger x. The half-open test on y counts a shared corner
// once and also rules out yi == yj, so the division is never by zero.
bool Polygon_ContainsPoint(const std::vector<float>& p, float x, float y) {
    size_t n = p.size() / 2;
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        float xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
        if ((yi < y) != (yj < y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

// t runs along the segment and u along the edge; both must lie in 0 to 1. A segment wholly inside
// the polygon crosses no edge and gives false.
bool Polygon_IntersectsSegment(const std::vector<float>& p, float x1, float y1, float x2, float y2) {
    size_t n = p.size() / 2;
    if (n < 2) return false;
    float dx = x2 - x1, dy = y2 - y1;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        float x3 = p[2 * j], y3 = p[2 * j + 1], x4 = p[2 * i], y4 = p[2 * i + 1];
        float ex = x4 - x3, ey = y4 - y3;
        float denom = dx * ey - dy * ex;
        if (denom == 0) continue;  // parallel edges do not cross
        float t = ((x3 - x1) * ey - (y3 - y1) * ex) / denom;
        float u = ((x3 - x1) * dy - (y3 - y1) * dx) / denom;
        if (t >= 0 && t <= 1 && u >= 0 && u <= 1) return true;
    }
    return false;
}

const Attachment* SkeletonBounds::ContainsPoint(float x, float y) const {
    for (size_t i = 0; i < m_polygons.size(); ++i)
        if (Polygon_ContainsPoint(m_polygons[i], x, y)) return m_boxes[i];
    return nullptr;
}

const Attachment* SkeletonBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const {
    for (size_t i = 0; i < m_polygons.size(); ++i)
        if (Polygon_IntersectsSegment(m_polygons[i], x1, y1, x2, y2)) return m_boxes[i];
    return nullptr;
}

}  // namespace skel
