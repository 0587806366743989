// Drawing one frame of a vector sprite: its objects' pre-triangulated
// meshes are transformed once into scratch arrays and copied into the
// vertex batch by triangle index, with a soft fringe along shape edges when
// antialiasing is on, and clip objects masking what follows them through
// the stencil buffer. The reader has checked every index, so nothing here
// checks one again.
#include <cmath>
#include <vector>

#include "Files/Graphics/Colour.h"
#include "Files/Graphics/GraphicsBuiltins.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/DeviceMatrices.h"
#include "Files/Graphics_API/RenderStateCache.h"
#include "Files/Graphics_API/Shader.h"
#include "Files/Graphics_API/TexturePage.h"
#include "Files/Graphics_API/Transform3D.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/VectorData.h"
#include "Host/GLES/GfxDevice.h"

namespace {

constexpr int32_t kScratchPoints = 65536;
// Whole triangles per batch allocation.
constexpr int32_t kTrianglesPerAlloc = MaxBatchVertices / 3;
constexpr uint32_t kAddressWrap = 0, kAddressClamp = 1;
constexpr int kWorldViewProjection = 4;

// The linear part and translation of a row-vector matrix: (x, y) maps to
// (a x + c y + tx, b x + d y + ty).
struct Affine {
    float a, b, c, d, tx, ty;
    static Affine Of(const Matrix& m) { return {m.m[0][0], m.m[0][1], m.m[1][0], m.m[1][1], m.m[3][0], m.m[3][1]}; }
    VectorPoint Apply(VectorPoint p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    VectorPoint Linear(VectorPoint p) const { return {a * p.x + c * p.y, b * p.x + d * p.y}; }
};

// Channels in the order blue, green, red, alpha.
struct Channels {
    int32_t v[4];
};

uint32_t PackChannels(const int64_t c[4]) {
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        int64_t v = c[i] < 0 ? 0 : c[i] > 254 ? 255 : c[i];
        out |= uint32_t(v) << (8 * i);
    }
    return out;
}

// The object's colour transform in blue, green, red, alpha order (the data
// keeps red, green, blue, alpha).
constexpr int kFromData[4] = {2, 1, 0, 3};

// A solid colour through the draw colour and the object's transform.
uint32_t SolidColour(uint32_t fill, const Channels& draw, const VectorObject& o) {
    int64_t c[4];
    for (int i = 0; i < 4; ++i) {
        int64_t f = (fill >> (8 * i)) & 0xFF;
        int64_t tinted = (f * draw.v[i]) / 256;
        c[i] = o.add[kFromData[i]] + ((int64_t(o.multiply[kFromData[i]]) * tinted) >> 8);
    }
    return PackChannels(c);
}

// Textured fills take their own colours from the texture; only the draw
// colour and the object's transform tint them.
uint32_t TintColour(const Channels& draw, const VectorObject& o) {
    int64_t c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = (int64_t(draw.v[i]) * o.multiply[kFromData[i]]) / 256 + o.add[kFromData[i]];
    return PackChannels(c);
}

// The scratch arrays: transformed vertices and fringe outer points of the
// fill and line parts, made once.
struct Scratch {
    std::vector<VectorPoint> inner, outer;
    Scratch() : inner(kScratchPoints), outer(kScratchPoints) {}
};
Scratch& FillScratch() {
    static Scratch s;
    return s;
}

// One part (the fill or the outline) of a mesh, ready to be written.
struct Part {
    const std::vector<VectorPoint>* shape;    // untransformed, for texture coordinates
    const std::vector<VectorPoint>* vectors;  // fringe vectors
    const std::vector<uint16_t>* triangles;
    const std::vector<uint16_t>* edges;       // empty: no fringe
    uint32_t innerColour, edgeColour;
    TexturePage* page;                        // null: untextured
    bool textured;                            // 24-byte vertices
    Affine uv;                                // shape position to texture coordinates
    bool uvFromShape;                         // false: (0, 0) on the white texture
    float g;                                  // fringe width in local units
};

class TriangleWriter {
public:
    explicit TriangleWriter(const Part& p) : m_p(p) {}

    // The vertex of index i, inner or outer.
    template <typename V>
    void Put(V& v, const VectorPoint* points, uint16_t i, bool outer) const {
        const VectorPoint& at = points[i];
        v.x = at.x, v.y = at.y, v.z = g_DrawDepth;
        v.colour = outer ? m_p.edgeColour : m_p.innerColour;
        if constexpr (sizeof(V) == sizeof(VertexPosColourTex)) {
            if (!m_p.uvFromShape) {
                v.u = v.v = 0.0f;
                return;
            }
            VectorPoint s = (*m_p.shape)[i];
            if (outer) s = {s.x + (*m_p.vectors)[i].x * m_p.g, s.y + (*m_p.vectors)[i].y * m_p.g};
            VectorPoint t = m_p.uv.Apply(s);
            v.u = t.x, v.v = t.y;
        }
    }

    // Every fringe edge as two triangles (inner i, inner j, outer i) and
    // (outer i, inner j, outer j), then every triangle; answers the count.
    template <typename V>
    int32_t Write(const VectorPoint* inner, const VectorPoint* outer) const {
        const std::vector<uint16_t>& e = *m_p.edges;
        const std::vector<uint16_t>& t = *m_p.triangles;
        int32_t fringe = int32_t(e.size() / 2) * 2, plain = int32_t(t.size() / 3);
        int32_t total = fringe + plain, done = 0;
        while (done < total) {
            int32_t n = total - done < kTrianglesPerAlloc ? total - done : kTrianglesPerAlloc;
            V* v = static_cast<V*>(AllocVerts(gfx::kTriangleList, m_p.page, sizeof(V), n * 3));
            if (v == nullptr) return done;
            for (int32_t k = done; k < done + n; ++k, v += 3) {
                if (k < fringe) {
                    uint16_t i = e[size_t(k / 2) * 2], j = e[size_t(k / 2) * 2 + 1];
                    if (k % 2 == 0)
                        Put(v[0], inner, i, false), Put(v[1], inner, j, false), Put(v[2], outer, i, true);
                    else
                        Put(v[0], outer, i, true), Put(v[1], inner, j, false), Put(v[2], outer, j, true);
                } else {
                    size_t at = size_t(k - fringe) * 3;
                    Put(v[0], inner, t[at], false), Put(v[1], inner, t[at + 1], false),
                        Put(v[2], inner, t[at + 2], false);
                }
            }
            done += n;
        }
        return total;
    }

private:
    const Part& m_p;
};

// Transforms a part's vertices (and, with a fringe, its outer points) and
// writes its triangles.
int32_t WritePart(Part& p, const std::vector<VectorPoint>& vertices, const Affine& T) {
    Scratch& s = FillScratch();
    size_t n = vertices.size() < size_t(kScratchPoints) ? vertices.size() : size_t(kScratchPoints);
    for (size_t k = 0; k < n; ++k) s.inner[k] = T.Apply(vertices[k]);
    if (!p.edges->empty()) {
        size_t m = p.vectors->size() < n ? p.vectors->size() : n;
        for (size_t k = 0; k < m; ++k) {
            VectorPoint off = T.Linear({(*p.vectors)[k].x * p.g, (*p.vectors)[k].y * p.g});
            s.outer[k] = {s.inner[k].x + off.x, s.inner[k].y + off.y};
        }
    }
    TriangleWriter w(p);
    return p.textured ? w.Write<VertexPosColourTex>(s.inner.data(), s.outer.data())
                      : w.Write<VertexPosColour>(s.inner.data(), s.outer.data());
}

void SetAddress(uint32_t mode) {
    g_RenderStateCache.SetSamplerState(0, gfx::kSamplerU, mode);
    g_RenderStateCache.SetSamplerState(0, gfx::kSamplerV, mode);
}

// Pixels per local unit under T and the current transforms: half the
// longer of the projected unit steps, since clip space spans two units
// across the viewport.
float PixelsPerUnit(const Matrix& T) {
    Matrix F;
    Matrix_Multiply(F, T, g_Matrices[kWorldViewProjection]);
    auto project = [&](float x, float y, float& px, float& py) {
        float cx = x * F.m[0][0] + y * F.m[1][0] + F.m[3][0];
        float cy = x * F.m[0][1] + y * F.m[1][1] + F.m[3][1];
        float w = x * F.m[0][3] + y * F.m[1][3] + F.m[3][3];
        if (w == 0.0f) w = 1.0f;
        px = cx / w * float(g_Viewport.width);
        py = cy / w * float(g_Viewport.height);
    };
    float x0, y0, x1, y1, x2, y2;
    project(0, 0, x0, y0);
    project(1, 0, x1, y1);
    project(0, 1, x2, y2);
    float l1 = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
    float l2 = std::sqrt((x2 - x0) * (x2 - x0) + (y2 - y0) * (y2 - y0));
    return (l1 > l2 ? l1 : l2) / 2.0f;
}

// One object's meshes into the batch; answers the number of triangles
// written (a fringe edge counts two).
int32_t VectorSprite_Render(const VectorData& data, const VectorObject& o, const Matrix& M, const Matrix& G,
                            const Channels& draw, const Channels& edge, bool antialias) {
    if (!o.present || data.items[size_t(o.item)].type != VECTOR_ITEM_SHAPE) return 0;
    const VectorItem& shape = data.items[size_t(o.item)];
    Matrix Tm;
    Matrix_Multiply(Tm, o.matrix, M);
    Affine T = Affine::Of(Tm);
    float g = 0.0f;
    if (antialias) {
        float s = PixelsPerUnit(Tm);
        g = s != 0.0f ? g_SwfAALevel / s : g_SwfAALevel;
    }
    // Shaders expect a texture: solid colours then go out on the white one.
    TexturePage* white = g_CurrentShader != nullptr ? Texture_Get(g_WhiteTexture) : nullptr;
    int32_t written = 0;
    for (const VectorStyleGroup& group : shape.groups)
        for (const VectorMesh& mesh : group.meshes) {
            if (mesh.fill >= 0 && !mesh.fillTriangles.empty()) {
                const VectorFill& fill = group.fills[size_t(mesh.fill)];
                Part p{&mesh.fillVertices, &mesh.fillVectors, &mesh.fillTriangles, &mesh.fillEdges, 0, 0, white,
                       white != nullptr, {}, false, g};
                bool draws = true;
                if (fill.type == VECTOR_FILL_SOLID) {
                    p.innerColour = SolidColour(fill.colour, draw, o);
                    p.edgeColour = SolidColour(fill.colour, edge, o);
                } else if (fill.type == VECTOR_FILL_GRADIENT && fill.page != nullptr) {
                    Matrix U;
                    Matrix_Multiply(U, fill.matrix, G);
                    p = {&mesh.fillVertices, &mesh.fillVectors, &mesh.fillTriangles, &mesh.fillEdges,
                         TintColour(draw, o), TintColour(edge, o), fill.page, true, Affine::Of(U), true, g};
                    SetAddress(kAddressClamp);
                } else if (fill.type == VECTOR_FILL_BITMAP && fill.bitmapItem >= 0 &&
                           data.items[size_t(fill.bitmapItem)].page != nullptr) {
                    TexturePage* page = data.items[size_t(fill.bitmapItem)].page;
                    Matrix scale, U;
                    Matrix_SetScaling(scale, 1.0f / float(TexturePage_Width(page)),
                                      1.0f / float(TexturePage_Height(page)), 1.0f);
                    Matrix_Multiply(U, fill.matrix, scale);
                    p = {&mesh.fillVertices, &mesh.fillVectors, &mesh.fillTriangles, &mesh.fillEdges,
                         TintColour(draw, o), TintColour(edge, o), page, true, Affine::Of(U), true, g};
                    SetAddress(fill.mode == 0 || fill.mode == 2 ? kAddressWrap : kAddressClamp);
                } else {
                    draws = false;
                }
                if (draws) {
                    static const std::vector<uint16_t> kNoEdges;
                    if (!antialias) p.edges = &kNoEdges;
                    written += WritePart(p, mesh.fillVertices, T);
                }
            }
            if (mesh.line >= 0 && !mesh.lineTriangles.empty()) {
                uint32_t colour = group.lineColours[size_t(mesh.line)];
                static const std::vector<uint16_t> kNoEdges;
                Part p{&mesh.lineVertices, &mesh.lineVectors, &mesh.lineTriangles,
                       antialias ? &mesh.lineEdges : &kNoEdges, SolidColour(colour, draw, o),
                       SolidColour(colour, edge, o), white, white != nullptr, {}, false, g};
                written += WritePart(p, mesh.lineVertices, T);
            }
        }
    return written;
}

// Draws a clip object's shape into the stencil only: +1 where it opens,
// -1 where it closes.
void DrawClipShape(const VectorData& data, const VectorObject& clip, const Matrix& M, const Matrix& G,
                   const Channels& draw, const Channels& edge, uint32_t stencilPass) {
    g_RenderStateCache.SetState(RS_STENCILENABLE, 1);
    g_RenderStateCache.SetState(RS_STENCILFUNC, gfx::kCmpAlways);
    g_RenderStateCache.SetState(RS_STENCILPASS, stencilPass);
    g_RenderStateCache.SetState(RS_COLORWRITEENABLE, 0);
    g_RenderStateCache.SetState(RS_ZWRITEENABLE, 0);
    VectorSprite_Render(data, clip, M, G, draw, edge, false);
}

// Afterwards only pixels inside all `active` clips pass.
void TestInsideClips(size_t active, uint32_t colourWrite, uint32_t zWrite) {
    g_RenderStateCache.SetState(RS_STENCILREF, uint32_t(active));
    g_RenderStateCache.SetState(RS_STENCILFUNC, gfx::kCmpEqual);
    g_RenderStateCache.SetState(RS_STENCILPASS, gfx::kStencilKeep);
    g_RenderStateCache.SetState(RS_COLORWRITEENABLE, colourWrite);
    g_RenderStateCache.SetState(RS_ZWRITEENABLE, zWrite);
}

}  // namespace

void CSprite::DrawVector(int32_t frame, float originX, float originY, float x, float y, float xscale, float yscale,
                         float angle, int32_t colour, float alpha) const {
    if (m_Vector == nullptr || m_Vector->frames.empty()) return;
    const VectorData& data = *m_Vector;
    CRenderStateCache& rs = g_RenderStateCache;
    const uint32_t savedU = rs.GetSamplerState(0, gfx::kSamplerU), savedV = rs.GetSamplerState(0, gfx::kSamplerV);
    const uint32_t savedRef = rs.GetState(RS_STENCILREF), savedStencil = rs.GetState(RS_STENCILENABLE),
                   savedFunc = rs.GetState(RS_STENCILFUNC), savedPass = rs.GetState(RS_STENCILPASS),
                   savedColourWrite = rs.GetState(RS_COLORWRITEENABLE), savedZWrite = rs.GetState(RS_ZWRITEENABLE);

    int32_t count = int32_t(data.frames.size());
    int32_t f = frame % count;
    if (f < 0) f += count;

    // Shape units are twentieths of a pixel; the origin is in pixels.
    Matrix toOrigin, scale, rotate, place, a, b, M;
    Matrix_SetTranslation(toOrigin, -originX / g_VectorScale, -originY / g_VectorScale, 0.0f);
    Matrix_SetScaling(scale, g_VectorScale * xscale, g_VectorScale * yscale, 1.0f);
    Matrix_BuildRotationZ(rotate, angle);
    Matrix_SetTranslation(place, x, y, 0.0f);
    Matrix_Multiply(a, toOrigin, scale);
    Matrix_Multiply(b, a, rotate);
    Matrix_Multiply(M, b, place);
    // The gradient square -16384 .. 16384 onto texture coordinates 0 .. 1.
    Matrix gs, gt, G;
    Matrix_SetScaling(gs, 1.0f / 32768.0f, 1.0f / 32768.0f, 1.0f);
    Matrix_SetTranslation(gt, 0.5f, 0.5f, 0.0f);
    Matrix_Multiply(G, gs, gt);

    uint32_t argb = Colour_ToARGB(colour, Colour_AlphaToByte(alpha));
    Channels draw{{int32_t(argb & 0xFF), int32_t((argb >> 8) & 0xFF), int32_t((argb >> 16) & 0xFF),
                   int32_t(argb >> 24)}};
    Channels edge = draw;
    edge.v[3] = 0;

    // The clips opened so far; kept between draws so that drawing allocates
    // nothing once it has grown.
    static std::vector<const VectorObject*> clips;
    clips.clear();
    for (const VectorObject& o : data.frames[size_t(f)].objects) {
        // Clips that end below this object close first.
        for (size_t i = 0; i < clips.size();) {
            if (clips[i]->clipDepth >= o.depth) {
                ++i;
                continue;
            }
            DrawClipShape(data, *clips[i], M, G, draw, edge, gfx::kStencilDecr);
            TestInsideClips(clips.size() - 1, savedColourWrite, savedZWrite);
            clips.erase(clips.begin() + std::ptrdiff_t(i));
        }
        if (o.clipDepth >= 1) {
            clips.push_back(&o);
            DrawClipShape(data, o, M, G, draw, edge, gfx::kStencilIncr);
            TestInsideClips(clips.size(), savedColourWrite, savedZWrite);
            continue;
        }
        if (clips.empty()) rs.SetState(RS_STENCILENABLE, 0);
        VectorSprite_Render(data, o, M, G, draw, edge, g_SwfAAEnabled);
    }
    for (const VectorObject* clip : clips) DrawClipShape(data, *clip, M, G, draw, edge, gfx::kStencilDecr);
    clips.clear();

    rs.SetSamplerState(0, gfx::kSamplerU, savedU);
    rs.SetSamplerState(0, gfx::kSamplerV, savedV);
    rs.SetState(RS_STENCILREF, savedRef);
    rs.SetState(RS_STENCILENABLE, savedStencil);
    rs.SetState(RS_STENCILFUNC, savedFunc);
    rs.SetState(RS_STENCILPASS, savedPass);
    rs.SetState(RS_COLORWRITEENABLE, savedColourWrite);
    rs.SetState(RS_ZWRITEENABLE, savedZWrite);
}

float VectorSprite_WrapOffset(float a, float b) {
    if (b <= 0.0f) return a;
    float q = a / b;
    return (q - std::floor(q)) * b;
}

void CSprite::DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, bool, bool, float left,
                              float top, float width, float height, int32_t colour, float alpha) const {
    if (xscale == 0.0f || yscale == 0.0f) return;
    float tw = std::fabs(xscale) * float(m_Width), th = std::fabs(yscale) * float(m_Height);
    if (!(tw > 0.0f) || !(th > 0.0f)) return;
    float ox = float(m_OriginX) * xscale + (xscale < 0 ? tw : 0.0f);
    float oy = float(m_OriginY) * yscale + (yscale < 0 ? th : 0.0f);
    float dx = VectorSprite_WrapOffset(x - left - ox, tw), dy = VectorSprite_WrapOffset(y - top - oy, th);
    if (dx > 0.0f) dx -= tw;
    if (dy > 0.0f) dy -= th;
    float columns = std::ceil(width / tw) + 1.0f, rows = std::ceil(height / th) + 1.0f;
    // Tiles so small that a region holds more than this many per side are
    // not drawn one by one (nor counted past what an integer holds).
    constexpr float kMostTilesPerSide = 65536.0f;
    if (!(columns <= kMostTilesPerSide) || !(rows <= kMostTilesPerSide)) return;
    float firstX = left + ox + dx, firstY = top + oy + dy;
    for (int64_t row = 0; row < int64_t(rows); ++row)
        for (int64_t column = 0; column < int64_t(columns); ++column)
            DrawVector(frame, float(m_OriginX), float(m_OriginY), firstX + float(column) * tw, firstY + float(row) * th,
                       xscale, yscale, 0.0f, colour, alpha);
}
