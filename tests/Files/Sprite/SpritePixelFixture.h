// Sprites drawn into a real back buffer: a blank game started in process
// (so the graphics device, the texture table and the save area are those
// of a run), one open frame cleared to black, pixels read back as
// 0xRRGGBB.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics/ImageDecode.h"
#include "Files/Graphics_API/DeviceMatrices.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/ReadBack.h"
#include "Files/Graphics_API/RenderStateCache.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/Sprite/SpriteTable.h"
#include "support/GameRunFixture.h"

class SpritePixels : public gamerun::GameRunTest {
protected:
    static constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;

    // Starts a 64 x 48 game (with what `extra` adds to its description)
    // and opens a frame on a black window.
    bool Open(const std::string& extra = "") {
        if (!Start("[header]\nversion = 15\nwindow = 64 48\n" + extra + "[room r]\nsize = 64 48\n")) return false;
        if (!g_D3DDevice) return false;
        GR_D3D_StartFrame();
        GR_SetTextureInterpolation(false);
        Clear();
        return true;
    }
    void TearDown() override {
        if (m_started && g_D3DDevice) GR_D3D_EndFrame(false);
        gamerun::GameRunTest::TearDown();
    }
    void Clear() {
        GR_SetViewport(0, 0, 64, 48);
        GR_SetViewProjection(0, 0, 64, 48, 0);
        ClearScreen(0xFF000000u, 1, 0, 7);
        Draw_SetAlpha(1);
    }
    uint32_t Pixel(int32_t x, int32_t y) {
        FlushBatch();
        int32_t w = 1, h = 1;
        uint32_t* p = ReadBackBuffer(64, 48, x, y, w, h);
        uint32_t v = p ? p[0] & 0xFFFFFFu : 0xDEADu;
        MEM_FREE(p);
        return v;
    }
    // A PNG of the pixels (0xAARRGGBB rows) in the test's folder, which the
    // game reads as its bundle.
    void WritePng(const std::string& name, const std::vector<uint32_t>& pixels, int32_t w, int32_t h) {
        int32_t size = 0;
        PNGStage stage;
        uint8_t* png = EncodePNG(pixels.data(), w, h, &size, &stage);
        ASSERT_NE(png, nullptr);
        std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(png), size);
        MEM_FREE(png);
    }
    // A texture of a green 4 x 4 square beside a blue one, as the package's
    // sprite spr_green (index 0) and background bg_blue (index 0).
    std::string Atlas() {
        std::vector<uint32_t> p(8 * 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) p[size_t(y * 8 + x)] = x < 4 ? kGreen : kBlue;
        WritePng("atlas.png", p, 8, 4);
        return "[textures]\ntexture = " + Path("atlas.png") +
               "\npage = 0 0 0 4 4 0 0 4 4 4 4\npage = 0 4 0 4 4 0 0 4 4 4 4\n"
               "[sprite spr_green]\nsize = 4 4\nbbox = 0 0 3 3\nframes = 0\n[background bg_blue]\npage = 1\n";
    }
    // A 4 x 4 sprite of four 2 x 2 quadrants: red, green / blue, white.
    int32_t Quadrants(int32_t originX = 0, int32_t originY = 0) {
        std::vector<uint32_t> p(16);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) p[size_t(y * 4 + x)] = y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : kWhite);
        WritePng("quadrants.png", p, 4, 4);
        return Sprite_Add("quadrants.png", 1, false, false, false, true, originX, originY);
    }
};
