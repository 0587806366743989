// Render and sampler states are queued under the engine's state numbers and
// reach the device only when the vertex batcher flushes, so a batch is always
// drawn with the states that were current when its vertices were added.
#pragma once

#include <cstdint>
#include <vector>

constexpr int kRenderStateCount = 33;
constexpr int kSamplerStages = 8;
constexpr int kSamplerKinds = 4;

// Engine state numbers: the device's state numbers, plus the unused 0, 14,
// 19 and 22 that write nothing.
enum RenderStateId : int {
    RS_NONE = 0, RS_ZENABLE = 1, RS_FILLMODE = 2, RS_SHADEMODE = 3, RS_ZWRITEENABLE = 4, RS_ALPHATESTENABLE = 5,
    RS_SRCBLEND = 6, RS_DESTBLEND = 7, RS_CULLMODE = 8, RS_ZFUNC = 9, RS_ALPHAREF = 10, RS_ALPHAFUNC = 11,
    RS_ALPHABLENDENABLE = 12, RS_FOGENABLE = 13, RS_FOGCOLOR = 15, RS_FOGTABLEMODE = 16, RS_FOGSTART = 17,
    RS_FOGEND = 18, RS_RANGEFOGENABLE = 20, RS_LIGHTING = 21, RS_FOGVERTEXMODE = 23, RS_COLORWRITEENABLE = 24,
    RS_STENCILENABLE = 25, RS_STENCILFAIL = 26, RS_STENCILZFAIL = 27, RS_STENCILPASS = 28, RS_STENCILFUNC = 29,
    RS_STENCILREF = 30, RS_STENCILMASK = 31, RS_STENCILWRITEMASK = 32,
};

class CRenderStateCache {
public:
    CRenderStateCache() { Reset(); }

    void Reset();
    void SetState(int id, uint32_t value);
    void SetSamplerState(int stage, int kind, uint32_t value);
    uint32_t GetState(int id) const;
    uint32_t GetSamplerState(int stage, int kind) const;
    void SaveState();
    void RestoreState();
    void Flush();
    void ForceApplyAll();
    bool IsDirty() const { return m_dirty != 0; }
    // Appends the queued values of ids 1..32 (four bytes each, little-endian).
    int WriteStates(std::vector<uint8_t>& packet) const;

private:
    uint64_t m_renderDirty = 0;
    uint32_t m_applied[kRenderStateCount] = {};
    uint32_t m_queued[kRenderStateCount] = {};
    uint64_t m_samplerDirty = 0;
    uint32_t m_samplerApplied[kSamplerStages][kSamplerKinds] = {};
    uint32_t m_samplerQueued[kSamplerStages][kSamplerKinds] = {};
    uint64_t m_dirty = 0;
    uint32_t m_saved[kRenderStateCount] = {};
    uint32_t m_samplerSaved[kSamplerStages][kSamplerKinds] = {};
};

extern CRenderStateCache g_RenderStateCache;

// One device write each; nothing without a device.
void ApplyRenderState(int id, uint32_t value);
void ApplySamplerState(int stage, int kind, uint32_t value);
// 1 table fog, 2 vertex fog, 0 none. The GL device fogs per vertex in its
// built-in program and answers as a table-fog device.
int FogCapability();

// Engine-level graphics state beside the cache.
struct GraphicsStateGlobals {
    uint8_t interpolate[kSamplerStages];
    uint8_t repeat[kSamplerStages];
    uint8_t perspective;
    uint8_t hidden;
    uint8_t fogEnabled;
    uint32_t fogColour;  // ARGB
    float fogStart;
    float fogEnd;
    uint8_t startupInterpolation;  // restored by GR_ApplyDefaultStates
};
extern GraphicsStateGlobals g_GraphicsState;

void GR_SetBlendMode(int mode);
void GR_SetBlendModeExt(uint32_t source, uint32_t dest);
void GR_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha);
void GR_SetAlphaTest(bool on);
bool GR_GetAlphaTest();
void GR_SetAlphaTestRef(uint32_t value);
uint32_t GR_GetAlphaTestRef();
void D3D_SetCulling(bool on);
void D3D_SetHidden(bool on);
void D3D_SetLighting(bool on);
void D3D_SetShading(bool on);
void D3D_SetZWriteEnable(bool on);
void D3D_SetPerspective(bool on);
void D3D_SetFog(bool enable, int32_t colour, int32_t start, int32_t end);
void D3D_UpdateFogRange();
void GR_SetTextureInterpolation(bool on);
void GR_SetTextureInterpolationExt(int stage, bool on);
bool GR_GetTextureInterpolation();
bool GR_GetTextureInterpolationExt(int stage);
void GR_SetTextureRepeat(bool on);
void GR_SetTextureRepeatExt(int stage, bool on);
bool GR_GetTextureRepeat();
bool GR_GetTextureRepeatExt(int stage);
void GR_SetTextureBlending(bool on);
void GR_ApplyDefaultStates();
