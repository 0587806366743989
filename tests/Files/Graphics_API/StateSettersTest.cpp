// The named state setters: each queues the state value the device is to get.
#include "tests/Files/Graphics_API/RendererFixture.h"

#include "Files/Graphics_API/Transform3D.h"

namespace {

class StateSetters : public RecordingRenderer {
protected:
    // The cases leave many states changed and one turns 3D mode on. Both are undone while the
    // device still exists, before the base class shuts it down.
    void TearDown() override {
        D3D_SetEnabled(false);
        g_RenderStateCache.Reset();
        RecordingRenderer::TearDown();
    }
};

TEST_F(StateSetters, EachSetterQueuesItsState) {
    struct Case {
        const char* name;
        void (*set)();
        int id;
        // Colour write values add one bit per channel: red 1 and blue 4 make 5, green 2 and alpha
        // 8 make 10.
        uint32_t value;
    } cases[] = {
        {"blend pair, source", [] { GR_SetBlendModeExt(2, 9); }, RS_SRCBLEND, 2},
        {"blend pair, destination", [] { GR_SetBlendModeExt(2, 9); }, RS_DESTBLEND, 9},
        {"colour write red and blue", [] { GR_SetColourWriteEnable(true, false, true, false); }, RS_COLORWRITEENABLE, 5},
        {"colour write green and alpha", [] { GR_SetColourWriteEnable(false, true, false, true); }, RS_COLORWRITEENABLE, 10},
        {"culling on", [] { D3D_SetCulling(true); }, RS_CULLMODE, 2},
        {"culling off", [] { D3D_SetCulling(false); }, RS_CULLMODE, 0},
        {"flat shading", [] { D3D_SetShading(false); }, RS_SHADEMODE, 1},
        {"smooth shading", [] { D3D_SetShading(true); }, RS_SHADEMODE, 2},
        {"depth writes off", [] { D3D_SetZWriteEnable(false); }, RS_ZWRITEENABLE, 0},
        {"lighting on", [] { D3D_SetLighting(true); }, RS_LIGHTING, 1},
        // Hidden-surface removal tests depth only in 3D mode.
        {"hidden in 2D", [] { D3D_SetHidden(true); }, RS_ZENABLE, 0},
        {"hidden in 3D",
         [] {
             // The case before already asked for hidden-surface removal in 2D, so it is turned off
             // first to make turning it on a real change in 3D mode.
             D3D_SetEnabled(true);
             D3D_SetHidden(false);
             D3D_SetHidden(true);
         },
         RS_ZENABLE, 1},
    };
    // The cases share one cache and run in order without a reset. Values are read back without a
    // flush, so this checks what is queued, not what is sent.
    for (const Case& c : cases) {
        c.set();
        EXPECT_EQ(g_RenderStateCache.GetState(c.id), c.value) << c.name;
    }
    GR_SetAlphaTest(true);
    GR_SetAlphaTestRef(77);
    EXPECT_TRUE(GR_GetAlphaTest());
    EXPECT_EQ(GR_GetAlphaTestRef(), 77u);
}

TEST_F(StateSetters, SamplerChangedAndBackReachesNoDevice) {
    // Clears out pending work so that the Sampler counts below belong to stage 2 alone.
    FlushBatch();
    device.calls.clear();
    // Starts from repeat being off for this stage; the second call therefore returns to the value
    // the device has, and the cache must count as unchanged.
    GR_SetTextureRepeatExt(2, true);
    GR_SetTextureRepeatExt(2, false);
    EXPECT_FALSE(g_RenderStateCache.IsDirty());
    FlushBatch();
    EXPECT_EQ(device.Count(gfx::RecordedCall::Sampler), 0);
    GR_SetTextureRepeatExt(2, true);
    FlushBatch();
    EXPECT_EQ(device.Count(gfx::RecordedCall::Sampler), 2);  // both wrap directions
}

TEST_F(StateSetters, TextureBlendingSwitchesTheStageMode) {
    device.calls.clear();
    // There is no explicit flush in this test: both mode calls must be in the list, in order, when
    // the setters have returned.
    GR_SetTextureBlending(false);
    GR_SetTextureBlending(true);
    std::vector<int32_t> modes;
    for (const auto& c : device.calls)
        if (c.kind == gfx::RecordedCall::StageMode) modes.push_back(c.a);
    EXPECT_EQ(modes, (std::vector<int32_t>{0, 1}));
}

}  // namespace
