#include "Files/Graphics_API/DeviceMatrices.h"

#include <cstring>

#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/RenderStateCache.h"
#include "Files/Graphics_API/Shader.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/Run/RunnerFlags.h"

Matrix g_Matrices[5];
uint8_t g_ProjectionOffset = 1;
float g_PrimitiveOffset[2] = {0.0f, 0.0f};

namespace {
// The projection as the device has it: without the half-pixel shift, which
// GL's pixel centres do not need.
Matrix g_DeviceProjection;
}  // namespace

void GetMatrix(int kind, Matrix& out) {
    if (kind < 0 || kind > 2) return;
    out = g_Matrices[kind];
}

void SetMatrix(int kind, const Matrix& m) {
    if (!g_D3DDevice || kind < 0 || kind > 2) return;
    FlushBatch();
    g_Matrices[kind] = m;
    if (kind == MATRIX_PROJECTION) {
        g_DeviceProjection = m;
        if (g_ProjectionOffset && g_Viewport.width > 0 && g_Viewport.height > 0) {
            g_PrimitiveOffset[0] = g_PrimitiveOffset[1] = 1.0f;
            Matrix& p = g_Matrices[MATRIX_PROJECTION];
            p.m[3][0] = float(double(p.m[3][0]) - 1.0 / double(g_Viewport.width));
            p.m[3][1] = float(double(p.m[3][1]) + 1.0 / double(g_Viewport.height));
        }
    }
    Matrix_Multiply(g_Matrices[3], g_Matrices[MATRIX_WORLD], g_Matrices[MATRIX_VIEW]);
    Matrix_Multiply(g_Matrices[4], g_Matrices[3], g_Matrices[MATRIX_PROJECTION]);
    static const gfx::TransformKind kinds[3] = {gfx::kTransformView, gfx::kTransformProjection,
                                                gfx::kTransformWorld};
    const Matrix& toDevice = kind == MATRIX_PROJECTION ? g_DeviceProjection : g_Matrices[kind];
    g_D3DDevice->SetTransform(kinds[kind], &toDevice.m[0][0]);
    if (kind == MATRIX_PROJECTION) D3D_UpdateFogRange();
    Shader_MatricesChanged();
}

namespace {

// The clear drawn as a quad over the viewport ("-intel"): identity
// matrices, depth test always passing, colour and depth writes as the flags
// ask; everything is put back afterwards. It leaves the stencil alone.
void ManualClear(uint32_t argb, float depth, uint32_t flags) {
    Matrix saved[3], identity;
    for (int k = 0; k < 3; ++k) GetMatrix(k, saved[k]);
    const Matrix savedDevice = g_DeviceProjection;
    g_RenderStateCache.SaveState();
    // The quad is drawn by the built-in program, whatever shader the game set.
    ShaderRecord* savedShader = g_CurrentShader;
    Shader_SetPending(nullptr);
    Shader_ApplyPending();
    g_RenderStateCache.SetState(RS_ZENABLE, 1);
    g_RenderStateCache.SetState(RS_ZFUNC, 8);
    g_RenderStateCache.SetState(RS_ALPHABLENDENABLE, 0);
    g_RenderStateCache.SetState(RS_ALPHATESTENABLE, 0);
    g_RenderStateCache.SetState(RS_LIGHTING, 0);
    g_RenderStateCache.SetState(RS_CULLMODE, 0);
    g_RenderStateCache.SetState(RS_COLORWRITEENABLE, (flags & 1) ? 15 : 0);
    g_RenderStateCache.SetState(RS_ZWRITEENABLE, (flags & 2) ? 1 : 0);
    g_ProjectionOffset = 0;
    Matrix_SetIdentity(identity);
    for (int k : {MATRIX_WORLD, MATRIX_VIEW, MATRIX_PROJECTION}) {
        SetMatrix(k, identity);
        GR_MarkViewBoundsDirty();
    }
    auto* v = static_cast<VertexPosColour*>(AllocVerts(gfx::kTriangleStrip, nullptr, 16, 4));
    if (v) {
        const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        for (int i = 0; i < 4; ++i) v[i] = {corners[i][0], corners[i][1], depth, argb};
    }
    FlushBatch();
    g_RenderStateCache.RestoreState();
    for (int k : {MATRIX_WORLD, MATRIX_VIEW, MATRIX_PROJECTION}) {
        SetMatrix(k, saved[k]);
        GR_MarkViewBoundsDirty();
    }
    // The device gets back the projection it had, without the shift the
    // stored one carries.
    g_DeviceProjection = savedDevice;
    g_D3DDevice->SetTransform(gfx::kTransformProjection, &g_DeviceProjection.m[0][0]);
    g_ProjectionOffset = 1;
    Shader_SetPending(savedShader);
    Shader_ApplyPending();
}

}  // namespace

void ClearScreen(uint32_t colour, float depth, uint32_t stencil, uint32_t flags) {
    if (!g_D3DDevice || (flags & 7) == 0 || g_OpenFrameCount != 1) return;
    FlushBatch();
    uint32_t argb = (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
    (void)stencil;
    if (g_IntelWorkarounds) {
        ManualClear(argb, depth, flags);
        return;
    }
    // The device clear writes depth 1 and stencil 0 whatever is asked.
    g_D3DDevice->Clear(flags & 7, argb, 1.0f, 0);
    GR_MarkViewBoundsDirty();
}
