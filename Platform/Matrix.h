// 4x4 single-precision matrices: row-major m[row][column], points as row
// vectors multiplied on the left (p' = p x M), translation in the last row,
// angles in degrees unless a name says radians. Left-handed builders whose
// projections map znear to depth 0 and zfar to depth 1.
#pragma once

struct Vec3 {
    float x = -99999.0f, y = -99999.0f, z = -99999.0f;
};

struct Plane {
    float a, b, c, d;
};

struct Matrix {
    float m[4][4];
};

enum MatrixKind : int { MATRIX_VIEW = 0, MATRIX_PROJECTION = 1, MATRIX_WORLD = 2 };

// Degrees to radians, pi/180 held in single precision.
constexpr float kDegToRad = 0.017453292f;

float CosF(float a);
float SinF(float a);

Vec3 Vec3_Subtract(const Vec3& a, const Vec3& b);
float Vec3_Dot(const Vec3& a, const Vec3& b);
Vec3 Vec3_Cross(const Vec3& a, const Vec3& b);
void Vec3_Normalise(Vec3& v);
void Vec3_Normalised(Vec3& out, const Vec3& v);
float Plane_Evaluate(const Plane& p, float x, float y, float z);

void Matrix_SetIdentity(Matrix& out);
void Matrix_SetTranslation(Matrix& out, float x, float y, float z);
void Matrix_SetScaling(Matrix& out, float x, float y, float z);
// out = a x b; out must be a third matrix.
void Matrix_Multiply(Matrix& out, const Matrix& a, const Matrix& b);
void Matrix_BuildRotationX(Matrix& out, float degrees);
void Matrix_BuildRotationY(Matrix& out, float degrees);
void Matrix_BuildRotationZ(Matrix& out, float degrees);
// Normalises the axis in place; turns the opposite way to the three above.
void Matrix_BuildRotationAxis(Matrix& out, Vec3& axis, float degrees);
void Matrix_BuildLookAt(Matrix& out, const Vec3& eye, const Vec3& target, const Vec3& up);
void Matrix_BuildPerspectiveFov(Matrix& out, float fovRadians, float aspect, float znear, float zfar);
void Matrix_BuildPerspective(Matrix& out, float width, float height, float znear, float zfar);
void Matrix_BuildOrtho(Matrix& out, float width, float height, float znear, float zfar);
// RY(yrot) x RX(xrot) x RZ(zrot) x S x T.
void Matrix_Build(Matrix& out, float x, float y, float z, float xrot, float yrot, float zrot, float xscale,
                  float yscale, float zscale);
// General inverse in place; false (matrix unchanged) when singular.
bool Matrix_Invert(Matrix& m);
