// Thin handlers over the 3D layer. Most take their arguments as they come
// (missing ones read as 0); the matrix, frustum, transform-vertex, light
// and alpha-blend builtins check theirs and report in the system's words.
#include "Files/Graphics/D3DBuiltins.h"

#include <cmath>
#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/RealTruncate.h"
#include "Files/Code/ScriptError.h"
#include "Files/Graphics/BuiltinArgs.h"
#include "Files/Graphics/GraphicsBuiltins.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Model3D.h"
#include "Files/Graphics/Prim3D.h"
#include "Files/Graphics_API/DeviceLights.h"
#include "Files/Graphics_API/DeviceMatrices.h"
#include "Files/Graphics_API/RenderStateCache.h"
#include "Files/Graphics_API/Transform3D.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/IO/LoadSave.h"

namespace {

using builtinargs::AllNumbers;
using builtinargs::Args;
using builtinargs::IsNumber;

// The macro fixes one signature for the handlers. The two CInstance pointers have no names, so a
// handler cannot use them, while D3D_ARGS and the bodies depend on the names result, argc and
// args.
#define D3D_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
// Wraps the arguments as `a` and puts a real 0 in result, which is what a handler without an
// answer of its own returns. Handlers with an answer initialise result again afterwards. The cast
// to void keeps handlers that take no arguments free of unused-variable warnings.
#define D3D_ARGS                 \
    Args a{argc, args};          \
    RValue_InitReal(&result, 0); \
    (void)a

// Returns void so that a checking handler can report and leave in one statement, `return
// Fatal(...)`. Such handlers store their result first, because nothing after the report runs.
void Fatal(const char* text) { ReportScriptError(text, true); }
// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. NaN, infinities and magnitudes of
// 2147483647 or more give 0, so the conversion to int32_t cannot overflow.
int32_t Round(double v) { return std::isfinite(v) && std::fabs(v) < 2147483647.0 ? int32_t(std::lround(v)) : 0; }
// Flags are on from one half up.
bool Flag(const Args& a, int i) { return a.D(i) >= 0.5; }

// ---- 3D mode and render settings ----

D3D_BUILTIN(F_D3DStart) { D3D_ARGS; RValue_InitReal(&result, D3D_SetEnabled(true)); }
// Like d3d_start, this hands the script whatever D3D_SetEnabled answers, in place of the default
// 0.
D3D_BUILTIN(F_D3DEnd) { D3D_ARGS; RValue_InitReal(&result, D3D_SetEnabled(false)); }
D3D_BUILTIN(F_D3DSetPerspective) { D3D_ARGS; D3D_SetPerspective(Flag(a, 0)); }
D3D_BUILTIN(F_D3DSetHidden) { D3D_ARGS; D3D_SetHidden(Flag(a, 0)); }
D3D_BUILTIN(F_D3DSetDepth) { D3D_ARGS; D3D_SetDepth(a.F(0)); }
D3D_BUILTIN(F_D3DSetLighting) { D3D_ARGS; D3D_SetLighting(Flag(a, 0)); }
D3D_BUILTIN(F_D3DSetShading) { D3D_ARGS; D3D_SetShading(Flag(a, 0)); }
// The colour is rounded but the two distances are truncated toward zero: 99.9 becomes 100 as a
// colour and 99 as a distance. A distance that is not finite, or too large for 32 bits, becomes 0.
D3D_BUILTIN(F_D3DSetFog) {
    D3D_ARGS;
    auto distance = [&](int i) {
        double d = std::trunc(a.D(i));
        return std::isfinite(d) && std::fabs(d) < 2147483647.0 ? int32_t(d) : 0;
    };
    D3D_SetFog(Flag(a, 0), Round(a.D(1)), distance(2), distance(3));
}
D3D_BUILTIN(F_D3DSetCulling) { D3D_ARGS; D3D_SetCulling(Flag(a, 0)); }
D3D_BUILTIN(F_D3DSetZWriteEnable) { D3D_ARGS; D3D_SetZWriteEnable(Flag(a, 0)); }

// ---- primitives and vertices ----

D3D_BUILTIN(F_D3DPrimitiveBegin) { D3D_ARGS; D3D_PrimitiveBegin(Round(a.D(0)), -1); }
// The texture comes second. The untextured form passes -1 in the same place, so both begin a
// primitive through the same call.
D3D_BUILTIN(F_D3DPrimitiveBeginTexture) { D3D_ARGS; D3D_PrimitiveBegin(Round(a.D(0)), a.P(1)); }
D3D_BUILTIN(F_D3DPrimitiveEnd) { D3D_ARGS; D3D_PrimitiveEnd(); }
D3D_BUILTIN(F_D3DVertex) { D3D_ARGS; D3D_Vertex(a.F(0), a.F(1), a.F(2)); }
D3D_BUILTIN(F_D3DVertexColour) { D3D_ARGS; D3D_VertexColour(a.F(0), a.F(1), a.F(2), Round(a.D(3)), a.F(4)); }
D3D_BUILTIN(F_D3DVertexTexture) { D3D_ARGS; D3D_VertexTexture(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4)); }
D3D_BUILTIN(F_D3DVertexTextureColour) {
    D3D_ARGS;
    D3D_VertexTextureColour(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), Round(a.D(5)), a.F(6));
}
D3D_BUILTIN(F_D3DVertexNormal) { D3D_ARGS; D3D_VertexNormal(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5)); }
D3D_BUILTIN(F_D3DVertexNormalColour) {
    D3D_ARGS;
    D3D_VertexNormalColour(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), Round(a.D(6)), a.F(7));
}
D3D_BUILTIN(F_D3DVertexNormalTexture) {
    D3D_ARGS;
    D3D_VertexNormalTexture(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7));
}
D3D_BUILTIN(F_D3DVertexNormalTextureColour) {
    D3D_ARGS;
    D3D_VertexNormalTextureColour(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), Round(a.D(8)),
                                  a.F(9));
}

// ---- shapes: x1, y1, z1, x2, y2, z2, texture, hrepeat, vrepeat, ... ----

D3D_BUILTIN(F_D3DDrawBlock) { D3D_ARGS; D3D_DrawBlock(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.P(6), a.F(7), a.F(8)); }
// The first nine arguments are laid out as for a block. The closed flag and the rounded step count
// follow at 9 and 10; an ellipsoid has no flag, so its step count sits at 9.
D3D_BUILTIN(F_D3DDrawCylinder) {
    D3D_ARGS;
    D3D_DrawCylinder(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.P(6), a.F(7), a.F(8), Flag(a, 9), Round(a.D(10)));
}
D3D_BUILTIN(F_D3DDrawCone) {
    D3D_ARGS;
    D3D_DrawCone(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.P(6), a.F(7), a.F(8), Flag(a, 9), Round(a.D(10)));
}
D3D_BUILTIN(F_D3DDrawEllipsoid) {
    D3D_ARGS;
    D3D_DrawEllipsoid(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.P(6), a.F(7), a.F(8), Round(a.D(9)));
}
D3D_BUILTIN(F_D3DDrawWall) { D3D_ARGS; D3D_DrawWall(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.P(6), a.F(7), a.F(8)); }
D3D_BUILTIN(F_D3DDrawFloor) { D3D_ARGS; D3D_DrawFloor(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.P(6), a.F(7), a.F(8)); }

// ---- projections and transforms ----

D3D_BUILTIN(F_D3DSetProjection) {
    D3D_ARGS;
    D3D_SetProjection(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8));
}
D3D_BUILTIN(F_D3DSetProjectionExt) {
    D3D_ARGS;
    D3D_SetProjectionExt(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8), a.F(9), a.F(10),
                         a.F(11), a.F(12));
}
D3D_BUILTIN(F_D3DSetProjectionOrtho) { D3D_ARGS; D3D_SetProjectionOrtho(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4)); }
D3D_BUILTIN(F_D3DSetProjectionPerspective) {
    D3D_ARGS;
    D3D_SetProjectionPerspective(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4));
}
D3D_BUILTIN(F_D3DTransformSetIdentity) { D3D_ARGS; D3D_TransformSetIdentity(); }
D3D_BUILTIN(F_D3DTransformSetTranslation) { D3D_ARGS; D3D_TransformSetTranslation(a.F(0), a.F(1), a.F(2)); }
D3D_BUILTIN(F_D3DTransformSetScaling) { D3D_ARGS; D3D_TransformSetScaling(a.F(0), a.F(1), a.F(2)); }
D3D_BUILTIN(F_D3DTransformSetRotationX) { D3D_ARGS; D3D_TransformSetRotationX(a.F(0)); }
D3D_BUILTIN(F_D3DTransformSetRotationY) { D3D_ARGS; D3D_TransformSetRotationY(a.F(0)); }
D3D_BUILTIN(F_D3DTransformSetRotationZ) { D3D_ARGS; D3D_TransformSetRotationZ(a.F(0)); }
D3D_BUILTIN(F_D3DTransformSetRotationAxis) { D3D_ARGS; D3D_TransformSetRotationAxis(a.F(0), a.F(1), a.F(2), a.F(3)); }
D3D_BUILTIN(F_D3DTransformAddTranslation) { D3D_ARGS; D3D_TransformAddTranslation(a.F(0), a.F(1), a.F(2)); }
D3D_BUILTIN(F_D3DTransformAddScaling) { D3D_ARGS; D3D_TransformAddScaling(a.F(0), a.F(1), a.F(2)); }
D3D_BUILTIN(F_D3DTransformAddRotationX) { D3D_ARGS; D3D_TransformAddRotationX(a.F(0)); }
D3D_BUILTIN(F_D3DTransformAddRotationY) { D3D_ARGS; D3D_TransformAddRotationY(a.F(0)); }
D3D_BUILTIN(F_D3DTransformAddRotationZ) { D3D_ARGS; D3D_TransformAddRotationZ(a.F(0)); }
D3D_BUILTIN(F_D3DTransformAddRotationAxis) { D3D_ARGS; D3D_TransformAddRotationAxis(a.F(0), a.F(1), a.F(2), a.F(3)); }
D3D_BUILTIN(F_D3DTransformStackClear) { D3D_ARGS; D3D_TransformStackClear(); }
// The stack builtins from here to discard pass on the answer of the 3D layer, while stack clear
// leaves the 0 from D3D_ARGS.
D3D_BUILTIN(F_D3DTransformStackEmpty) { D3D_ARGS; RValue_InitReal(&result, D3D_TransformStackEmpty()); }
D3D_BUILTIN(F_D3DTransformStackPush) { D3D_ARGS; RValue_InitReal(&result, D3D_TransformStackPush()); }
D3D_BUILTIN(F_D3DTransformStackPop) { D3D_ARGS; RValue_InitReal(&result, D3D_TransformStackPop()); }
D3D_BUILTIN(F_D3DTransformStackTop) { D3D_ARGS; RValue_InitReal(&result, D3D_TransformStackTop()); }
D3D_BUILTIN(F_D3DTransformStackDiscard) { D3D_ARGS; RValue_InitReal(&result, D3D_TransformStackDiscard()); }

// The count is tested before the types, and either error leaves the 0 stored first. The point is
// worked on in local floats and returned as an array of three reals, so the script's own arguments
// are not written.
D3D_BUILTIN(F_D3DTransformVertex) {
    RValue_InitReal(&result, 0);
    if (argc != 3) return Fatal("Illegal argument count or type");
    if (!AllNumbers(argc, args)) return Fatal("Illegal argument type");
    float x = QBGetFloat(args, 0), y = QBGetFloat(args, 1), z = QBGetFloat(args, 2);
    D3D_TransformVertex(x, y, z);
    ReturnRealArray(result, {double(x), double(y), double(z)});
}

// ---- matrices and the frustum ----

void ReturnMatrix(RValue& result, const Matrix& m) {
    // Reads the matrix as sixteen floats in storage order. MatrixOf fills a matrix in the same
    // order, so an array from matrix_get can go straight back into matrix_set; the two must change
    // together.
    const float* v = &m.m[0][0];
    ReturnRealArray(result, {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13],
                             v[14], v[15]});
}

// The first row of an array argument as a matrix; false when it does not
// hold sixteen values.
bool MatrixOf(const RValue& v, Matrix& out) {
    // Only row 0 of the script array counts, and values past the sixteenth are ignored. On false,
    // `out` has not been touched, so callers must not use it.
    const RefArray* arr = v.val.arr;
    // The order of the tests matters: the array pointer is checked before its row count, and the
    // row table before the length of its first row.
    if (!arr || arr->rowCount < 1 || !arr->rows || arr->rows[0].length < 16) return false;
    RValue* items = arr->rows[0].items;
    for (int k = 0; k < 16; ++k) (&out.m[0][0])[k] = float(QBGetReal(items, k));
    return true;
}
bool IsArray(const RValue& v) { return v.Kind() == VALUE_ARRAY && v.val.arr; }

// Matrix kinds 0 view, 1 projection, 2 world, taken truncated.
bool MatrixKind(const RValue& v, int& kind) {
    // Truncation comes before the range test, so 2.9 means 2 and -0.5 means 0, while 3 and -1 are
    // refused. The const_cast is there because QBGetReal takes a non-const pointer.
    double d = std::trunc(QBGetReal(const_cast<RValue*>(&v), 0));
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    if (!(d >= 0 && d <= 2)) return false;
    kind = int(d);
    return true;
}

D3D_BUILTIN(F_MatrixGet) {
    RValue_InitReal(&result, 0);
    if (argc != 1) return Fatal("Illegal argument count");
    if (!IsNumber(args[0])) return Fatal("Illegal argument type");
    int kind = 0;
    if (!MatrixKind(args[0], kind)) return Fatal("Illegal matrix type");
    Matrix m;
    D3D_GetMatrix(kind, m);
    ReturnMatrix(result, m);
}

D3D_BUILTIN(F_MatrixSet) {
    RValue_InitReal(&result, 0);
    if (argc != 2) return Fatal("Illegal argument count");
    if (!IsNumber(args[0]) || !IsArray(args[1])) return Fatal("Illegal argument type");
    int kind = 0;
    if (!MatrixKind(args[0], kind)) return Fatal("Illegal matrix type");
    Matrix m;
    // The array is converted into a local matrix before the device is touched, so a refused array
    // leaves the current matrix as it was.
    if (!MatrixOf(args[1], m)) return Fatal("Illegal matrix");
    SetMatrix(kind, m);
    // The cached view bounds depend on the matrices, so they are marked stale once the new one is
    // set. This is done for all three kinds, world included.
    GR_MarkViewBoundsDirty();
}

D3D_BUILTIN(F_MatrixBuild) {
    RValue_InitReal(&result, 0);
    if (argc != 9) return Fatal("Illegal argument count or type");
    if (!AllNumbers(argc, args)) return Fatal("Illegal argument type");
    float v[9];
    // The nine numbers are read into a plain array first and passed on in script order, so the
    // order of matrix_build's arguments is that of Matrix_Build.
    for (int k = 0; k < 9; ++k) v[k] = QBGetFloat(args, k);
    Matrix m;
    Matrix_Build(m, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    ReturnMatrix(result, m);
}

D3D_BUILTIN(F_MatrixMultiply) {
    RValue_InitReal(&result, 0);
    if (argc != 2) return Fatal("Illegal argument count");
    if (!IsArray(args[0]) || !IsArray(args[1])) return Fatal("Illegal argument type");
    Matrix m1, m2, out;
    if (!MatrixOf(args[0], m1) || !MatrixOf(args[1], m2)) return Fatal("Illegal matrix");
    // The script's first array is the left factor. Matrix products do not commute, so swapping the
    // arguments changes the result. The product goes into a third matrix, apart from both inputs.
    Matrix_Multiply(out, m1, m2);
    ReturnMatrix(result, out);
}

// Builds the frustum from view times projection as they stand at the time of the call, so a script
// has to set its camera matrices first. It takes no arguments and returns 0.
D3D_BUILTIN(F_FrustumBuild) {
    RValue_InitReal(&result, 0);
    (void)args;
    if (argc != 0) return Fatal("Illegal argument count or type");
    Matrix view, projection, m;
    D3D_GetMatrix(MATRIX_VIEW, view);
    D3D_GetMatrix(MATRIX_PROJECTION, projection);
    Matrix_Multiply(m, view, projection);
    Frustum_Build(m);
}

D3D_BUILTIN(F_FrustumTestSphere) {
    RValue_InitReal(&result, 0);
    if (argc != 4) return Fatal("Illegal argument count");
    if (!IsNumber(args[0])) return Fatal("Illegal argument type");
    Args a{argc, args};
    // The answer of the test replaces the 0 that was stored for the error returns.
    RValue_InitReal(&result, Frustum_TestSphere(a.F(0), a.F(1), a.F(2), a.F(3)));
}

// ---- lights ----

// Light indexes are truncated; outside 0..7 is a non-fatal error.
bool LightIndex(const Args& a, int32_t& index) {
    double d = std::trunc(a.D(0));
    // The index is already truncated here, so 7.9 selects light 7 and -0.5 selects light 0, while
    // 8 is refused. The negated form also refuses NaN. On failure `index` is left alone and the
    // caller returns at once.
    if (!(d >= 0 && d <= 7)) {
        ReportScriptError("Light index out of range - must be between 0 and 7 (inclusive)", false);
        return false;
    }
    index = int32_t(d);
    return true;
}

// What the game's shaders receive for a light: position and range, and
// the colour as (r, g, b, 1).
void KeepLightConstants(int32_t index, const float (&posRange)[4], int32_t colour) {
    // Each light owns four consecutive floats in every one of the shader arrays: light 2 uses
    // elements 8 to 11.
    for (int k = 0; k < 4; ++k) g_LightPosRange[4 * index + k] = posRange[k];
    // Unsigned, so the shifts are plain bit moves even for a negative colour. Red is the low byte:
    // 0x0000FF gives (1, 0, 0, 1). Bits above 24 are ignored.
    uint32_t c = uint32_t(colour);
    float* out = g_LightColour + 4 * index;
    out[0] = float(c & 0xFF) / 255.0f;
    out[1] = float((c >> 8) & 0xFF) / 255.0f;
    out[2] = float((c >> 16) & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

D3D_BUILTIN(F_D3DLightDefineAmbient) {
    D3D_ARGS;
    // The four light builtins answer -1 whether or not the call took effect, so the result tells a
    // script nothing about success.
    RValue_InitReal(&result, -1);
    // Without a numeric first argument the ambient light stays as it is, and no error is reported.
    if (argc >= 1 && IsNumber(args[0])) {
        double d = std::trunc(a.D(0));
        // This colour is truncated, unlike those of the other lights, which go through Round:
        // 255.9 is 255 here and 256 there. Values outside the 32-bit range, and NaN, give 0.
        D3D_SetAmbientLight(std::isfinite(d) && std::fabs(d) < 2147483648.0 ? int32_t(int64_t(d)) : 0);
    }
}

D3D_BUILTIN(F_D3DLightDefineDirection) {
    D3D_ARGS;
    RValue_InitReal(&result, -1);
    int32_t index = 0;
    if (!LightIndex(a, index)) return;
    float dx = a.F(1), dy = a.F(2), dz = a.F(3);
    float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Brings the direction to unit length: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). A
    // zero vector skips the division, which would otherwise produce NaN, and stays zero.
    if (len > 0) dx /= len, dy /= len, dz /= len;
    int32_t colour = Round(a.D(4));
    D3D_DefineDirectionalLight(index, dx, dy, dz, colour);
    // Shaders receive the direction towards the light.
    float* d = g_LightDirection + 4 * index;
    // The device was given the direction as the script means it; the copy for shaders is negated,
    // so (0, 0.6, 0.8) is kept as (0, -0.6, -0.8). The fourth component is 1 here and 0 for a
    // point light, which keeps the two kinds apart.
    d[0] = -dx, d[1] = -dy, d[2] = -dz, d[3] = 1.0f;
    // A directional light has no position or range. Writing zeros clears what an earlier point
    // light on the same index left there.
    KeepLightConstants(index, {0, 0, 0, 0}, colour);
}

D3D_BUILTIN(F_D3DLightDefinePoint) {
    D3D_ARGS;
    RValue_InitReal(&result, -1);
    int32_t index = 0;
    if (!LightIndex(a, index)) return;
    int32_t colour = Round(a.D(5));
    D3D_DefinePointLight(index, a.F(1), a.F(2), a.F(3), a.F(4), colour);
    float* d = g_LightDirection + 4 * index;
    // Clears the direction that an earlier directional light on this index may have left,
    // including its fourth component of 1.
    d[0] = d[1] = d[2] = d[3] = 0.0f;
    KeepLightConstants(index, {a.F(1), a.F(2), a.F(3), a.F(4)}, colour);
}

// Only switches the device light. The direction, position and colour arrays kept for shaders are
// not changed here, so a disabled light still has its values in them.
D3D_BUILTIN(F_D3DLightEnable) {
    D3D_ARGS;
    RValue_InitReal(&result, -1);
    int32_t index = 0;
    if (!LightIndex(a, index)) return;
    D3D_EnableLight(index, Flag(a, 1));
}

// ---- models ----

D3D_BUILTIN(F_D3DModelCreate) { D3D_ARGS; RValue_InitReal(&result, Model_Create()); }
D3D_BUILTIN(F_D3DModelDestroy) { D3D_ARGS; Model_Destroy(Round(a.D(0))); }
D3D_BUILTIN(F_D3DModelClear) { D3D_ARGS; Model_Clear(Round(a.D(0))); }

// Three answers are possible: -1 when the arguments are missing or of the wrong type, 0 when no
// such file is found, and 1 when it is. The 1 is stored before Model_Load runs and says only that
// the file exists.
D3D_BUILTIN(F_D3DModelLoad) {
    D3D_ARGS;
    RValue_InitReal(&result, -1);
    if (argc < 2 || !IsNumber(args[0]) || args[1].Kind() != VALUE_STRING) return;
    const char* name = QBGetString(args, 1);
    // The resolved path serves just as the existence test; Model_Load is given the name as the
    // script wrote it.
    if (LoadSave_ResolveExistingPath(name).empty()) {
        RValue_InitReal(&result, 0);
        g_OutputConsole.Output("d3d_model_load - unable to find file %s\n", name ? name : "");
        return;
    }
    RValue_InitReal(&result, 1);
    Model_Load(Round(a.D(0)), name);
}

D3D_BUILTIN(F_D3DModelSave) {
    D3D_ARGS;
    // Stays -1 in every case: wrong arguments return early, and a save does not change it.
    RValue_InitReal(&result, -1);
    if (argc < 2 || !IsNumber(args[0]) || args[1].Kind() != VALUE_STRING) return;
    Model_Save(Round(a.D(0)), QBGetString(args, 1));
}

D3D_BUILTIN(F_D3DModelDraw) { D3D_ARGS; Model_Draw(Round(a.D(0)), a.F(1), a.F(2), a.F(3), a.P(4)); }

// The adders: the model id, then the command's values. Which values are
// integers (colours, the closed flag, steps) depends on the kind.
void AddModelCommand(const Args& a, int32_t kind, int32_t values) {
    // Starts zeroed, so slots that a kind does not use hold 0 rather than leftovers.
    Model3DCommand c{};
    // Argument 0 is the model id, so slot k takes argument k + 1. The bound of 10 matches the
    // largest count passed by the adders below.
    for (int32_t k = 0; k < values && k < 10; ++k) c.values[k].f = a.F(k + 1);
    // Stores an integer in a slot after the loop has filled it as a float. The same shift by one
    // applies: the colour of a coloured vertex is argument 4 and belongs in slot 3.
    auto integer = [&](int32_t slot, int32_t v) { c.values[slot].i = v; };
    switch (kind) {
        // The primitive kind is rounded to a whole number but stays a float in its slot: 4.6 is
        // stored as 5.0.
        case kModelBegin: c.values[0].f = float(Round(a.D(1))); break;
        case kModelVertexColour: integer(3, Round(a.D(4))); break;
        case kModelVertexTextureColour: integer(5, Round(a.D(6))); break;
        case kModelVertexNormalColour: integer(6, Round(a.D(7))); break;
        case kModelVertexNormalTextureColour: integer(8, Round(a.D(9))); break;
        case kModelCylinder:
        case kModelCone:
            // The flag and the steps are arguments 9 and 10, as in d3d_draw_cylinder: the id added
            // in front makes up for the texture, which a model receives only when it is drawn.
            integer(8, Flag(a, 9) ? 1 : 0);
            integer(9, Round(a.D(10)));
            break;
        case kModelEllipsoid: integer(8, Round(a.D(9))); break;
        default: break;
    }
    Model_Add(Round(a.D(0)), kind, c);
}

// `values` counts the command's values without the model id, so the argument count in the
// registration table must be one more: 3 here and 4 there for a plain vertex. The kind must agree
// with the cases of AddModelCommand, or its integers are stored as floats.
#define MODEL_ADDER(handler, kind, values) \
    D3D_BUILTIN(handler) {                 \
        D3D_ARGS;                          \
        AddModelCommand(a, kind, values);  \
    }
MODEL_ADDER(F_D3DModelPrimitiveBegin, kModelBegin, 1)
MODEL_ADDER(F_D3DModelPrimitiveEnd, kModelEnd, 0)
MODEL_ADDER(F_D3DModelVertex, kModelVertex, 3)
MODEL_ADDER(F_D3DModelVertexColour, kModelVertexColour, 5)
MODEL_ADDER(F_D3DModelVertexTexture, kModelVertexTexture, 5)
MODEL_ADDER(F_D3DModelVertexTextureColour, kModelVertexTextureColour, 7)
MODEL_ADDER(F_D3DModelVertexNormal, kModelVertexNormal, 6)
MODEL_ADDER(F_D3DModelVertexNormalColour, kModelVertexNormalColour, 8)
MODEL_ADDER(F_D3DModelVertexNormalTexture, kModelVertexNormalTexture, 8)
MODEL_ADDER(F_D3DModelVertexNormalTextureColour, kModelVertexNormalTextureColour, 10)
MODEL_ADDER(F_D3DModelBlock, kModelBlock, 8)
MODEL_ADDER(F_D3DModelCylinder, kModelCylinder, 10)
MODEL_ADDER(F_D3DModelCone, kModelCone, 10)
MODEL_ADDER(F_D3DModelEllipsoid, kModelEllipsoid, 9)
MODEL_ADDER(F_D3DModelWall, kModelWall, 8)
MODEL_ADDER(F_D3DModelFloor, kModelFloor, 8)
#undef MODEL_ADDER

// ---- the draw names ----

D3D_BUILTIN(F_DrawEnableAlphaBlend) {
    RValue_InitReal(&result, 0);
    // Both checks report with false, so they are non-fatal, unlike those of the matrix builtins.
    if (argc != 1) return ReportScriptError("Illegal argument count", false);
    if (!IsNumber(args[0])) return ReportScriptError("Illegal argument type: true/false expected", false);
    // Any number: past the 64-bit range (found by fuzzing) it truncates to
    // the least 64-bit integer, as the processor's own conversion does.
    g_RenderStateCache.SetState(RS_ALPHABLENDENABLE, uint32_t(Real_TruncateToInt64(QBGetReal(args, 0))));
}
D3D_BUILTIN(F_DrawTextureFlush) {
    D3D_ARGS;
    // Vertices still waiting in the batch may refer to loaded textures, so they are drawn before
    // the textures are unloaded.
    FlushBatch();
    Texture_UnloadAll();
}
D3D_BUILTIN(F_DrawFlush) {
    D3D_ARGS;
    FlushBatch();
}

// One script name bound to its handler. Several names may share a handler, which is how the color
// and colour spellings work without a second function.
struct D3DRegistration {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
};

// d3d_*, matrix_* and frustum_* names carry the flag byte 1.
const D3DRegistration kD3D[] = {
    {"d3d_start", F_D3DStart, 0},
    {"d3d_end", F_D3DEnd, 0},
    {"d3d_set_perspective", F_D3DSetPerspective, 1},
    {"d3d_set_hidden", F_D3DSetHidden, 1},
    {"d3d_set_depth", F_D3DSetDepth, 1},
    {"d3d_set_lighting", F_D3DSetLighting, 1},
    {"d3d_set_shading", F_D3DSetShading, 1},
    {"d3d_set_fog", F_D3DSetFog, 4},
    {"d3d_set_culling", F_D3DSetCulling, 1},
    {"d3d_set_zwriteenable", F_D3DSetZWriteEnable, 1},
    {"d3d_primitive_begin", F_D3DPrimitiveBegin, 1},
    {"d3d_primitive_begin_texture", F_D3DPrimitiveBeginTexture, 2},
    {"d3d_primitive_end", F_D3DPrimitiveEnd, 0},
    {"d3d_vertex", F_D3DVertex, 3},
    {"d3d_vertex_color", F_D3DVertexColour, 5},
    {"d3d_vertex_colour", F_D3DVertexColour, 5},
    {"d3d_vertex_texture", F_D3DVertexTexture, 5},
    {"d3d_vertex_texture_color", F_D3DVertexTextureColour, 7},
    {"d3d_vertex_texture_colour", F_D3DVertexTextureColour, 7},
    {"d3d_vertex_normal", F_D3DVertexNormal, 6},
    {"d3d_vertex_normal_color", F_D3DVertexNormalColour, 8},
    {"d3d_vertex_normal_colour", F_D3DVertexNormalColour, 8},
    {"d3d_vertex_normal_texture", F_D3DVertexNormalTexture, 8},
    {"d3d_vertex_normal_texture_color", F_D3DVertexNormalTextureColour, 10},
    {"d3d_vertex_normal_texture_colour", F_D3DVertexNormalTextureColour, 10},
    {"d3d_draw_block", F_D3DDrawBlock, 9},
    {"d3d_draw_cylinder", F_D3DDrawCylinder, 11},
    {"d3d_draw_cone", F_D3DDrawCone, 11},
    {"d3d_draw_ellipsoid", F_D3DDrawEllipsoid, 10},
    {"d3d_draw_wall", F_D3DDrawWall, 9},
    {"d3d_draw_floor", F_D3DDrawFloor, 9},
    {"d3d_set_projection", F_D3DSetProjection, 9},
    {"d3d_set_projection_ext", F_D3DSetProjectionExt, 13},
    {"d3d_set_projection_ortho", F_D3DSetProjectionOrtho, 5},
    {"d3d_set_projection_perspective", F_D3DSetProjectionPerspective, 5},
    {"d3d_transform_set_identity", F_D3DTransformSetIdentity, 0},
    {"d3d_transform_set_translation", F_D3DTransformSetTranslation, 3},
    {"d3d_transform_set_scaling", F_D3DTransformSetScaling, 3},
    {"d3d_transform_set_rotation_x", F_D3DTransformSetRotationX, 1},
    {"d3d_transform_set_rotation_y", F_D3DTransformSetRotationY, 1},
    {"d3d_transform_set_rotation_z", F_D3DTransformSetRotationZ, 1},
    {"d3d_transform_set_rotation_axis", F_D3DTransformSetRotationAxis, 4},
    {"d3d_transform_add_translation", F_D3DTransformAddTranslation, 3},
    {"d3d_transform_add_scaling", F_D3DTransformAddScaling, 3},
    {"d3d_transform_add_rotation_x", F_D3DTransformAddRotationX, 1},
    {"d3d_transform_add_rotation_y", F_D3DTransformAddRotationY, 1},
    {"d3d_transform_add_rotation_z", F_D3DTransformAddRotationZ, 1},
    {"d3d_transform_add_rotation_axis", F_D3DTransformAddRotationAxis, 4},
    {"d3d_transform_stack_clear", F_D3DTransformStackClear, 0},
    {"d3d_transform_stack_empty", F_D3DTransformStackEmpty, 0},
    {"d3d_transform_stack_push", F_D3DTransformStackPush, 0},
    {"d3d_transform_stack_pop", F_D3DTransformStackPop, 0},
    {"d3d_transform_stack_top", F_D3DTransformStackTop, 0},
    {"d3d_transform_stack_discard", F_D3DTransformStackDiscard, 0},
    {"d3d_transform_vertex", F_D3DTransformVertex, 3},
    {"matrix_get", F_MatrixGet, 1},
    {"matrix_set", F_MatrixSet, 2},
    {"matrix_build", F_MatrixBuild, 9},
    {"matrix_multiply", F_MatrixMultiply, 2},
    {"frustum_build", F_FrustumBuild, 0},
    {"frustum_test_sphere", F_FrustumTestSphere, 4},
    {"d3d_light_define_ambient", F_D3DLightDefineAmbient, 1},
    {"d3d_light_define_direction", F_D3DLightDefineDirection, 5},
    {"d3d_light_define_point", F_D3DLightDefinePoint, 6},
    {"d3d_light_enable", F_D3DLightEnable, 2},
    {"d3d_model_create", F_D3DModelCreate, 0},
    {"d3d_model_destroy", F_D3DModelDestroy, 1},
    {"d3d_model_clear", F_D3DModelClear, 1},
    {"d3d_model_load", F_D3DModelLoad, 2},
    {"d3d_model_save", F_D3DModelSave, 2},
    {"d3d_model_draw", F_D3DModelDraw, 5},
    {"d3d_model_primitive_begin", F_D3DModelPrimitiveBegin, 2},
    {"d3d_model_primitive_end", F_D3DModelPrimitiveEnd, 1},
    {"d3d_model_vertex", F_D3DModelVertex, 4},
    {"d3d_model_vertex_color", F_D3DModelVertexColour, 6},
    {"d3d_model_vertex_colour", F_D3DModelVertexColour, 6},
    {"d3d_model_vertex_texture", F_D3DModelVertexTexture, 6},
    {"d3d_model_vertex_texture_color", F_D3DModelVertexTextureColour, 8},
    {"d3d_model_vertex_texture_colour", F_D3DModelVertexTextureColour, 8},
    {"d3d_model_vertex_normal", F_D3DModelVertexNormal, 7},
    {"d3d_model_vertex_normal_color", F_D3DModelVertexNormalColour, 9},
    {"d3d_model_vertex_normal_colour", F_D3DModelVertexNormalColour, 9},
    {"d3d_model_vertex_normal_texture", F_D3DModelVertexNormalTexture, 9},
    {"d3d_model_vertex_normal_texture_color", F_D3DModelVertexNormalTextureColour, 11},
    {"d3d_model_vertex_normal_texture_colour", F_D3DModelVertexNormalTextureColour, 11},
    {"d3d_model_block", F_D3DModelBlock, 9},
    {"d3d_model_cylinder", F_D3DModelCylinder, 11},
    {"d3d_model_cone", F_D3DModelCone, 11},
    {"d3d_model_ellipsoid", F_D3DModelEllipsoid, 10},
    {"d3d_model_wall", F_D3DModelWall, 9},
    {"d3d_model_floor", F_D3DModelFloor, 9},
};
// The draw names of the family carry the flag byte 0.
const D3DRegistration kDraw[] = {
    {"Quib_EnableAlphaBlend", F_DrawEnableAlphaBlend, 1},
    {"draw_enable_alphablend", F_DrawEnableAlphaBlend, 1},
    {"draw_texture_flush", F_DrawTextureFlush, 0},
    {"draw_flush", F_DrawFlush, 0},
};

}  // namespace

// The handlers and tables are private to this source file, so this call is what makes them
// reachable from scripts. The last argument is the flag byte that differs between the tables; a
// new name has to go in the table with the right flag.
void RegisterD3DFunctions() {
    for (const D3DRegistration& r : kD3D) Function_Add(r.name, r.handler, r.argumentCount, true);
    for (const D3DRegistration& r : kDraw) Function_Add(r.name, r.handler, r.argumentCount, false);
}
