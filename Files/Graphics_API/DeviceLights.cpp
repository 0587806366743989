/*
 * Turns script light calls into device light descriptions and mirrors them in the global arrays. A
 * definition is filled in, copied by Keep and then sent to the device; without a device it returns
 * early and the arrays stay as they were. The ambient colour and the enable flags are recorded
 * even then.
 */
#include "Files/Graphics_API/DeviceLights.h"

#include "Files/Graphics_API/GraphicsDevice.h"

float g_LightDirection[32];
float g_LightPosRange[32];
float g_LightColour[32];
float g_LightEnabled[8];
int32_t g_AmbientColour = 0;

namespace {
void Diffuse(gfx::LightDesc& l, int32_t colour) {
    uint32_t c = uint32_t(colour);
    l.diffuse[0] = float(c & 0xFF) / 255.0f;
    l.diffuse[1] = float((c >> 8) & 0xFF) / 255.0f;
    l.diffuse[2] = float((c >> 16) & 0xFF) / 255.0f;
}
// Each light owns four floats, so light 3 starts at element 12. The index must already be within 0
// to 7, which callers ensure by masking.
void Keep(int32_t index, const gfx::LightDesc& l) {
    float* d = g_LightDirection + 4 * index;
    float* p = g_LightPosRange + 4 * index;
    float* c = g_LightColour + 4 * index;
    for (int k = 0; k < 3; ++k) d[k] = l.direction[k], p[k] = l.position[k], c[k] = l.diffuse[k];
    d[3] = 0.0f;
    p[3] = l.range;
    c[3] = 1.0f;
}
}  // namespace

void D3D_SetAmbientLight(int32_t colour) {
    g_AmbientColour = colour;
    if (!g_D3DDevice) return;
    uint32_t c = uint32_t(colour);
    // The material is white (the built-in lighting assumes it), so the
    // ambient light alone sets the ambient term.
    g_D3DDevice->SetState(gfx::kStateAmbient, (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu));
}

void D3D_DefineDirectionalLight(int32_t index, float dx, float dy, float dz, int32_t colour) {
    if (!g_D3DDevice) return;
    gfx::LightDesc l{};
    l.type = gfx::kLightDirectional;
    Diffuse(l, colour);
    l.direction[0] = dx, l.direction[1] = dy, l.direction[2] = dz;
    // The mask wraps the index instead of rejecting it: 9 addresses light 1 and -1 addresses light
    // 7.
    Keep(index & 7, l);
    g_D3DDevice->SetLight(index & 7, l);
}

void D3D_DefinePointLight(int32_t index, float x, float y, float z, float range, int32_t colour) {
    if (!g_D3DDevice) return;
    gfx::LightDesc l{};
    l.type = gfx::kLightPoint;
    Diffuse(l, colour);
    l.position[0] = x, l.position[1] = y, l.position[2] = z;
    l.range = range;
    l.attenuation0 = 1.0f;
    // A range of 200 gives 0.005 per unit, so the light has fallen to half at its range. Zero or
    // negative ranges get no falloff term, which avoids dividing by zero.
    l.attenuation1 = range > 0 ? 1.0f / range : 0.0f;
    Keep(index & 7, l);
    g_D3DDevice->SetLight(index & 7, l);
}

void D3D_EnableLight(int32_t index, bool on) {
    g_LightEnabled[index & 7] = on ? 1.0f : 0.0f;
    if (g_D3DDevice) g_D3DDevice->EnableLight(index & 7, on);
}
