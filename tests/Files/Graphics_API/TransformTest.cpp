/*
 * Checks the transform functions by their results: the matrices held for the device, points sent
 * through them, view bounds, frustum tests and the lights the device receives. Matrices work on
 * row vectors, so a translation sits in row m[3] and a matrix multiplied on the right acts last.
 * Mode, depth and the world stack are global, which is why the fixture clears the stack and leaves
 * 3D mode after each test.
 */
#include "tests/Files/Graphics_API/RendererFixture.h"

#include "Files/Graphics_API/DeviceMatrices.h"
#include "Files/Graphics_API/Transform3D.h"

namespace {

class Transforms : public RecordingRenderer {
protected:
    void TearDown() override {
        D3D_TransformStackClear();
        D3D_SetEnabled(false);
        RecordingRenderer::TearDown();
    }
    Matrix World() {
        Matrix w;
        GetMatrix(MATRIX_WORLD, w);
        return w;
    }
};

TEST_F(Transforms, WorldStackPushesFiftyOneAndPopsBack) {
    D3D_TransformSetTranslation(1, 2, 3);
    for (int i = 0; i < 51; ++i) ASSERT_TRUE(D3D_TransformStackPush()) << i;
    EXPECT_FALSE(D3D_TransformStackPush());
    // The world is set to identity before Top and again before Pop, so a translation seen
    // afterwards can only have come from the stack.
    D3D_TransformSetIdentity();
    EXPECT_TRUE(D3D_TransformStackTop());
    EXPECT_FLOAT_EQ(World().m[3][1], 2.0f);
    // Discard removes the top entry without loading it; Top above loaded it without removing it.
    EXPECT_TRUE(D3D_TransformStackDiscard());
    D3D_TransformSetIdentity();
    EXPECT_TRUE(D3D_TransformStackPop());
    EXPECT_FLOAT_EQ(World().m[3][2], 3.0f);
    D3D_TransformStackClear();
    EXPECT_TRUE(D3D_TransformStackEmpty());
    EXPECT_FALSE(D3D_TransformStackPop());
}

TEST_F(Transforms, AddActsAfterWhatIsInPlace) {
    // Rotating (1, 0) by 90 degrees gives (0, -1), and adding 10 then gives (10, -1). In the other
    // order below, (11, 0) is rotated to (0, -11).
    D3D_TransformSetRotationZ(90);
    D3D_TransformAddTranslation(10, 0, 0);
    float x = 1, y = 0, z = 0;
    D3D_TransformVertex(x, y, z);
    EXPECT_NEAR(x, 10, 1e-5);
    EXPECT_NEAR(y, -1, 1e-5);
    D3D_TransformSetTranslation(10, 0, 0);
    D3D_TransformAddRotationZ(90);
    x = 1, y = 0, z = 0;
    D3D_TransformVertex(x, y, z);
    EXPECT_NEAR(x, 0, 1e-4);
    EXPECT_NEAR(y, -11, 1e-4);
    Matrix a, b;
    D3D_TransformSetRotationAxis(0, 0, 1, 90);
    a = World();
    Matrix_BuildRotationZ(b, 90);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], 1e-6f);
}

TEST_F(Transforms, ModeDepthAndProjections) {
    // In 2D mode the depth is forced to 0; in 3D mode it is held between -16000 and 16000.
    D3D_SetDepth(20000);
    EXPECT_EQ(g_DrawDepth, 0.0f);
    // Sends pending changes first, so that an empty list proves the unchanged mode caused no call.
    FlushBatch();
    device.calls.clear();
    EXPECT_TRUE(D3D_SetEnabled(false));  // unchanged: no flush, no device call
    EXPECT_TRUE(device.calls.empty());
    D3D_SetEnabled(true);
    D3D_SetDepth(20000);
    EXPECT_EQ(g_DrawDepth, 16000.0f);
    D3D_SetDepth(-20000);
    EXPECT_EQ(g_DrawDepth, -16000.0f);
    D3D_SetEnabled(false);

    D3D_SetProjectionOrtho(0, 0, 640, 480, 0);
    EXPECT_EQ(g_SkipVisibilityTest, 1);
    // Room point (0, 0) lands at the top-left corner of clip space.
    Matrix all = g_Matrices[4];
    // Row 3 is where the origin lands, since its other coordinates are zero.
    float cx = all.m[3][0], cy = all.m[3][1];
    // The stored projection carries the half-pixel shift; remove it to compare.
    EXPECT_NEAR(cx + 1.0f / 640, -1.0f, 1e-4);
    EXPECT_NEAR(cy - 1.0f / 480, 1.0f, 1e-4);
    EXPECT_EQ(g_PrimitiveOffset[0], 1.0f);

    Matrix identity;
    Matrix_SetIdentity(identity);
    // SetMatrix adds the half-pixel shift to a projection, so reading it back does not return the
    // matrix passed in. Clip space is 2 wide, so half of one pixel in 640 is 1 / 640.
    SetMatrix(MATRIX_PROJECTION, identity);
    Matrix p;
    GetMatrix(MATRIX_PROJECTION, p);
    EXPECT_FLOAT_EQ(p.m[3][0], -1.0f / 640);
    EXPECT_FLOAT_EQ(p.m[3][1], 1.0f / 480);
}

TEST_F(Transforms, ViewProjectionBoundsAndVisibleRect) {
    struct {
        float x, y, w, h, angle;
        IntRect bounds;
    } cases[] = {{0, 0, 640, 480, 0, {0, 0, 640, 480}},
                 {0, 0, 640, 480, 180, {0, 0, 640, 480}},
                 {0, 0, 100, 100, 45, {-20, -20, 120, 120}}};
    // At 45 degrees the 100 x 100 view turns about its centre (50, 50) with a half diagonal of
    // 70.71. The extremes -20.71 and 120.71 are cut toward zero to -20 and 120.
    for (auto c : cases) {
        GR_SetViewProjection(c.x, c.y, c.w, c.h, c.angle);
        EXPECT_EQ(g_ViewRegionBounds.left, c.bounds.left) << c.angle;
        EXPECT_EQ(g_ViewRegionBounds.top, c.bounds.top) << c.angle;
        EXPECT_EQ(g_ViewRegionBounds.right, c.bounds.right) << c.angle;
        EXPECT_EQ(g_ViewRegionBounds.bottom, c.bounds.bottom) << c.angle;
    }
    GR_SetViewProjection(0, 0, 640, 480, 0);
    D3D_TransformSetIdentity();
    GR_UpdateViewBounds();
    EXPECT_EQ(g_VisibleRoomRect.right, 640);
    // Moving the world right by 100 shows room from 0 - 100 = -100 to 640 - 100 = 540.
    D3D_TransformSetTranslation(100, 0, 0);
    GR_UpdateViewBounds();
    EXPECT_EQ(g_VisibleRoomRect.left, -100);
    EXPECT_EQ(g_VisibleRoomRect.right, 540);
    D3D_TransformSetIdentity();
}

TEST_F(Transforms, FrustumOfAnOrthographicView) {
    Matrix view, proj, vp;
    Matrix_BuildLookAt(view, Vec3{0, 0, -10}, Vec3{0, 0, 0}, Vec3{0, 1, 0});
    // The view reaches 50 to each side. A sphere at 60 with radius 5 comes no nearer than 55 and
    // is out; one at 52 reaches in to 47 and counts as visible.
    Matrix_BuildOrtho(proj, 100, 100, 1, 100);
    Matrix_Multiply(vp, view, proj);
    Frustum_Build(vp);
    EXPECT_TRUE(Frustum_TestSphere(0, 0, 0, 1));
    EXPECT_FALSE(Frustum_TestSphere(60, 0, 0, 5));
    EXPECT_TRUE(Frustum_TestSphere(52, 0, 0, 5));
    // Seen from z = -10 this sphere is 210 away, well past the far plane at 100.
    EXPECT_FALSE(Frustum_TestSphere(0, 0, 200, 5));
}

}  // namespace

#include "Files/Graphics_API/DeviceLights.h"

namespace {

TEST_F(Transforms, PointLightRangeAndIndexWrap) {
    // Light 9 wraps round to slot 1. A range of 0 means no falloff, so the linear term is 0
    // instead of a division by zero; a range of 50 gives 1 / 50 = 0.02.
    D3D_DefinePointLight(9, 1, 2, 3, 0, 0x0000FF);
    const gfx::LightDesc& l = device.lights[1];
    EXPECT_EQ(l.type, gfx::kLightPoint);
    EXPECT_EQ(l.attenuation0, 1.0f);
    EXPECT_EQ(l.attenuation1, 0.0f);
    EXPECT_EQ(l.diffuse[0], 1.0f);
    EXPECT_EQ(l.position[2], 3.0f);
    D3D_DefinePointLight(2, 0, 0, 0, 50, 0);
    EXPECT_FLOAT_EQ(device.lights[2].attenuation1, 0.02f);
}

}  // namespace
