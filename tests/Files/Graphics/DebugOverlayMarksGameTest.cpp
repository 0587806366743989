// The overlay's timing bars in a game played in this process with
// options.ini's "Debug" on: after a frame, the bar row of the window is
// read back and compared, pixel by pixel, with the bars the frame's marks
// give (the previous present in white, then each mark from its start to
// its end in its colour, later marks over earlier ones, and the quarter
// lines). The step and the draw event take known times, so the "Update"
// and "Draw" marks are many pixels wide.
#include <cmath>
#include <string>
#include <vector>

#include "Files/Graphics/DebugOverlay.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics_API/ReadBack.h"
#include "Files/Run/RunnerFlags.h"
#include "Linux/Timing.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace gamerun {
namespace {

using namespace gamescript;

constexpr int32_t W = 640, H = 48;
constexpr int32_t kBarRow = 18;  // below the fps text, inside the bars (10 to 20)
constexpr double kBarScaleUs = 66666.664;

// t_busy(microseconds): the game spends that long.
void T_Busy(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const int64_t until = Timing_Time() + int64_t(QBGetInt32(args, 0));
    while (Timing_Time() < until) {
    }
}

class DebugOverlayMarksGame : public GameRunTest {
protected:
    void AddTestBuiltins() override { Function_Add("t_busy", T_Busy, 1, false); }
    void TearDown() override {
        GameRunTest::TearDown();
        g_DebugOverlayFlags = 0;
        g_DebugMode = false;  // options.ini's "Debug" made this a debug run
    }
};

struct Bar {
    double x0, x1;
    uint32_t argb;
    bool opaque;
};

uint32_t Swap(uint32_t c) { return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu); }

TEST_F(DebugOverlayMarksGame, TheMarksOfAFrameAreItsBarsAtTheirTimes) {
    Touch("options.ini", "[DEFAULT]\nDebug=1\n");
    ASSERT_TRUE(Start("[header]\nversion = 15\nwindow = " + std::to_string(W) + " " + std::to_string(H) +
                      "\n[asm]\n.code busy_step\n" + Do("t_busy", {"12000"}) +
                      "    exit.i\n.code busy_draw\n" + Do("t_busy", {"6000"}) +
                      Do("draw_text", {"0", "30", "\"marks\""}) + "    exit.i\n"
                      "[object obj_a]\nevent step 0 = busy_step\nevent draw 0 = busy_draw\n"
                      "[room room_one]\nsize = " + std::to_string(W) + " " + std::to_string(H) +
                      "\ncolour = 0\nshow_colour = true\ninstance = obj_a 0 0\n"))
        << Loader_Error();
    EXPECT_EQ(g_DebugOverlayFlags, kOverlayFps) << "options.ini's Debug shows the fps line and bars";
    ASSERT_EQ(Frames(2), 2);
    const uint64_t previousPresent = g_PresentTime;
    ASSERT_EQ(Frames(1), 1);
    ASSERT_EQ(g_DeviceWidth, W);

    // The marks, in the order they were opened, each inside the frame.
    std::vector<std::string> names;
    for (int32_t k = 0; k < PerfOverlay_MarkCount(); ++k) names.push_back(PerfOverlay_Mark(k)->name);
    const std::vector<std::string> expected = {"Total", "IO&Quib", "Update", "Draw", "Text", "Scroll"};
    ASSERT_EQ(names, expected);
    const PerfMark* total = PerfOverlay_Mark(0);
    for (int32_t k = 1; k < PerfOverlay_MarkCount(); ++k) {
        const PerfMark* m = PerfOverlay_Mark(k);
        EXPECT_LE(total->start, m->start) << m->name;
        EXPECT_LE(m->start, m->end) << m->name;
        EXPECT_LE(m->end, total->end) << m->name;
        if (k > 1) EXPECT_LE(PerfOverlay_Mark(k - 1)->start, m->start) << m->name;
    }
    const PerfMark* draw = PerfOverlay_Mark(3);
    const PerfMark* text = PerfOverlay_Mark(4);
    EXPECT_TRUE(draw->start <= text->start && text->end <= draw->end) << "text is drawn inside the draw stage";
    EXPECT_GE(PerfOverlay_Mark(2)->end - PerfOverlay_Mark(2)->start, 12000);
    EXPECT_GE(draw->end - draw->start, 6000);

    // The bars as the marks place them; x = time since the frame began over
    // the bar scale, times the window's width.
    auto x = [&](int64_t t) { return double(t - total->start) / kBarScaleUs * W; };
    std::vector<Bar> bars = {{0, double(previousPresent) / kBarScaleUs * W, 0xFFFFFFFFu, true}};
    for (int32_t k = 0; k < PerfOverlay_MarkCount(); ++k) {
        const PerfMark* m = PerfOverlay_Mark(k);
        // "Text" is stored with its alpha clear: its bar leaves what lies below.
        bars.push_back({x(m->start), x(m->end), Swap(m->colour), (m->colour >> 24) != 0});
    }
    for (int q = 0; q <= 4; ++q) bars.push_back({W * q / 4.0, W * q / 4.0 + 1, 0xFFFFFFFFu, true});

    FlushBatch();
    int32_t bw = 0, bh = 0;
    GR_GetBackbufferSize(bw, bh);
    int32_t rw = W, rh = 1;
    uint32_t* row = ReadBackBuffer(bw, bh, 0, kBarRow, rw, rh);
    ASSERT_NE(row, nullptr);
    int32_t compared = 0, update = 0, drawn = 0;
    for (int32_t px = 0; px < W; ++px) {
        const double centre = px + 0.5;
        // Pixels within a pixel of an edge may go either way.
        bool nearEdge = false;
        uint32_t want = 0xFF000000u;  // the room's colour
        for (const Bar& b : bars) {
            nearEdge = nearEdge || std::fabs(centre - b.x0) < 1.0 || std::fabs(centre - b.x1) < 1.0;
            if (b.opaque && b.x0 <= centre && centre < b.x1) want = b.argb;
        }
        const uint32_t got = row[px] | 0xFF000000u;
        update += got == Swap(0xFF0000FFu);
        drawn += got == Swap(0xFF00FFFFu);
        if (nearEdge) continue;
        ++compared;
        EXPECT_EQ(got, want) << "x " << px;
    }
    MEM_FREE(row);
    EXPECT_GT(compared, W / 2);
    EXPECT_GE(update, 100) << "12 ms of the step";
    EXPECT_GE(drawn, 50) << "6 ms of drawing";
}

}  // namespace
}  // namespace gamerun
