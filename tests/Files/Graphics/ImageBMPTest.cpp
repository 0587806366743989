// Bitmap files as Python writes them (padded 24-bit rows, top-down and
// bottom-up, paletted 1-, 4- and 8-bit, 32-bit) and damaged files, through
// the image decoder every image builtin uses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Graphics/ImageDecode.h"
#include "Platform/MemoryManager.h"
#include "Files/Support/PythonReference.h"

namespace {

// A path that cannot be opened gives an empty vector, because the iterator of a failed stream
// already equals the end iterator.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A decoded image, or none.
struct Decoded {
    // Owned by this object and released in the destructor, so a Decoded has to stay where it was
    // built: a copy would free the same block twice.
    uint32_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    explicit Decoded(const std::vector<uint8_t>& bytes) {
        pixels = Image_Decode(bytes.data(), bytes.size(), &width, &height);
    }
    // Also runs with null pixels, which is the expected outcome for each damaged file below.
    ~Decoded() { MEM_FREE(pixels); }
    // Rows are packed with no padding, top row first: in a picture 3 wide, (1, 1) is word 1 * 3 +
    // 1 = 4. Nothing is range-checked, so pixels must be non-null and x and y inside the picture.
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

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

// The script's printed output is the list of expectations: a name, a width, a height, then width *
// height colours for each file, all parted by blanks. A token missing from one line would shift
// the reading of those after it.
TEST(ImageBMP, FilesWrittenByPythonDecodeAsWritten) {
    char dir[] = "/tmp/bmptestXXXXXX";
    // mkdtemp writes the chosen name over the X's, so dir has to be a writable array.
    ASSERT_NE(mkdtemp(dir), nullptr);
    // Must come before the script runs, since Python reads BMP_DIR from its environment.
    setenv("BMP_DIR", dir, 1);
    std::string out;
    REQUIRE_PYTHON(kWriter, &out);
    std::istringstream lines(out);
    std::string name;
    int files = 0;
    while (lines >> name) {
        int32_t w, h;
        lines >> w >> h;
        // Stored rows are filled up to a multiple of 4 bytes with 0xEE. A 24-bit row of 3 pixels
        // has 9 bytes and a pitch of (72 + 31) // 32 * 4 = 12, so a decoder that took rows as
        // unpadded would show 0xEE in the second one.
        Decoded b(ReadFile(std::string(dir) + "/" + name));
        ASSERT_NE(b.pixels, nullptr) << name;
        EXPECT_EQ(b.width, w) << name;
        EXPECT_EQ(b.height, h) << name;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint32_t expected;
                // Python prints the colours in decimal, 0xff0000 as 16711680, which is how the
                // stream reads them by default.
                lines >> expected;
                // Every file is opaque, the fourth byte of 32-bit ones included.
                EXPECT_EQ(b.At(x, y), 0xFF000000u | expected) << name << " " << x << "," << y;
            }
        // Each file goes as soon as it is checked, as rmdir removes only an empty directory.
        std::remove((std::string(dir) + "/" + name).c_str());
        ++files;
    }
    rmdir(dir);
    // With no output the loop above would check nothing and pass; the count catches that, and a
    // list that ends early.
    EXPECT_EQ(files, 6);
}

// A valid 2 x 2 24-bit file to damage.
std::vector<uint8_t> SmallFile() {
    // 14 bytes of file header and 40 of info header make 54. Each row is 2 * 3 = 6 bytes padded to
    // 8, so two rows take 16.
    std::vector<uint8_t> f(54 + 16, 0);
    // Copies the bytes because offsets such as 2 and 10 are not aligned for a 32-bit store. The
    // value goes in host order, which has to be little-endian to suit the format.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    f[0] = 'B', f[1] = 'M';
    put32(2, uint32_t(f.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, 2);
    put32(22, 2);
    f[26] = 1;
    f[28] = 24;
    // The blue byte of the first stored pixel; with a positive height that is the bottom left one.
    f[54] = 0xFF;
    return f;
}

TEST(ImageBMP, DamagedFilesDecodeToNothing) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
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
        {"16 bits", [](std::vector<uint8_t>& f) { f[28] = 16; }},
        {"compressed", [](std::vector<uint8_t>& f) { f[30] = 1; }},
        {"palette with no room", [](std::vector<uint8_t>& f) { f[28] = 8; }},
    };
    // Each case damages a fresh file in one way only, so a null result can be laid to that change.
    // The lowest height is -2^31, which has no positive counterpart in 32 bits; the 8-bit case
    // leaves the pixel offset at 54, right behind the headers, where a palette would have to lie.
    for (const Case& c : cases) {
        std::vector<uint8_t> f = SmallFile();
        c.damage(f);
        Decoded b(f);
        EXPECT_EQ(b.pixels, nullptr) << c.what;
    }
    // The undamaged file decodes.
    Decoded b(SmallFile());
    // Shows that the starting file is good; without it the cases above could all pass for a fault
    // they share.
    ASSERT_NE(b.pixels, nullptr);
    EXPECT_EQ(b.At(0, 1), 0xFF0000FFu);  // the first stored row is the bottom one
    int32_t w = 0, h = 0;
    std::vector<uint8_t> good = SmallFile();
    EXPECT_TRUE(Image_GetInfo(good.data(), good.size(), &w, &h));
    EXPECT_EQ(w, 2);
}

}  // namespace
