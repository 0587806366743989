/*
 * Checks the matrix builders, the product and the inverse, largely by sending points through a
 * matrix and comparing where they land. Points are row vectors, so a translation sits in row 3.
 * The helper drops the fourth component, so the perspective test divides by depth itself.
 * Rotations take degrees, whereas the field of view is in radians.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Platform/Matrix.h"

namespace {

// p x M for a row vector (x, y, z, 1), keeping the first three components.
Vec3 Apply(const Matrix& m, float x, float y, float z) {
    return Vec3{x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0],
                x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1],
                x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2]};
}

void ExpectPoint(const Vec3& p, float x, float y, float z) {
    EXPECT_NEAR(p.x, x, 1e-5f);
    EXPECT_NEAR(p.y, y, 1e-5f);
    EXPECT_NEAR(p.z, z, 1e-5f);
}

TEST(Matrix, RotationsTurnAsTheFormulasSay) {
    Matrix m;
    Matrix_BuildRotationZ(m, 90);
    // A positive turn about Z takes +x to -y; the turns about X and Y below fix their directions
    // in the same way.
    ExpectPoint(Apply(m, 1, 0, 0), 0, -1, 0);
    Matrix_BuildRotationX(m, 90);
    ExpectPoint(Apply(m, 0, 1, 0), 0, 0, -1);
    Matrix_BuildRotationY(m, 90);
    ExpectPoint(Apply(m, 1, 0, 0), 0, 0, 1);
    // The axis builder turns the other way: the negated angle matches RotX.
    Matrix a, x;
    // The length of 2 is deliberate: the builder must normalise the axis, and it changes the
    // caller's vector in doing so.
    Vec3 axis{2, 0, 0};
    Matrix_BuildRotationAxis(a, axis, -37);
    Matrix_BuildRotationX(x, 37);
    EXPECT_FLOAT_EQ(axis.x, 1.0f);  // normalised in place
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], x.m[i][j], 1e-6f) << i << j;
}

TEST(Matrix, BuildRotatesThenScalesThenMoves) {
    Matrix m;
    Matrix_Build(m, 0, 0, 0, 0, 0, 0, 1, 1, 1);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(m.m[i][j], i == j ? 1.0f : 0.0f);
    // The turn takes (1, 0, 0) to (0, -1, 0), and doubling x then changes nothing. Scaling first
    // would give (0, -2, 0).
    Matrix_Build(m, 0, 0, 0, 0, 0, 90, 2, 1, 1);
    ExpectPoint(Apply(m, 1, 0, 0), 0, -1, 0);
    Matrix_Build(m, 5, 6, 7, 0, 0, 0, 2, 3, 4);
    // Scale, then move: 1 * 2 + 5 = 7, 1 * 3 + 6 = 9, 1 * 4 + 7 = 11.
    ExpectPoint(Apply(m, 1, 1, 1), 7, 9, 11);
}

TEST(Matrix, ProjectionsMapNearAndFarToZeroAndOne) {
    Matrix o, p, f;
    // A negative height is accepted and turns the y axis over.
    Matrix_BuildOrtho(o, 640, -480, 1, 32000);
    EXPECT_FLOAT_EQ(o.m[0][0], 2.0f / 640);
    EXPECT_FLOAT_EQ(o.m[1][1], -2.0f / 480);
    EXPECT_NEAR(Apply(o, 0, 0, 1).z, 0.0f, 1e-6f);
    EXPECT_NEAR(Apply(o, 0, 0, 32000).z, 1.0f, 1e-5f);
    Matrix_BuildPerspective(p, 1, 0.75f, 1, 32000);
    EXPECT_FLOAT_EQ(p.m[0][0], 2.0f);
    // This entry copies z into w, which is why the depths below are divided by z.
    EXPECT_FLOAT_EQ(p.m[2][3], 1.0f);
    // Depth after the divide by w (= z).
    for (float z : {1.0f, 32000.0f}) {
        Vec3 q = Apply(p, 0, 0, z);
        EXPECT_NEAR(q.z / z, z == 1.0f ? 0.0f : 1.0f, 1e-5f);
    }
    Matrix_BuildPerspectiveFov(f, 3.14159265f / 2, 2, 1, 100);
    // Half of the 90 degree angle has cotangent 1; the aspect of 2 halves that for x.
    EXPECT_NEAR(f.m[1][1], 1.0f, 1e-6f);
    EXPECT_NEAR(f.m[0][0], 0.5f, 1e-6f);
}

TEST(Matrix, LookAtPutsTheTargetOnThePositiveZAxis) {
    Matrix v;
    Matrix_BuildLookAt(v, Vec3{320, 240, -16000}, Vec3{320, 240, 0}, Vec3{0, 1, 0});
    // The eye stands 16000 before the target, which becomes pure depth. Floats of this size lie
    // about 0.001 apart, so the tolerance amounts to equality.
    ExpectPoint(Apply(v, 320, 240, 0), 0, 0, 16000);
    ExpectPoint(Apply(v, 330, 240, 0), 10, 0, 16000);
}

TEST(Matrix, InverseAndMultiply) {
    Matrix m, inv, product;
    Matrix_Build(m, 3, -4, 5, 10, 20, 30, 2, 3, 4);
    inv = m;
    ASSERT_TRUE(Matrix_Invert(inv));
    Matrix_Multiply(product, m, inv);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(product.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f);
    Matrix singular;
    // A zero scale on y makes the determinant 0. The failed inversion must leave the matrix as it
    // was, byte for byte.
    Matrix_SetScaling(singular, 1, 0, 1);
    Matrix before = singular;
    EXPECT_FALSE(Matrix_Invert(singular));
    EXPECT_EQ(std::memcmp(&before, &singular, sizeof before), 0);
    // A default vector is not the origin: its x starts at -99999.
    EXPECT_EQ(Vec3{}.x, -99999.0f);
}

}  // namespace
