// Games with a skeleton sprite, played in process: the test writes the
// skeleton's JSON, atlas and page image beside the package and has the
// package writer take them in as sprite 0 (spr_hero). Sprite 1 (spr_block)
// is a 4 x 4 solid blue bitmap sprite with a precise mask.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Files/Graphics/ImageDecode.h"
#include "Host/Skeleton/SkeletonTexts.h"
#include "Platform/MemoryManager.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

class SkeletonGame : public gamerun::GameRunTest {
protected:
    static constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;

    void SetUp() override {
        gamerun::GameRunTest::SetUp();
        if (IsSkipped()) return;
        gamescript::Printer() = "t_log";
    }
    void TearDown() override {
        gamerun::GameRunTest::TearDown();
        gamescript::Printer() = "show_debug_message";
    }
    void AddTestBuiltins() override { Function_Add("t_pixel", gamerun::T_Pixel, 2, false); }

    void WritePng(const std::string& name, const std::vector<uint32_t>& pixels, int32_t w, int32_t h) {
        int32_t size = 0;
        PNGStage stage;
        uint8_t* png = EncodePNG(pixels.data(), w, h, &size, &stage);
        ASSERT_NE(png, nullptr);
        std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(png), size);
        MEM_FREE(png);
    }

    // hero.json (the skeleton given), hero.atlas and hero.png in the
    // game's folder, and the sprites of the description.
    std::string Sprites(const char* skeleton = skeletontexts::kSkeleton) {
        std::vector<uint32_t> page(16 * 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) page[size_t(y * 16 + x)] = x < 8 ? kRed : kGreen;
        WritePng("hero.png", page, 16, 8);
        WritePng("block.png", std::vector<uint32_t>(16, kBlue), 4, 4);
        std::ofstream(Path("hero.json")) << skeleton;
        std::ofstream(Path("hero.atlas")) << skeletontexts::kAtlas;
        return "[textures]\ntexture = " + Path("block.png") + "\npage = 0 0 0 4 4 0 0 4 4 4 4\n"
               "[sprite spr_hero]\nskeleton = " + Path("hero.json") + " " + Path("hero.atlas") + " " +
               Path("hero.png") + "\npage_size = 16 8\nprecise = 1\n"
               "[sprite spr_block]\nsize = 4 4\nbbox = 0 0 3 3\nprecise = 1\nframes = 0\n"
               "mask = 1111 1111 1111 1111\n"
               "[sprite spr_shape]\nkind = 1\n";
    }
};
