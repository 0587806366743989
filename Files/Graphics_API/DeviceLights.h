// The fixed-function lights behind the d3d_light_* builtins. Each writes to
// the device at once; the light index is taken modulo 8.
#pragma once

#include <cstdint>

// colour: 0x00BBGGRR (script colours) throughout.
void D3D_SetAmbientLight(int32_t colour);
void D3D_DefineDirectionalLight(int32_t index, float dx, float dy, float dz, int32_t colour);
void D3D_DefinePointLight(int32_t index, float x, float y, float z, float range, int32_t colour);
void D3D_EnableLight(int32_t index, bool on);

// The light state as the game's shaders receive it: per light a float4 of
// direction, of position and range, and of colour (r, g, b, 1), and 1 or 0
// for each light switched on; the ambient colour as a script colour. The
// lighting switch is a render state (the render-state cache keeps it).
extern float g_LightDirection[32];
extern float g_LightPosRange[32];
extern float g_LightColour[32];
extern float g_LightEnabled[8];
extern int32_t g_AmbientColour;
