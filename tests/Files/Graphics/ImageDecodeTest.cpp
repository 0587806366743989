/*
 * Checks the PNG, JPEG and GIF decoders against pixels obtained another way: reference files from
 * a Python script, the output of djpeg, or colours worked out from the indices the test itself
 * wrote into a GIF. The fixture gives each test its own temporary directory for the files that
 * outside tools write and the test reads back; where those tools fail to run, the test is skipped.
 * DecodePNG hands out pixels held by a shared reader until FreePNGReader, while the blocks from
 * DecodeJPEG, DecodeGIF and Image_Decode go back through MEM_FREE. Files cut at every length must
 * give null.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Files/Graphics/ImageDecode.h"
#include "Platform/MemoryManager.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // The empty braces become a default-built iterator, which marks the end of the stream.
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

class ImageFiles : public ::testing::Test {
protected:
    std::string m_dir;
    void SetUp() override {
        char dir[] = "/tmp/runner-images-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override {
        // Done here as well as in the tests, because a failed ASSERT leaves a test early and the
        // shared picture would otherwise pass into the next one.
        FreePNGReader();
        std::string cmd = "rm -rf '" + m_dir + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE();
    }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    // True only for exit status 0. The command goes through the shell, which is why callers put
    // single quotes around their paths.
    bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }
};

// Pixels as 0xAARRGGBB words from bytes B, G, R, A.
std::vector<uint32_t> Words(const Bytes& b) {
    // The division drops up to three trailing bytes that do not fill a word.
    std::vector<uint32_t> w(b.size() / 4);
    // On a little-endian machine the bytes 01 02 03 FF become 0xFF030201, so blue ends up lowest
    // and alpha highest.
    std::memcpy(w.data(), b.data(), w.size() * 4);
    return w;
}

TEST_F(ImageFiles, PngLayoutsMatchTheReference) {
    // RUNNER_SOURCE_DIR has to be set, since a std::string cannot be built from the null getenv
    // gives otherwise.
    std::string script = std::string(getenv("RUNNER_SOURCE_DIR")) + "/tests/Files/Graphics/make_png_references.py";
    if (!Run("python3 '" + script + "' '" + m_dir + "'")) GTEST_SKIP() << "python3 unavailable";
    for (const char* name : {"rgba8", "rgb8", "gray8", "graya8", "rgb16", "palette", "palette_trns", "gray1"}) {
        Bytes file = ReadFile(Path(std::string(name) + ".png"));
        std::vector<uint32_t> expected = Words(ReadFile(Path(std::string(name) + ".bgra")));
        int32_t ew = 0, eh = 0;
        Bytes size = ReadFile(Path(std::string(name) + ".size"));
        // The size file is text, and its bytes carry no terminator; going through a std::string
        // gives sscanf one.
        ASSERT_EQ(std::sscanf(std::string(size.begin(), size.end()).c_str(), "%d %d", &ew, &eh), 2);
        int32_t w = 0, h = 0;
        // These pixels stay with the reader, so they are compared before FreePNGReader and never
        // passed to MEM_FREE.
        uint32_t* pixels = DecodePNG(file.data(), file.size(), &w, &h, false);
        ASSERT_NE(pixels, nullptr) << name;
        ASSERT_EQ(w, ew) << name;
        ASSERT_EQ(h, eh) << name;
        EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + size_t(w) * size_t(h)), expected) << name;
        FreePNGReader();
        int32_t iw = 0, ih = 0;
        EXPECT_TRUE(GetPNGInfo(file.data(), file.size(), &iw, &ih, false));
        EXPECT_EQ(iw, ew);
        // A copy through the by-magic entry, in a block of the caller's own.
        uint32_t* copy = Image_Decode(file.data(), file.size(), &w, &h);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(std::vector<uint32_t>(copy, copy + size_t(w) * size_t(h)), expected) << name;
        MEM_FREE(copy);
    }
}

TEST_F(ImageFiles, PngReaderIsSharedUntilFreed) {
    std::string script = std::string(getenv("RUNNER_SOURCE_DIR")) + "/tests/Files/Graphics/make_png_references.py";
    if (!Run("python3 '" + script + "' '" + m_dir + "'")) GTEST_SKIP() << "python3 unavailable";
    Bytes a = ReadFile(Path("rgba8.png")), b = ReadFile(Path("gray1.png"));
    int32_t w = 0, h = 0;
    uint32_t* first = DecodePNG(a.data(), a.size(), &w, &h, false);
    uint32_t* second = DecodePNG(b.data(), b.size(), &w, &h, false);
    // The second call is given another file without a free in between, yet must answer with the
    // same block.
    EXPECT_EQ(first, second);
    // Both calls write to w, so this is the width the second one reported.
    EXPECT_EQ(w, 5);
    // Drops the shared picture so that the next call has to judge the bytes it is given.
    FreePNGReader();
    // The text has 14 characters; its terminator and one more zero fill the 16 bytes.
    const uint8_t notPng[16] = "not a png file";
    EXPECT_EQ(DecodePNG(notPng, sizeof notPng, &w, &h, false), nullptr);
    // A refused file sets both sizes to -1 instead of leaving the earlier ones in place.
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
}

// A P6 or P5 file's pixels as 0xAARRGGBB.
std::vector<uint32_t> ReadPnm(const Bytes& f, int32_t& w, int32_t& h) {
    int channels = f[1] == '6' ? 3 : 1, maxval = 0, consumed = 0;
    // Copies at most 64 bytes, enough for the short headers used here, so that sscanf works on a
    // terminated string.
    std::string head(f.begin(), f.begin() + std::min<size_t>(f.size(), 64));
    std::sscanf(head.c_str() + 2, "%d %d %d%n", &w, &h, &maxval, &consumed);
    // consumed counts from behind the two magic characters, and one blank follows the maximum
    // value. For "P6 37 21 255" parted by single line ends that is 2 + 10 + 1 = 13, the first
    // sample.
    const uint8_t* p = f.data() + 2 + consumed + 1;
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    // A grey sample is multiplied into all three colour bytes: 0x40 * 0x010101 = 0x404040.
    for (size_t i = 0; i < out.size(); ++i, p += channels)
        out[i] = channels == 3 ? 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]
                               : 0xFF000000u | uint32_t(p[0]) * 0x010101u;
    return out;
}

TEST_F(ImageFiles, JpegMatchesLibjpegTurbosOwnDecoder) {
    // A gradient picture, encoded and decoded by the library's own tools.
    const int32_t W = 37, H = 21;
    // 37 and 21 are not multiples of 8, so the last blocks on the right and at the bottom are only
    // partly used.
    std::string ppm = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ppm += {char(x * 7), char(y * 12), char((x + y) * 3)};
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before cjpeg opens it.
    std::ofstream(Path("in.ppm"), std::ios::binary) << ppm;
    if (!Run("cjpeg -quality 90 '" + Path("in.ppm") + "' > '" + Path("c.jpg") + "' && cjpeg -grayscale '" +
             Path("in.ppm") + "' > '" + Path("g.jpg") + "' && djpeg -pnm '" + Path("c.jpg") + "' > '" +
             Path("c.ppm") + "' && djpeg -pnm '" + Path("g.jpg") + "' > '" + Path("g.pgm") + "'"))
        GTEST_SKIP() << "cjpeg/djpeg unavailable";
    for (const char* name : {"c", "g"}) {
        Bytes jpg = ReadFile(Path(std::string(name) + ".jpg"));
        int32_t rw = 0, rh = 0, w = 0, h = 0;
        std::vector<uint32_t> ref =
            ReadPnm(ReadFile(Path(std::string(name) + (name[0] == 'c' ? ".ppm" : ".pgm"))), rw, rh);
        uint32_t* pixels = DecodeJPEG(jpg.data(), jpg.size(), &w, &h);
        ASSERT_NE(pixels, nullptr) << name;
        EXPECT_EQ(w, rw);
        EXPECT_EQ(h, rh);
        // Compared exactly, with no tolerance for rounding, so the decoder must do the same
        // arithmetic as djpeg with its default settings.
        EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + size_t(w) * size_t(h)), ref) << name;
        MEM_FREE(pixels);
        // Every truncation is refused, none read past the data.
        for (size_t n = 0; n < jpg.size(); ++n) {
            // A copy of exactly n bytes, so that a memory checker can notice a read beyond the
            // cut.
            Bytes cut(jpg.begin(), jpg.begin() + long(n));
            uint32_t* p = DecodeJPEG(cut.data(), cut.size(), &w, &h);
            EXPECT_EQ(p, nullptr) << name << " cut at " << n;
            MEM_FREE(p);
        }
    }
}

// GIF writing for the tests: LZW codes kept at 9 bits by a clear code
// before the table would need a tenth.
struct GifWriter {
    Bytes b;
    void U8(uint8_t v) { b.push_back(v); }
    void U16(uint16_t v) { U8(uint8_t(v)), U8(uint8_t(v >> 8)); }
    void Raster(const std::vector<uint8_t>& px) {
        U8(8);  // minimum code size
        Bytes codes;
        uint32_t acc = 0;
        int bits = 0, sinceClear = 0;
        // Packs codes lowest bit first. At most 7 bits wait between calls, so acc holds no more
        // than 16. The opening 256 puts out a zero byte and leaves a single 1 bit, which becomes
        // the lowest bit of the next byte.
        auto put = [&](uint32_t code) {
            acc |= code << bits;
            bits += 9;
            while (bits >= 8) codes.push_back(uint8_t(acc)), acc >>= 8, bits -= 8;
        };
        put(256);
        for (uint8_t p : px) {
            // A reader adds a table entry for each value after the first: 250 values make 249
            // entries, 258 to 506, still below the 512 at which codes grow to 10 bits.
            if (sinceClear == 250) put(256), sinceClear = 0;
            put(p);
            ++sinceClear;
        }
        put(257);
        // The bits left over go out in a last byte whose upper bits are zero.
        if (bits) codes.push_back(uint8_t(acc));
        // Each block starts with its length in one byte, hence at most 255 bytes of codes; the
        // zero length after the loop ends the raster.
        for (size_t i = 0; i < codes.size(); i += 255) {
            size_t n = std::min<size_t>(255, codes.size() - i);
            U8(uint8_t(n));
            b.insert(b.end(), codes.begin() + long(i), codes.begin() + long(i + n));
        }
        U8(0);
    }
};

// A 6 x 4 screen with a global map of 8 colours; the first frame 4 x 3 at
// (1, 1), index 5 transparent; pixel values 0..9 (8 and 9 beyond the map).
// Interlaced, the frame's rows are stored in pass order (0, 2, 1 for three).
Bytes MakeGif(bool transparency, bool interlaced = false) {
    GifWriter g;
    for (char c : std::string("GIF89a")) g.U8(uint8_t(c));
    // The high bit announces the map, and the low bits give its size as 2 to the power of 2 + 1.
    g.U16(6), g.U16(4), g.U8(0x80 | 0x02), g.U8(0), g.U8(0);  // global map of 8
    for (int i = 0; i < 8; ++i) g.U8(uint8_t(i * 30)), g.U8(uint8_t(i * 20 + 1)), g.U8(uint8_t(255 - i * 10));
    // The graphic control block must stand before the image it applies to. Its flag 1 says that
    // the index given, here 5, is transparent.
    if (transparency) g.U8(0x21), g.U8(0xF9), g.U8(4), g.U8(1), g.U16(0), g.U8(5), g.U8(0);
    g.U8(0x2C), g.U16(1), g.U16(1), g.U16(4), g.U16(3), g.U8(interlaced ? 0x40 : 0);
    std::vector<uint8_t> px;
    // Interlacing takes rows 0, 8 and on, then 4, 12 and on, then 2, 6 and on, then the odd ones;
    // with three rows that leaves 0, 2, 1. The values come from the row's place on screen, so the
    // decoded picture is the same either way.
    for (int row : interlaced ? std::vector<int>{0, 2, 1} : std::vector<int>{0, 1, 2})
        for (int x = 0; x < 4; ++x) px.push_back(uint8_t((row * 4 + x) % 10));
    g.Raster(px);
    g.U8(0x3B);
    return g.b;
}

TEST_F(ImageFiles, GifTransparencyFramePlacementAndColourChecks) {
    // Variant 0 is plain, 1 adds transparency, and 2 is interlaced as well.
    for (int variant = 0; variant < 3; ++variant) {
        bool transparency = variant >= 1;
        Bytes gif = MakeGif(transparency, variant == 2);
        int32_t w = 0, h = 0;
        uint32_t* p = DecodeGIF(gif.data(), gif.size(), &w, &h);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(w, 6);
        ASSERT_EQ(h, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                uint32_t got = p[y * 6 + x], want = 0;
                bool inFrame = x >= 1 && x < 5 && y >= 1 && y < 4;
                if (inFrame) {
                    // The last row begins with indices 8 and 9, beyond the map, which stay 0; the
                    // next pixel, (3, 3), has index 10 % 10 = 0 and must be 0xFF0001FF.
                    int index = ((y - 1) * 4 + (x - 1)) % 10;
                    if (index < 8 && !(transparency && index == 5))
                        want = 0xFF000000u | uint32_t(index * 30) << 16 | uint32_t(index * 20 + 1) << 8 |
                               uint32_t(255 - index * 10);
                }
                EXPECT_EQ(got, want) << x << "," << y << " transparency " << transparency;
            }
        MEM_FREE(p);
        // The longest cut lacks only the closing 0x3B byte, and even that must be refused.
        for (size_t n = 0; n < gif.size(); ++n) {
            uint32_t* cut = DecodeGIF(gif.data(), n, &w, &h);
            EXPECT_EQ(cut, nullptr) << "cut at " << n;
            MEM_FREE(cut);
        }
    }
}

// A 4 x 2 screen whose first frame brings its own map of 4 colours and
// hangs over the right and bottom edges; a graphic control block and a
// second frame follow it.
Bytes MakeTwoFrameGif() {
    GifWriter g;
    for (char c : std::string("GIF89a")) g.U8(uint8_t(c));
    g.U16(4), g.U16(2), g.U8(0x80), g.U8(0), g.U8(0);  // global map of 2
    for (int i = 0; i < 2; ++i) g.U8(uint8_t(10 + i)), g.U8(uint8_t(20 + i)), g.U8(uint8_t(30 + i));
    // Placed at (2, 1) and 3 x 2 in size, the frame passes the 4 x 2 screen by one column and one
    // row.
    g.U8(0x2C), g.U16(2), g.U16(1), g.U16(3), g.U16(2), g.U8(0x81);  // local map of 4
    for (int i = 0; i < 4; ++i) g.U8(uint8_t(100 + i)), g.U8(uint8_t(110 + i)), g.U8(uint8_t(120 + i));
    g.Raster({0, 1, 2, 3, 1, 0});
    g.U8(0x21), g.U8(0xF9), g.U8(4), g.U8(1), g.U16(0), g.U8(0), g.U8(0);  // index 0 clear, for frame 2 only
    // Covers the whole screen with global colour 1, so if this frame were drawn, every expected
    // pixel would change.
    g.U8(0x2C), g.U16(0), g.U16(0), g.U16(4), g.U16(2), g.U8(0);
    g.Raster({1, 1, 1, 1, 1, 1, 1, 1});
    g.U8(0x3B);
    return g.b;
}

TEST_F(ImageFiles, GifFirstFrameUsesItsOwnMapAndLaterFramesAreOnlyRead) {
    Bytes gif = MakeTwoFrameGif();
    int32_t w = 0, h = 0;
    uint32_t* p = DecodeGIF(gif.data(), gif.size(), &w, &h);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(w, 4);
    ASSERT_EQ(h, 2);
    auto local = [](uint32_t i) { return 0xFF000000u | (100 + i) << 16 | (110 + i) << 8 | (120 + i); };
    // Only the frame's top row lies on the screen, and of it columns 2 and 3.
    const uint32_t want[8] = {0, 0, 0, 0, 0, 0, local(0), local(1)};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p[i], want[i]) << i;
    MEM_FREE(p);
    // A file cut anywhere, the second frame included, is refused.
    for (size_t n = 0; n < gif.size(); ++n) {
        uint32_t* cut = DecodeGIF(gif.data(), n, &w, &h);
        EXPECT_EQ(cut, nullptr) << "cut at " << n;
        MEM_FREE(cut);
    }
}

TEST_F(ImageFiles, PngTruncationsAreRefused) {
    std::string script = std::string(getenv("RUNNER_SOURCE_DIR")) + "/tests/Files/Graphics/make_png_references.py";
    if (!Run("python3 '" + script + "' '" + m_dir + "'")) GTEST_SKIP() << "python3 unavailable";
    for (const char* name : {"rgba8", "palette_trns"}) {
        Bytes file = ReadFile(Path(std::string(name) + ".png"));
        for (size_t n = 0; n < file.size(); ++n) {
            int32_t w = 0, h = 0;
            EXPECT_EQ(DecodePNG(file.data(), n, &w, &h, false), nullptr) << name << " cut at " << n;
            // Clears the reader after each cut, so that a picture wrongly accepted could not stand
            // in for the next result.
            FreePNGReader();
        }
    }
    // A header claiming more than the side limit is refused before allocating.
    Bytes big = ReadFile(Path("rgba8.png"));
    // The width follows the 8-byte signature and the chunk's length and type, 4 bytes each, and is
    // stored high byte first.
    big[16] = 0, big[17] = 1, big[18] = 0, big[19] = 0;  // width 65536 (the CRC no longer matters: refused first)
    int32_t w = 0, h = 0;
    EXPECT_EQ(Image_Decode(big.data(), big.size(), &w, &h), nullptr);
}

}  // namespace
