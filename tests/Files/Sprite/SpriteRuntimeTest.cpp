// Sprites made while the game runs: image files of each format cut into
// strips, failed additions that leave the table as it was, copies of
// package sprites with pixels of their own, merging, alpha from another
// sprite, and grabs of surfaces and the screen.
#include <cstdlib>

#include "Files/Graphics/Bitmap32.h"
#include "Files/Graphics/Surface.h"
#include "Files/Sprite/SpritePixelFixture.h"

namespace {

class SpriteRuntime : public SpritePixels {};

TEST_F(SpriteRuntime, ImageFilesOfEachFormatBecomeFrames) {
    if (!Open()) GTEST_SKIP() << "no GL ES device";
    int32_t count = Sprite_Count();
    EXPECT_EQ(Sprite_Add("missing.png", 1, false, false, false, true, 0, 0), -1);
    Touch("garbage.png", "not an image");
    EXPECT_EQ(Sprite_Add("garbage.png", 1, false, false, false, true, 0, 0), -1);
    EXPECT_EQ(Sprite_Count(), count) << "failed additions leave no slot";

    // PNG: three frames of a strip whose width does not divide.
    std::vector<uint32_t> strip(10 * 2);
    for (int x = 0; x < 10; ++x) strip[size_t(x)] = strip[size_t(10 + x)] = x < 3 ? kRed : x < 6 ? kGreen : kBlue;
    WritePng("strip.png", strip, 10, 2);
    int32_t png = Sprite_Add("strip.png", 3, false, false, false, true, 0, 0);
    EXPECT_EQ(png, count) << "the next addition takes the index a failed one gave back";
    ASSERT_GE(png, 0);
    EXPECT_EQ(Sprite_Data(png)->m_FrameCount, 3);
    EXPECT_EQ(Sprite_Data(png)->m_Width, 3);
    EXPECT_STREQ(Sprite_GetName(png), ("__newsprite" + std::to_string(png)).c_str());
    const uint32_t colours[3] = {0xff0000, 0x00ff00, 0x0000ff};
    for (int32_t f = 0; f < 3; ++f) {
        Clear();
        Sprite_Data(png)->DrawSimple(f, 0, 0);
        EXPECT_EQ(Pixel(1, 1), colours[f]) << "frame " << f;
    }

    // GIF: one red pixel (palette red, black; LZW clear, 0, end).
    const unsigned char gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0,
                                 ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, ';'};
    FILE* f = std::fopen(Path("dot.gif").c_str(), "wb");
    std::fwrite(gif, 1, sizeof gif, f);
    std::fclose(f);
    int32_t dot = Sprite_Add("dot.gif", 1, false, false, false, true, 0, 0);
    ASSERT_GE(dot, 0);
    Clear();
    Sprite_Data(dot)->DrawExt(0, 10, 10, 4, 4, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Pixel(12, 12), 0xff0000u);

    // JPEG, written by the library's own encoder: a grey square.
    std::ofstream(Path("grey.ppm"), std::ios::binary) << "P6\n8 8\n255\n" << std::string(8 * 8 * 3, char(200));
    std::string cmd = "cjpeg -quality 100 '" + Path("grey.ppm") + "' > '" + Path("grey.jpg") + "' 2>/dev/null";
    if (std::system(cmd.c_str()) == 0) {
        int32_t jpg = Sprite_Add("grey.jpg", 2, false, false, false, true, 0, 0);
        ASSERT_GE(jpg, 0);
        EXPECT_EQ(Sprite_Data(jpg)->m_FrameCount, 2);
        Clear();
        Sprite_Data(jpg)->DrawSimple(1, 0, 0);
        uint32_t grey = Pixel(2, 2);
        EXPECT_NEAR(int(grey & 0xFF), 200, 3);
        EXPECT_EQ(grey >> 16, grey & 0xFF);
    }

    // Replacing refills the slot in place; a URL answers false at once.
    EXPECT_TRUE(Sprite_Replace(png, "dot.gif", 1, false, false, false, true, 0, 0));
    EXPECT_EQ(Sprite_Data(png)->m_FrameCount, 1);
    EXPECT_FALSE(Sprite_Replace(png, "missing.png", 1, false, false, false, true, 0, 0));
    EXPECT_FALSE(Sprite_Replace(Sprite_Count(), "dot.gif", 1, false, false, false, true, 0, 0));
}

TEST_F(SpriteRuntime, CopiesMergesAndAlphaWorkOnPixelsOfTheirOwn) {
    if (!Open(Atlas())) GTEST_SKIP() << "no GL ES device";
    const CSprite* package = Sprite_Data(0);
    ASSERT_NE(package, nullptr);
    ASSERT_TRUE(package->HasPackageFrames());

    // A duplicate reads the package frame back: it draws the same pixels
    // through a texture of its own, and its precise masks follow them.
    int32_t copy = Sprite_Duplicate(0);
    ASSERT_GT(copy, 0);
    const CSprite* c = Sprite_Data(copy);
    EXPECT_TRUE(c->HasRuntimeFrames());
    EXPECT_FALSE(c->HasPackageFrames());
    EXPECT_EQ(c->m_BBox.right, 3);
    Clear();
    c->DrawSimple(0, 5, 5);
    EXPECT_EQ(Pixel(6, 6), 0x00ff00u);
    EXPECT_EQ(Sprite_Duplicate(99), -1);

    // Assigning a package sprite shares its frames; over a runtime sprite
    // the pixels are copied.
    int32_t quads = Quadrants();
    ASSERT_TRUE(Sprite_Assign(copy, quads));
    Clear();
    Sprite_Data(copy)->DrawSimple(0, 0, 0);
    EXPECT_EQ(Pixel(0, 0), 0xff0000u);
    EXPECT_FALSE(Sprite_Assign(Sprite_Count(), quads));
    EXPECT_FALSE(Sprite_Assign(copy, 99));

    // Merging appends the source's frames at the destination's size; a
    // package sprite on either side is refused with a report.
    CSprite* dest = Sprite_Data(copy);
    dest->Merge(*Sprite_Data(quads));
    EXPECT_EQ(dest->m_FrameCount, 2);
    dest->Merge(*package);
    EXPECT_EQ(dest->m_FrameCount, 2) << "package frames hold no pixels to merge";

    // Alpha from a one-frame source taken by every frame: the source's
    // black-and-white quadrants become the alpha of red.
    int32_t mask = Quadrants();
    CBitmap32* white = MEM_NEW(CBitmap32, 4, 4, 0xFFFFFF);
    int32_t solid = Sprite_AddImage(white, false, false, false, 0, 0);
    Sprite_Data(solid)->SetAlphaFromSprite(*Sprite_Data(mask));
    Clear();
    Sprite_Data(solid)->DrawSimple(0, 0, 0);
    EXPECT_EQ(Pixel(3, 3), 0xffffffu) << "under the white quadrant: opaque";
    EXPECT_EQ(Pixel(0, 0), 0x555555u) << "under red: a third of full alpha";
    Sprite_Data(solid)->SetAlphaFromSprite(*package);
    Sprite_Data(0)->SetAlphaFromSprite(*Sprite_Data(mask));
}

TEST_F(SpriteRuntime, SurfacesAndTheScreenBecomeSprites) {
    if (!Open()) GTEST_SKIP() << "no GL ES device";
    int32_t surface = Surface_Create(16, 16, -1);
    ASSERT_TRUE(Surface_SetTarget(0, surface));
    ClearScreen(0xFF0000FFu, 1, 0, 7);  // 0xAABBGGRR: red
    Surface_ResetTarget();
    CBitmap32* grab = Sprite_GrabImage(surface, 0, 0, 4, 4, false, false);
    ASSERT_NE(grab, nullptr);
    int32_t fromSurface = Sprite_AddImage(grab, false, false, false, 0, 0);
    Clear();
    Sprite_Data(fromSurface)->DrawSimple(0, 20, 20);
    EXPECT_EQ(Pixel(21, 21), 0xff0000u);

    // The screen now shows that red square: grabbed as a second frame.
    ASSERT_TRUE(Sprite_AddImageFrame(fromSurface, Sprite_GrabImage(-1, 20, 20, 4, 4, false, false)));
    EXPECT_EQ(Sprite_Data(fromSurface)->m_FrameCount, 2);
    Clear();
    Sprite_Data(fromSurface)->DrawSimple(1, 40, 40);
    EXPECT_EQ(Pixel(41, 41), 0xff0000u);
    EXPECT_FALSE(Sprite_AddImageFrame(99, Sprite_GrabImage(-1, 0, 0, 2, 2, false, false)));
    EXPECT_EQ(Sprite_GrabImage(-1, 0, 0, 0, 4, false, false), nullptr);
    Surface_Free(surface, true);
}

}  // namespace
