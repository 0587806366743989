// The audio debug panels drawn by the overlay in a game played in process,
// read back as pixels: the panel as the overlay draws it is compared with
// the rows it should hold, drawn by the test with the overlay's own text
// printer on a cleared screen in the same frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Files/Graphics/DebugOverlay.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics_API/ReadBack.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Platform/MemoryManager.h"
#include "SoundGameFixture.h"
#include "support/BuiltinCall.h"

namespace {

using namespace soundgame;

constexpr int32_t W = 640, H = 240;
constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;
// The printer takes red in the low byte.
constexpr uint32_t Swap(uint32_t argb) {
    return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
}

using Screen = std::vector<uint32_t>;
Screen g_panel, g_reference;
std::function<void()> g_drawReference;

Screen Capture() {
    FlushBatch();
    int32_t w = W, h = H;
    uint32_t* p = ReadBackBuffer(W, H, 0, 0, w, h);
    Screen out;
    if (p) out.assign(p, p + size_t(w) * size_t(h));
    MEM_FREE(p);
    return out;
}

void Clear() {
    DebugOverlay_SaveRenderState();
    DebugDraw_Rect(0, 0, W, H, kBlack);
    DebugOverlay_RestoreRenderState();
}

// t_panel(): the overlay's drawing of this frame, then the reference.
void T_Panel(RValue&, CInstance*, CInstance*, int, RValue*) {
    Clear();
    DebugOverlay_Draw();
    g_panel = Capture();
    Clear();
    if (g_drawReference) {
        DebugOverlay_SaveRenderState();
        g_drawReference();
        DebugOverlay_RestoreRenderState();
    }
    g_reference = Capture();
    Clear();
}

uint32_t At(const Screen& s, int32_t x, int32_t y) { return s[size_t(y) * W + size_t(x)] | 0xFF000000u; }

// Pixels that differ within [x1, x2) x [y1, y2).
int32_t Differences(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    int32_t n = 0;
    for (int32_t y = y1; y < y2; ++y)
        for (int32_t x = x1; x < x2; ++x) n += At(g_panel, x, y) != At(g_reference, x, y);
    return n;
}
int32_t Lit(const Screen& s, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    int32_t n = 0;
    for (int32_t y = y1; y < y2; ++y)
        for (int32_t x = x1; x < x2; ++x) n += At(s, x, y) != kBlack;
    return n;
}
int32_t Count(const Screen& s, uint32_t colour, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    int32_t n = 0;
    for (int32_t y = y1; y < y2; ++y)
        for (int32_t x = x1; x < x2; ++x) n += At(s, x, y) == colour;
    return n;
}

class AudioDebugPanelGame : public SoundGameTest {
protected:
    void AddTestBuiltins() override { Function_Add("t_panel", T_Panel, 0, false); }
    void TearDown() override {
        SoundGameTest::TearDown();
        g_DebugOverlayFlags = 0;
        g_drawReference = nullptr;
        g_panel.clear();
        g_reference.clear();
    }
    // Sound 0 a long WAV tone, 1 and 2 Ogg images for a sync group. The
    // drawer calls t_panel only while global.panel is set.
    bool StartGame() {
        Tone("long.wav", {.seconds = 5.0});
        Tone("a.ogg", {.seconds = 0.5});
        Tone("b.ogg", {.seconds = 0.25});
        return Start(std::string("[header]\nversion = 15\nwindow = 640 240\n[options]\nflags = new_audio\n") +
                     "[asm]\n.code drawer_draw\n    push.v global.panel\n    push.e 1\n    set.i.v eq\n    bf done\n    call.i t_panel 0\n"
                     "    popz.v\ndone:\n    exit.i\n.code drawer_create\n" +
                     gamescript::Set("global.panel", "0") +
                     "    exit.i\n[object obj_drawer]\nevent create 0 = drawer_create\nevent draw 0 = drawer_draw\n"
                     "[sound snd_long]\naudio = long.wav\n"
                     "[sound snd_a]\nkind = compressed\nfile = a.ogg\naudio = a.ogg\n"
                     "[sound snd_b]\nkind = compressed\nfile = b.ogg\naudio = b.ogg\n"
                     "[room room_one]\ninstance = obj_drawer 0 0\n");
    }
    void DrawPanelFrame() {
        CallBuiltin("variable_global_set", {"panel", 1});
        Frames(1);
        CallBuiltin("variable_global_set", {"panel", 0});
        ASSERT_EQ(g_panel.size(), size_t(W) * H);
        ASSERT_EQ(g_reference.size(), size_t(W) * H);
    }
};

TEST_F(AudioDebugPanelGame, TheSourcePanelHasARowPerPlayingSource) {
    ASSERT_TRUE(StartGame());
    // Each row's gain and the figure it shows, in 65536ths: a gain whose
    // figure is past the integer's range shows the range's end.
    const struct {
        double gain;
        int32_t shown;
    } rows[] = {{1.0, 65536}, {0.5, 32768}, {0.25, 16384}, {1e6, 2147483647}};
    const int32_t rowCount = int32_t(std::size(rows));
    int voices[std::size(rows)] = {};
    for (int32_t row = 0; row < rowCount; ++row) {
        const int voice = voices[row] = Audio_PlaySimpleSound(0, 1, 1);
        ASSERT_GT(voice, 400000);
        Audio_SetGain(voice, rows[row].gain, 0);
        // Half a second in, so that the marker is off the bar's edge however
        // little the device has played by the frame drawn (a loaded machine).
        Audio_SetTrackPosition(voice, 0.5);
    }
    // A paused source has no row.
    const int paused = Audio_PlaySimpleSound(0, 1, 1);
    Audio_PauseSound(paused);
    Frames(2);
    // The frame-rate line goes with every other overlay element.
    g_DebugOverlayFlags = kOverlayFps;
    CallBuiltin("audio_debug", {1});
    EXPECT_EQ(g_DebugOverlayFlags, kOverlayAudioSources);

    const float w3 = DebugText_Width("MMM", 3), w5 = DebugText_Width("MMMMM", 5), w8 = DebugText_Width("MMMMMMMM", 8);
    const float processedX = 10 + 2 * w8, queuedX = processedX + w3, gainX = queuedX + w3, offsetX = gainX + w5,
                barsX = offsetX + w8;
    // Each row's processed and queued counts (a whole sound attached: 0
    // processed, 1 queued) and its gain.
    g_drawReference = [&] {
        for (int row = 0; row < rowCount; ++row) {
            const float y = 100 + 14 * row;
            DebugText_Printf(processedX, y, Swap(0x0FF00000u), Swap(kWhite), "0");
            DebugText_Printf(queuedX, y, Swap(0x0FF00000u), Swap(kWhite), "1");
            DebugText_Printf(gainX, y, Swap(0x0FF00000u), Swap(kWhite), "%d", rows[row].shown);
        }
    };
    // Each marker must sit left of its bar's number: below 1.9 s of the
    // five. The voices are put back to 0.5 s before the frame, which is
    // drawn again until it was drawn before they got that far (a frame of
    // a loaded machine may take its time).
    auto drawnInTime = [&] {
        for (int voice : voices) Audio_SetTrackPosition(voice, 0.5);
        DrawPanelFrame();
        for (int voice : voices)
            if (Audio_GetTrackPosition(voice) > 1.8) return false;
        return true;
    };
    ASSERT_TRUE(FramesUntil(drawnInTime));
    EXPECT_EQ(Lit(g_panel, 0, 0, W, 99), 0) << "no frame-rate line";
    for (int row = 0; row < rowCount; ++row) {
        SCOPED_TRACE(row);
        const int32_t y = 100 + 14 * row;
        EXPECT_EQ(Differences(int32_t(processedX) - 1, y - 1, int32_t(offsetX) - 1, y + 13), 0);
        EXPECT_GT(Lit(g_panel, 10, y, int32_t(processedX) - 1, y + 12), 0) << "the source and buffer names";
        EXPECT_GT(Lit(g_panel, int32_t(offsetX), y, int32_t(barsX) - 1, y + 12), 0) << "the play position";
        // One bar for the one buffer, its play position marked in blue left
        // of the bar's number (the sounds are far from their middle).
        const int32_t bar = int32_t(barsX);
        EXPECT_EQ(At(g_panel, bar + 1, y + 1), kWhite);
        EXPECT_EQ(At(g_panel, bar + 99, y + 12), kWhite);
        EXPECT_EQ(At(g_panel, bar + 100, y + 7), kBlack);
        EXPECT_EQ(Count(g_panel, 0xFF0000FFu, bar, y, bar + 38, y + 14), 14) << "a one-pixel marker";
        EXPECT_EQ(Lit(g_panel, bar + 105, y, W, y + 14), 0) << "no second bar";
    }
    // The outline of the last row reaches one pixel into the next.
    EXPECT_EQ(Lit(g_panel, 0, 100 + 14 * rowCount + 1, W, H), 0) << "the paused source has no row";
}

TEST_F(AudioDebugPanelGame, TheSyncGroupPanelShowsTheQueueAndMembers) {
    ASSERT_TRUE(StartGame());
    const int group = Audio_CreateSyncGroup(true);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, 1), 0);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, 2), 1);
    g_DebugOverlayFlags = kOverlayFps | kOverlayBanner;
    CallBuiltin("audio_sync_group_debug", {group});
    EXPECT_EQ(g_DebugOverlayFlags, kOverlaySyncGroups);

    // Not started: nothing queued, the rows in the colour of a source that
    // never played, no bytes read yet.
    const uint32_t outline = Swap(kBlack), white = Swap(kWhite), initial = Swap(0xFF00FFFFu);
    g_drawReference = [&] {
        DebugText_Printf(10, 100, outline, white, "Audio Sync Debug %d, 2 channels, 0 fails", group);
        DebugText_Printf(10, 128, outline, white, "0 buffers queued");
        DebugText_Printf(10, 156, outline, initial, "Channel 0 : a.ogg : 0 bytes 1 channels 44100 hz synclen 22050 (0)");
        DebugText_Printf(10, 170, outline, initial, "Channel 1 : b.ogg : 0 bytes 1 channels 44100 hz synclen 11025 (0)");
    };
    DrawPanelFrame();
    EXPECT_GT(Lit(g_panel, 0, 0, W, H), 1000);
    EXPECT_EQ(Differences(0, 0, W, H), 0);

    // Playing: two buffers on the queue; a member heard is green, one
    // whose sound is silent blue.
    Audio_SetGain(2, 0, 0);
    g_OggAudio.StartSyncGroup(group);
    ASSERT_TRUE(FramesUntil([&] { return g_OggAudio.GetSyncGroupTrackPos(group) > 0; }));
    g_drawReference = nullptr;
    // On a loaded machine the group's source can run dry between refills
    // (its rows then take the stopped colour): draw until it is caught
    // playing.
    EXPECT_TRUE(FramesUntil([&] {
        DrawPanelFrame();
        return Count(g_panel, 0xFF00FF00u, 0, 156, W, 170) > 0 && At(g_panel, 115 + 99, 128 + 13) == kWhite;
    }));
    EXPECT_GT(Lit(g_panel, 10, 100, W, 113), 100) << "the heading (its count of fails depends on the machine's load)";
    EXPECT_EQ(At(g_panel, 10 + 99, 128 + 13), kWhite) << "the first bar";
    EXPECT_EQ(At(g_panel, 10 + 102, 128 + 13), kBlack) << "the gap";
    EXPECT_EQ(At(g_panel, 115 + 99, 128 + 13), kWhite) << "the second bar";
    EXPECT_EQ(Lit(g_panel, 220, 128, W, 142), 0) << "two buffers queued";
    EXPECT_GT(Count(g_panel, 0xFF00FF00u, 0, 156, W, 170), 50);
    EXPECT_EQ(Count(g_panel, 0xFF0000FFu, 0, 156, W, 170), 0);
    EXPECT_GT(Count(g_panel, 0xFF0000FFu, 0, 170, W, 184), 50);
    EXPECT_EQ(Count(g_panel, 0xFF00FF00u, 0, 170, W, 184), 0);

    // -1 hides the panel.
    CallBuiltin("audio_sync_group_debug", {-1});
    EXPECT_EQ(g_DebugOverlayFlags, 0);
    g_drawReference = nullptr;
    DrawPanelFrame();
    EXPECT_EQ(Lit(g_panel, 0, 0, W, H), 0);
}

}  // namespace
