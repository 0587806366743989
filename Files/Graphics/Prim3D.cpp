/*
 * Builds lit, textured primitives in one shared vertex list, g_Prim, and draws block, cylinder,
 * cone, ellipsoid, wall and floor shapes through that same list. D3D_PrimitiveBegin empties the
 * list and resolves the texture, the vertex calls append to it, and D3D_PrimitiveEnd submits it to
 * the model recorder if one is set, otherwise to the vertex batch. A list that fills up is
 * submitted midway and continued. Since there is only one list, drawing a shape between a begin
 * and its end replaces the unfinished primitive.
 */
#include "Files/Graphics/Prim3D.h"

#include <cmath>
#include <cstring>

#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Model3D.h"
#include "Files/Graphics_API/RenderStateCache.h"
#include "Files/Graphics_API/TexturePage.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Host/GLES/GfxDevice.h"

GraphicsRecorder* g_ModelRecorder = nullptr;

namespace {

constexpr float kPi = 3.1415927f;

// The one primitive under construction. Its settings hold from one begin to the next, so vertices
// added after an end without a new begin still join the old list.
struct Prim3D {
    VertexPosNormalColourTex vertices[kPrim3DMaxVertices];
    int32_t count = 0;
    int32_t kind = 0;
    // Vertices held before a split; kept below the array size, so the vertex that triggers a split
    // never lands outside.
    int32_t limit = 1000;
    int32_t texture = -1;
    // The entry's rectangle and its page's size, copied at begin: the
    // entry may go before the primitive ends.
    bool hasEntry = false;
    float entryX = 0, entryY = 0, entryW = 0, entryH = 0;
    float pageWidth = 1, pageHeight = 1;
} g_Prim;

// The draw colour as plain vertices carry it: bit 0 clear marks "took the
// draw colour" for model recolouring.
uint32_t DrawColour() { return g_DrawColour & ~1u; }
uint32_t GivenColour(int32_t colour, float alpha) {
    return Colour_ToARGB(colour | 1, Colour_AlphaToByte(alpha));
}

// A split must fall between whole primitives: 999 is a multiple of 3 for triangle lists, and 1000
// is even, which suits line lists and keeps strip winding.
int32_t LimitOf(int32_t kind) { return kind == gfx::kTriangleList ? 999 : 1000; }

void Submit() {
    Prim3D& p = g_Prim;
    // An unknown kind or an empty list is dropped without a report. The count is left as it was;
    // begin is what resets it.
    if (p.kind < gfx::kPointList || p.kind > gfx::kTriangleFan || p.count < 1) return;
    // The recorder receives no texture, only vertices whose u and v are already mapped to the
    // page.
    if (g_ModelRecorder) return GraphicsRecorderAddPrimitive(g_ModelRecorder, p.kind, p.count, p.vertices);
    TexturePage* page = Texture_Exists(p.texture) ? Texture_Get(p.texture) : nullptr;
    // The 36 is the byte size of a vertex (nine 4-byte values) and must match the sizeof used in
    // the copy below. When no space is given, the primitive is skipped.
    auto* v = static_cast<VertexPosNormalColourTex*>(AllocVerts(p.kind, page, 36, p.count));
    if (v) std::memcpy(v, p.vertices, sizeof(VertexPosNormalColourTex) * size_t(p.count));
}

// The list is full: what is in it is submitted and it restarts with the
// vertices the primitive continues from.
void Split() {
    // Runs only when another vertex is about to arrive, so the few vertices carried over are not
    // submitted on their own.
    Prim3D& p = g_Prim;
    Submit();
    int32_t n = p.count;
    VertexPosNormalColourTex* v = p.vertices;
    switch (p.kind) {
        case gfx::kLineStrip:
            // The last point becomes the first, so the line goes on without a gap.
            v[0] = v[n - 1];
            p.count = 1;
            break;
        case gfx::kTriangleStrip:
            // With 1000 vertices the next triangle would have been number 998, an even one;
            // restarting it as number 0 keeps its winding.
            if (n % 2 == 0) {
                v[0] = v[n - 2], v[1] = v[n - 1];
                p.count = 2;
            } else {
                // A degenerate triangle keeps the winding of those that follow.
                VertexPosNormalColourTex a = v[n - 2], b = v[n - 1];
                v[0] = a, v[1] = a, v[2] = b;
                p.count = 3;
            }
            break;
        case gfx::kTriangleFan:
            // The centre stays in v[0]; only the last rim vertex has to move next to it.
            v[1] = v[n - 1];
            p.count = 2;
            break;
        // Lists share no vertices between primitives, so they restart empty.
        default: p.count = 0; break;
    }
}

void Append(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v) {
    Prim3D& p = g_Prim;
    if (p.count >= p.limit) Split();
    if (p.count >= kPrim3DMaxVertices) p.count = 0;
    p.vertices[p.count++] = {x, y, z, nx, ny, nz, colour, u, v};
}

// Maps u and v from the entry's rectangle to the whole page. With an entry at x 64, 128 wide, on a
// page 512 wide, u 0.5 becomes (128 * 0.5 + 64) / 512 = 0.25. Without an entry they pass through
// unchanged.
void ComputeUV(float& u, float& v) {
    const Prim3D& p = g_Prim;
    if (!p.hasEntry) return;
    u = (p.entryW * u + p.entryX) / p.pageWidth;
    v = (p.entryH * v + p.entryY) / p.pageHeight;
}

void AppendTextured(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v) {
    ComputeUV(u, v);
    Append(x, y, z, nx, ny, nz, colour, u, v);
}

// ---- shapes ----

// Every shape draws alone with texture repeat on, and leaves the batch and
// the repeat setting as it found them.
struct ShapeScope {
    bool repeat;
    ShapeScope() : repeat(GR_GetTextureRepeat()) {
        // What was batched earlier has to be drawn before repeat changes, or it would be drawn
        // with the shape's setting.
        FlushBatch();
        GR_SetTextureRepeat(true);
    }
    ~ShapeScope() {
        // The shape's own vertices must go out while repeat is still on. As a destructor this also
        // covers the early returns of wall and floor.
        FlushBatch();
        GR_SetTextureRepeat(repeat);
    }
};

// Cosines and sines of a full circle, shared by the round shapes. Steps are held between 3 and
// 128, and steps + 1 points are stored, so the last repeats the first to close the ring and can
// carry its own u: 4 steps give 0, 90, 180, 270 and 360 degrees.
struct Ring {
    float c[129], s[129];
    int32_t steps;
    explicit Ring(int32_t n) : steps(n < 3 ? 3 : n > 128 ? 128 : n) {
        for (int32_t i = 0; i <= steps; ++i) {
            float a = float(i) * 2.0f * kPi / float(steps);
            c[i] = std::cos(a);
            s[i] = std::sin(a);
        }
    }
};

void Vertex(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    AppendTextured(x, y, z, nx, ny, nz, DrawColour(), u, v);
}

// The bottom cap of cylinders and cones: a fan at z1 facing down.
void BottomCap(const Ring& r, int64_t texture, float cx, float cy, float rx, float ry, float z1) {
    D3D_PrimitiveBegin(gfx::kTriangleFan, texture);
    Vertex(cx, cy, z1, 0, 0, -1, 0, 0);
    // Walks the ring backwards, so the winding is the reverse of the cylinder's top cap and
    // matches the downward normal.
    for (int32_t i = r.steps; i >= 0; --i) Vertex(cx + r.c[i] * rx, cy + r.s[i] * ry, z1, 0, 0, -1, 0, 0);
    D3D_PrimitiveEnd();
}

}  // namespace

void D3D_PrimitiveBegin(int32_t kind, int64_t texture) {
    Prim3D& p = g_Prim;
    p.count = 0;
    p.kind = kind;
    p.limit = LimitOf(kind);
    // Everything is reset before the texture is looked at, so each early return below leaves an
    // untextured primitive and nothing of the previous one.
    p.texture = -1;
    p.hasEntry = false;
    p.pageWidth = p.pageHeight = 1;
    int32_t id = -1;
    TexturePageEntry* entry = nullptr;
    // Values are resolved through the texture table and the register of
    // entries, never used as addresses on trust; others draw untextured.
    if (texture == -1 || !Texture_ResolveValue(texture, id, entry)) return;
    if (entry) {
        id = entry->texture;
        const TexturePage* page = Texture_Exists(id) ? Texture_Get(id) : nullptr;
        // An entry whose page does not exist leaves hasEntry false as well, so u and v stay
        // unmapped.
        if (!page) return;
        p.hasEntry = true;
        p.entryX = entry->x, p.entryY = entry->y, p.entryW = entry->targetW, p.entryH = entry->targetH;
        p.pageWidth = float(TexturePage_Width(page));
        p.pageHeight = float(TexturePage_Height(page));
    }
    p.texture = id;
}

void D3D_PrimitiveEnd() { Submit(); }

void D3D_Vertex(float x, float y, float z) { Append(x, y, z, 0, 0, 0, DrawColour(), 0, 0); }
void D3D_VertexColour(float x, float y, float z, int32_t colour, float alpha) {
    Append(x, y, z, 0, 0, 0, GivenColour(colour, alpha), 0, 0);
}
void D3D_VertexTexture(float x, float y, float z, float u, float v) {
    AppendTextured(x, y, z, 0, 0, 0, DrawColour(), u, v);
}
void D3D_VertexTextureColour(float x, float y, float z, float u, float v, int32_t colour, float alpha) {
    AppendTextured(x, y, z, 0, 0, 0, GivenColour(colour, alpha), u, v);
}
void D3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz) {
    Append(x, y, z, nx, ny, nz, DrawColour(), 0, 0);
}
void D3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, int32_t colour, float alpha) {
    Append(x, y, z, nx, ny, nz, GivenColour(colour, alpha), 0, 0);
}
void D3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    AppendTextured(x, y, z, nx, ny, nz, DrawColour(), u, v);
}
void D3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                   int32_t colour, float alpha) {
    AppendTextured(x, y, z, nx, ny, nz, GivenColour(colour, alpha), u, v);
}

// Twelve separate triangles, since each face needs its own normal at the shared corners. The
// normals are fixed, so they point outwards only when x1 < x2, y1 < y2 and z1 < z2; the corner
// order then winds every face the same way about its normal.
void D3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v) {
    ShapeScope scope;
    D3D_PrimitiveBegin(gfx::kTriangleList, texture);
    // Each face: its normal, then six (corner, u, v) in order.
    struct Corner {
        float x, y, z, u, v;
    };
    auto face = [](float nx, float ny, float nz, const Corner (&c)[6]) {
        for (const Corner& k : c) Vertex(k.x, k.y, k.z, nx, ny, nz, k.u, k.v);
    };
    face(0, 0, -1, {{x1, y1, z1, 0, 0}, {x1, y2, z1, 0, v}, {x2, y2, z1, h, v},
                    {x2, y2, z1, h, v}, {x2, y1, z1, h, 0}, {x1, y1, z1, 0, 0}});
    face(0, 0, 1, {{x1, y1, z2, 0, 0}, {x2, y1, z2, h, 0}, {x2, y2, z2, h, v},
                   {x2, y2, z2, h, v}, {x1, y2, z2, 0, v}, {x1, y1, z2, 0, 0}});
    face(0, 1, 0, {{x1, y2, z1, 0, 0}, {x1, y2, z2, 0, v}, {x2, y2, z2, h, v},
                   {x2, y2, z2, h, v}, {x2, y2, z1, h, 0}, {x1, y2, z1, 0, 0}});
    face(1, 0, 0, {{x2, y2, z1, 0, 0}, {x2, y2, z2, 0, v}, {x2, y1, z2, h, v},
                   {x2, y1, z2, h, v}, {x2, y1, z1, h, 0}, {x2, y2, z1, 0, 0}});
    face(0, -1, 0, {{x2, y1, z1, 0, 0}, {x2, y1, z2, 0, v}, {x1, y1, z2, h, v},
                    {x1, y1, z2, h, v}, {x1, y1, z1, h, 0}, {x2, y1, z1, 0, 0}});
    face(-1, 0, 0, {{x1, y1, z1, 0, 0}, {x1, y1, z2, 0, v}, {x1, y2, z2, h, v},
                    {x1, y2, z2, h, v}, {x1, y2, z1, h, 0}, {x1, y1, z1, 0, 0}});
    D3D_PrimitiveEnd();
}

void D3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                      bool closed, int32_t steps) {
    ShapeScope scope;
    Ring r(steps);
    float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
    if (closed) {
        D3D_PrimitiveBegin(gfx::kTriangleFan, texture);
        Vertex(cx, cy, z2, 0, 0, 1, 0, v);
        for (int32_t i = 0; i <= r.steps; ++i) Vertex(cx + r.c[i] * rx, cy + r.s[i] * ry, z2, 0, 0, 1, 0, v);
        D3D_PrimitiveEnd();
    }
    D3D_PrimitiveBegin(gfx::kTriangleStrip, texture);
    for (int32_t i = 0; i <= r.steps; ++i) {
        // u runs from 0 to h around the side: with 4 steps and h 2 it takes 0, 0.5, 1, 1.5 and 2.
        float px = cx + r.c[i] * rx, py = cy + r.s[i] * ry, u = float(i) * h / float(r.steps);
        Vertex(px, py, z2, r.c[i], r.s[i], 0, u, v);
        Vertex(px, py, z1, r.c[i], r.s[i], 0, u, 0);
    }
    D3D_PrimitiveEnd();
    if (closed) BottomCap(r, texture, cx, cy, rx, ry, z1);
}

void D3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                  bool closed, int32_t steps) {
    ShapeScope scope;
    Ring r(steps);
    float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
    D3D_PrimitiveBegin(gfx::kTriangleStrip, texture);
    for (int32_t i = 0; i <= r.steps; ++i) {
        float u = float(i) * h / float(r.steps);
        // The tip is repeated for every step so that each side triangle gets a u of its own there;
        // every other triangle of the strip has no area.
        Vertex(cx, cy, z2, 0, 0, 1, u, v);
        Vertex(cx + r.c[i] * rx, cy + r.s[i] * ry, z1, r.c[i], r.s[i], 0, u, 0);
    }
    D3D_PrimitiveEnd();
    if (closed) BottomCap(r, texture, cx, cy, rx, ry, z1);
}

void D3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                       int32_t steps) {
    ShapeScope scope;
    Ring r(steps);
    float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, cz = (z1 + z2) / 2;
    float rx = (x2 - x1) / 2, ry = (y2 - y1) / 2, rz = (z2 - z1) / 2;
    // Half as many bands as steps, rounded up: 24 steps give 12 bands, 5 give 3. Each band is a
    // strip of its own between two angles counted from the top, where z is z2 and the texture's v
    // is 0.
    int32_t rings = (r.steps + 1) / 2;
    for (int32_t k = 0; k < rings; ++k) {
        float t0 = float(k) * kPi / float(rings), t1 = float(k + 1) * kPi / float(rings);
        float s0 = std::sin(t0), c0 = std::cos(t0), s1 = std::sin(t1), c1 = std::cos(t1);
        float v0 = float(k) * v / float(rings), v1 = float(k + 1) * v / float(rings);
        D3D_PrimitiveBegin(gfx::kTriangleStrip, texture);
        for (int32_t i = 0; i <= r.steps; ++i) {
            float u = float(i) * h / float(r.steps);
            Vertex(cx + r.c[i] * s0 * rx, cy + r.s[i] * s0 * ry, cz + c0 * rz, r.c[i] * s0, r.s[i] * s0, c0, u, v0);
            Vertex(cx + r.c[i] * s1 * rx, cy + r.s[i] * s1 * ry, cz + c1 * rz, r.c[i] * s1, r.s[i] * s1, c1, u, v1);
        }
        D3D_PrimitiveEnd();
    }
}

void D3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v) {
    ShapeScope scope;
    float dx = x2 - x1, dy = y2 - y1, len = std::sqrt(dx * dx + dy * dy);
    // Equal ends in x and y give no direction, and the division for the normal would be by zero.
    if (len == 0) return;
    // The wall's direction turned a quarter in the xy plane: a wall from (0, 0) to (10, 0) gets
    // the normal (0, -1).
    float nx = dy / len, ny = -dx / len;
    D3D_PrimitiveBegin(gfx::kTriangleFan, texture);
    Vertex(x1, y1, z1, nx, ny, 0, 0, 0);
    Vertex(x2, y2, z1, nx, ny, 0, h, 0);
    Vertex(x2, y2, z2, nx, ny, 0, h, v);
    Vertex(x1, y1, z2, nx, ny, 0, 0, v);
    D3D_PrimitiveEnd();
}

void D3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v) {
    ShapeScope scope;
    float dx = x2 - x1, dz = z2 - z1, len = std::sqrt(dx * dx + dz * dz);
    if (len == 0) return;
    // The floor slopes from z1 at x1 to z2 at x2, and the normal leans with it: 3 along x and 4 up
    // in z give (-0.8, 0, 0.6), a flat floor with x1 < x2 gives (0, 0, 1).
    float nx = -dz / len, nz = dx / len;
    D3D_PrimitiveBegin(gfx::kTriangleFan, texture);
    Vertex(x1, y1, z1, nx, 0, nz, 0, 0);
    Vertex(x1, y2, z1, nx, 0, nz, 0, v);
    Vertex(x2, y2, z2, nx, 0, nz, h, v);
    Vertex(x2, y1, z2, nx, 0, nz, h, 0);
    D3D_PrimitiveEnd();
}
