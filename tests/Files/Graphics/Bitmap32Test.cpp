// 32-bit images: background removal and smoothing, rescaling, opaque
// bounds, gradients and PNG files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Graphics/Bitmap32.h"
#include "Files/Graphics/ImageDecode.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/SaveArea.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr uint32_t kMagenta = 0xFF00FF, kRed = 0xFF0000;  // 0xRRGGBB

// Decoded pixels from rows of 0xRRGGBB (top row first), alpha 0 as a
// decoder of a file without alpha may leave it.
std::vector<uint32_t> Pixels(const std::vector<std::vector<uint32_t>>& rows) {
    std::vector<uint32_t> pixels;
    for (const auto& row : rows) pixels.insert(pixels.end(), row.begin(), row.end());
    return pixels;
}

uint8_t AlphaAt(const CBitmap32& b, int32_t x, int32_t y) { return uint8_t(b.At(x, y) >> 24); }

TEST(Bitmap32, BackgroundRemovalBleedsAndSmoothsOnlyWithIt) {
    const uint32_t M = kMagenta, R = kRed;
    const std::vector<uint32_t> source = Pixels({{M, M, M, M}, {M, R, R, M}, {M, R, R, M}, {M, M, M, M}});
    auto image = [&](bool removeBackground, bool smooth) {
        return CBitmap32::FromPixels(source.data(), 4, 4, removeBackground, smooth, false);
    };
    CBitmap32* plain = image(false, true);
    ASSERT_TRUE(plain->IsValid());
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(AlphaAt(*plain, x, y), 255);  // smoothing needs removal

    CBitmap32* removed = image(true, false);
    EXPECT_EQ(removed->At(1, 1), 0xFFFF0000u);
    EXPECT_EQ(removed->At(0, 1), 0x00FF0000u);  // transparent, coloured by its opaque neighbour
    EXPECT_EQ(removed->At(0, 0), 0x00FF00FFu);  // no opaque neighbour: keeps the background
    EXPECT_EQ(removed->At(1, 0), 0x00FF0000u);  // its neighbour below

    CBitmap32* smoothed = image(true, true);
    // Each red pixel has five fully transparent neighbours: 255 - 5 x 32.
    for (auto [x, y] : {std::pair{1, 1}, {2, 1}, {1, 2}, {2, 2}}) EXPECT_EQ(AlphaAt(*smoothed, x, y), 95) << x << y;
    for (CBitmap32* b : {plain, removed, smoothed}) MEM_DELETE(b);

    // Keeping alpha keeps it; no pixels, or sides out of range, give invalid images.
    CBitmap32* kept = CBitmap32::FromPixels(source.data(), 4, 4, false, false, true);
    EXPECT_EQ(AlphaAt(*kept, 0, 0), 0);
    MEM_DELETE(kept);
    for (CBitmap32* invalid : {CBitmap32::FromPixels(nullptr, 4, 4, false, false, true),
                               CBitmap32::FromPixels(source.data(), 0, 4, false, false, true)}) {
        EXPECT_FALSE(invalid->IsValid());
        MEM_DELETE(invalid);
    }
}

TEST(Bitmap32, ResizeCropAndBounds) {
    CBitmap32 image(2, 2, 0x0000FF);  // red, opaque
    image.GetData()[1] = 0xFF00FF00u;
    image.GetData()[2] = 0x800000FFu;
    image.Resize(4, 4);
    ASSERT_EQ(image.GetWidth(), 4);
    EXPECT_EQ(image.At(0, 0), 0xFFFF0000u);
    EXPECT_EQ(image.At(1, 1), 0xFFFF0000u);
    EXPECT_EQ(image.At(3, 0), 0xFF00FF00u);
    EXPECT_EQ(image.At(0, 3), 0x800000FFu);
    image.Resize(4, 4);
    EXPECT_EQ(image.At(3, 1), 0xFF00FF00u);

    EXPECT_EQ(CBitmap32(0, 3, 0).GetWidth(), 1);
    EXPECT_FALSE(CBitmap32(image, 2, 0, 3, 1).IsValid());  // past the right edge
    CBitmap32 part(image, 2, 0, 2, 2);
    ASSERT_TRUE(part.IsValid());
    EXPECT_EQ(part.At(0, 0), 0xFF00FF00u);

    CBitmap32 clear(5, 4, 0);
    clear.SetAlpha(0);
    OpaqueBounds b = clear.GetOpaqueBounds();
    EXPECT_EQ(b.left, 4);
    EXPECT_EQ(b.top, 3);
    EXPECT_EQ(b.right, 0);
    EXPECT_EQ(b.bottom, 0);
    clear.GetData()[1 * 5 + 2] |= 0x01000000u;
    clear.GetData()[2 * 5 + 3] |= 0x01000000u;
    b = clear.GetOpaqueBounds();
    EXPECT_EQ(b.left, 2);
    EXPECT_EQ(b.top, 1);
    EXPECT_EQ(b.right, 3);
    EXPECT_EQ(b.bottom, 2);
    EXPECT_EQ(CBitmap32().GetOpaqueBounds().right, 0);

    // Alpha from another image: the smaller of the two.
    CBitmap32 grey(5, 4, 0x303030);
    CBitmap32 solid(5, 4, 0xFFFFFF);
    solid.SetAlphaFromBitmap(grey);
    EXPECT_EQ(AlphaAt(solid, 4, 3), 0x30);

}

TEST(Bitmap32, Gradients) {
    struct Case {
        int32_t w, h, kind;
        int32_t x, y;
        uint32_t pixel;
    } cases[] = {
        {4, 1, kGradientHorizontal, 0, 0, 0xFF000000u},
        {4, 1, kGradientHorizontal, 1, 0, 0xFF400000u},  // 63.75
        {4, 1, kGradientHorizontal, 2, 0, 0xFF800000u},  // 127.5 goes to the even 128
        {4, 1, kGradientHorizontal, 3, 0, 0xFFBF0000u},  // c2 itself is never reached
        {1, 4, kGradientVertical, 0, 2, 0xFF800000u},
        {8, 8, kGradientRectangle, 0, 5, 0xFF000000u},
        {8, 8, kGradientRectangle, 3, 3, 0xFFBF0000u},
        {9, 9, kGradientEllipse, 0, 0, 0xFF000000u},  // corners keep c1
        {9, 9, kGradientEllipse, 4, 4, 0xFFAA0000u},  // the innermost ring holding it is 3 of 4.5
        {8, 1, kGradientHorizontalMirrored, 7, 0, 0xFF000000u},
        {8, 1, kGradientHorizontalMirrored, 3, 0, 0xFFBF0000u},
        {1, 8, kGradientVerticalMirrored, 0, 4, 0xFFBF0000u},
        {3, 3, 9, 1, 1, 0xFF000000u},  // unknown kind: black
    };
    for (const Case& c : cases) {
        CBitmap32* g = CBitmap32::MakeGradient(c.w, c.h, 0, 0x0000FF, c.kind);
        ASSERT_TRUE(g->IsValid());
        EXPECT_EQ(g->At(c.x, c.y), c.pixel) << c.kind << " at " << c.x << "," << c.y;
        MEM_DELETE(g);
    }
    // One pixel of every kind is the first colour, never a NaN mix.
    for (int32_t kind = 0; kind <= 5; ++kind) {
        CBitmap32* g = CBitmap32::MakeGradient(0, 1, 0x00FF00, 0x0000FF, kind);
        EXPECT_EQ(g->At(0, 0), 0xFF00FF00u) << kind;
        MEM_DELETE(g);
    }
}

TEST(Bitmap32, PNGFilesAreWrittenIntoTheSaveArea) {
    char dir[] = "/tmp/pngtestXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string save = std::string(dir) + "/";
    SaveArea_SetDirectories(save.c_str(), save.c_str(), save.c_str());
    CBitmap32 image(3, 2, 0x0000FF);
    image.GetData()[5] = 0x4000FF00u;
    ASSERT_TRUE(image.WritePNG("shot.png"));
    int32_t size = 0;
    uint8_t* file = LoadSave_ReadFile((save + "shot.png").c_str(), &size);
    ASSERT_NE(file, nullptr);
    int32_t w = 0, h = 0;
    uint32_t* pixels = DecodePNG(file, uint64_t(size), &w, &h, false);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(std::memcmp(pixels, image.GetData(), 24), 0);
    FreePNGReader();
    MEM_FREE(file);
    EXPECT_FALSE(CBitmap32().WritePNG("empty.png"));
    unlink((save + "shot.png").c_str());
    SaveArea_Reset();
    rmdir(dir);
}

}  // namespace
