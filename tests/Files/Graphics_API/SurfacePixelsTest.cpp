// Pixels written into pages and read back from the target a surface sets.
#include <vector>

#include "tests/Files/Graphics_API/RendererFixture.h"

#include "Files/Graphics_API/ReadBack.h"
#include "Files/Graphics_API/RenderTargetStack.h"
#include "Files/Graphics_API/TexturePage.h"
#include "Platform/MemoryManager.h"

namespace {

class SurfacePixels : public RecordingRenderer {
protected:
    // The page's pixels as the device holds them, row by row.
    std::vector<uint32_t> Read(TexturePage* p) {
        int32_t w = TexturePage_Width(p), h = TexturePage_Height(p);
        uint32_t* block = ReadSurfacePixels2(p, 0, 0, w, h);
        std::vector<uint32_t> out(block ? block : nullptr, block ? block + w * h : nullptr);
        MEM_FREE(block);
        return out;
    }
};

TEST_F(SurfacePixels, WritesLandAtTheirPlaceClippedToThePage) {
    TexturePage* p = CreateTexturePage(4, 2, 0, kFormatA8R8G8B8);
    const uint32_t pixels[6] = {1, 2, 3, 4, 5, 6};  // 3 x 2
    struct Case {
        const char* name;
        int32_t x, y, w, h;
        std::vector<uint32_t> page;
    } cases[] = {
        {"inside", 1, 0, 3, 2, {0, 1, 2, 3, 0, 4, 5, 6}},
        {"over the right edge: one column of each row", 3, 0, 3, 2, {0, 0, 0, 1, 0, 0, 0, 4}},
        {"over the bottom edge", 0, 1, 3, 2, {0, 0, 0, 0, 1, 2, 3, 0}},
        {"negative x is raised to 0, rows still from the start", -2, 0, 3, 1, {1, 2, 3, 0, 0, 0, 0, 0}},
        {"past the page", 4, 0, 3, 2, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"empty", 0, 0, 0, 2, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    const uint32_t zero[8] = {};
    for (const Case& c : cases) {
        WriteSurfacePixels(zero, p, 0, 0, 4, 2);
        WriteSurfacePixels(pixels, p, c.x, c.y, c.w, c.h);
        EXPECT_EQ(Read(p), c.page) << c.name;
        // The page's own copy follows, so a rebuilt texture shows the same.
        EXPECT_EQ(std::vector<uint32_t>(p->pixels, p->pixels + 8), c.page) << c.name;
    }
    WriteSurfacePixels(nullptr, p, 0, 0, 1, 1);
    WriteSurfacePixels(pixels, nullptr, 0, 0, 1, 1);
    FreeTexturePage(p);
}

TEST_F(SurfacePixels, ScreenReadsComeFromTheSurfaceSetAsTarget) {
    int32_t id = Texture_CreateEmpty(8, 4, true);
    TexturePage* target = Texture_Get(id);
    ASSERT_NE(target, nullptr);
    std::vector<uint32_t> pixels(32);
    for (uint32_t i = 0; i < 32; ++i) pixels[i] = 0xFF000000u | i;
    WriteSurfacePixels(pixels.data(), target, 0, 0, 8, 4);
    ASSERT_TRUE(PushRenderTarget());
    ASSERT_TRUE(SetRenderTarget(0, target));
    // The reference size is the window's; the surface is smaller and cuts further.
    int32_t w = 10, h = 2;
    uint32_t* block = ReadBackBuffer(640, 480, 6, 1, w, h);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    const uint32_t want[4] = {0xFF00000Eu, 0xFF00000Fu, 0xFF000016u, 0xFF000017u};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(block[i], want[i]) << i;
    MEM_FREE(block);
    w = 4, h = 4;
    EXPECT_EQ(ReadBackBuffer(640, 480, 8, 0, w, h), nullptr);  // right of the surface
    ASSERT_TRUE(PopRenderTarget());
    w = 4, h = 4;
    block = ReadBackBuffer(640, 480, 8, 0, w, h);  // the back buffer again
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(w, 4);
    MEM_FREE(block);
}

}  // namespace
