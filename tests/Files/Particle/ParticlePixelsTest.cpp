// Particle systems drawn on the GL ES device and read back as pixels: the
// shape textures from the embedded images, placement, draw order, the depth
// walk of automatic drawing, additive blending and bad particles.
#include <gtest/gtest.h>

#include "Files/Base/EmbeddedImages.h"
#include "Files/Graphics/PixelFixture.h"
#include "Files/Particle/ParticleSystem.h"

namespace {

// Particle colours hold red in the low byte, the reverse of the ARGB values that the screen is
// read back in, such as kRed.
constexpr int32_t kRedBgr = 0x0000FF, kGreenBgr = 0x00FF00;

// Draws one system, or all of them, onto the real device and reads the screen back. Types, systems
// and textures are global, so each test begins with empty tables and freshly made shape textures.
class ParticlePixels : public DrawPixels {
protected:
    void SetUp() override {
        DrawPixels::SetUp();
        // A skip in the base class returns from that function alone, so it has to be asked about
        // here before anything touches the device. The embedded images are then registered ahead
        // of the textures that are made from them.
        if (IsSkipped()) return;
        EmbeddedImages_RegisterBuiltIn();
        Particle_InitTextures();
        Particle_ClearAll();
    }
    void TearDown() override {
        // Goes before the base teardown, so the particle textures are released while the fixture's
        // device is still up.
        Particle_Shutdown();
        DrawPixels::TearDown();
    }
    // A square 16 pixels a side (its opaque part 14) in one colour.
    static int32_t Square(int32_t colour, float alpha = 1) {
        int32_t t = ParticleType_Create();
        ParticleType_SetShape(t, PT_SHAPE_SQUARE);
        // The shape images are 64 pixels wide, and 64 * 0.25 = 16. Equal limits with no growth or
        // wiggle leave nothing to chance.
        ParticleType_SetSize(t, 0.25f, 0.25f, 0, 0);
        ParticleType_SetColour1(t, colour);
        ParticleType_SetAlpha1(t, alpha);
        return t;
    }
    std::vector<uint32_t> Drawn(int32_t system) {
        // Starts from opaque black, so any lit pixel comes from the system. Drawing goes into a
        // batch, which must be flushed before the screen is read.
        ClearScreen(0xFF000000u, 1, 0, 7);
        ParticleSystem_Draw(system);
        FlushBatch();
        return Screen();
    }
    static uint8_t Red(uint32_t argb) { return uint8_t(argb >> 16); }
};

TEST_F(ParticlePixels, EveryShapeTextureIsMade) {
    // The other tests scale by this size of 64, so a shape of another size would upset their pixel
    // counts.
    for (int32_t id : g_ParticleShapeTextures) {
        ASSERT_TRUE(Texture_Exists(id));
        EXPECT_EQ(g_Textures[id]->imageWidth, 64);
        EXPECT_EQ(g_Textures[id]->imageHeight, 64);
    }
}

TEST_F(ParticlePixels, ASquareIsDrawnCentredOnItsTruncatedPosition) {
    int32_t t = Square(kRedBgr);
    int32_t s = ParticleSystem_Create();
    ParticleSystem_CreateParticles(s, 20, 20, t, 1);
    std::vector<uint32_t> whole = Drawn(s);
    EXPECT_EQ(At(whole, 20, 20), kRed);
    // The opaque part reaches about 7 pixels each way from the centre, so row 20 has 14 lit pixels
    // and (20, 30), ten below the centre, stays dark.
    EXPECT_EQ(LitInRow(whole, 20), 14);
    EXPECT_FALSE(Lit(whole, 20, 30));
    // A fraction is dropped, not rounded: 20.7 gives the very picture of 20. The move to 21 then
    // shows that the comparison does notice a shift of one pixel.
    ParticleSystem_Get(s)->particles[0].x = 20.7f;
    EXPECT_EQ(Drawn(s), whole);
    ParticleSystem_Get(s)->particles[0].x = 21.0f;
    EXPECT_NE(Drawn(s), whole);
    // Toward zero: -0.5 is drawn where 0 is.
    ParticleSystem_Get(s)->particles[0].x = 0.0f;
    whole = Drawn(s);
    // Rounding down would put -0.5 at -1, one pixel to the left.
    ParticleSystem_Get(s)->particles[0].x = -0.5f;
    EXPECT_EQ(Drawn(s), whole);
    // The system's position moves every particle.
    ParticleSystem_SetPosition(s, 20, 0);
    ParticleSystem_Get(s)->particles[0].x = 0.0f;
    EXPECT_EQ(At(Drawn(s), 20, 20), kRed);
}

TEST_F(ParticlePixels, DrawOrderPutsTheOldestOrTheNewestOnTop) {
    int32_t red = Square(kRedBgr), green = Square(kGreenBgr);
    int32_t s = ParticleSystem_Create();
    ParticleSystem_CreateParticles(s, 20, 20, red, 1);
    ParticleSystem_CreateParticles(s, 20, 20, green, 1);
    // A new system draws its oldest particle first, so the green one, made later, covers the red.
    // Turning the order round leaves red on top.
    EXPECT_EQ(At(Drawn(s), 20, 20), kGreen);
    ParticleSystem_SetDrawOrder(s, false);
    EXPECT_EQ(At(Drawn(s), 20, 20), kRed);
}

TEST_F(ParticlePixels, AutomaticDrawingDrawsEverySystemOnceWhateverItsDepth) {
    // Two half-transparent reds at depths closer than the depth tolerance:
    // drawn once each they give three quarters of red over black.
    int32_t half = Square(kRedBgr, 0.5f);
    // Blending half of red over black gives about 128, and a second time about 191. A system
    // missed would leave 128 and one drawn twice would give about 223, so the one pixel counts the
    // draws.
    int32_t a = ParticleSystem_Create(), b = ParticleSystem_Create(), hidden = ParticleSystem_Create();
    ParticleSystem_SetDepth(a, 0);
    ParticleSystem_SetDepth(b, 0.005f);
    ParticleSystem_CreateParticles(a, 20, 20, half, 1);
    ParticleSystem_CreateParticles(b, 20, 20, half, 1);
    // Opaque and well apart from the others, so it would show at once if a system with automatic
    // drawing off were drawn.
    ParticleSystem_CreateParticles(hidden, 45, 20, Square(kRedBgr), 1);
    ParticleSystem_SetAutoDraw(hidden, false);
    ParticleSystem_DrawAll();
    FlushBatch();
    std::vector<uint32_t> screen = Screen();
    EXPECT_NEAR(Red(At(screen, 20, 20)), 191, 2);
    EXPECT_FALSE(Lit(screen, 45, 20));
}

TEST_F(ParticlePixels, AdditiveParticlesAddAndTheBlendModeIsRestored) {
    int32_t add = Square(kRedBgr);
    ParticleType_SetBlend(add, true);
    int32_t s = ParticleSystem_Create();
    ParticleSystem_CreateParticles(s, 20, 20, add, 1);
    ClearScreen(0xFF00FF00u, 1, 0, 7);
    // Mode 3 is set just to read its two factors. Mode 0 follows, and then the pair is set
    // directly, so what the draw must give back is a pair of factors rather than a numbered mode.
    GR_SetBlendMode(3);
    const uint32_t source = g_RenderStateCache.GetState(RS_SRCBLEND), dest = g_RenderStateCache.GetState(RS_DESTBLEND);
    GR_SetBlendMode(0);
    GR_SetBlendModeExt(source, dest);
    ParticleSystem_Draw(s);
    FlushBatch();
    // 00FF00 on the screen plus FF0000 from the particle is FFFF00; normal blending would have
    // left plain red.
    EXPECT_EQ(At(Screen(), 20, 20), 0xFFFFFF00u);  // red added to green
    EXPECT_EQ(g_RenderStateCache.GetState(RS_SRCBLEND), source);
    EXPECT_EQ(g_RenderStateCache.GetState(RS_DESTBLEND), dest);
}

TEST_F(ParticlePixels, AParticleThatCannotBeDrawnLeavesTheOthers) {
    int32_t red = Square(kRedBgr);
    int32_t badShape = Square(kRedBgr);
    // No shape has index 99, so this particle has no texture to draw with and must be passed over.
    ParticleType_SetShape(badShape, 99);
    int32_t noFrames = Square(kRedBgr);
    ParticleType_SetSprite(noFrames, 12345, true, false, false);  // no such sprite: its shape stands in
    int32_t s = ParticleSystem_Create();
    ParticleSystem_CreateParticles(s, 10, 20, red, 1);
    ParticleSystem_CreateParticles(s, 30, 20, badShape, 1);
    ParticleSystem_CreateParticles(s, 50, 20, noFrames, 1);
    // Made after the two odd ones, so it shows that drawing went on past them.
    ParticleSystem_CreateParticles(s, 10, 40, red, 1);
    std::vector<uint32_t> screen = Drawn(s);
    EXPECT_EQ(At(screen, 10, 20), kRed);
    EXPECT_FALSE(Lit(screen, 30, 20));
    EXPECT_EQ(At(screen, 50, 20), kRed);
    EXPECT_EQ(At(screen, 10, 40), kRed);
}

}  // namespace
