// Real pixels: the renderer over the GL ES device on Mesa's software
// renderer (headless), read back from the back buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/DeviceLights.h"
#include "Files/Graphics_API/DeviceMatrices.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/ReadBack.h"
#include "Files/Graphics_API/RenderStateCache.h"
#include "Files/Graphics_API/RenderTargetStack.h"
#include "Files/Graphics_API/Transform3D.h"
#include "Files/Graphics_API/TexturePage.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/Runner/ChunkTag.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Runner/RunnerForm.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t W = 64, H = 48;
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;

class Pixels : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GR_D3D_Init(nullptr, W, H, 0)) GTEST_SKIP() << "no GL ES 3 context";
        ASSERT_TRUE(GR_D3D_StartFrame());
        GR_SetTextureInterpolation(false);
        ClearScreen(0xFF000000u, 1, 0, 7);
    }
    void TearDown() override {
        if (!g_D3DDevice) return;
        GR_D3D_EndFrame(false);
        Texture_FreeAll();
        GR_D3D_Shutdown();
    }
    // The whole back buffer, 0xAARRGGBB rows from the top.
    std::vector<uint32_t> Screen() {
        int32_t w = W, h = H;
        uint32_t* p = ReadBackBuffer(W, H, 0, 0, w, h);
        EXPECT_NE(p, nullptr);
        std::vector<uint32_t> out(p, p + size_t(w) * size_t(h));
        MEM_FREE(p);
        return out;
    }
    uint32_t At(int32_t x, int32_t y) { return Screen()[size_t(y) * W + size_t(x)]; }
    int32_t Texture(int32_t w, int32_t h, std::vector<uint32_t> pixels) {
        return Texture_CreateFromData(w, h, pixels.data(), uint64_t(w) * uint64_t(h) * 4);
    }
};

// Channels within a tolerance (linear filtering, blending in 8 bits).
bool Near(uint32_t a, uint32_t b, int tolerance = 2) {
    for (int s = 0; s < 32; s += 8) {
        int d = int((a >> s) & 0xFF) - int((b >> s) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

TEST_F(Pixels, ClearsWholeAndWithinAViewport) {
    ClearScreen(0xFF0000FFu, 1, 0, 1);  // script red (0xAABBGGRR)
    for (uint32_t p : Screen()) ASSERT_EQ(p, kRed);
    GR_SetViewport(10, 5, 20, 8);
    ClearScreen(0xFF00FF00u, 1, 0, 1);
    auto s = Screen();
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            bool inside = x >= 10 && x < 30 && y >= 5 && y < 13;
            ASSERT_EQ(s[size_t(y) * W + size_t(x)], inside ? kGreen : kRed) << x << "," << y;
        }
    GR_SetViewport(0, 0, W, H);
    EXPECT_EQ(GR_GetScreenPixel(0, 0), 0xFF0000FFu);  // answered as a script colour
}

TEST_F(Pixels, ManualClearFillsTheViewportAndLeavesDrawingAsItWas) {
    g_IntelWorkarounds = true;
    GR_SetViewport(8, 4, 16, 8);
    ClearScreen(0xFF0000FFu, 1, 0, 1);
    GR_SetViewport(0, 0, W, H);
    g_IntelWorkarounds = false;
    EXPECT_EQ(At(8, 4), kRed);
    EXPECT_EQ(At(23, 11), kRed);
    EXPECT_EQ(At(7, 4), 0xFF000000u);
    EXPECT_EQ(At(24, 11), 0xFF000000u);
    int32_t id = Texture(1, 1, {kGreen});
    ASSERT_TRUE(Texture_Draw(id, 40, 30));
    FlushBatch();
    EXPECT_EQ(At(40, 30), kGreen);
    EXPECT_EQ(At(41, 30), 0xFF000000u);
    EXPECT_EQ(At(40, 31), 0xFF000000u);
}

TEST_F(Pixels, TexturedQuadPlainScaledRotatedColouredAndPartial) {
    // 2 x 2: red, green / blue, white.
    int32_t id = Texture(2, 2, {kRed, kGreen, kBlue, kWhite});
    ASSERT_TRUE(Texture_Draw(id, 4, 6));
    auto s = Screen();
    EXPECT_EQ(s[6 * W + 4], kRed);
    EXPECT_EQ(s[6 * W + 5], kGreen);
    EXPECT_EQ(s[7 * W + 4], kBlue);
    EXPECT_EQ(s[7 * W + 5], kWhite);
    EXPECT_EQ(s[5 * W + 4], 0xFF000000u);

    // Scaled 3x with the origin at the texture's centre.
    ClearScreen(0xFF000000u, 1, 0, 1);
    ASSERT_TRUE(Texture_DrawExt(id, 1, 1, 20, 20, 3, 3, 0, 0xFFFFFF, 1));
    s = Screen();
    EXPECT_EQ(s[17 * W + 17], kRed);
    EXPECT_EQ(s[17 * W + 22], kGreen);
    EXPECT_EQ(s[22 * W + 17], kBlue);
    EXPECT_EQ(s[22 * W + 22], kWhite);
    EXPECT_EQ(s[16 * W + 17], 0xFF000000u);

    // A quarter turn counter-clockwise (y down): red's corner goes bottom left.
    ClearScreen(0xFF000000u, 1, 0, 1);
    ASSERT_TRUE(Texture_DrawExt(id, 1, 1, 20, 20, 3, 3, 3.14159265f / 2, 0xFFFFFF, 1));
    s = Screen();
    EXPECT_EQ(s[22 * W + 17], kRed);
    EXPECT_EQ(s[22 * W + 22], kBlue);
    EXPECT_EQ(s[17 * W + 17], kGreen);
    EXPECT_EQ(s[17 * W + 22], kWhite);

    // Coloured: the vertex colour (script blue, 0x00BBGGRR) modulates.
    ClearScreen(0xFF000000u, 1, 0, 1);
    ASSERT_TRUE(Texture_DrawExt(id, 0, 0, 0, 0, 1, 1, 0, 0xFF0000, 1));
    s = Screen();
    EXPECT_EQ(s[0], 0xFF000000u);        // red x blue
    EXPECT_EQ(s[W + 1], 0xFF0000FFu);    // white x blue

    // Partial: the right column only, drawn 4 wide.
    ClearScreen(0xFF000000u, 1, 0, 1);
    ASSERT_TRUE(Texture_DrawPartExt(id, 1, 0, 1, 2, 30, 30, 4, 1, 0, 0xFFFFFF, 1));
    s = Screen();
    EXPECT_EQ(s[30 * W + 30], kGreen);
    EXPECT_EQ(s[30 * W + 33], kGreen);
    EXPECT_EQ(s[31 * W + 31], kWhite);
    EXPECT_EQ(s[30 * W + 34], 0xFF000000u);
}

TEST_F(Pixels, BlendModesAndAlphaTest) {
    int32_t id = Texture(1, 1, {0x80FFFFFFu});  // white at half alpha
    struct {
        int mode;
        uint32_t expect;
    } cases[] = {
        // The same factors act on alpha: 0.5 x 0.5 + 1 x 0.5 = 0.75 for normal.
        {0, 0xBFC08080u},  // normal: src a + dest (1 - a)
        {1, 0xFFFF8080u},  // add: src a + dest
        {3, 0x7F000000u},  // subtract (zero, inverse source colour): white source leaves 0
    };
    for (auto c : cases) {
        ClearScreen(0xFF000080u, 1, 0, 1);  // dark red (script colour 0x000080)
        GR_SetBlendMode(c.mode);
        ASSERT_TRUE(Texture_DrawExt(id, 0, 0, 2, 2, 4, 4, 0, 0xFFFFFF, 1));
        FlushBatch();
        uint32_t got = At(3, 3);
        EXPECT_TRUE(Near(got, c.expect)) << c.mode << " " << std::hex << got;
    }
    GR_SetBlendMode(0);

    // Alpha test: reference 0x80 with "greater" drops alpha 0x80 and keeps 0x81.
    int32_t pair = Texture(2, 1, {0x80FFFFFFu, 0x81FFFFFFu});
    ClearScreen(0xFF000000u, 1, 0, 1);
    GR_SetAlphaTest(true);
    GR_SetAlphaTestRef(0x80);
    g_RenderStateCache.SetState(RS_SRCBLEND, 2);  // one, zero: write the source as it is
    g_RenderStateCache.SetState(RS_DESTBLEND, 1);
    ASSERT_TRUE(Texture_Draw(pair, 0, 0));
    FlushBatch();
    EXPECT_EQ(At(0, 0), 0xFF000000u);
    EXPECT_EQ(At(1, 0), 0x81FFFFFFu);
    GR_SetAlphaTest(false);
    GR_SetBlendMode(0);
}

TEST_F(Pixels, RepeatClampPointAndLinear) {
    int32_t id = Texture(2, 1, {kRed, kBlue});
    // Texture coordinates 0..2 across 8 pixels: repeat shows the pair twice,
    // clamp stretches the last texel.
    for (bool repeat : {true, false}) {
        ClearScreen(0xFF000000u, 1, 0, 1);
        GR_SetTextureRepeat(repeat);
        ASSERT_TRUE(Texture_DrawPartExt(id, 0, 0, 4, 1, 0, 0, 2, 1, 0, 0xFFFFFF, 1));
        FlushBatch();
        auto s = Screen();
        const uint32_t want[8] = {kRed, kRed, kBlue, kBlue, repeat ? kRed : kBlue, repeat ? kRed : kBlue, kBlue, kBlue};
        for (int x = 0; x < 8; ++x) EXPECT_EQ(s[size_t(x)], want[x]) << "repeat " << repeat << " x " << x;
    }
    GR_SetTextureRepeat(false);
    // Point filtering keeps texels whole; linear blends across the seam.
    for (bool linear : {false, true}) {
        ClearScreen(0xFF000000u, 1, 0, 1);
        GR_SetTextureInterpolation(linear);
        ASSERT_TRUE(Texture_DrawExt(id, 0, 0, 0, 0, 4, 1, 0, 0xFFFFFF, 1));  // 8 pixels
        FlushBatch();
        auto s = Screen();
        if (linear) {
            EXPECT_TRUE(Near(s[0], kRed, 1));
            uint32_t mid = s[4];
            EXPECT_GT((mid >> 16) & 0xFF, 0x20u) << std::hex << mid;
            EXPECT_GT(mid & 0xFF, 0x20u) << std::hex << mid;
        } else {
            EXPECT_EQ(s[3], kRed);
            EXPECT_EQ(s[4], kBlue);
        }
    }
    GR_SetTextureInterpolation(false);
}

TEST_F(Pixels, RenderTargetDrawnBackKeepsItsOrientation) {
    int32_t target = Texture_CreateEmpty(8, 8, true);
    TexturePage* page = Texture_Get(target);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(PushRenderTarget());
    ASSERT_TRUE(SetRenderTarget(0, page));
    GR_SetViewport(0, 0, 8, 8);
    GR_SetViewProjection(0, 0, 8, 8, 0);
    ClearScreen(0xFF000000u, 1, 0, 7);
    int32_t red = Texture(1, 1, {kRed});
    ASSERT_TRUE(Texture_DrawExt(red, 0, 0, 0, 0, 8, 2, 0, 0xFFFFFF, 1));  // the top two rows
    ASSERT_TRUE(PopRenderTarget());
    GR_SetViewport(0, 0, W, H);
    GR_SetViewProjection(0, 0, W, H, 0);
    // Read straight from the page: row 0 is the top.
    uint32_t* px = ReadSurfacePixels(page, 0, 0, 8, 8);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px[0], kRed);
    EXPECT_EQ(px[8 + 7], kRed);
    EXPECT_EQ(px[2 * 8], 0xFF000000u);
    MEM_FREE(px);
    // Drawn into the window: red stays on top.
    ClearScreen(0xFF00FF00u, 1, 0, 1);
    ASSERT_TRUE(Texture_Draw(target, 10, 10));
    FlushBatch();
    EXPECT_EQ(At(10, 10), kRed);
    EXPECT_EQ(At(17, 11), kRed);
    EXPECT_EQ(At(10, 12), 0xFF000000u);
    EXPECT_EQ(At(10, 17), 0xFF000000u);
    EXPECT_EQ(At(10, 18), kGreen);
}

TEST_F(Pixels, UnbalancedTargetStackReturnsToTheWindowAtFrameEnd) {
    int32_t target = Texture_CreateEmpty(8, 8, true);
    ASSERT_TRUE(PushRenderTarget());
    ASSERT_TRUE(SetRenderTarget(0, Texture_Get(target)));
    ASSERT_TRUE(PushRenderTarget());
    ASSERT_TRUE(GR_D3D_EndFrame(false));
    EXPECT_EQ(g_RenderTargetDepth, 0);
    EXPECT_EQ(g_TargetPages[0], nullptr);
    ASSERT_TRUE(GR_D3D_StartFrame());
    ClearScreen(0xFF0000FFu, 1, 0, 1);
    EXPECT_EQ(At(W - 1, H - 1), kRed);  // the clear reached the window, not the page
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(PushRenderTarget());
    EXPECT_FALSE(PushRenderTarget());
    PopAllRenderTargets();
}

// Lighting: the ambient light plus each enabled light by the vertex normal.
TEST_F(Pixels, LightingByNormalAndAmbient) {
    auto quad = [&](float x, float nz) {
        auto* v = static_cast<VertexPosNormalColourTex*>(AllocVerts(4, nullptr, 36, 6));
        ASSERT_NE(v, nullptr);
        const float px[6] = {x, x + 4, x + 4, x + 4, x, x}, py[6] = {0, 0, 4, 4, 4, 0};
        for (int i = 0; i < 6; ++i) v[i] = {px[i], py[i], 0, 0, 0, nz, 0xFFFFFFFFu, 0, 0};
    };
    D3D_SetLighting(true);
    D3D_SetAmbientLight(0x000040);                // script colour: red 0x40
    D3D_DefineDirectionalLight(9, 0, 0, 1, 0x00FF00);  // index 9 is light 1; green, pointing into the screen
    D3D_EnableLight(1, true);
    quad(0, -1);   // facing the light
    quad(8, 1);    // facing away
    FlushBatch();
    EXPECT_TRUE(Near(At(1, 1), 0xFF40FF00u)) << std::hex << At(1, 1);
    EXPECT_TRUE(Near(At(9, 1), 0xFF400000u)) << std::hex << At(9, 1);
    D3D_EnableLight(1, false);
    quad(16, -1);
    FlushBatch();
    EXPECT_TRUE(Near(At(17, 1), 0xFF400000u)) << std::hex << At(17, 1);
    D3D_SetLighting(false);
    quad(24, -1);
    FlushBatch();
    EXPECT_EQ(At(25, 1), kWhite);
}

TEST_F(Pixels, FogBlendsTowardsItsColourByDepth) {
    // 2D drawing sits halfway through the orthographic depth range 1..32000;
    // fog from 0 to 32000 (mapped into that range) is about half on.
    int32_t id = Texture(1, 1, {kWhite});
    D3D_SetFog(true, 0x0000FF, 0, 32000);  // script red
    ASSERT_TRUE(Texture_DrawExt(id, 0, 0, 0, 0, 4, 4, 0, 0xFFFFFF, 1));
    FlushBatch();
    EXPECT_TRUE(Near(At(1, 1), 0xFFFF8080u, 3)) << std::hex << At(1, 1);
    D3D_SetFog(false, 0, 0, 0);
    ASSERT_TRUE(Texture_DrawExt(id, 0, 0, 0, 0, 4, 4, 0, 0xFFFFFF, 1));
    FlushBatch();
    EXPECT_EQ(At(1, 1), kWhite);
}

TEST_F(Pixels, PagesMadeOnDemandAppearWhenFirstDrawn) {
    std::string script = std::string(getenv("RUNNER_SOURCE_DIR")) + "/tests/Files/Graphics/make_png_references.py";
    char dir[] = "/tmp/runner-demand-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string d = dir;
    bool made = std::system(("python3 '" + script + "' '" + d + "'").c_str()) == 0;
    std::ifstream f(d + "/palette.png", std::ios::binary);
    std::vector<uint8_t> png((std::istreambuf_iterator<char>(f)), {});
    std::system(("rm -rf '" + d + "'").c_str());
    if (!made) GTEST_SKIP() << "python3 unavailable";
    g_CreateTexturesOnDemand = true;
    int32_t id = Texture_CreateFromData(5, 3, png.data(), png.size());
    TexturePage* page = Texture_Get(id);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->texture, 0u);
    EXPECT_EQ(TexturePage_Width(page), 5);  // the header's size, read without decoding
    ASSERT_TRUE(Texture_Draw(id, 0, 0));
    FlushBatch();
    EXPECT_NE(page->texture, 0u);
    EXPECT_EQ(At(0, 0), 0xFF0A141Eu);  // palette entry 0: (10, 20, 30)
    EXPECT_EQ(At(1, 0), 0xFFC86432u);  // entry 1: (200, 100, 50)
    UnloadTexturePage(page);
    EXPECT_EQ(page->texture, 0u);
    g_CreateTexturesOnDemand = false;
}

// A package made with the package writer: its texture page drawn through
// its page entry.
TEST_F(Pixels, TexturePageOfAWrittenPackage) {
    const char* bin = getenv("RUNNER_BINARY_DIR");
    std::string writer = std::string(bin) + "/tools/PackageWriter/package-writer";
    char dir[] = "/tmp/runner-pixels-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string d = dir, script = std::string(getenv("RUNNER_SOURCE_DIR")) + "/tests/Files/Graphics/make_png_references.py";
    std::ofstream(d + "/game.txt") << "[header]\nproject = \"Pages\"\n[textures]\ntexture = " << d
                                   << "/rgba8.png\n"
                                   // source (1, 0) 3 x 2 of the 5 x 3 image, at (2, 1) in a 6 x 4 frame
                                   << "page = 0 1 0 3 2 2 1 3 2 6 4\n";
    if (std::system(("python3 '" + script + "' '" + d + "' && '" + writer + "' '" + d + "/game.txt' -o '" + d +
                     "/data.win' >/dev/null").c_str()) != 0) {
        std::system(("rm -rf '" + d + "'").c_str());
        GTEST_SKIP() << "package writer or python3 unavailable";
    }
    std::ifstream f(d + "/data.win", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
    std::vector<uint8_t> expectBytes;
    {
        std::ifstream e(d + "/rgba8.bgra", std::ios::binary);
        expectBytes.assign(std::istreambuf_iterator<char>(e), {});
    }
    std::system(("rm -rf '" + d + "'").c_str());
    bool loaded = Runner_LoadPackageFromMemory(bytes.data(), bytes.size());
    ASSERT_TRUE(loaded) << Loader_Error();
    const PackageChunk* chunk = GamePackage_FindChunk(g_GameData, ChunkTag("TPAG"));
    ASSERT_NE(chunk, nullptr);
    uint32_t at = 0;
    std::memcpy(&at, g_GameData.data + chunk->body + 4, 4);
    auto* e = reinterpret_cast<TexturePageEntry*>(g_GameData.data + at);
    ASSERT_TRUE(Texture_Exists(e->texture));
    auto expect = [&](int sx, int sy) {
        uint32_t v;
        std::memcpy(&v, &expectBytes[size_t(sy * 5 + sx) * 4], 4);
        return v;
    };
    g_RenderStateCache.SetState(RS_SRCBLEND, 2);  // copy the texels, alpha included
    g_RenderStateCache.SetState(RS_DESTBLEND, 1);
    ASSERT_TRUE(Texture_DrawTPE(e, 10, 10));
    FlushBatch();
    auto s = Screen();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(s[size_t(11 + y) * W + size_t(12 + x)], expect(1 + x, y)) << x << "," << y;
    EXPECT_EQ(s[size_t(10) * W + 12], 0xFF000000u);  // the trimmed margin stays empty

    // Through a script's texture value: only registered entries resolve.
    int32_t id = -1;
    TexturePageEntry* resolved = nullptr;
    EXPECT_FALSE(Texture_ResolveValue(int64_t(reinterpret_cast<uintptr_t>(e)), id, resolved));
    EXPECT_EQ(TexturePageEntry_RegisterPackage(), 1);
    EXPECT_TRUE(Texture_ResolveValue(int64_t(reinterpret_cast<uintptr_t>(e)), id, resolved));
    EXPECT_EQ(resolved, e);
    EXPECT_FALSE(Texture_ResolveValue(int64_t(reinterpret_cast<uintptr_t>(e)) + 2, id, resolved));
    TexturePageEntry_Unregister(e);
    GR_SetBlendMode(0);
    Game_FreeData();
}

}  // namespace
