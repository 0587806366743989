/*
 * Vector, plane and 4x4 matrix arithmetic, with builders for world, view and projection
 * transforms. Every builder overwrites all sixteen elements of its result, so the caller need not
 * prepare it. Simple builders supply the factors that Matrix_Build chains through Matrix_Multiply,
 * and the look-at and axis builders rest on the vector helpers. Nothing is shared between calls,
 * and only Matrix_Invert reports failure; degenerate input elsewhere turns into infinities or NaN.
 */
#include "Platform/Matrix.h"

#include <cmath>
#include <cstring>

float CosF(float a) { return std::cos(a); }
float SinF(float a) { return std::sin(a); }

Vec3 Vec3_Subtract(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
float Vec3_Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Order matters: swapping a and b negates the result. (1,0,0) with (0,1,0) gives (0,0,1).
Vec3 Vec3_Cross(const Vec3& a, const Vec3& b) {
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Scales by the reciprocal length: (3,0,4) has k = 0.2 and becomes (0.6,0,0.8). The vector must
// not have zero length, as k would be infinite and the components NaN.
void Vec3_Normalise(Vec3& v) {
    float k = 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    v.x *= k;
    v.y *= k;
    v.z *= k;
}
void Vec3_Normalised(Vec3& out, const Vec3& v) {
    out = v;
    Vec3_Normalise(out);
}
// Zero on the plane, otherwise signed by side. The value is a true distance only when (a,b,c) has
// unit length.
float Plane_Evaluate(const Plane& p, float x, float y, float z) { return p.a * x + p.b * y + p.c * z + p.d; }

void Matrix_SetIdentity(Matrix& out) {
    std::memset(&out, 0, sizeof out);
    out.m[0][0] = out.m[1][1] = out.m[2][2] = out.m[3][3] = 1.0f;
}

void Matrix_SetTranslation(Matrix& out, float x, float y, float z) {
    Matrix_SetIdentity(out);
    out.m[3][0] = x;
    out.m[3][1] = y;
    out.m[3][2] = z;
}

void Matrix_SetScaling(Matrix& out, float x, float y, float z) {
    Matrix_SetIdentity(out);
    out.m[0][0] = x;
    out.m[1][1] = y;
    out.m[2][2] = z;
}

void Matrix_Multiply(Matrix& out, const Matrix& a, const Matrix& b) {
    // Elements of out are written while a and b are still being read, so passing either one as out
    // would feed finished results into later sums.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
}

void Matrix_BuildRotationX(Matrix& out, float degrees) {
    float r = degrees * kDegToRad, c = CosF(r), s = SinF(r);
    Matrix_SetIdentity(out);
    // At 90 degrees row 1 becomes about (0,0,-1), so a point on +y turns to -z.
    out.m[1][1] = c;
    out.m[1][2] = -s;
    out.m[2][1] = s;
    out.m[2][2] = c;
}

void Matrix_BuildRotationY(Matrix& out, float degrees) {
    float r = degrees * kDegToRad, c = CosF(r), s = SinF(r);
    Matrix_SetIdentity(out);
    out.m[0][0] = c;
    out.m[0][2] = s;
    out.m[2][0] = -s;
    out.m[2][2] = c;
}

void Matrix_BuildRotationZ(Matrix& out, float degrees) {
    float r = degrees * kDegToRad, c = CosF(r), s = SinF(r);
    Matrix_SetIdentity(out);
    out.m[0][0] = c;
    out.m[0][1] = -s;
    out.m[1][0] = s;
    out.m[1][1] = c;
}

void Matrix_BuildRotationAxis(Matrix& out, Vec3& axis, float degrees) {
    Vec3_Normalise(axis);
    // t weights the part along the axis, which the rotation leaves alone. With axis (0,0,1) and 90
    // degrees, row 0 is about (0,1,0), where Matrix_BuildRotationZ gives (0,-1,0).
    float r = degrees * kDegToRad, c = CosF(r), s = SinF(r), t = 1.0f - c;
    float x = axis.x, y = axis.y, z = axis.z;
    Matrix_SetIdentity(out);
    out.m[0][0] = t * x * x + c;
    out.m[0][1] = t * x * y + s * z;
    out.m[0][2] = t * x * z - s * y;
    out.m[1][0] = t * x * y - s * z;
    out.m[1][1] = t * y * y + c;
    out.m[1][2] = t * y * z + s * x;
    out.m[2][0] = t * x * z + s * y;
    out.m[2][1] = t * y * z - s * x;
    out.m[2][2] = t * z * z + c;
}

void Matrix_BuildLookAt(Matrix& out, const Vec3& eye, const Vec3& target, const Vec3& up) {
    Vec3 z, x, y, u;
    Vec3_Normalised(z, Vec3_Subtract(target, eye));
    Vec3_Normalised(u, up);
    // up needs only to lean away from the view direction, not be perpendicular to it. If the two
    // are parallel the cross product is zero and normalising it yields NaN.
    Vec3_Normalised(x, Vec3_Cross(u, z));
    Vec3_Normalised(y, Vec3_Cross(z, x));
    std::memset(&out, 0, sizeof out);
    // The camera axes go into the columns, so multiplying a row vector takes its dot product with
    // each axis.
    out.m[0][0] = x.x; out.m[0][1] = y.x; out.m[0][2] = z.x;
    out.m[1][0] = x.y; out.m[1][1] = y.y; out.m[1][2] = z.y;
    out.m[2][0] = x.z; out.m[2][1] = y.z; out.m[2][2] = z.z;
    // Moves the eye to the origin after the rotation; the target then lies at (0,0,distance).
    out.m[3][0] = -Vec3_Dot(x, eye);
    out.m[3][1] = -Vec3_Dot(y, eye);
    out.m[3][2] = -Vec3_Dot(z, eye);
    out.m[3][3] = 1.0f;
}

void Matrix_BuildPerspectiveFov(Matrix& out, float fov, float aspect, float zn, float zf) {
    // fov is the full vertical angle in radians, unlike the degrees of the rotation builders. At
    // pi/2, f is 1.
    float f = 1.0f / std::tan(fov / 2.0f);
    std::memset(&out, 0, sizeof out);
    out.m[0][0] = f / aspect;
    out.m[1][1] = f;
    out.m[2][2] = zf / (zf - zn);
    // Copies view z into w for the perspective divide; m[3][3] must stay 0 for w to be exactly z.
    out.m[2][3] = 1.0f;
    // With zn = 1 and zf = 101 the terms are 1.01 and -1.01: z = 1 gives depth 0, and z = 101
    // gives 101 / 101 = 1. Equal planes would divide by zero.
    out.m[3][2] = -zn * zf / (zf - zn);
}

void Matrix_BuildPerspective(Matrix& out, float w, float h, float zn, float zf) {
    std::memset(&out, 0, sizeof out);
    // w and h measure the view volume at the near plane: x = w / 2 at z = zn becomes zn, and
    // dividing by w = zn gives 1.
    out.m[0][0] = 2.0f * zn / w;
    out.m[1][1] = 2.0f * zn / h;
    out.m[2][2] = zf / (zf - zn);
    out.m[2][3] = 1.0f;
    out.m[3][2] = -zn * zf / (zf - zn);
}

void Matrix_BuildOrtho(Matrix& out, float w, float h, float zn, float zf) {
    std::memset(&out, 0, sizeof out);
    out.m[0][0] = 2.0f / w;
    out.m[1][1] = 2.0f / h;
    out.m[2][2] = 1.0f / (zf - zn);
    // w stays 1, so depth is linear in z: zn cancels to 0 and zf gives 1.
    out.m[3][2] = zn / (zn - zf);
    out.m[3][3] = 1.0f;
}

void Matrix_Build(Matrix& out, float x, float y, float z, float xrot, float yrot, float zrot, float xscale,
                  float yscale, float zscale) {
    Matrix rx, ry, rz, s, t, a, b, c;
    Matrix_BuildRotationX(rx, xrot);
    Matrix_BuildRotationY(ry, yrot);
    Matrix_BuildRotationZ(rz, zrot);
    Matrix_SetScaling(s, xscale, yscale, zscale);
    Matrix_SetTranslation(t, x, y, z);
    // The leftmost factor acts first on a row vector: turn about y, x, then z, then scale, then
    // move. Scaling therefore follows the unrotated axes: with zrot 90 and scale (2,3,1), (1,0,0)
    // turns to (0,-1,0) and ends at (0,-3,0) before translation.
    Matrix_Multiply(a, ry, rx);
    Matrix_Multiply(b, a, rz);
    Matrix_Multiply(c, b, s);
    Matrix_Multiply(out, c, t);
}

bool Matrix_Invert(Matrix& m) {
    double a[16], inv[16];
    // Works in double on a copy, so m stays intact until the determinant is known.
    for (int i = 0; i < 16; ++i) a[i] = m.m[i / 4][i % 4];
    // inv first collects the signed cofactors, already transposed; dividing by the determinant
    // makes them the inverse. For a diagonal of 2, 4, 5, 1, inv[0] is 20 and det 40, giving 0.5.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Row 0 of the matrix times the first column of cofactors.
    double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // Only an exact zero is refused; a nearly singular matrix goes through and can produce very
    // large elements.
    if (det == 0.0) return false;
    double k = 1.0 / det;
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = float(inv[i] * k);
    return true;
}
