/*
 * Shrinks lists of two-triangle quads from six vertices to four corners, drawn through one fixed
 * index pattern; compacting is lossless only for lists that pass the match test.
 */
#include "Host/GLES/QuadList.h"

#include <cstring>

namespace gfx {

bool QuadList_Matches(const void* vertices, int32_t vertexCount, int32_t stride) {
    if (vertexCount < 6 || vertexCount % 6 != 0 || stride <= 0) return false;
    const auto* v = static_cast<const unsigned char*>(vertices);
    const size_t s = size_t(stride);
    // Vertex 3 must repeat 2 and vertex 5 repeat 0 bit for bit, so 0.0 against -0.0 fails.
    for (int32_t q = 0; q < vertexCount / 6; ++q, v += 6 * s)
        if (std::memcmp(v + 3 * s, v + 2 * s, s) != 0 || std::memcmp(v + 5 * s, v, s) != 0) return false;
    return true;
}

void QuadList_Compact(void* corners, const void* vertices, int32_t quads, int32_t stride) {
    auto* out = static_cast<unsigned char*>(corners);
    const auto* v = static_cast<const unsigned char*>(vertices);
    const size_t s = size_t(stride);
    for (int32_t q = 0; q < quads; ++q, v += 6 * s, out += 4 * s) {
        std::memcpy(out, v, 3 * s);
        // Vertex 4 becomes corner 3; 3 and 5 are dropped unchecked.
        std::memcpy(out + 3 * s, v + 4 * s, s);
    }
}

void QuadList_Indices(uint16_t* indices) {
    static constexpr uint16_t kCorner[6] = {0, 1, 2, 2, 3, 0};
    // Quad 1 gives 4, 5, 6, 6, 7, 4; past 16384 quads the 16-bit indices would wrap.
    for (int32_t q = 0; q < kMaxIndexedQuads; ++q)
        for (int k = 0; k < 6; ++k) *indices++ = uint16_t(q * 4 + kCorner[k]);
}

}  // namespace gfx
