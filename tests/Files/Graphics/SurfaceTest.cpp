// Surfaces drawn into and back for real: ids, the target stack and what it
// restores, the stack limit, read-back, the buffer and grid hooks, and
// every surface dropped by a display reset.
#include <cstring>

#include "Files/Buffer/BufferTable.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics_API/RenderTargetStack.h"
#include "Files/Graphics_API/Transform3D.h"
#include "Files/Motion/MotionGrid.h"
#include "Files/Runner/PackageHeader.h"
#include "Files/Variable/BuiltinVariables_GlobalState.h"
#include "PixelFixture.h"

namespace {

// Lets each test leave surfaces, a full target stack or a changed application surface behind: the
// three application surface globals are saved before the test and put back after it. Without a
// device nothing is saved, so nothing is restored either.
class Surfaces : public DrawPixels {
protected:
    void SetUp() override {
        DrawPixels::SetUp();
        if (!g_D3DDevice) return;
        m_savedApplicationSurface = g_ApplicationSurface;
        m_savedSize[0] = g_ApplicationSurfaceWidth, m_savedSize[1] = g_ApplicationSurfaceHeight;
    }
    void TearDown() override {
        if (g_D3DDevice) {
            // Targets are popped while their surfaces still exist; only then are the surfaces
            // freed. The globals come last because a test may have pointed them at one of its own
            // ids.
            Surface_UnwindStack();
            Surface_FreeAll();
            g_ApplicationSurface = m_savedApplicationSurface;
            g_ApplicationSurfaceWidth = m_savedSize[0], g_ApplicationSurfaceHeight = m_savedSize[1];
        }
        DrawPixels::TearDown();
    }
    int32_t m_savedApplicationSurface = 0, m_savedSize[2] = {};
};

TEST_F(Surfaces, IdsCountUpAndAreNeverReused) {
    int32_t first = Surface_Create(8, 8, -1);
    int32_t second = Surface_Create(8, 8, -1);
    EXPECT_EQ(second, first + 1);
    EXPECT_TRUE(Surface_Free(first, false));
    EXPECT_FALSE(Surface_Exists(first));
    // The freed first id is not handed out again: the count simply moves on from second.
    EXPECT_EQ(Surface_Create(8, 8, -1), second + 1);
    EXPECT_EQ(Surface_Create(8, 8, 12345), -1);  // re-creating an unknown id
    EXPECT_EQ(Surface_GetWidth(first), -1);
    EXPECT_EQ(Surface_GetTexture(first), -1);

    // The application surface answers the room drawer's size and stays
    // unless forced; resizing it keeps its id.
    g_ApplicationSurface = second;
    g_ApplicationSurfaceWidth = 320, g_ApplicationSurfaceHeight = 200;
    // The surface itself was made 8 wide, so 320 can only come from the global.
    EXPECT_EQ(Surface_GetWidth(second), 320);
    EXPECT_FALSE(Surface_Free(second, false));
    EXPECT_TRUE(Surface_Resize(second, 16, 4));
    // A resize of the application surface has to reach both places: the global holds the new width
    // 16 and the surface's own record the new height 4.
    EXPECT_EQ(g_ApplicationSurfaceWidth, 16);
    EXPECT_EQ(Surface_Get(second)->height, 4);
    EXPECT_TRUE(Surface_Free(second, true));
}

TEST_F(Surfaces, DrawnIntoThenDrawnBackRightSideUp) {
    int32_t id = Surface_Create(16, 8, -1);
    const ViewportRect viewport = g_Viewport;
    const ViewRegion view = g_ViewRegion;
    ASSERT_TRUE(Surface_SetTarget(0, id));
    EXPECT_EQ(g_Viewport.width, 16);
    // Draw colours keep red in the low byte and blue in the third, so 0xFFFF0000 clears to blue
    // and 0x0000FF below draws red.
    Draw_Clear(0xFFFF0000u);  // blue
    Draw_SetColour(0x0000FF);
    // Both corners are included, which makes the block 4 x 2 pixels.
    Draw_Rectangle(0, 0, 3, 1, false);  // red, top-left corner
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(g_SurfaceTargets[0], -1);
    EXPECT_EQ(g_Viewport.width, viewport.width);
    EXPECT_EQ(g_ViewRegion.width, view.width);

    ASSERT_TRUE(Surface_Draw(id, 10, 20));
    ASSERT_TRUE(Surface_DrawStretched(id, 40, 20, 32, 16, 0xFFFFFF, 1));
    // A width of zero is refused.
    EXPECT_FALSE(Surface_DrawStretched(id, 40, 20, 0, 16, 0xFFFFFF, 1));
    auto s = Screen();
    EXPECT_EQ(At(s, 10, 20), kRed);
    EXPECT_EQ(At(s, 13, 21), kRed);
    // Row 27 is the surface's last. Had the image come back upside down, the red block would be
    // here and not at row 20.
    EXPECT_EQ(At(s, 10, 27), kBlue);
    EXPECT_EQ(At(s, 25, 27), kBlue);
    EXPECT_EQ(At(s, 26, 20), kBlack);
    // 40 + 7 and 20 + 3 give the last red pixel; one further on both axes is blue.
    EXPECT_EQ(At(s, 47, 23), kRed);  // stretched twice: the red block is 8 x 4
    EXPECT_EQ(At(s, 48, 24), kBlue);
    EXPECT_FALSE(Surface_Draw(id + 1, 0, 0));
}

TEST_F(Surfaces, TheStackHoldsEightTargetsAndRestoresWhatEachSetSaved) {
    int32_t id = Surface_Create(4, 4, -1);
    GR_SetViewProjection(10.7f, 20.2f, 300.9f, 200.5f, 30);
    g_SkipVisibilityTest = 1;
    ASSERT_TRUE(Surface_SetTarget(0, id));
    EXPECT_EQ(g_SkipVisibilityTest, 1);
    // Starts at 1 because the first target is already set, which makes eight in all. The same
    // surface may be pushed repeatedly.
    for (int i = 1; i < 8; ++i) ASSERT_TRUE(Surface_SetTarget(0, id)) << i;
    EXPECT_FALSE(Surface_SetTarget(0, id));
    EXPECT_TRUE(Reported("surface stack is full - ensure surface_reset_target() is called for each surface_set_target()."));
    EXPECT_EQ(Surface_StackDepth(), 8);
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(Surface_ResetTarget()) << i;
    // The saved view comes back truncated, its angle exactly.
    EXPECT_EQ(g_ViewRegion.x, 10);
    EXPECT_EQ(g_ViewRegion.y, 20);
    EXPECT_EQ(g_ViewRegion.width, 300);
    EXPECT_EQ(g_ViewRegion.height, 200);
    EXPECT_EQ(g_ViewRegion.angle, 30);
    // Nothing left to reset.
    EXPECT_FALSE(Surface_ResetTarget());
    EXPECT_EQ(g_SurfaceTargets[0], -1);
    EXPECT_EQ(Surface_StackDepth(), 0);
    // A valid surface in slot 4 is refused, and so is an unknown surface in slot 0.
    EXPECT_FALSE(Surface_SetTarget(4, id));
    EXPECT_FALSE(Surface_SetTarget(0, id + 1));
    // The fixture does not restore this flag, so the test clears it.
    g_SkipVisibilityTest = 0;
}

TEST_F(Surfaces, FreeingTheTargetResetsItFirst) {
    int32_t id = Surface_Create(4, 4, -1);
    ASSERT_TRUE(Surface_SetTarget(0, id));
    EXPECT_TRUE(Surface_Free(id, false));
    EXPECT_EQ(g_SurfaceTargets[0], -1);
    EXPECT_EQ(g_RenderTargetDepth, 0);
    EXPECT_EQ(g_Viewport.width, W);
    Draw_Rectangle(0, 0, 3, 3, false);  // lands on the screen again
    EXPECT_EQ(At(Screen(), 1, 1), kWhite);
}

TEST_F(Surfaces, ADisplayResetDropsEverySurface) {
    int32_t a = Surface_Create(4, 4, -1);
    int32_t b = Surface_Create(4, 4, -1);
    // One surface is the current target and the other the application surface, so the reset has to
    // clear both roles.
    g_ApplicationSurface = b;
    ASSERT_TRUE(Surface_SetTarget(0, a));
    GR_D3D_EndFrame(false);
    ASSERT_TRUE(GR_ResetDisplay());
    GR_D3D_StartFrame();
    EXPECT_FALSE(Surface_Exists(a) || Surface_Exists(b));
    // The id becomes this marker instead of staying at b, which no longer exists.
    EXPECT_EQ(g_ApplicationSurface, int32_t(0xFEEEDEAD));
    EXPECT_EQ(g_SurfaceTargets[0], -1);
    EXPECT_EQ(Surface_Create(4, 4, -1), b + 1);  // the count goes on
}

TEST_F(Surfaces, BuffersReadAndWriteSurfacePixels) {
    int32_t id = Surface_Create(2, 2, -1);
    ASSERT_TRUE(Surface_SetTarget(0, id));
    Draw_Clear(0xFF00FF00u);  // green
    Surface_ResetTarget();
    // 16 bytes hold the 2 x 2 surface at four bytes a pixel.
    int32_t buffer = Buffer_Create(16, 0, 1);
    IBuffer* b = Buffer_Get(buffer);
    b->GetSurface(id, 0, 0, 0);
    uint32_t word = 0;
    // Offset 12 is the fourth pixel, (1, 1).
    std::memcpy(&word, b->GetDataPtr() + 12, 4);
    EXPECT_EQ(word, kGreen);
    const uint32_t written[4] = {kRed, kBlue, kWhite, kRed};
    std::memcpy(b->GetDataPtr(), written, sizeof written);
    b->SetSurface(id, 0, 0);
    ASSERT_TRUE(Surface_Draw(id, 0, 0));
    auto s = Screen();
    // Words run row by row: the second lands at (1, 0) and the third at (0, 1).
    EXPECT_EQ(At(s, 0, 0), kRed);
    EXPECT_EQ(At(s, 1, 0), kBlue);
    EXPECT_EQ(At(s, 0, 1), kWhite);
    // The fixture frees surfaces but not buffers.
    Buffer_DeleteAll();
}

TEST_F(Surfaces, MotionGridsDrawTheirCells) {
    // Two cells of 8 x 8 side by side: x = 3 falls in cell 0 and x = 12 in the blocked cell 1.
    int32_t grid = MotionGrid_Create(0, 0, 2, 1, 8, 8);
    MotionGrid_AddCell(grid, 1, 0);
    MotionGrid_Draw(grid);
    auto s = Screen();
    EXPECT_EQ(At(s, 3, 3), 0xFF008000u);  // free: green
    EXPECT_EQ(At(s, 12, 3), kRed);        // blocked
    MotionGrid_FreeAll();
}

}  // namespace
