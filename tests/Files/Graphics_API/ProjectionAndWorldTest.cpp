// World transforms, projection set-ups and depth clears, checked against
// matrices written out from the builders' formulas.
#include <cmath>
#include <cstring>

#include "tests/Files/Graphics_API/RendererFixture.h"

#include "Files/Graphics_API/DeviceMatrices.h"
#include "Files/Graphics_API/Transform3D.h"

namespace {

class Projections : public RecordingRenderer {
protected:
    void TearDown() override {
        D3D_TransformSetIdentity();
        D3D_SetEnabled(false);
        D3D_SetSkipVisibilityTest(false);
        RecordingRenderer::TearDown();
    }
    struct Point {
        float x, y, z;
    };
    static Point Through(float x, float y, float z) {
        D3D_TransformVertex(x, y, z);
        return {x, y, z};
    }
    static void ExpectPoint(Point p, float x, float y, float z, const char* what) {
        EXPECT_NEAR(p.x, x, 1e-5) << what;
        EXPECT_NEAR(p.y, y, 1e-5) << what;
        EXPECT_NEAR(p.z, z, 1e-5) << what;
    }
    // Row by row; the stored projection's m[3][0] and m[3][1] carry the
    // half-pixel shift of the 640 x 480 viewport, which is added here.
    static void ExpectMatrix(int kind, const float (&want)[4][4], const char* what) {
        Matrix m;
        D3D_GetMatrix(kind, m);
        float expected[4][4];
        std::memcpy(expected, want, sizeof expected);
        if (kind == MATRIX_PROJECTION) {
            expected[3][0] -= 1.0f / 640;
            expected[3][1] += 1.0f / 480;
        }
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.m[i][j], expected[i][j], 1e-5) << what << " [" << i << "][" << j << "]";
    }
};

TEST_F(Projections, SetAndAddFormsOfScalingAndAxisRotations) {
    struct Case {
        const char* name;
        void (*apply)();
        Point in, out;
    } cases[] = {
        {"scaling", [] { D3D_TransformSetScaling(2, 3, 4); }, {1, 1, 1}, {2, 3, 4}},
        // RX: m[1][2] = -s, so y goes to -z; RY: m[0][2] = s, so x goes to z.
        {"rotation x", [] { D3D_TransformSetRotationX(90); }, {0, 1, 0}, {0, 0, -1}},
        {"rotation y", [] { D3D_TransformSetRotationY(90); }, {1, 0, 0}, {0, 0, 1}},
        {"rotation y, z axis", [] { D3D_TransformSetRotationY(90); }, {0, 0, 1}, {-1, 0, 0}},
        // Add acts after what is in place: moved, then scaled about the origin.
        {"translation then scaling",
         [] {
             D3D_TransformSetTranslation(1, 2, 3);
             D3D_TransformAddScaling(2, 2, 2);
         },
         {0, 0, 0}, {2, 4, 6}},
        {"translation then rotation x",
         [] {
             D3D_TransformSetTranslation(0, 1, 0);
             D3D_TransformAddRotationX(90);
         },
         {0, 0, 0}, {0, 0, -1}},
        {"translation then rotation y",
         [] {
             D3D_TransformSetTranslation(1, 0, 0);
             D3D_TransformAddRotationY(90);
         },
         {0, 0, 0}, {0, 0, 1}},
        // An axis of any length is made a unit first; about x it equals RX.
        {"translation then rotation about a long x axis",
         [] {
             D3D_TransformSetTranslation(0, 1, 0);
             D3D_TransformAddRotationAxis(5, 0, 0, 90);
         },
         {0, 0, 0}, {0, 0, -1}},
        {"scaling then rotation z",
         [] {
             D3D_TransformSetScaling(2, 1, 1);
             D3D_TransformAddRotationZ(90);
         },
         {1, 0, 0}, {0, -2, 0}},
    };
    for (const Case& c : cases) {
        c.apply();
        ExpectPoint(Through(c.in.x, c.in.y, c.in.z), c.out.x, c.out.y, c.out.z, c.name);
    }
}

TEST_F(Projections, LookAtWithAFieldOfView) {
    D3D_SetSkipVisibilityTest(true);
    // Eye (3, 4, -10) looking along +z with up (1, 0, 0): z = (0, 0, 1),
    // x = up x z = (0, -1, 0), y = z x x = (1, 0, 0).
    D3D_SetProjectionExt(3, 4, -10, 3, 4, 0, 1, 0, 0, 90, 2, 1, 101);
    const float view[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {4, -3, 10, 1}};
    ExpectMatrix(MATRIX_VIEW, view, "view");
    // f = 1 / tan(45 degrees) = 1; f / aspect, f, zf / (zf - zn), -zn zf / (zf - zn).
    const float projection[4][4] = {{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1.01f, 1}, {0, 0, -1.01f, 0}};
    ExpectMatrix(MATRIX_PROJECTION, projection, "projection");
    EXPECT_EQ(g_ProjectionIsOrtho, 0);
    EXPECT_EQ(g_ProjZNear, 1.0f);
    EXPECT_EQ(g_ProjZFar, 101.0f);
    EXPECT_EQ(g_SkipVisibilityTest, 0);

    // The plain form moves the eye and keeps the projection.
    D3D_SetProjection(0, 0, -5, 0, 0, 0, 0, 1, 0);
    const float plain[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 5, 1}};
    ExpectMatrix(MATRIX_VIEW, plain, "plain view");
    ExpectMatrix(MATRIX_PROJECTION, projection, "projection kept");
}

TEST_F(Projections, PerspectiveRegionByCallAndByThe3DViewOfARoom) {
    // Eye (cx, cy, -w); a volume 1 wide and h / w high at the near plane 1.
    const float view[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-320, -240, 640, 1}};
    const float zScale = 32000.0f / 31999.0f;
    const float projection[4][4] = {{2, 0, 0, 0}, {0, 2 / 0.75f, 0, 0}, {0, 0, zScale, 1}, {0, 0, -zScale, 0}};
    D3D_SetSkipVisibilityTest(true);
    D3D_SetProjectionPerspective(0, 0, 640, 480, 0);
    ExpectMatrix(MATRIX_VIEW, view, "call view");
    ExpectMatrix(MATRIX_PROJECTION, projection, "call projection");
    EXPECT_EQ(g_ProjectionIsOrtho, 0);
    EXPECT_EQ(g_SkipVisibilityTest, 0);

    // A room view in 3D mode, where starting 3D turns perspective on.
    D3D_SetEnabled(true);
    GR_SetViewProjection(0, 0, 640, 480, 0);
    ExpectMatrix(MATRIX_VIEW, view, "room view");
    ExpectMatrix(MATRIX_PROJECTION, projection, "room projection");
    EXPECT_EQ(g_ProjectionIsOrtho, 0);

    // 3D without perspective: orthographic with y up (no flip).
    D3D_SetPerspective(false);
    GR_SetViewProjection(0, 0, 640, 480, 0);
    const float ortho[4][4] = {{2 / 640.0f, 0, 0, 0}, {0, 2 / 480.0f, 0, 0}, {0, 0, 1 / 31999.0f, 0}, {0, 0, -1 / 31999.0f, 1}};
    ExpectMatrix(MATRIX_PROJECTION, ortho, "3D orthographic");
    EXPECT_EQ(g_ProjectionIsOrtho, 1);
    D3D_SetEnabled(false);
    GR_SetViewProjection(0, 0, 640, 480, 0);
    Matrix flat;
    D3D_GetMatrix(MATRIX_PROJECTION, flat);
    EXPECT_NEAR(flat.m[1][1], -2 / 480.0f, 1e-7);  // 2D flips y
}

TEST_F(Projections, TheWholeClearAsksTheDeviceForEveryPlane) {
    auto clears = [&] {
        std::vector<uint32_t> flags;
        for (const auto& c : device.calls)
            if (c.kind == gfx::RecordedCall::Clear) flags.push_back(c.c);
        device.calls.clear();
        return flags;
    };
    D3D_ClearAll();
    EXPECT_EQ(clears(), std::vector<uint32_t>{7u});
}

}  // namespace
