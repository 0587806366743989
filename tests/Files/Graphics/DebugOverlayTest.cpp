// The overlay read back as real pixels: its text printer draws the debug
// font page's own glyphs with an outline, its rectangles fill exactly, and
// the frames-per-second line comes with timing bars, which a debugger's
// pause leaves out. The frame statistics and the mark limit are checked
// on their own.
#include <climits>

#include "Files/Base/Console.h"
#include "Files/Base/EmbeddedImages.h"
#include "Files/Graphics/DebugOverlay.h"
#include "Files/Run/RunState.h"
#include "Files/Run/RunnerFlags.h"
#include "PixelFixture.h"

namespace {

class DebugOverlayPixels : public DrawPixels {
protected:
    void SetUp() override {
        DrawPixels::SetUp();
        // The runner's globals register the program's images; here the test does.
        EmbeddedImages_RegisterBuiltIn();
        g_DebugOverlayFlags = 0;
        // The fps line's figures (and so where its text reaches) follow the
        // last present's time, which a game played before may have left.
        g_PresentTime = 0;
    }
    void TearDown() override {
        g_DebugOverlayFlags = 0;
        g_DebugPaused = 0;
        DrawPixels::TearDown();
        EmbeddedImages_Register(nullptr);
    }
};

// The glyph's coverage on the font page (alpha above half), from the
// program's embedded image itself.
bool GlyphCovers(int32_t code, int32_t dx, int32_t dy) {
    int32_t gx, gy, gw, gh;
    EmbeddedImages_DebugFontGlyph(code, &gx, &gy, &gw, &gh);
    const uint8_t* dds = EmbeddedImage_Data(kEmbeddedImageDebugFont);
    const uint8_t* pixel = dds + 128 + (size_t(gy + dy) * kDebugFontPageWidth + size_t(gx + dx)) * 4;
    return pixel[3] > 128;
}

TEST_F(DebugOverlayPixels, TextDrawsTheFontPagesGlyphsInItsColourWithAnOutline) {
    DebugOverlay_SaveRenderState();
    // Red as the printer takes it (red in the low byte), a blue outline.
    const float width = DebugText_Printf(20, 10, 0xFFFF0000u, 0xFF0000FFu, "H");
    DebugOverlay_RestoreRenderState();
    FlushBatch();
    int32_t gw, gh;
    EmbeddedImages_DebugFontGlyph('H', nullptr, nullptr, &gw, &gh);
    EXPECT_EQ(width, float(gw + 2));
    EXPECT_EQ(DebugText_Width("HH", 2), float(2 * gw));
    EXPECT_EQ(DebugText_Width("HH", 1), float(gw));
    const auto s = Screen();
    int32_t red = 0, blue = 0, covered = 0;
    for (int32_t dy = 0; dy < gh; ++dy) {
        for (int32_t dx = 0; dx < gw; ++dx) {
            const bool covers = GlyphCovers('H', dx, dy);
            covered += covers;
            const uint32_t p = At(s, 20 + dx, 10 + dy) & 0xFFFFFFu;
            if (covers) {
                EXPECT_EQ(p, 0xFF0000u) << dx << "," << dy;
                ++red;
            } else if (p == 0x0000FFu) {
                ++blue;
            }
        }
    }
    EXPECT_GT(covered, 10);
    EXPECT_EQ(red, covered);
    EXPECT_GT(blue, 0) << "no outline beside the strokes";
    // Nothing beyond the glyph and its one-pixel outline.
    EXPECT_EQ(LitInColumn(s, 20 + gw + 1), 0);
    EXPECT_EQ(LitInRow(s, 10 + gh + 1), 0);
}

TEST_F(DebugOverlayPixels, RectanglesFillExactlyTheirArea) {
    DebugOverlay_SaveRenderState();
    DebugDraw_Rect(8, 6, 10, 4, 0xFF00FF00u);
    DebugOverlay_RestoreRenderState();
    FlushBatch();
    const auto s = Screen();
    EXPECT_EQ(LitTotal(s), 40);
    EXPECT_EQ(At(s, 8, 6), kGreen);
    EXPECT_EQ(At(s, 17, 9), kGreen);
    EXPECT_EQ(At(s, 18, 9) & 0xFFFFFFu, 0u);
}

TEST_F(DebugOverlayPixels, TheFpsLineComesWithBarsExceptWhileTheDebuggerPauses) {
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        ClearScreen(0xFF000000u, 1, 0, 7);
        g_DebugPaused = paused ? 1 : 0;
        g_DebugOverlayFlags = kOverlayFps;
        PerfOverlay_FrameBegin();
        DebugOverlay_Draw();
        FlushBatch();
        const auto s = Screen();
        EXPECT_GT(LitInRow(s, 5), 0) << "the fps text";
        // Below the text: only the bars and the quarter lines reach rows 17 to 19.
        EXPECT_EQ(LitInRow(s, 19) > 0, !paused);
        if (!paused) {
            EXPECT_EQ(At(s, W / 2, 19), kWhite) << "the half-frame line";
            EXPECT_EQ(At(s, W / 2, 9), kWhite) << "the lines start above the bars";
        }
        EXPECT_EQ(LitInRow(s, 30), 0);
    }
}

TEST(DebugOverlayStats, SummaryAndMarks) {
    PerfOverlay_Shutdown();
    // Before 101 frames the summary holds the starting figures.
    for (int k = 0; k < 100; ++k) {
        PerfOverlay_FrameBegin();
        DebugOverlay_Draw();
    }
    EXPECT_EQ(PerfOverlay_Stats().minFps, INT_MAX);
    EXPECT_EQ(PerfOverlay_Stats().maxFps, INT_MIN);
    EXPECT_EQ(PerfOverlay_Stats().avgFps, 30);
    EXPECT_GT(PerfOverlay_Stats().lastFrameUs, 0) << "a zero-length frame is not a division by zero";
    for (int k = 0; k < 2; ++k) {
        PerfOverlay_FrameBegin();
        DebugOverlay_Draw();
    }
    EXPECT_NE(PerfOverlay_Stats().minFps, INT_MAX);
    EXPECT_LE(PerfOverlay_Stats().minFps, PerfOverlay_Stats().maxFps);

    // A frame of more marks than the limit keeps the first 1024, "Total" first.
    PerfOverlay_FrameBegin();
    int32_t refused = 0;
    for (int k = 0; k < 1100; ++k) {
        if (!PerfOverlay_BeginMark(0xFF00FF00u, "m")) ++refused;
        PerfOverlay_EndMark();
    }
    EXPECT_EQ(PerfOverlay_MarkCount(), kPerfMarkLimit);
    EXPECT_EQ(refused, 1100 - (kPerfMarkLimit - 1));
    EXPECT_STREQ(PerfOverlay_Mark(0)->name, "Total");
    PerfOverlay_Shutdown();
}

}  // namespace
