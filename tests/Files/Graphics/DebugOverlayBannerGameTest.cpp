// The overlay's banner in a game played in process whose room is twice the
// size the player gave its window: its game line carries the game's own name and version,
// read back as pixels beside the same line drawn by the test with the
// overlay's printer; and its taps are read in the room's coordinates, so a
// release is tested where it lands in the room, not in the window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/EmbeddedImages.h"
#include "Files/Graphics/DebugOverlay.h"
#include "Files/Graphics/WindowMapping.h"
#include "Files/Graphics_API/ReadBack.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/Run/RunnerFlags.h"
#include "Host/Window/Window.h"
#include "Platform/MemoryManager.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace gamerun {
namespace overlaybanner {
namespace {

constexpr int32_t W = 320, H = 240;
constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;

using Screen = std::vector<uint32_t>;
Screen g_banner, g_reference;
std::string g_expectedLine;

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

// t_banner(): the overlay's banner as this frame draws it, then the game
// line alone as it should read, centred at y 54 on the banner's black.
void T_Banner(RValue&, CInstance*, CInstance*, int, RValue*) {
    Clear();
    DebugOverlay_Draw();
    g_banner = Capture();
    Clear();
    DebugOverlay_SaveRenderState();
    const float width = DebugText_Width(g_expectedLine.c_str(), int32_t(g_expectedLine.size()));
    DebugText_Printf((float(W) - width) / 2, 54, kBlack, kWhite, "%s", g_expectedLine.c_str());
    DebugOverlay_RestoreRenderState();
    g_reference = Capture();
    Clear();
}

uint32_t At(const Screen& s, int32_t x, int32_t y) { return s[size_t(y) * W + size_t(x)] | 0xFF000000u; }

void PushButton(Uint32 type, int32_t x, int32_t y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

class DebugOverlayBannerGame : public GameRunTest {
protected:
    void AddTestBuiltins() override { Function_Add("t_banner", T_Banner, 0, false); }
    void TearDown() override {
        GameRunTest::TearDown();
        g_DebugOverlayFlags = 0;
        g_banner.clear();
        g_reference.clear();
    }
    // The window takes the room's size, then the player's: W x H.
    bool StartGame(const std::string& drawCode) {
        if (!Start("[header]\nversion = 15\nwindow = " + std::to_string(W) + " " + std::to_string(H) +
                   "\ndisplay = \"Tiny Quest\"\n[options]\nconstant VersionMajor = \"2\"\n"
                   "constant VersionMinor = \"3\"\n[asm]\n.code paint\n" + drawCode + "    exit.i\n"
                   "[object obj]\nevent draw 0 = paint\n[room room_one]\nsize = " + std::to_string(2 * W) + " " +
                   std::to_string(2 * H) + "\ninstance = obj 0 0\n"))
            return false;
        Window_SetClientSize(W, H);
        Frames(12);
        return true;
    }
    // A click of the left button at a window position, one frame down, one up.
    void Tap(int32_t x, int32_t y) {
        PushButton(SDL_MOUSEBUTTONDOWN, x, y);
        Frames(1);
        PushButton(SDL_MOUSEBUTTONUP, x, y);
        Frames(1);
    }
};

TEST_F(DebugOverlayBannerGame, TheGameLineCarriesTheGamesNameAndVersion) {
    ASSERT_TRUE(StartGame(gamescript::Do("t_banner", {})));
    g_DebugOverlayFlags = kOverlayBanner;
    g_expectedLine = "Game : Tiny Quest v2.3";
    Frames(1);
    ASSERT_EQ(g_banner.size(), size_t(W) * H);
    int32_t glyphHeight = 0;
    EmbeddedImages_DebugFontGlyph('G', nullptr, nullptr, nullptr, &glyphHeight);
    // The rows of the game line below the outline of the title above it.
    int32_t lit = 0, differences = 0;
    for (int32_t y = 56; y < 54 + glyphHeight; ++y) {
        for (int32_t x = 0; x < W; ++x) {
            lit += At(g_reference, x, y) != kBlack;
            differences += At(g_banner, x, y) != At(g_reference, x, y);
        }
    }
    EXPECT_GT(lit, 50);
    EXPECT_EQ(differences, 0);
}

TEST_F(DebugOverlayBannerGame, TapsAreReadInTheRoomsCoordinates) {
    ASSERT_TRUE(StartGame(""));
    ASSERT_EQ(g_WindowClientWidth, W);
    ASSERT_EQ(g_WindowClientHeight, H);
    // The room is 640 x 480: CLOSE answers from x 561 to 623 and y 81 to
    // 95 of the room, which is x 281 to 311 and y 41 to 47 of the window.
    g_DebugOverlayFlags = kOverlayBanner;
    Tap(296, 88);  // the room's y 176
    EXPECT_EQ(g_DebugOverlayFlags, kOverlayBanner);
    Tap(296, 44);
    EXPECT_EQ(g_DebugOverlayFlags, 0);
    // The menu's FPS switch: x 11 to 73 and y 11 to 25 of the room.
    g_DebugOverlayFlags = kOverlayBanner | kOverlayMenu;
    Tap(20, 18);  // the room's y 36: the AUDIO switch
    EXPECT_EQ(g_DebugOverlayFlags, kOverlayBanner | kOverlayMenu | kOverlayAudioSources);
    g_DebugOverlayFlags = kOverlayBanner | kOverlayMenu;
    Tap(20, 9);
    EXPECT_EQ(g_DebugOverlayFlags, kOverlayBanner | kOverlayMenu | kOverlayFps);
}

}  // namespace
}  // namespace overlaybanner
}  // namespace gamerun
