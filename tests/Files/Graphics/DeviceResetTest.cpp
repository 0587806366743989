// The device reset that a window size change or leaving full screen brings.
#include "tests/Files/Graphics_API/RendererFixture.h"

namespace {

class DeviceReset : public RecordingRenderer {
protected:
    void TearDown() override {
        g_FullScreen = false;
        g_PendingBackbufferWidth = g_PendingBackbufferHeight = -1;
        RecordingRenderer::TearDown();
    }
    std::vector<uint32_t> Clears() const {
        std::vector<uint32_t> flags;
        for (const auto& c : device.calls)
            if (c.kind == gfx::RecordedCall::Clear) flags.push_back(c.c);
        return flags;
    }
};

TEST_F(DeviceReset, ResetTakesThePendingSizeOrTheDisplayInFullScreen) {
    g_PendingBackbufferWidth = 800;
    g_PendingBackbufferHeight = 600;
    device.calls.clear();
    ASSERT_TRUE(GR_ResetDisplay());
    EXPECT_EQ(device.BackbufferWidth(), 800);
    EXPECT_EQ(device.BackbufferHeight(), 600);
    int32_t w = 0, h = 0;
    GR_GetBackbufferSize(w, h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(g_Viewport.width, 800);
    EXPECT_EQ(g_ViewRegionBounds.right, 800);
    EXPECT_EQ(g_PendingBackbufferWidth, -1);
    EXPECT_EQ(Clears(), std::vector<uint32_t>{7u});  // the open frame starts clean
    EXPECT_GT(device.Count(gfx::RecordedCall::State), 0);  // every state sent again

    // Without a pending size the device keeps its own.
    ASSERT_TRUE(GR_ResetDisplay());
    EXPECT_EQ(device.BackbufferWidth(), 800);

    g_FullScreen = true;
    ASSERT_TRUE(GR_ResetDisplay());
    EXPECT_EQ(device.BackbufferWidth(), 1920);
    GR_GetBackbufferSize(w, h);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);

    // Leaving full screen resets at the windowed size inside the same frame.
    g_PendingBackbufferWidth = 640;
    g_PendingBackbufferHeight = 480;
    LeaveFullscreen();
    EXPECT_FALSE(g_FullScreen);
    EXPECT_EQ(device.BackbufferWidth(), 640);
    EXPECT_EQ(g_OpenFrameCount, 1);
    device.calls.clear();
    LeaveFullscreen();  // windowed already: nothing
    EXPECT_TRUE(device.calls.empty());
}

}  // namespace
