// The bounding polygons of a posed skeleton: one per slot that shows a
// bounding-box attachment, in world positions, with their joint box.
#pragma once

#include <vector>

#include "Host/Skeleton/SkeletonData.h"

namespace skel {

class Skeleton;

class SkeletonBounds {
public:
    void Update(const Skeleton& skeleton);
    int32_t PolygonCount() const { return int32_t(m_polygons.size()); }
    // x, y pairs.
    const std::vector<float>& Polygon(int32_t i) const { return m_polygons[size_t(i)]; }
    const Attachment* BoundingBox(int32_t i) const { return m_boxes[size_t(i)]; }
    // The box attachment whose polygon holds the point (even-odd), or null.
    const Attachment* ContainsPoint(float x, float y) const;
    // The box attachment whose polygon has an edge the segment crosses, or null.
    const Attachment* IntersectsSegment(float x1, float y1, float x2, float y2) const;

    float minX = 0, minY = 0, maxX = 0, maxY = 0;

private:
    std::vector<std::vector<float>> m_polygons;
    std::vector<const Attachment*> m_boxes;
};

bool Polygon_ContainsPoint(const std::vector<float>& polygon, float x, float y);
bool Polygon_IntersectsSegment(const std::vector<float>& polygon, float x1, float y1, float x2, float y2);

}  // namespace skel
