/*
 * Checks the lookup of embedded images by index in whichever table is registered, and the pictures
 * in the built-in one. That table has an empty entry 0, fourteen 64 by 64 particle shapes at 1 to
 * 14 and a 256 by 128 font page at 15, each stored as a DDS file: 128 bytes of header, then four
 * bytes a pixel. The fixture registers the built-in table before each test and unregisters it
 * afterwards, so a test may swap in another table or none.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Files/Base/EmbeddedImages.h"

namespace {

// The copy avoids reading through a pointer that may not be aligned for a uint32_t. DDS fields are
// little-endian, so the values match only on a little-endian host.
uint32_t U32(const uint8_t* p, size_t at) {
    uint32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
}

class EmbeddedImages : public testing::Test {
protected:
    void SetUp() override { EmbeddedImages_RegisterBuiltIn(); }
    void TearDown() override { EmbeddedImages_Register(nullptr); }
};

// The two assertions guard the header reads below. A failed one returns from this helper only, so
// a caller's loop still goes on to the next index. For 64 by 64 the size is 128 + 16,384 = 16,512
// bytes.
void ExpectDds(int32_t index, uint32_t width, uint32_t height) {
    const uint8_t* data = EmbeddedImage_Data(index);
    ASSERT_NE(data, nullptr) << index;
    ASSERT_EQ(EmbeddedImage_Size(index), static_cast<int32_t>(128 + width * height * 4)) << index;
    EXPECT_EQ(std::memcmp(data, "DDS ", 4), 0);
    // The header's own size; with the four magic bytes before it the pixels start at 128.
    EXPECT_EQ(U32(data, 4), 124u);
    EXPECT_EQ(U32(data, 8), 0x100Fu);  // caps, height, width, pitch, pixel format
    EXPECT_EQ(U32(data, 12), height);
    EXPECT_EQ(U32(data, 16), width);
    // The pitch is the bytes in one row: 256 for a 64 pixel shape, 1,024 for the font page.
    EXPECT_EQ(U32(data, 20), width * 4);
    EXPECT_EQ(U32(data, 76), 32u);
    EXPECT_EQ(U32(data, 80), 0x41u);  // RGB with alpha
    EXPECT_EQ(U32(data, 84), 0u);
    EXPECT_EQ(U32(data, 88), 32u);
    // The masks for red, green, blue and alpha follow in that order. Red sits in the third byte in
    // memory, so a pixel is stored as blue, green, red, alpha.
    EXPECT_EQ(U32(data, 92), 0x00FF0000u);
    EXPECT_EQ(U32(data, 96), 0x0000FF00u);
    EXPECT_EQ(U32(data, 100), 0x000000FFu);
    EXPECT_EQ(U32(data, 104), 0xFF000000u);
    EXPECT_EQ(U32(data, 108), 0x1000u);
}

// Alpha of pixel (x, y) of an A8R8G8B8 DDS.
int Alpha(int32_t index, int x, int y, int width) { return EmbeddedImage_Data(index)[128 + (y * width + x) * 4 + 3]; }

TEST_F(EmbeddedImages, TableHoldsSixteenEntries) {
    EXPECT_EQ(EmbeddedImages_Count(), 16);
    EXPECT_EQ(EmbeddedImages_Table(), EmbeddedImages_BuiltInTable());
    int64_t sum = 0;
    for (int i = 0; i < 16; ++i) sum += EmbeddedImage_Size(i);
    EXPECT_EQ(EmbeddedImages_TotalSize(), sum);
    // 14 * 16,512 + 131,200 = 362,368 bytes; the empty entry adds nothing.
    EXPECT_EQ(sum, 14 * (128 + 64 * 64 * 4) + (128 + 256 * 128 * 4));
    EXPECT_EQ(EmbeddedImage_Data(0), nullptr);  // entry 0 is empty
    EXPECT_EQ(EmbeddedImage_Size(0), 0);
}

TEST_F(EmbeddedImages, ParticleShapesAre64By64Dds) {
    for (int i = 1; i <= 14; ++i) ExpectDds(i, 64, 64);
}

TEST_F(EmbeddedImages, FontPageIs256By128Dds) { ExpectDds(15, 256, 128); }

// 16 is the first index past the end. With no table registered the count is 0, so index 1, valid a
// moment before, is refused as well.
TEST_F(EmbeddedImages, IndicesOutsideTheTableGiveNothing) {
    EXPECT_EQ(EmbeddedImage_Data(16), nullptr);
    EXPECT_EQ(EmbeddedImage_Size(16), 0);
    EXPECT_EQ(EmbeddedImage_Data(-1), nullptr);
    EXPECT_EQ(EmbeddedImage_Size(-1), 0);
    EmbeddedImages_Register(nullptr);
    EXPECT_EQ(EmbeddedImages_Count(), 0);
    EXPECT_EQ(EmbeddedImage_Data(1), nullptr);
    EXPECT_EQ(EmbeddedImage_Size(1), 0);
    EXPECT_EQ(EmbeddedImages_TotalSize(), 0);
}

TEST_F(EmbeddedImages, ShapesAreWhiteWithDistinctAlphaPictures) {
    // A set drops duplicates, so 14 pictures at the end mean no two shapes are alike. The colour
    // bytes are checked to be 0xFF, which leaves alpha as the only place they can differ.
    std::set<std::string> pictures;
    for (int i = 1; i <= 14; ++i) {
        const uint8_t* px = EmbeddedImage_Data(i) + 128;
        int opaque = 0;
        for (int p = 0; p < 64 * 64; ++p) {
            EXPECT_EQ(px[p * 4], 0xFF);
            EXPECT_EQ(px[p * 4 + 1], 0xFF);
            EXPECT_EQ(px[p * 4 + 2], 0xFF);
            if (px[p * 4 + 3] > 0) ++opaque;
        }
        // Shape numbers are one below the table index, because entry 0 is empty.
        EXPECT_GT(opaque, 0) << "shape " << i - 1 << " is empty";
        EXPECT_LT(opaque, 64 * 64) << "shape " << i - 1 << " fills the image";
        pictures.insert(std::string(reinterpret_cast<const char*>(px), 64 * 64 * 4));
    }
    EXPECT_EQ(pictures.size(), 14u);
    // The disk (shape 1) covers its centre and leaves its corners clear.
    EXPECT_EQ(Alpha(2, 32, 32, 64), 255);
    EXPECT_EQ(Alpha(2, 0, 0, 64), 0);
}

TEST_F(EmbeddedImages, FontGlyphsSitInTheirCells) {
    int32_t x, y, w, h;
    // 31 and 137 lie just outside the range of glyphs; the accepted ends, 32 (space) and 136, are
    // tried further down.
    EXPECT_FALSE(EmbeddedImages_DebugFontGlyph(31, &x, &y, &w, &h));
    EXPECT_FALSE(EmbeddedImages_DebugFontGlyph(137, &x, &y, &w, &h));
    ASSERT_TRUE(EmbeddedImages_DebugFontGlyph('A', &x, &y, &w, &h));
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 14);
    // 'A' has ink inside its rectangle; space has none.
    int ink = 0;
    // Each pixel with alpha above 0 adds one, out of 10 * 14 = 140 in the cell.
    for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx) ink += Alpha(15, xx, yy, 256) > 0;
    EXPECT_GT(ink, 20);
    ASSERT_TRUE(EmbeddedImages_DebugFontGlyph(' ', &x, &y, &w, &h));
    ink = 0;
    for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx) ink += Alpha(15, xx, yy, 256) > 0;
    EXPECT_EQ(ink, 0);
    // The last glyph must still end inside the 256 by 128 page.
    ASSERT_TRUE(EmbeddedImages_DebugFontGlyph(136, &x, &y, &w, &h));
    EXPECT_LE(x + w, 256);
    EXPECT_LE(y + h, 128);
}

TEST_F(EmbeddedImages, AnyTableCanBeRegistered) {
    // {count 2, {3, 20}, {2, 23}} then the bytes.
    alignas(4) uint8_t table[25] = {};
    // Each entry is a size, then an offset from the start of the table. The five integers take 20
    // bytes, so "abc" starts at 20 and "de" at 23, and the table ends at 25.
    int32_t header[5] = {2, 3, 20, 2, 23};
    std::memcpy(table, header, sizeof header);
    std::memcpy(table + 20, "abcde", 5);
    EmbeddedImages_Register(table);
    EXPECT_EQ(EmbeddedImages_Count(), 2);
    EXPECT_EQ(EmbeddedImages_TotalSize(), 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(EmbeddedImage_Data(0)), 3), "abc");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(EmbeddedImage_Data(1)), 2), "de");
    EXPECT_EQ(EmbeddedImage_Data(2), nullptr);
}

TEST(DdsWriter, WritesPixelsAsBgraBytes) {
    uint32_t pixels[2] = {0x80112233u, 0xFF445566u};
    std::vector<uint8_t> dds = DDS_WriteA8R8G8B8(2, 1, pixels);
    ASSERT_EQ(dds.size(), 128u + 8u);
    // 0x80112233 is stored low byte first: blue 33, green 22, red 11, alpha 80.
    const uint8_t expected[8] = {0x33, 0x22, 0x11, 0x80, 0x66, 0x55, 0x44, 0xFF};
    EXPECT_EQ(std::memcmp(dds.data() + 128, expected, 8), 0);
}

}  // namespace
