// The 3D primitive list and the model recorder, observed through a
// recorder standing in for the batch: long primitives split without losing
// a triangle or changing the winding, shapes emit the vertices they should,
// and strips and fans are flattened into lists.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Files/Graphics/Model3D.h"
#include "Files/Graphics/Prim3D.h"
#include "Host/GLES/GfxDevice.h"
#include "Platform/MemoryManager.h"

namespace {

using Tri = std::vector<float>;  // the x of each corner

class Prim3D : public testing::Test {
protected:
    GraphicsRecorder m_recorder{};
    void SetUp() override { g_ModelRecorder = &m_recorder; }
    void TearDown() override {
        g_ModelRecorder = nullptr;
        GraphicsRecorderFree(&m_recorder);
    }
    std::vector<Tri> Triangles() const {
        std::vector<Tri> out;
        const RecorderList& l = m_recorder.triangles;
        for (int32_t k = 0; k + 2 < l.count; k += 3)
            out.push_back({l.vertices[k].x, l.vertices[k + 1].x, l.vertices[k + 2].x});
        return out;
    }
    // Twice the signed area of a triangle of the zig-zag strip: vertex i
    // at (i, i mod 2).
    float Winding(const Tri& t) const {
        auto y = [](float x) { return std::fmod(x, 2.0f); };
        return (t[1] - t[0]) * (y(t[2]) - y(t[0])) - (t[2] - t[0]) * (y(t[1]) - y(t[0]));
    }
};

TEST_F(Prim3D, LongPrimitivesSplitWithoutLosingTrianglesOrWinding) {
    // A zig-zag strip of 1500 vertices: triangle k is (k, k+1, k+2), turned
    // for odd k, so every recorded triangle winds the same way, also across
    // the split and the degenerate triangle it may add.
    D3D_PrimitiveBegin(gfx::kTriangleStrip, -1);
    for (int i = 0; i < 1500; ++i) D3D_Vertex(float(i), float(i % 2), 0);
    D3D_PrimitiveEnd();
    std::vector<Tri> tris = Triangles();
    std::vector<Tri> real;
    for (const Tri& t : tris)
        if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) real.push_back(t);
    ASSERT_EQ(real.size(), 1498u);
    for (size_t k = 0; k < real.size(); ++k) {
        float lo = std::fmin(std::fmin(real[k][0], real[k][1]), real[k][2]);
        EXPECT_EQ(lo, float(k)) << "triangle " << k;
        EXPECT_GT(Winding(real[k]) * Winding(real[0]), 0) << "triangle " << k;
    }
    GraphicsRecorderFree(&m_recorder);
    m_recorder = GraphicsRecorder{};

    // A list of 1500 arrives as 999 + 501: whole triangles only.
    D3D_PrimitiveBegin(gfx::kTriangleList, -1);
    for (int i = 0; i < 1500; ++i) D3D_Vertex(float(i), 0, 0);
    D3D_PrimitiveEnd();
    EXPECT_EQ(m_recorder.triangles.count, 1500);
    EXPECT_EQ(m_recorder.triangles.vertices[999].x, 999.0f);
    GraphicsRecorderFree(&m_recorder);
    m_recorder = GraphicsRecorder{};

    // A fan keeps its centre across the split: 1498 triangles around vertex 0.
    D3D_PrimitiveBegin(gfx::kTriangleFan, -1);
    for (int i = 0; i < 1500; ++i) D3D_Vertex(float(i), 0, 0);
    D3D_PrimitiveEnd();
    tris = Triangles();
    ASSERT_EQ(tris.size(), 1498u);
    for (size_t k = 0; k < tris.size(); ++k) EXPECT_EQ(tris[k], (Tri{0, float(k + 1), float(k + 2)})) << k;
}

TEST_F(Prim3D, ShapesEmitTheirVertices) {
    // Closed cylinder, steps 2 -> 3: two fans of steps + 2 (steps triangles
    // each) and a strip of 2 (steps + 1) vertices (2 steps triangles).
    struct Case {
        const char* name;
        void (*draw)();
        int32_t triangles;
    } cases[] = {
        {"cylinder, steps 2 as 3", [] { D3D_DrawCylinder(0, 0, 0, 2, 2, 2, -1, 1, 1, true, 2); }, 3 + 6 + 3},
        {"cylinder, steps 500 as 128", [] { D3D_DrawCylinder(0, 0, 0, 2, 2, 2, -1, 1, 1, true, 500); }, 128 * 4},
        {"open cone", [] { D3D_DrawCone(0, 0, 0, 2, 2, 2, -1, 1, 1, false, 24); }, 48},
        {"ellipsoid, steps 24: 12 strips of 50", [] { D3D_DrawEllipsoid(0, 0, 0, 2, 2, 2, -1, 1, 1, 24); }, 12 * 48},
        {"block", [] { D3D_DrawBlock(0, 0, 0, 1, 1, 1, -1, 1, 1); }, 12},
        {"wall", [] { D3D_DrawWall(0, 0, 0, 3, 4, 1, -1, 1, 1); }, 2},
        {"wall of no length", [] { D3D_DrawWall(5, 5, 0, 5, 5, 1, -1, 1, 1); }, 0},
        {"floor of no length", [] { D3D_DrawFloor(5, 0, 5, 5, 1, 5, -1, 1, 1); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.draw();
        EXPECT_EQ(m_recorder.triangles.count, 3 * c.triangles);
        GraphicsRecorderFree(&m_recorder);
        m_recorder = GraphicsRecorder{};
    }
    // The wall faces along (dy, -dx) / length.
    D3D_DrawWall(0, 0, 0, 3, 4, 1, -1, 1, 1);
    const VertexPosNormalColourTex& v = m_recorder.triangles.vertices[0];
    EXPECT_FLOAT_EQ(v.nx, 0.8f);
    EXPECT_FLOAT_EQ(v.ny, -0.6f);
}

TEST_F(Prim3D, RecorderFlattensStripsFansAndLineStrips) {
    VertexPosNormalColourTex v[5] = {};
    for (int i = 0; i < 5; ++i) v[i].x = float(i);
    GraphicsRecorderAddPrimitive(&m_recorder, gfx::kTriangleStrip, 5, v);
    EXPECT_EQ(Triangles(), (std::vector<Tri>{{0, 1, 2}, {3, 2, 1}, {2, 3, 4}}));
    GraphicsRecorderAddPrimitive(&m_recorder, gfx::kLineStrip, 3, v);
    ASSERT_EQ(m_recorder.lines.count, 4);
    EXPECT_EQ(m_recorder.lines.vertices[2].x, 1.0f);
    GraphicsRecorderAddPrimitive(&m_recorder, gfx::kTriangleFan, 2, v);  // too short: nothing
    GraphicsRecorderAddPrimitive(&m_recorder, gfx::kPointList, 2, v);
    EXPECT_EQ(m_recorder.triangles.count, 9);
    EXPECT_EQ(m_recorder.points.count, 2);

    // Recolouring touches only vertices that took the baked colour.
    m_recorder.colour = 0xFF102030u & ~1u;
    m_recorder.triangles.vertices[0].colour = m_recorder.colour;
    m_recorder.triangles.vertices[1].colour = 0xFF0000FFu;  // a colour of its own
    GraphicsRecorderReplaceColour(&m_recorder, 0xFF00FF00u);
    EXPECT_EQ(m_recorder.triangles.vertices[0].colour, 0xFF00FF00u);
    EXPECT_EQ(m_recorder.triangles.vertices[1].colour, 0xFF0000FFu);
    m_recorder.colour = 1;  // independent of the draw colour: never rewritten
    GraphicsRecorderReplaceColour(&m_recorder, 0xFFFF0000u);
    EXPECT_EQ(m_recorder.triangles.vertices[0].colour, 0xFF00FF00u);
}

}  // namespace
