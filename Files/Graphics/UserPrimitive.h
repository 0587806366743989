// The primitive that scripts build vertex by vertex (draw_primitive_begin,
// draw_vertex..., draw_primitive_end): up to 1001 VertexPosColourTex
// vertices of one kind (1 point list .. 6 triangle fan), optionally on a
// texture. End submits them as one AllocVerts block; the vertices stay, so
// a second end submits them again until the next begin.
#pragma once

#include <cstdint>

constexpr int32_t kUserPrimitiveMaxVertices = 1001;

// texture: -1 for none, a texture id, or a texture page entry value handed
// out to scripts. Anything else is the fatal script error "Illegal texture
// supplied." and the primitive draws untextured.
void Draw_PrimitiveBegin(int32_t kind, int64_t texture);
void Draw_Vertex(float x, float y);
void Draw_VertexColour(float x, float y, int32_t colour, float alpha);
// (u, v) are 0..1 over the texture or, for a page entry, over the entry's
// frame.
void Draw_VertexTexture(float x, float y, float u, float v);
void Draw_VertexTextureColour(float x, float y, float u, float v, int32_t colour, float alpha);
// Submits the whole primitives collected: a trailing partial primitive (the
// fifth vertex of a triangle list) is left out, so it never joins the next
// batch's vertices.
void Draw_PrimitiveEnd();
