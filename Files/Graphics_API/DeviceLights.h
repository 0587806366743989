// The fixed-function lights behind the d3d_light_* builtins. Each writes to
// the device at once; the light index is taken modulo 8.
#pragma once

#include <cstdint>

// colour: 0x00BBGGRR (script colours) throughout.
void D3D_SetAmbientLight(int32_t colour);
void D3D_DefineDirectionalLight(int32_t index, float dx, float dy, float dz, int32_t colour);
void D3D_DefinePointLight(int32_t index, float x, float y, float z, float range, int32_t colour);
void D3D_EnableLight(int32_t index, bool on);
