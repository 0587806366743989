// The 3D state scripts drive: 2D/3D mode, the depth of 2D drawing, the
// projection set-ups, the world transform with its save stack, and the view
// frustum. Matrices are stored through SetMatrix (DeviceMatrices.h).
#pragma once

#include <cstdint>

#include "Platform/Matrix.h"

// Declares one set of global 3D state together with the free functions that scripts reach it
// through. No function takes a context or hands one back, so callers share the same mode, depth,
// projection and transform, and the order of their calls matters. Most calls take plain floats,
// while the kind-based get and set pair moves whole matrices.
extern uint8_t g_3DMode;
extern float g_DrawDepth;
extern uint8_t g_ProjectionIsOrtho;
extern float g_ProjZNear;
extern float g_ProjZFar;
extern uint8_t g_SkipVisibilityTest;
// The array is fixed at 51 matrices, so valid slots run from 0 to 50 and code that indexes it must
// stay within them.
constexpr int kTransformStackSize = 51;
extern Matrix g_TransformStack[kTransformStackSize];
extern int32_t g_TransformStackTop;
extern Plane g_FrustumPlanes[6];

bool D3D_SetEnabled(bool on);
void D3D_SetDepth(float z);
void D3D_SetProjection(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto, float xup, float yup,
                       float zup);
void D3D_SetProjectionExt(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto, float xup,
                          float yup, float zup, float angle, float aspect, float znear, float zfar);
void D3D_SetProjectionOrtho(float x, float y, float w, float h, float angle);
void D3D_SetProjectionPerspective(float x, float y, float w, float h, float angle);

void D3D_TransformSetIdentity();
void D3D_TransformSetTranslation(float x, float y, float z);
void D3D_TransformSetScaling(float x, float y, float z);
void D3D_TransformSetRotationX(float angle);
void D3D_TransformSetRotationY(float angle);
void D3D_TransformSetRotationZ(float angle);
void D3D_TransformSetRotationAxis(float xa, float ya, float za, float angle);
void D3D_TransformAddTranslation(float x, float y, float z);
void D3D_TransformAddScaling(float x, float y, float z);
void D3D_TransformAddRotationX(float angle);
void D3D_TransformAddRotationY(float angle);
void D3D_TransformAddRotationZ(float angle);
void D3D_TransformAddRotationAxis(float xa, float ya, float za, float angle);

void D3D_TransformStackClear();
bool D3D_TransformStackEmpty();
bool D3D_TransformStackPush();
bool D3D_TransformStackPop();
bool D3D_TransformStackTop();
bool D3D_TransformStackDiscard();
// The arguments are non-const references, so the result comes back in the caller's own variables;
// keep a copy if the input is still needed.
void D3D_TransformVertex(float& x, float& y, float& z);

void D3D_GetMatrix(int kind, Matrix& out);
void D3D_SetMatrix(int kind, const Matrix& m);
// Colour to 0, depth to 1 and stencil to 0, together.
void D3D_ClearAll();
void D3D_SetSkipVisibilityTest(bool on);

void Frustum_Build(const Matrix& m);
// Takes no matrix, so the answer rests on planes stored beforehand by Frustum_Build.
bool Frustum_TestSphere(float x, float y, float z, float radius);
