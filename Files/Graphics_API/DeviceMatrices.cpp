#include "Files/Graphics_API/DeviceMatrices.h"

#include <cstring>

#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/RenderStateCache.h"
#include "Files/Graphics_API/VertexBatcher.h"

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
}

void ClearScreen(uint32_t colour, float depth, uint32_t stencil, uint32_t flags) {
    if (!g_D3DDevice || (flags & 7) == 0 || g_OpenFrameCount != 1) return;
    FlushBatch();
    uint32_t argb = (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
    // The device clear writes depth 1 and stencil 0 whatever is asked.
    (void)depth;
    (void)stencil;
    g_D3DDevice->Clear(flags & 7, argb, 1.0f, 0);
    GR_MarkViewBoundsDirty();
}
