// The view, projection and world matrices with their products, and the
// clear of the current render targets. Both touch the device directly, so
// they flush the pending batch first.
#pragma once

#include <cstdint>

#include "Platform/Matrix.h"

// view, projection, world, world x view, world x view x projection.
extern Matrix g_Matrices[5];
// While set, stored projections carry the half-pixel shift scripts expect
// to read back; the device always receives the projection unshifted.
extern uint8_t g_ProjectionOffset;
extern float g_PrimitiveOffset[2];

void GetMatrix(int kind, Matrix& out);
void SetMatrix(int kind, const Matrix& m);

// colour 0xAABBGGRR; flags 1 colour, 2 depth, 4 stencil. Within the
// viewport, only inside an open frame.
void ClearScreen(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);
