/*
 * Checks the render state cache from both ends: what its getters report right after a setter, and
 * which State calls the recording device receives once the batch is flushed. Setters only queue
 * values; translation to the device's own constants happens at the flush, so a test that reads
 * device.calls flushes first, while one that reads the cache need not. The fixture empties the
 * call list before each test, so counts start at zero. The last part draws a manual clear and
 * compares states and matrices before and after it.
 */
#include <cstring>

#include "tests/Files/Graphics_API/RendererFixture.h"

#include "Files/Graphics_API/Transform3D.h"
#include "Files/Graphics_API/VertexBatcher.h"

namespace {

class StateCache : public RecordingRenderer {
protected:
    // The value last written to a device state, or -1.
    int64_t Written(int32_t id) const {
        int64_t v = -1;
        // There is no early exit, so the latest write wins; after a clear this gives the value put
        // back, not the one used for the draw.
        for (const auto& c : device.calls)
            if (c.kind == gfx::RecordedCall::State && c.a == id) v = c.c;
        return v;
    }
};

// Relies on the alpha test being off after start-up: going from 0 to 1 and back leaves the queued
// value equal to the device's, so the dirty mark must vanish without a flush in between.
TEST_F(StateCache, ChangedAndChangedBackWritesNothing) {
    g_RenderStateCache.SetState(RS_ALPHATESTENABLE, 1);
    EXPECT_TRUE(g_RenderStateCache.IsDirty());
    g_RenderStateCache.SetState(RS_ALPHATESTENABLE, 0);
    EXPECT_FALSE(g_RenderStateCache.IsDirty());
    FlushBatch();
    EXPECT_EQ(device.Count(gfx::RecordedCall::State), 0);
}

// Each case must change what the device already holds, otherwise nothing is written and Written
// gives -1. Out-of-range input has a defined result: cull mode 7 becomes none, and colour write
// 0x35 keeps its low four bits, 5.
TEST_F(StateCache, ValuesAreTranslatedAtFlush) {
    struct {
        int id;
        uint32_t queued;
        int64_t written;
    } cases[] = {
        {RS_SRCBLEND, 0, gfx::kBlendZero},  {RS_DESTBLEND, 18, gfx::kBlendZero}, {RS_SRCBLEND, 9, 9},
        {RS_ZFUNC, 0, gfx::kCmpAlways},     {RS_ZFUNC, 2, gfx::kCmpLess},         {RS_CULLMODE, 1, gfx::kCullClockwise},
        {RS_CULLMODE, 2, gfx::kCullCounterClockwise}, {RS_CULLMODE, 7, gfx::kCullNone},
        {RS_STENCILFAIL, 9, gfx::kStencilKeep}, {RS_COLORWRITEENABLE, 0x35, 5}, {RS_FILLMODE, 9, 3},
        {RS_SHADEMODE, 1, 1},
    };
    for (auto c : cases) {
        device.calls.clear();
        g_RenderStateCache.SetState(c.id, c.queued);
        FlushBatch();
        EXPECT_EQ(Written(c.id), c.written) << c.id << " <- " << c.queued;
    }
    device.calls.clear();
    // State 14 can be queued but must cause no device call, and reading id 40 gives 0.
    g_RenderStateCache.SetState(14, 5);
    FlushBatch();
    EXPECT_EQ(device.Count(gfx::RecordedCall::State), 0);
    EXPECT_EQ(g_RenderStateCache.GetState(40), 0u);
}

TEST_F(StateCache, BlendModes) {
    // Mode 7 has no pair of its own and gets that of mode 0.
    struct {
        int mode;
        uint32_t src, dest;
    } cases[] = {{0, 5, 6}, {1, 5, 2}, {2, 5, 4}, {3, 1, 4}, {7, 5, 6}};
    for (auto c : cases) {
        GR_SetBlendMode(c.mode);
        EXPECT_EQ(g_RenderStateCache.GetState(RS_SRCBLEND), c.src) << c.mode;
        EXPECT_EQ(g_RenderStateCache.GetState(RS_DESTBLEND), c.dest) << c.mode;
    }
}

TEST_F(StateCache, SaveRestoreAndSamplerFlags) {
    g_RenderStateCache.SaveState();
    GR_SetBlendMode(1);
    GR_SetTextureRepeat(true);
    GR_SetTextureInterpolationExt(3, true);  // start-up asked for none
    FlushBatch();
    EXPECT_TRUE(GR_GetTextureRepeat());
    EXPECT_TRUE(GR_GetTextureInterpolationExt(3));
    EXPECT_TRUE(GR_GetTextureInterpolationExt(9));
    EXPECT_FALSE(GR_GetTextureRepeatExt(9));
    // Sampler values run opposite to the flags: interpolation on is held as 0 and off as 1, and
    // repeat on is held as 0 as well.
    EXPECT_EQ(g_RenderStateCache.GetSamplerState(3, 0), 0u);
    EXPECT_EQ(g_RenderStateCache.GetSamplerState(0, 2), 0u);
    g_RenderStateCache.RestoreState();
    EXPECT_EQ(g_RenderStateCache.GetState(RS_DESTBLEND), 6u);
    EXPECT_EQ(g_RenderStateCache.GetSamplerState(3, 0), 1u);
    GR_SetTextureRepeat(false);
    std::vector<uint8_t> packet;
    // Returns the number of states, 32, and fills the packet with four bytes for each, 128 in all.
    EXPECT_EQ(g_RenderStateCache.WriteStates(packet), 32);
    EXPECT_EQ(packet.size(), 128u);
}

TEST_F(StateCache, OrthographicFogRangeIsMappedIntoDepth) {
    g_ProjectionIsOrtho = 1;
    g_ProjZNear = 0;
    g_ProjZFar = 32000;
    D3D_SetFog(true, 0x0000FF, 0, 16000);
    float start, end;
    // The cache holds fog distances as the bit pattern of a float, so they are copied out by
    // memcpy and not converted. With near 0 and far 32000, an end of 16000 becomes 16000 / 32000 =
    // 0.5.
    uint32_t s = g_RenderStateCache.GetState(RS_FOGSTART), e = g_RenderStateCache.GetState(RS_FOGEND);
    std::memcpy(&start, &s, 4);
    std::memcpy(&end, &e, 4);
    EXPECT_FLOAT_EQ(start, 0.0f);
    EXPECT_FLOAT_EQ(end, 0.5f);
    EXPECT_EQ(g_RenderStateCache.GetState(RS_FOGCOLOR), 0xFFFF0000u);  // script red becomes ARGB red
    EXPECT_EQ(g_RenderStateCache.GetState(RS_FOGENABLE), 1u);
    // A far end keeps its full range instead of wrapping through 16 bits.
    D3D_SetFog(true, 0x0000FF, 0, 48000);
    // As a signed 16-bit number 48000 would be -17536; kept whole it gives 48000 / 32000 = 1.5.
    e = g_RenderStateCache.GetState(RS_FOGEND);
    std::memcpy(&end, &e, 4);
    EXPECT_FLOAT_EQ(end, 1.5f);
    D3D_SetFog(false, 0, 0, 0);
    EXPECT_EQ(g_RenderStateCache.GetState(RS_FOGENABLE), 0u);
}

}  // namespace

#include <cstring>

#include "Files/Graphics_API/DeviceMatrices.h"
#include "Files/Run/RunnerFlags.h"

namespace {

class ManualClears : public StateCache {
protected:
    // Resetting the flag here covers a test that an ASSERT ends early, so later tests clear in the
    // normal way.
    void TearDown() override {
        g_IntelWorkarounds = false;
        StateCache::TearDown();
    }
};

TEST_F(ManualClears, DrawAQuadAndPutEverythingBack) {
    g_IntelWorkarounds = true;
    // Blend mode and translation are moved off their start-up values, so a clear that merely reset
    // them to defaults would be caught.
    GR_SetBlendMode(1);
    D3D_TransformSetTranslation(5, 6, 7);
    // Sends the changes above before the list is emptied, so that what is recorded later comes
    // from the clear.
    FlushBatch();
    Matrix before[3];
    for (int k = 0; k < 3; ++k) GetMatrix(k, before[k]);
    uint32_t states[33];
    for (int i = 0; i < 33; ++i) states[i] = g_RenderStateCache.GetState(i);
    device.calls.clear();
    ClearScreen(0xFF0000FFu, 0.25f, 0, 2);  // depth only
    auto draws = device.Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->a, gfx::kTriangleStrip);
    VertexPosColour v[4];
    std::memcpy(v, draws[0]->data.data(), sizeof v);
    EXPECT_EQ(v[0].z, 0.25f);
    // The clear colour's lowest byte and its third byte change places on the way into the vertex:
    // 0xFF0000FF becomes 0xFFFF0000.
    EXPECT_EQ(v[3].colour, 0xFFFF0000u);
    // States in force at the draw: the colour target is left alone.
    auto atDraw = [&](int id) {
        // Stops at the first draw, unlike Written, to see the states the quad was drawn with and
        // not those restored after it.
        int64_t v = -1;
        for (const auto& c : device.calls) {
            if (c.kind == gfx::RecordedCall::Draw) break;
            if (c.kind == gfx::RecordedCall::State && c.a == id) v = c.c;
        }
        return v;
    };
    EXPECT_EQ(atDraw(RS_COLORWRITEENABLE), 0);
    EXPECT_EQ(atDraw(RS_ZFUNC), gfx::kCmpAlways);
    EXPECT_EQ(atDraw(RS_ALPHABLENDENABLE), 0);
    EXPECT_EQ(Written(RS_COLORWRITEENABLE), 15);  // and back afterwards
    for (int i = 0; i < 33; ++i) EXPECT_EQ(g_RenderStateCache.GetState(i), states[i]) << i;
    for (int k = 0; k < 3; ++k) {
        Matrix now;
        GetMatrix(k, now);
        EXPECT_EQ(std::memcmp(&now, &before[k], sizeof now), 0) << k;
    }
    D3D_TransformSetIdentity();
    GR_SetBlendMode(0);
}

}  // namespace
