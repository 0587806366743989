// Real pixels for the 2D drawing tests: the renderer over the GL ES device
// on Mesa's software renderer (headless), a small back buffer cleared to
// black, read back as 0xAARRGGBB rows from the top. Error reports are
// kept for the test to read (BuiltinCallTest).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "Files/Graphics/DrawShapes.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/DeviceMatrices.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/ReadBack.h"
#include "Files/Graphics_API/RenderStateCache.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Platform/MemoryManager.h"
#include "support/BuiltinCall.h"

class DrawPixels : public BuiltinCallTest {
protected:
    static constexpr int32_t W = 64, H = 48;
    static constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu,
                              kWhite = 0xFFFFFFFFu;

    void SetUp() override {
        BuiltinCallTest::SetUp();
        if (!GR_D3D_Init(nullptr, W, H, 0)) GTEST_SKIP() << "no GL ES 3 context";
        ASSERT_TRUE(GR_D3D_StartFrame());
        GR_SetTextureInterpolation(false);
        ClearScreen(0xFF000000u, 1, 0, 7);
        Draw_SetAlpha(1);
        Draw_SetColour(0xFFFFFF);
        Draw_ResetCirclePrecision();
    }
    void TearDown() override {
        // The draw colour and alpha are the process's: a game started by a
        // later test finds them as a fresh runner has them.
        Draw_SetAlpha(1);
        Draw_SetColour(0);
        if (g_D3DDevice) {
            GR_SetBlendMode(0);
            GR_D3D_EndFrame(false);
            GR_D3D_Shutdown();
            Texture_FreeAll();
        }
        BuiltinCallTest::TearDown();
    }
    std::vector<uint32_t> Screen() {
        int32_t w = W, h = H;
        uint32_t* p = ReadBackBuffer(W, H, 0, 0, w, h);
        EXPECT_NE(p, nullptr);
        std::vector<uint32_t> out(p, p + size_t(w) * size_t(h));
        MEM_FREE(p);
        return out;
    }
    static uint32_t At(const std::vector<uint32_t>& s, int32_t x, int32_t y) { return s[size_t(y) * W + size_t(x)]; }
    static bool Lit(const std::vector<uint32_t>& s, int32_t x, int32_t y) { return (At(s, x, y) & 0xFFFFFFu) != 0; }
    // Lit pixels of a row (or column) between two bounds, inclusive.
    static int32_t LitInRow(const std::vector<uint32_t>& s, int32_t y, int32_t x1 = 0, int32_t x2 = W - 1) {
        int32_t n = 0;
        for (int32_t x = x1; x <= x2; ++x) n += Lit(s, x, y);
        return n;
    }
    static int32_t LitInColumn(const std::vector<uint32_t>& s, int32_t x, int32_t y1 = 0, int32_t y2 = H - 1) {
        int32_t n = 0;
        for (int32_t y = y1; y <= y2; ++y) n += Lit(s, x, y);
        return n;
    }
    static int32_t LitTotal(const std::vector<uint32_t>& s) {
        int32_t n = 0;
        for (uint32_t p : s) n += (p & 0xFFFFFFu) != 0;
        return n;
    }
};

// Channels within a tolerance (blending in 8 bits).
inline bool Near(uint32_t a, uint32_t b, int tolerance = 2) {
    for (int s = 0; s < 24; s += 8) {
        int d = int((a >> s) & 0xFF) - int((b >> s) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}
