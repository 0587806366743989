// Lit, textured 3D primitives built vertex by vertex (d3d_primitive_*,
// d3d_vertex_*) and the shapes built from them (block, cylinder, cone,
// ellipsoid, wall, floor). Every vertex is a VertexPosNormalColourTex.
// Finished primitives go to the batch or, while a model is being recorded,
// to its recorder.
#pragma once

#include <cstdint>

struct GraphicsRecorder;

constexpr int32_t kPrim3DMaxVertices = 1001;

// The recorder that finished primitives go to instead of the batch; null
// for the batch.
extern GraphicsRecorder* g_ModelRecorder;

// texture: -1 none, a texture id, or a texture page entry value; anything
// else draws untextured.
void D3D_PrimitiveBegin(int32_t kind, int64_t texture);
void D3D_PrimitiveEnd();
void D3D_Vertex(float x, float y, float z);
void D3D_VertexColour(float x, float y, float z, int32_t colour, float alpha);
void D3D_VertexTexture(float x, float y, float z, float u, float v);
void D3D_VertexTextureColour(float x, float y, float z, float u, float v, int32_t colour, float alpha);
void D3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz);
void D3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, int32_t colour, float alpha);
void D3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void D3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                   int32_t colour, float alpha);

void D3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                   float vrepeat);
void D3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                      float vrepeat, bool closed, int32_t steps);
void D3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                  float vrepeat, bool closed, int32_t steps);
void D3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                       float vrepeat, int32_t steps);
void D3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                  float vrepeat);
void D3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                   float vrepeat);
