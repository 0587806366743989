// Triangles cut to a clipping attachment's polygon: the slots drawn from
// the clipping slot up to its end slot show only what lies inside it. The
// polygon may be concave; it is cut into triangles once, and every
// triangle drawn is cut against each of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace skel {

class SkeletonClipper {
public:
    // World x, y pairs; fewer than three vertices clip nothing.
    void Begin(const std::vector<float>& polygon, int32_t endSlot);
    void End() { m_pieces.clear(), m_active = false; }
    bool Active() const { return m_active; }
    // The slot after which clipping ends (-1: the end of the draw order).
    bool EndsAt(int32_t slot) const { return m_active && m_endSlot == slot; }

    // Triangles given by indices into vertices (x, y pairs) and uvs, cut:
    // the result lists whole triangles, three vertices (and their uvs)
    // each, with their texture coordinates carried along the cuts.
    void Clip(const std::vector<float>& vertices, const float* uvs, const uint16_t* indices, size_t count,
              std::vector<float>& outVertices, std::vector<float>& outUVs) const;

private:
    // Convex pieces of the polygon, each a counter-clockwise triangle.
    std::vector<float> m_pieces;
    int32_t m_endSlot = -1;
    bool m_active = false;
};

}  // namespace skel
