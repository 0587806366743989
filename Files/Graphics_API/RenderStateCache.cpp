/*
 * Keeps two copies of the device's render and sampler states, the queued values asked for and the
 * applied values last handed on, with dirty bits marking what has to be sent. The GR_ and D3D_
 * functions turn engine settings into SetState and SetSamplerState calls, which only queue; Flush
 * later sends the marked values through ApplyRenderState and ApplySamplerState, which translate
 * them for the device. Settings that cannot be read back from the queue in their original form are
 * also held in g_GraphicsState. GR_ApplyDefaultStates queues from that record again and then
 * forces the whole cache out, whatever the dirty bits say.
 */
#include "Files/Graphics_API/RenderStateCache.h"

#include <cstring>

#include "Files/Code/RealTruncate.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/TexturePage.h"
#include "Files/Graphics_API/Transform3D.h"
#include "Files/Graphics_API/VertexBatcher.h"

CRenderStateCache g_RenderStateCache;
// Plain data without an initialiser, so it is zeroed before any constructor runs. The cache's
// constructor can therefore fill it through Reset, although it is defined after the cache. Reset
// leaves startupInterpolation alone.
GraphicsStateGlobals g_GraphicsState;

namespace {

// Fog distances travel in 32-bit state slots as the float's bit pattern, not as a converted
// number: 1.0f becomes 0x3F800000. memcpy copies the bits without breaking the aliasing rules.
uint32_t BitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// The defaults Reset gives; id 0 keeps whatever it held.
constexpr uint32_t kDefaults[kRenderStateCount] = {
    0,            // 0 none
    0,            // 1 depth test
    3,            // 2 fill mode
    2,            // 3 shading
    1,            // 4 depth write
    0,            // 5 alpha test
    5,            // 6 source blend
    6,            // 7 destination blend
    0,            // 8 culling
    4,            // 9 depth compare
    0,            // 10 alpha reference
    5,            // 11 alpha compare
    1,            // 12 alpha blending
    0,            // 13 fog
    0,            // 14 none
    0,            // 15 fog colour
    1,            // 16 fog table mode
    0,            // 17 fog start (0.0f)
    0x3F800000u,  // 18 fog end (1.0f)
    0,            // 19 none
    0,            // 20 range fog
    0,            // 21 lighting
    0,            // 22 none
    3,            // 23 fog vertex mode
    15,           // 24 colour write mask
    0,            // 25 stencil test
    1, 1, 1,      // 26..28 stencil operations
    8,            // 29 stencil compare
    0,            // 30 stencil reference
    0xFFFFFFFFu,  // 31 stencil read mask
    0xFFFFFFFFu,  // 32 stencil write mask
};

// Values outside 1..7 become kCmpAlways, so the default stencil compare of 8 reaches the device as
// "always".
uint32_t CompareValue(uint32_t v) { return v >= 1 && v <= 7 ? v : gfx::kCmpAlways; }
uint32_t FogModeValue(uint32_t v) { return v <= 2 ? v : 3; }

}  // namespace

// Queued and applied both take the defaults, so comparing them would find nothing to send; the
// dirty mask is set by hand to make the next Flush write the render states anyway.
void CRenderStateCache::Reset() {
    for (int i = 1; i < kRenderStateCount; ++i) m_applied[i] = kDefaults[i];
    std::memcpy(m_queued, m_applied, sizeof m_queued);
    std::memset(m_samplerApplied, 0, sizeof m_samplerApplied);
    std::memset(m_samplerQueued, 0, sizeof m_samplerQueued);
    // This also sets bits above the last id. Flush tests only the first kRenderStateCount bits and
    // then clears the whole word, so the extra ones have no effect.
    m_renderDirty = ~uint64_t(0);
    m_dirty = m_renderDirty | m_samplerDirty;
    GraphicsStateGlobals& g = g_GraphicsState;
    std::memset(g.interpolate, 1, sizeof g.interpolate);
    std::memset(g.repeat, 0, sizeof g.repeat);
    g.perspective = 1;
    g.hidden = 1;
    g.fogEnabled = 0;
    g.fogColour = 0;
    g.fogStart = 0.0f;
    g.fogEnd = 1.0f;
}

// The id indexes the arrays and the bit mask directly, so it must lie in 0..32; only GetState
// checks its range.
void CRenderStateCache::SetState(int id, uint32_t value) {
    if (value == m_queued[id]) return;
    uint64_t bit = uint64_t(1) << id;
    // The bit follows the difference from the applied value, not the mere fact of a change. With 5
    // applied, queuing 2 sets the bit and queuing 5 again clears it, so Flush writes nothing for
    // that id.
    if (value != m_applied[id])
        m_renderDirty |= bit;
    else
        m_renderDirty &= ~bit;
    m_queued[id] = value;
    m_dirty = m_renderDirty | m_samplerDirty;
}

void CRenderStateCache::SetSamplerState(int stage, int kind, uint32_t value) {
    if (value == m_samplerQueued[stage][kind]) return;
    // Each stage owns kSamplerKinds neighbouring bits: stage 2, kind 3 is bit 2 * 4 + 3 = 11,
    // which Flush splits again into 11 / 4 = 2 and 11 % 4 = 3.
    uint64_t bit = uint64_t(1) << (stage * kSamplerKinds + kind);
    if (value != m_samplerApplied[stage][kind])
        m_samplerDirty |= bit;
    else
        m_samplerDirty &= ~bit;
    m_samplerQueued[stage][kind] = value;
    m_dirty = m_renderDirty | m_samplerDirty;
}

// Answers with the queued value, so a caller sees its own change before any Flush has sent it. An
// id out of range reads as 0.
uint32_t CRenderStateCache::GetState(int id) const {
    return id >= 0 && id < kRenderStateCount ? m_queued[id] : 0;
}

uint32_t CRenderStateCache::GetSamplerState(int stage, int kind) const {
    if (stage < 0 || stage >= kSamplerStages || kind < 0 || kind >= kSamplerKinds) return 0;
    return m_samplerQueued[stage][kind];
}

// There is one saved copy, not a stack: a second save before the restore replaces the first.
void CRenderStateCache::SaveState() {
    std::memcpy(m_saved, m_queued, sizeof m_saved);
    std::memcpy(m_samplerSaved, m_samplerQueued, sizeof m_samplerSaved);
}

// Going through the setters rather than copying the arrays keeps the dirty bits right, so only
// states that differ from the applied values are sent later.
void CRenderStateCache::RestoreState() {
    for (int i = 0; i < kRenderStateCount; ++i) SetState(i, m_saved[i]);
    for (int s = 0; s < kSamplerStages; ++s)
        for (int k = 0; k < kSamplerKinds; ++k) SetSamplerState(s, k, m_samplerSaved[s][k]);
}

void CRenderStateCache::Flush() {
    if (m_renderDirty) {
        for (int i = 0; i < kRenderStateCount; ++i)
            if (m_renderDirty & (uint64_t(1) << i)) {
                ApplyRenderState(i, m_queued[i]);
                // The value counts as applied even when ApplyRenderState returned early for want
                // of a device. A device that appears later therefore needs ForceApplyAll to
                // receive it.
                m_applied[i] = m_queued[i];
            }
        m_renderDirty = 0;
    }
    if (m_samplerDirty) {
        for (int b = 0; b < kSamplerStages * kSamplerKinds; ++b)
            if (m_samplerDirty & (uint64_t(1) << b)) {
                ApplySamplerState(b / kSamplerKinds, b % kSamplerKinds, m_samplerQueued[b / kSamplerKinds][b % kSamplerKinds]);
                m_samplerApplied[b / kSamplerKinds][b % kSamplerKinds] = m_samplerQueued[b / kSamplerKinds][b % kSamplerKinds];
            }
        m_samplerDirty = 0;
    }
    m_dirty = 0;
}

// For a device whose real state is unknown, where the applied copy cannot be relied on to skip
// writes. The sampler mask must grow if the number of stages or kinds does.
void CRenderStateCache::ForceApplyAll() {
    m_renderDirty = ~uint64_t(0);
    m_samplerDirty = 0xFFFFFFFFu;  // 8 stages x 4 kinds
    Flush();
}

int CRenderStateCache::WriteStates(std::vector<uint8_t>& packet) const {
    for (int i = 1; i < kRenderStateCount; ++i)
        for (int k = 0; k < 4; ++k) packet.push_back(uint8_t(m_queued[i] >> (8 * k)));
    // The number of states appended, not of bytes: ids 1..32 take 128 bytes. A fog end of 1.0f
    // goes out as 00 00 80 3F.
    return 32;
}

// Out-of-range values are replaced here, on the way to the device, so the cache and GetState still
// show what was asked for. States without a case of their own, such as the fog colour and
// distances, pass through unchanged.
void ApplyRenderState(int id, uint32_t v) {
    if (!g_D3DDevice) return;
    gfx::DeviceState state;
    switch (id) {
        case RS_FILLMODE: v = v == 1 || v == 2 ? v : 3; break;
        case RS_SHADEMODE: v = v == 1 ? 1 : 2; break;
        case RS_SRCBLEND:
        case RS_DESTBLEND: v = v >= 2 && v <= 17 ? v : uint32_t(gfx::kBlendZero); break;
        case RS_CULLMODE:
            v = v == 1 ? gfx::kCullClockwise : v == 2 ? gfx::kCullCounterClockwise : gfx::kCullNone;
            break;
        case RS_ZFUNC:
        case RS_ALPHAFUNC:
        case RS_STENCILFUNC: v = CompareValue(v); break;
        case RS_FOGTABLEMODE:
        case RS_FOGVERTEXMODE: v = FogModeValue(v); break;
        case RS_COLORWRITEENABLE: v &= 15; break;
        case RS_STENCILFAIL:
        case RS_STENCILZFAIL:
        case RS_STENCILPASS: v = v >= 2 && v <= 8 ? v : uint32_t(gfx::kStencilKeep); break;
        case RS_NONE:
        case 14:
        case 19:
        case 22: return;
        default:
            if (id < 0 || id >= kRenderStateCount) return;
            break;
    }
    // Engine numbers equal the device's state numbers.
    state = gfx::DeviceState(id);
    g_D3DDevice->SetState(state, v);
}

void ApplySamplerState(int stage, int kind, uint32_t value) {
    if (!g_D3DDevice || stage < 0 || stage >= kSamplerStages || kind < 0 || kind >= kSamplerKinds) return;
    g_D3DDevice->SetSamplerState(stage, gfx::SamplerKind(kind), value ? 1 : 0);
}

int FogCapability() { return 1; }

// Modes other than 1, 2 and 3 give the pair 5 and 6, the same as Reset. Mode 3 queues a source of
// 1, which lies below the 2..17 that ApplyRenderState accepts and so reaches the device as
// kBlendZero.
void GR_SetBlendMode(int mode) {
    uint32_t src = 5, dest = 6;
    switch (mode) {
        case 1: dest = 2; break;
        case 2: dest = 4; break;
        case 3: src = 1, dest = 4; break;
        default: break;
    }
    g_RenderStateCache.SetState(RS_SRCBLEND, src);
    g_RenderStateCache.SetState(RS_DESTBLEND, dest);
}

void GR_SetBlendModeExt(uint32_t source, uint32_t dest) {
    g_RenderStateCache.SetState(RS_SRCBLEND, source);
    g_RenderStateCache.SetState(RS_DESTBLEND, dest);
}

void GR_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha) {
    // One bit per channel: red and blue alone give 1 | 4 = 5.
    g_RenderStateCache.SetState(RS_COLORWRITEENABLE, (red ? 1 : 0) | (green ? 2 : 0) | (blue ? 4 : 0) | (alpha ? 8 : 0));
}

void GR_SetAlphaTest(bool on) {
    if (!g_D3DDevice) return;
    g_RenderStateCache.SetState(RS_ALPHATESTENABLE, on ? 1 : 0);
}
bool GR_GetAlphaTest() { return g_RenderStateCache.GetState(RS_ALPHATESTENABLE) != 0; }
void GR_SetAlphaTestRef(uint32_t value) { g_RenderStateCache.SetState(RS_ALPHAREF, value); }
uint32_t GR_GetAlphaTestRef() { return g_RenderStateCache.GetState(RS_ALPHAREF); }

void D3D_SetCulling(bool on) { g_RenderStateCache.SetState(RS_CULLMODE, on ? 2 : 0); }
// The wish is stored even outside 3D mode, where the depth test stays off, so
// GR_ApplyDefaultStates can later combine it with the g_3DMode of that moment.
void D3D_SetHidden(bool on) {
    g_GraphicsState.hidden = on ? 1 : 0;
    g_RenderStateCache.SetState(RS_ZENABLE, g_3DMode && on ? 1 : 0);
}
void D3D_SetLighting(bool on) { g_RenderStateCache.SetState(RS_LIGHTING, on ? 1 : 0); }
void D3D_SetShading(bool on) { g_RenderStateCache.SetState(RS_SHADEMODE, on ? 2 : 1); }
void D3D_SetZWriteEnable(bool on) { g_RenderStateCache.SetState(RS_ZWRITEENABLE, on ? 1 : 0); }
void D3D_SetPerspective(bool on) { g_GraphicsState.perspective = on ? 1 : 0; }

void D3D_SetFog(bool enable, int32_t colour, int32_t start, int32_t end) {
    GraphicsStateGlobals& g = g_GraphicsState;
    uint32_t c = uint32_t(colour);
    // Swaps the lowest and third bytes, keeps the middle one and makes alpha 255: 0x00112233
    // becomes 0xFF332211.
    g.fogColour = 0xFF000000u | (c & 0x0000FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
    // The full range: a far fog end (40000, say) must not wrap to a
    // negative distance.
    g.fogStart = float(start);
    g.fogEnd = float(end);
    g.fogEnabled = enable ? 1 : 0;
    // Colour and distances are already stored by now, so they survive a disable; the queued fog
    // colour and range stay as they were.
    if (!enable) {
        g_RenderStateCache.SetState(RS_FOGENABLE, 0);
        return;
    }
    int cap = FogCapability();
    if (cap == 0) {
        g.fogEnabled = 0;
        g_RenderStateCache.SetState(RS_FOGENABLE, 0);
        return;
    }
    g_RenderStateCache.SetState(RS_FOGENABLE, 1);
    if (cap == 1) {
        g_RenderStateCache.SetState(RS_FOGTABLEMODE, 3);
    } else {
        g_RenderStateCache.SetState(RS_FOGVERTEXMODE, 3);
        g_RenderStateCache.SetState(RS_RANGEFOGENABLE, 1);
    }
    g_RenderStateCache.SetState(RS_FOGCOLOR, g.fogColour);
    D3D_UpdateFogRange();
}

// Under an orthographic projection the distances become fractions of the near-to-far range: with
// near 0 and far 1000, a start of 250 is sent as 0.25. The stored distances are never overwritten,
// so repeated calls do not compound. The result depends on the projection, so a change of
// projection calls for another run.
void D3D_UpdateFogRange() {
    float start = g_GraphicsState.fogStart, end = g_GraphicsState.fogEnd;
    if (g_ProjectionIsOrtho) {
        double zn = g_ProjZNear, zf = g_ProjZFar;
        start = float((double(start) - zn) / (zf - zn));
        end = float((double(end) - zn) / (zf - zn));
    }
    g_RenderStateCache.SetState(RS_FOGSTART, BitsOf(start));
    g_RenderStateCache.SetState(RS_FOGEND, BitsOf(end));
}

void GR_SetTextureInterpolation(bool on) {
    for (int s = 0; s < kSamplerStages; ++s) GR_SetTextureInterpolationExt(s, on);
}
void GR_SetTextureInterpolationExt(int stage, bool on) {
    if (stage < 0 || stage >= kSamplerStages) return;
    g_GraphicsState.interpolate[stage] = on ? 1 : 0;
    // The sampler value is the reverse of the flag: 0 stands for interpolation on and 1 for off,
    // in both kinds 0 and 1. Repeat uses kinds 2 and 3 the same way.
    g_RenderStateCache.SetSamplerState(stage, 0, on ? 0 : 1);
    g_RenderStateCache.SetSamplerState(stage, 1, on ? 0 : 1);
}
bool GR_GetTextureInterpolation() { return g_GraphicsState.interpolate[0] != 0; }
bool GR_GetTextureInterpolationExt(int stage) {
    // A stage out of range answers true here, but false in GR_GetTextureRepeatExt.
    return stage < 0 || stage >= kSamplerStages ? true : g_GraphicsState.interpolate[stage] != 0;
}

void GR_SetTextureRepeat(bool on) {
    for (int s = 0; s < kSamplerStages; ++s) GR_SetTextureRepeatExt(s, on);
}
void GR_SetTextureRepeatExt(int stage, bool on) {
    if (stage < 0 || stage >= kSamplerStages) return;
    g_GraphicsState.repeat[stage] = on ? 1 : 0;
    g_RenderStateCache.SetSamplerState(stage, 2, on ? 0 : 1);
    g_RenderStateCache.SetSamplerState(stage, 3, on ? 0 : 1);
}
bool GR_GetTextureRepeat() { return g_GraphicsState.repeat[0] != 0; }
bool GR_GetTextureRepeatExt(int stage) {
    return stage < 0 || stage >= kSamplerStages ? false : g_GraphicsState.repeat[stage] != 0;
}

void GR_SetTextureBlending(bool on) {
    // The stage mode is not queued in the cache, so vertices already waiting are drawn before it
    // changes.
    FlushBatch();
    SetTextureStageMode(on);
}

void GR_ApplyDefaultStates() {
    // Without a device, ForceApplyAll would mark values as applied that were never written.
    if (!g_D3DDevice) return;
    GraphicsStateGlobals& g = g_GraphicsState;
    g_RenderStateCache.SetState(RS_ALPHABLENDENABLE, 1);
    g_RenderStateCache.SetState(RS_ZENABLE, g_3DMode && g.hidden ? 1 : 0);
    // The colour goes back in the script's byte order for D3D_SetFog.
    uint32_t c = g.fogColour;
    // The same swap as in D3D_SetFog, which undoes itself: 0xFF332211 gives 0x112233, and
    // D3D_SetFog turns that back into 0xFF332211.
    int32_t scriptColour = int32_t((c & 0x0000FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu));
    // The distances were the game's ints; as floats the largest round up to
    // 2^31, which goes back as the int range's end.
    D3D_SetFog(g.fogEnabled != 0, scriptColour, Real_ClampToInt32(double(g.fogStart)),
               Real_ClampToInt32(double(g.fogEnd)));
    SetTexture(0, nullptr);
    GR_SetTextureInterpolation(g.startupInterpolation != 0);
    FlushBatch();
    SetTextureStageMode(true);
    // The flag of stage 0 is given to all the stages, replacing any separate setting.
    GR_SetTextureRepeat(g.repeat[0] != 0);
    // Comes last so that everything queued above goes out in the same pass.
    g_RenderStateCache.ForceApplyAll();
}
