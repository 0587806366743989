// The splash image beside the package, drawn letter-boxed over the window.
#include "support/GameRunFixture.h"

#include <png.h>

#include "Files/Graphics/Graphics.h"
#include "Files/Graphics_API/DeviceMatrices.h"
#include "Files/Run/SplashScreen.h"

namespace gamerun {
namespace {

// ASSERT_NE returns from the enclosing function, which must therefore be void. A failed write is
// recorded, but the calling test still goes on.
void WriteRedPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    const uint8_t red[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    // A row stride of 0 lets libpng work it out from the width; RGBA needs no colour map, hence
    // the null.
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, red, 0, nullptr), 0);
}

const char kGame[] = "[header]\nversion = 15\nwindow = 64 48\n[room room_one]\nsize = 64 48\ncolour = 0\n";

TEST_F(GameRunTest, SplashImageFillsTheWindowHeightCentredAcrossIt) {
    // The image is written before Start, because HasSplashScreen is asked right after it.
    WriteRedPng(Path("splash.png"));
    ASSERT_TRUE(Start(kGame));
    ASSERT_TRUE(HasSplashScreen());
    GR_D3D_StartFrame();
    ClearScreen(0xFF000000u, 1.0f, 0, 1);
    DrawSplashScreen(0);
    // A square image in a 64 x 48 window: 48 x 48 from x 8 to 56.
    EXPECT_EQ(GR_GetScreenPixel(32, 24), 0xFF0000FFu);
    EXPECT_EQ(GR_GetScreenPixel(10, 2), 0xFF0000FFu);
    // The bars are (64 - 48) / 2 = 8 pixels wide, so x 3 and x 60 still show the clear colour.
    EXPECT_EQ(GR_GetScreenPixel(3, 24), 0xFF000000u);
    EXPECT_EQ(GR_GetScreenPixel(60, 24), 0xFF000000u);
    DrawSplashScreen(-1);
}

TEST_F(GameRunTest, NoSplashImageDrawsNothing) {
    ASSERT_TRUE(Start(kGame));
    EXPECT_FALSE(HasSplashScreen());
    GR_D3D_StartFrame();
    ClearScreen(0xFF000000u, 1.0f, 0, 1);
    DrawSplashScreen(0);
    EXPECT_EQ(GR_GetScreenPixel(32, 24), 0xFF000000u);
}

}  // namespace
}  // namespace gamerun
