/*
 * Sets the world, view and projection matrices for 3D drawing, keeps a stack of saved world
 * matrices and builds the planes for sphere culling. Set transforms replace the world matrix and
 * Add transforms multiply it. Matrix writes go through D3D_SetMatrix, which also marks the view
 * bounds dirty. The three calls that set a projection matrix record its depth range and kind as
 * well, and choose whether visibility tests are skipped.
 */
#include "Files/Graphics_API/Transform3D.h"

#include <cmath>

#include "Files/Graphics_API/DeviceMatrices.h"
#include "Files/Graphics_API/RenderStateCache.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/Graphics/GraphicsFrame.h"

uint8_t g_3DMode = 0;
float g_DrawDepth = 0.0f;
uint8_t g_ProjectionIsOrtho = 1;
float g_ProjZNear = 1.0f;
float g_ProjZFar = 32000.0f;
uint8_t g_SkipVisibilityTest = 0;
Matrix g_TransformStack[kTransformStackSize];
// Index of the newest saved matrix, -1 when empty.
int32_t g_TransformStackTop = -1;
// Left, right, top, bottom, near, far, with normals pointing inwards.
Plane g_FrustumPlanes[6];

namespace {

void StoreWorld(const Matrix& m) { D3D_SetMatrix(MATRIX_WORLD, m); }

// The current world is the first factor and the new matrix the second; matrix products do not
// commute, so swapping them changes the result. The product goes to a separate matrix because both
// factors are still being read.
void AddWorld(const Matrix& m) {
    Matrix w, out;
    GetMatrix(MATRIX_WORLD, w);
    Matrix_Multiply(out, w, m);
    StoreWorld(out);
}

Matrix Translation(float x, float y, float z) {
    Matrix m;
    Matrix_SetTranslation(m, x, y, z);
    return m;
}
Matrix Scaling(float x, float y, float z) {
    Matrix m;
    Matrix_SetScaling(m, x, y, z);
    return m;
}
Matrix RotX(float a) {
    Matrix m;
    Matrix_BuildRotationX(m, a);
    return m;
}
Matrix RotY(float a) {
    Matrix m;
    Matrix_BuildRotationY(m, a);
    return m;
}
Matrix RotZ(float a) {
    Matrix m;
    Matrix_BuildRotationZ(m, a);
    return m;
}
// The axis builder turns the other way; the negated angle makes rotation
// about (1, 0, 0) equal RotX.
Matrix RotAxis(float xa, float ya, float za, float a) {
    Matrix m;
    Vec3 axis{xa, ya, za};
    Matrix_BuildRotationAxis(m, axis, -a);
    return m;
}

// Looks at the region's centre from eyeZ: 0, 0, 640, 480 is centred on (320, 240). The angle turns
// the up vector, from (0, 1, 0) at 0 degrees to (-1, 0, 0) at 90.
void RegionView(float x, float y, float w, float h, float angle, float eyeZ) {
    float cx = x + w / 2, cy = y + h / 2, a = -angle * kDegToRad;
    Matrix view;
    Matrix_BuildLookAt(view, Vec3{cx, cy, eyeZ}, Vec3{cx, cy, 0}, Vec3{SinF(a), CosF(a), 0});
    D3D_SetMatrix(MATRIX_VIEW, view);
}

}  // namespace

bool D3D_SetEnabled(bool on) {
    if (uint8_t(on) != g_3DMode) {
        // Batched vertices must go out before the mode and its render states change.
        FlushBatch();
        g_3DMode = on ? 1 : 0;
        D3D_SetPerspective(on);
        D3D_SetHidden(on);
    }
    return true;
}

// Stays 0 outside 3D mode. The clamp matches the depth D3D_SetProjectionOrtho covers.
void D3D_SetDepth(float z) {
    g_DrawDepth = !g_3DMode ? 0.0f : z < -16000.0f ? -16000.0f : z > 16000.0f ? 16000.0f : z;
}

void D3D_SetProjection(float xf, float yf, float zf, float xt, float yt, float zt, float xu, float yu, float zu) {
    Matrix view;
    Matrix_BuildLookAt(view, Vec3{xf, yf, zf}, Vec3{xt, yt, zt}, Vec3{xu, yu, zu});
    D3D_SetMatrix(MATRIX_VIEW, view);
}

// The angle is in degrees. Replaces both view and projection, unlike D3D_SetProjection, which sets
// the view alone.
void D3D_SetProjectionExt(float xf, float yf, float zf, float xt, float yt, float zt, float xu, float yu, float zu,
                          float angle, float aspect, float znear, float zfar) {
    D3D_SetProjection(xf, yf, zf, xt, yt, zt, xu, yu, zu);
    g_ProjZNear = znear;
    g_ProjZFar = zfar;
    g_ProjectionIsOrtho = 0;
    Matrix p;
    Matrix_BuildPerspectiveFov(p, angle * kDegToRad, aspect, znear, zfar);
    D3D_SetMatrix(MATRIX_PROJECTION, p);
    g_SkipVisibilityTest = 0;
}

void D3D_SetProjectionOrtho(float x, float y, float w, float h, float angle) {
    // From an eye at -16000, the range 1 to 32000 covers z from -15999 to 16000.
    RegionView(x, y, w, h, angle, -16000.0f);
    g_ProjZNear = 1;
    g_ProjZFar = 32000;
    g_ProjectionIsOrtho = 1;
    Matrix p;
    // The negated height flips the vertical axis.
    Matrix_BuildOrtho(p, w, -h, 1, 32000);
    D3D_SetMatrix(MATRIX_PROJECTION, p);
    g_SkipVisibilityTest = 1;
}

void D3D_SetProjectionPerspective(float x, float y, float w, float h, float angle) {
    // The eye stands back by the region's width. The view is 1 by h / w at distance 1, so at z = 0
    // it spans exactly the region: for 640 by 480, 0.75 * 640 = 480.
    RegionView(x, y, w, h, angle, -w);
    g_ProjZNear = 1;
    g_ProjZFar = 32000;
    g_ProjectionIsOrtho = 0;
    Matrix p;
    Matrix_BuildPerspective(p, 1, h / w, 1, 32000);
    D3D_SetMatrix(MATRIX_PROJECTION, p);
    g_SkipVisibilityTest = 0;
}

void D3D_TransformSetIdentity() {
    Matrix m;
    Matrix_SetIdentity(m);
    StoreWorld(m);
}
void D3D_TransformSetTranslation(float x, float y, float z) { StoreWorld(Translation(x, y, z)); }
void D3D_TransformSetScaling(float x, float y, float z) { StoreWorld(Scaling(x, y, z)); }
void D3D_TransformSetRotationX(float a) { StoreWorld(RotX(a)); }
void D3D_TransformSetRotationY(float a) { StoreWorld(RotY(a)); }
void D3D_TransformSetRotationZ(float a) { StoreWorld(RotZ(a)); }
void D3D_TransformSetRotationAxis(float xa, float ya, float za, float a) { StoreWorld(RotAxis(xa, ya, za, a)); }
void D3D_TransformAddTranslation(float x, float y, float z) { AddWorld(Translation(x, y, z)); }
void D3D_TransformAddScaling(float x, float y, float z) { AddWorld(Scaling(x, y, z)); }
void D3D_TransformAddRotationX(float a) { AddWorld(RotX(a)); }
void D3D_TransformAddRotationY(float a) { AddWorld(RotY(a)); }
void D3D_TransformAddRotationZ(float a) { AddWorld(RotZ(a)); }
void D3D_TransformAddRotationAxis(float xa, float ya, float za, float a) { AddWorld(RotAxis(xa, ya, za, a)); }

void D3D_TransformStackClear() { g_TransformStackTop = -1; }
bool D3D_TransformStackEmpty() { return g_TransformStackTop < 0; }
bool D3D_TransformStackPush() {
    // A full stack refuses the push and keeps its entries.
    if (g_TransformStackTop >= kTransformStackSize - 1) return false;
    ++g_TransformStackTop;
    GetMatrix(MATRIX_WORLD, g_TransformStack[g_TransformStackTop]);
    return true;
}
bool D3D_TransformStackPop() {
    if (g_TransformStackTop < 0) return false;
    StoreWorld(g_TransformStack[g_TransformStackTop]);
    --g_TransformStackTop;
    return true;
}
// Restores the saved matrix but keeps it, so several objects can start from the same transform.
bool D3D_TransformStackTop() {
    if (g_TransformStackTop < 0) return false;
    StoreWorld(g_TransformStack[g_TransformStackTop]);
    return true;
}
// Drops the newest entry without touching the world matrix, unlike a pop.
bool D3D_TransformStackDiscard() {
    if (g_TransformStackTop < 0) return false;
    --g_TransformStackTop;
    return true;
}

// Multiplies the point as a row vector, with the translation in row 3: a world shifted by (5, 0,
// 0) takes (1, 2, 3) to (6, 2, 3).
void D3D_TransformVertex(float& x, float& y, float& z) {
    Matrix w;
    GetMatrix(MATRIX_WORLD, w);
    // The parameters are references, so the inputs are saved before x is overwritten.
    float px = x, py = y, pz = z;
    x = px * w.m[0][0] + py * w.m[1][0] + pz * w.m[2][0] + w.m[3][0];
    y = px * w.m[0][1] + py * w.m[1][1] + pz * w.m[2][1] + w.m[3][1];
    z = px * w.m[0][2] + py * w.m[1][2] + pz * w.m[2][2] + w.m[3][2];
}

void D3D_GetMatrix(int kind, Matrix& out) { GetMatrix(kind, out); }
void D3D_SetMatrix(int kind, const Matrix& m) {
    SetMatrix(kind, m);
    GR_MarkViewBoundsDirty();
}

void D3D_ClearAll() { ClearScreen(0, 1.0f, 0, 1 | 2 | 4); }
// Lasts until the next call that sets a projection matrix: the ortho one sets the flag again, the
// perspective ones clear it.
void D3D_SetSkipVisibilityTest(bool on) { g_SkipVisibilityTest = on ? 1 : 0; }

// Each plane is one clip-space inequality written with the matrix's columns, as points are row
// vectors. x >= -w gives c0 + c3; an identity matrix yields x + 1 >= 0 for the left plane. Depth
// runs from 0 to w, so near is c2 alone.
void Frustum_Build(const Matrix& m) {
    auto col = [&](int j, int i) { return m.m[i][j]; };
    auto plane = [&](int k, float s0, int j0, float s1, int j1) {
        Plane& p = g_FrustumPlanes[k];
        p.a = s0 * col(j0, 0) + s1 * col(j1, 0);
        p.b = s0 * col(j0, 1) + s1 * col(j1, 1);
        p.c = s0 * col(j0, 2) + s1 * col(j1, 2);
        p.d = s0 * col(j0, 3) + s1 * col(j1, 3);
    };
    plane(0, 1, 0, 1, 3);   // left = c0 + c3
    plane(1, 1, 3, -1, 0);  // right = c3 - c0
    plane(2, 1, 3, -1, 1);  // top = c3 - c1
    plane(3, 1, 1, 1, 3);   // bottom = c1 + c3
    plane(4, 1, 2, 0, 2);   // near = c2
    plane(5, 1, 3, -1, 2);  // far = c3 - c2
    // Unit normals make a plane's value a true distance, which Frustum_TestSphere needs to compare
    // it with a radius.
    for (Plane& p : g_FrustumPlanes) {
        float len = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
        p.a /= len;
        p.b /= len;
        p.c /= len;
        p.d /= len;
    }
}

// False once the sphere lies wholly behind one plane. With identity planes, x = -3 and radius 1
// give -3 + 1 + 1 = -1 on the left. A sphere just outside a corner can still pass, so true means
// possibly visible.
bool Frustum_TestSphere(float x, float y, float z, float r) {
    for (const Plane& p : g_FrustumPlanes)
        if (Plane_Evaluate(p, x, y, z) + r < 0) return false;
    return true;
}
