// Triangle lists that are runs of quads, each written as the batcher's
// textured quads are: top left, top right, bottom right, bottom right,
// bottom left, top left. Such a list holds each quad's corners once in four
// vertices, drawn through a shared index list: a third less to upload and
// to shade, for the same two triangles a quad.
#pragma once

#include <cstdint>

namespace gfx {

// The most quads one indexed draw takes (their corners fit 16-bit indices).
constexpr int32_t kMaxIndexedQuads = 16384;

// Whether every six vertices of the list (of stride bytes each) repeat their
// third as their fourth and their first as their sixth.
bool QuadList_Matches(const void* vertices, int32_t vertexCount, int32_t stride);
// Writes each quad's four corners (top left, top right, bottom right,
// bottom left) from a list that matches.
void QuadList_Compact(void* corners, const void* vertices, int32_t quads, int32_t stride);
// Six indices a quad into its four corners, for kMaxIndexedQuads quads.
void QuadList_Indices(uint16_t* indices);

}  // namespace gfx
