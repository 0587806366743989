// Bitmap files as Python writes them (padded 24-bit rows, top-down and
// bottom-up, paletted 1-, 4- and 8-bit, 32-bit), damaged files, and the
// in-memory bitmaps and loaders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Graphics/Bitmap.h"
#include "Files/Support/MemoryStream.h"
#include "Files/Support/PythonReference.h"

namespace {

// A stream holding the bytes, at position 0.
struct StreamOf {
    CStream stream;
    explicit StreamOf(const std::vector<uint8_t>& bytes) {
        stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
        stream.SetPosition(0);
    }
};

// A path that cannot be opened yields an empty vector rather than an error, so a file that was
// never written shows up later as a bitmap without data.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pixel (x, y) of a loaded bitmap as 0xRRGGBB (rows from the top).
uint32_t RGBAt(const TBitmap& b, int32_t x, int32_t y) {
    // Rows lie one pitch apart. Formats other than 24-bit are taken as 4 bytes a pixel, so this
    // suits only 24- and 32-bit bitmaps. In a 24-bit bitmap with pitch 9, pixel (1, 1) starts at
    // byte 9 + 3 = 12.
    const uint8_t* p = b.GetData() + int64_t(y) * b.GetPitch() + x * (b.GetFormat() == kBitmapFormat24 ? 3 : 4);
    // The bytes are stored blue, green, red. A fourth byte is ignored, so alpha needs its own
    // checks.
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Each file: name, then its width, height and expected pixels, top row
// first, as 0xRRGGBB. Python packs the headers itself.
const char* kWriter =
    "import struct\n"
    "def bmp(name, w, h, bits, rows, palette=b\"\", topdown=False):\n"
    "    pitch = (w * bits + 31) // 32 * 4\n"
    "    data = b\"\".join(r.ljust(pitch, b\"\\xee\") for r in (rows if topdown else rows[::-1]))\n"
    "    off = 14 + 40 + len(palette)\n"
    "    head = struct.pack(\"<2sIHHI\", b\"BM\", off + len(data), 0, 0, off)\n"
    "    info = struct.pack(\"<IiiHHIIiiII\", 40, w, -h if topdown else h, 1, bits, 0, len(data), 2835, 2835, len(palette) // 4, 0)\n"
    "    open(DIR + \"/\" + name, \"wb\").write(head + info + palette + data)\n"
    "import os\n"
    "DIR = os.environ[\"BMP_DIR\"]\n"
    "rgb = [[0xff0000, 0x00ff00, 0x0000ff], [0x123456, 0xffffff, 0x000001]]\n"
    "px24 = lambda c: struct.pack(\"<BBB\", c & 255, c >> 8 & 255, c >> 16)\n"
    "rows24 = [b\"\".join(px24(c) for c in r) for r in rgb]\n"
    "bmp(\"up24.bmp\", 3, 2, 24, rows24)\n"
    "bmp(\"down24.bmp\", 3, 2, 24, rows24, topdown=True)\n"
    "print(\"up24.bmp 3 2\", *rgb[0], *rgb[1])\n"
    "print(\"down24.bmp 3 2\", *rgb[0], *rgb[1])\n"
    "pal = b\"\".join(struct.pack(\"<BBBB\", i, 255 - i, i // 2, 0) for i in range(256))\n"
    "col = lambda i: (i // 2) << 16 | (255 - i) << 8 | i\n"
    "idx = [[200, 0, 1, 255, 7], [9, 200, 128, 3, 4]]\n"
    "bmp(\"pal8.bmp\", 5, 2, 8, [bytes(r) for r in idx], pal)\n"
    "print(\"pal8.bmp 5 2\", *[col(i) for r in idx for i in r])\n"
    "pal16 = pal[:64]\n"
    "n4 = [[15, 1, 2], [3, 4, 0]]\n"
    "bmp(\"pal4.bmp\", 3, 2, 4, [bytes([r[0] << 4 | r[1], r[2] << 4]) for r in n4], pal16)\n"
    "print(\"pal4.bmp 3 2\", *[col(i) for r in n4 for i in r])\n"
    "bits = [[1,0,1,1,0,0,0,1,1,0], [0,1,0,0,1,1,1,0,0,1]]\n"
    "pack1 = lambda r: int(\"\".join(map(str, r)).ljust(16, \"0\"), 2).to_bytes(2, \"big\")\n"
    "bmp(\"pal1.bmp\", 10, 2, 1, [pack1(r) for r in bits], pal[:8])\n"
    "print(\"pal1.bmp 10 2\", *[col(i) for r in bits for i in r])\n"
    "px32 = lambda c: struct.pack(\"<BBBB\", c & 255, c >> 8 & 255, c >> 16, 128)\n"
    "bmp(\"rgb32.bmp\", 2, 2, 32, [px32(0x0000ff) * 2, px32(0xff0000) * 2])\n"
    "print(\"rgb32.bmp 2 2\", 0x0000ff, 0x0000ff, 0xff0000, 0xff0000)\n";

TEST(Bitmap, FilesWrittenByPythonLoadAsWritten) {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/bmptestXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // The script reads BMP_DIR from its environment, so the variable has to be set before Python
    // starts.
    setenv("BMP_DIR", dir, 1);
    std::string out;
    REQUIRE_PYTHON(kWriter, &out);
    std::istringstream lines(out);
    std::string name;
    int files = 0;
    // The output is read token by token. The pixel loops below must consume exactly w * h numbers,
    // or the next read would take a colour for a file name.
    while (lines >> name) {
        int32_t w, h;
        lines >> w >> h;
        StreamOf s(ReadFile(std::string(dir) + "/" + name));
        TBitmap b;
        b.LoadFromStream(&s.stream);
        // This has to stop the test, because RGBAt would read through the null pointer.
        ASSERT_NE(b.GetData(), nullptr) << name;
        EXPECT_EQ(b.GetWidth(), w) << name;
        // For down24.bmp the header stores -2, yet the bitmap must report 2.
        EXPECT_EQ(b.GetHeight(), h) << name;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint32_t expected;
                lines >> expected;
                EXPECT_EQ(RGBAt(b, x, y), expected) << name << " " << x << "," << y;
            }
        // Paletted files become 32-bit and opaque; 32-bit files keep their alpha.
        if (name.rfind("pal", 0) == 0) {
            EXPECT_EQ(b.GetFormat(), kBitmapFormat32) << name;
            // The script writes 0 as the fourth byte of each palette entry, so 255 cannot have
            // been copied from the file.
            EXPECT_EQ(b.GetData()[3], 255) << name;
        }
        if (name == "rgb32.bmp") {
            EXPECT_EQ(b.GetData()[3], 128);
        }
        if (name == "up24.bmp") {
            // Three pixels of 3 bytes make 9. In the file the same row is padded to (72 + 31) / 32
            // * 4 = 12.
            EXPECT_EQ(b.GetPitch(), 9);  // rows held unpadded
        }
        // rmdir removes only an empty directory, so each file has to go first.
        std::remove((std::string(dir) + "/" + name).c_str());
        ++files;
    }
    rmdir(dir);
    // Without this count, empty output from the script would skip the loop and pass.
    EXPECT_EQ(files, 6);
}

// A valid 2 x 2 24-bit file to damage.
std::vector<uint8_t> SmallFile() {
    // The headers take 14 + 40 = 54 bytes. Each row has 2 * 3 = 6 bytes padded to 8, so two rows
    // take 16.
    std::vector<uint8_t> f(54 + 16, 0);
    // The copy works at offsets that are not multiples of 4, such as 2 and 10. It writes the
    // host's byte order, which matches the file format on a little-endian machine.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    f[0] = 'B', f[1] = 'M';
    put32(2, uint32_t(f.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, 2);
    put32(22, 2);
    f[26] = 1;
    // The depth is a 16-bit little-endian field whose high byte is already 0, so setting the low
    // byte is enough. The damage cases change the depth the same way.
    f[28] = 24;
    f[54] = 0xFF;
    return f;
}

TEST(Bitmap, DamagedFilesLeaveTheBitmapEmpty) {
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>&);
    } cases[] = {
        {"pixels cut short", [](std::vector<uint8_t>& f) { f.resize(f.size() - 1); }},
        {"header cut short", [](std::vector<uint8_t>& f) { f.resize(30); }},
        {"not a bitmap", [](std::vector<uint8_t>& f) { f[1] = 'X'; }},
        {"data offset past the end", [](std::vector<uint8_t>& f) { uint32_t v = 1000; std::memcpy(&f[10], &v, 4); }},
        {"data offset inside the header", [](std::vector<uint8_t>& f) { uint32_t v = 20; std::memcpy(&f[10], &v, 4); }},
        {"huge width", [](std::vector<uint8_t>& f) { uint32_t v = 0x7FFFFFFF; std::memcpy(&f[18], &v, 4); }},
        {"lowest height", [](std::vector<uint8_t>& f) { uint32_t v = 0x80000000u; std::memcpy(&f[22], &v, 4); }},
        {"zero width", [](std::vector<uint8_t>& f) { uint32_t v = 0; std::memcpy(&f[18], &v, 4); }},
        {"unknown depth", [](std::vector<uint8_t>& f) { f[28] = 7; }},
        {"compressed", [](std::vector<uint8_t>& f) { f[30] = 1; }},
        {"palette with no room", [](std::vector<uint8_t>& f) { f[28] = 8; }},
    };
    // With depth 8, the two rows need only 4 bytes each and still fit. What fails is the palette:
    // a colour count of 0 means 256 entries, and no bytes lie between the headers and the pixels
    // at 54.
    for (const Case& c : cases) {
        // Each case starts from a fresh file, so damage does not add up and a failure points to
        // one cause.
        std::vector<uint8_t> f = SmallFile();
        c.damage(f);
        StreamOf s(f);
        TBitmap b;
        b.LoadFromStream(&s.stream);
        EXPECT_EQ(b.GetData(), nullptr) << c.what;
    }
    // The undamaged file loads; an empty stream leaves the bitmap empty.
    StreamOf good(SmallFile());
    // This is the control for the cases above: a loader that refused everything would pass them
    // all.
    TBitmap b;
    b.LoadFromStream(&good.stream);
    ASSERT_NE(b.GetData(), nullptr);
    EXPECT_EQ(RGBAt(b, 0, 1), 0x0000FFu);  // the first stored row is the bottom one
    CStream empty;
    // The same bitmap is reused on purpose. It still holds the pixels of the good file, so a null
    // pointer here shows that a failed load drops the earlier contents.
    b.LoadFromStream(&empty);
    EXPECT_EQ(b.GetData(), nullptr);
}

TEST(Bitmap, PitchesLocksCopiesAndLoaders) {
    // Pitches are bytes per row without padding: format 6 gives 10 * 3 = 30, and format 2 gives
    // two pixels a byte, so 5. Format 1 counts only the whole bytes of 10 bits, so 1. The unknown
    // 99 gets 4 bytes a pixel, like 7.
    struct {
        int32_t format, width, pitch;
    } pitches[] = {{6, 10, 30}, {1, 10, 1}, {2, 10, 5}, {3, 10, 10}, {4, 10, 20}, {5, 10, 20}, {7, 10, 40}, {99, 10, 40}};
    for (auto p : pitches) {
        TBitmap b;
        b.SetFormat(p.format);
        b.SetWidth(p.width);
        EXPECT_EQ(b.GetPitch(), p.pitch) << p.format;
    }
    // No format is set, so the pitch of 12 checked below also fixes the default at 4 bytes a
    // pixel.
    TBitmap a;
    a.SetWidth(3);
    a.SetHeight(2);
    uint8_t* row = nullptr;
    int32_t pitch = 0;
    a.Lock(1, &row, &pitch);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(pitch, 12);
    row[0] = 42;
    // row still points into the bitmap from the first call, so the null seen next was written by
    // Lock. The pitch pointer may be null.
    a.Lock(2, &row, nullptr);
    EXPECT_EQ(row, nullptr);  // past the last row
    TBitmap copy;
    copy.CopyFrom(a);
    // Byte 12 is the start of row 1 (1 * 12 + 0), where 42 was written through the locked pointer.
    EXPECT_EQ(copy.GetData()[12], 42);
    EXPECT_NE(copy.GetData(), a.GetData());

    const uint32_t pixels[2] = {0xFF112233u, 0x80445566u};
    BitmapLoader loader(pixels, 2, 1);
    EXPECT_EQ(loader.GetFrameCount(), 1);
    // Frames count from 0, so with one frame index 1 is already out of range.
    EXPECT_EQ(loader.MakeTBitmap(1), nullptr);
    TBitmap* one = loader.MakeTBitmap(0);
    TBitmap* two = loader.MakeTBitmap(0);
    ASSERT_TRUE(one && two);
    EXPECT_NE(one->GetData(), two->GetData());
    EXPECT_EQ(one->GetFormat(), kBitmapFormat32);
    // The 8 bytes are two pixels of 4. Their alphas differ (0xFF and 0x80), so a loader that
    // forced pixels opaque would fail here.
    EXPECT_EQ(std::memcmp(one->GetData(), pixels, 8), 0);
    // The caller owns each bitmap the loader makes and must delete it. The two have separate
    // pixels, so both are deleted.
    TBitmap_Delete(one);
    TBitmap_Delete(two);
    // Null pixels mean no frames, even when the width and height are not zero.
    EXPECT_EQ(BitmapLoader(nullptr, 2, 2).GetFrameCount(), 0);
}

}  // namespace
