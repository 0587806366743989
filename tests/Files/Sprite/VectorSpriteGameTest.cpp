// Vector sprites in games: package records and ".qbs" files written by the
// package writer, drawn by the draw builtins in the draw event and read
// back as real pixels from the GUI layer once the room reached the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Files/Graphics/ImageDecode.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Runner/RunnerForm.h"
#include "Files/Sprite/SpriteTable.h"
#include "Platform/MemoryManager.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace {

using namespace gamerun;
using namespace gamescript;

std::string Twips(float pixels) { return std::to_string(pixels * 20.0f); }

// A rectangle of pixels as one shape (one mesh of two triangles, with a
// fringe pointing out of its corners) and the fill given.
std::string Rectangle(int id, float x0, float y0, float x1, float y1, const std::string& fill) {
    std::string X0 = Twips(x0), Y0 = Twips(y0), X1 = Twips(x1), Y1 = Twips(y1);
    return "shape = " + std::to_string(id) + "\nfill = " + fill + "\nmesh = 0 -1\nfill_vertices = " + X0 + " " + Y0 +
           " " + X1 + " " + Y0 + " " + X1 + " " + Y1 + " " + X0 + " " + Y1 +
           "\nfill_triangles = 0 1 2 0 2 3\nfill_edges = 0 1 1 2 2 3 3 0\nfill_vectors = -1 -1 1 -1 1 1 -1 1\n";
}

// A sprite of one frame; size in pixels.
std::string Sprite(const std::string& name, float size, const std::string& items, const std::string& objects) {
    std::string b = "0 " + Twips(size) + " 0 " + Twips(size);
    return "[sprite " + name + "]\nkind = 1\nvector_bounds = " + b + "\n" + items + "frame = " + b + "\n" + objects;
}

// Script colours are 0xBBGGRR.
constexpr const char* kRed = "255";

class VectorSpriteGame : public gamerun::LoggedGameTest {
protected:
    void AddTestBuiltins() override { Function_Add("t_pixel", T_Pixel, 2, false); }

    std::string Pixels(std::initializer_list<std::pair<int, int>> points) {
        std::string code;
        for (auto [x, y] : points) code += Do("t_pixel", {std::to_string(x), std::to_string(y)});
        return code;
    }

    bool StartGame(const std::string& sprites, const std::string& draw, const std::string& gui,
                   const std::string& create = "") {
        return Start("[header]\nversion = 15\nwindow = 128 64\nlast_instance_id = 100001\n[asm]\n"
                     ".code painter_create\n" + create + "    exit.i\n"
                     ".code painter_draw\n" + draw + "    exit.i\n"
                     ".code painter_gui\n" + gui + "    exit.i\n" + sprites +
                     "[object obj_painter]\nevent create 0 = painter_create\nevent draw 0 = painter_draw\n"
                     "event draw 64 = painter_gui\n"
                     "[room room_one]\nsize = 128 64\ncolour = 0\nshow_colour = true\n"
                     "instance = obj_painter 0 0 id = 100001\n");
    }

    // The pixels the GUI layer logged (each "rrggbb;"), after what else was logged.
    static std::vector<uint32_t> Read(const std::string& log, size_t count) {
        std::vector<uint32_t> out;
        size_t at = log.size();
        for (size_t i = 0; i < count && at >= 7; ++i) at -= 7;
        for (; at + 7 <= log.size(); at += 7) out.push_back(uint32_t(std::strtoul(log.substr(at, 6).c_str(), nullptr, 16)));
        return out;
    }
};

// Each channel within a few steps: fills are tinted in integers (white
// through white is 254) and then blended with their alpha.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance = 4) {
    for (int shift = 0; shift < 24; shift += 8) {
        int a = int(actual >> shift & 0xFF), e = int(expected >> shift & 0xFF);
        if (std::abs(a - e) > tolerance)
            return ::testing::AssertionFailure() << std::hex << actual << " is not near " << expected;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(VectorSpriteGame, SolidGradientAndBitmapFillsClipsAndFringesReachTheWindow) {
    // A 2 x 2 raw bitmap (red, green / blue, white) stretched over 20 x 20
    // pixels by its fill's matrix: shape twips / 200 = bitmap pixels.
    std::string bitmap = "bitmap = 9 6 2 2\npart = hex FF0000FF00FF00FF0000FFFFFFFFFFFF\n";
    std::string sprites =
        Sprite("spr_solid", 10, Rectangle(1, 0, 0, 10, 10, "solid 0xFFFFFFFF"), "object = 0 1\n") +
        // The gradient square -16384 .. 16384 maps onto 0 .. 20 pixels.
        Sprite("spr_gradient", 20,
               Rectangle(1, 0, 0, 20, 20, "linear 81.92 0 -16384 0 81.92 -16384 0 0xFFFF0000 255 0xFF0000FF"),
               "object = 0 1\n") +
        Sprite("spr_bitmap", 20, bitmap + Rectangle(1, 0, 0, 20, 20, "bitmap 1 9 0.005 0 0 0 0.005 0"),
               "object = 1 1\n") +
        // A clip of 10 x 10 up to depth 5; a red square at depth 2 shows
        // only inside it, a green one at depth 6 wherever it is.
        Sprite("spr_clip", 20,
               Rectangle(1, 0, 0, 10, 10, "solid 0xFFFFFFFF") + Rectangle(2, 0, 0, 20, 20, "solid 0xFFFF0000") +
                   Rectangle(3, 15, 15, 20, 20, "solid 0xFF00FF00"),
               "object = 0 1 clip 5\nobject = 1 2\nobject = 2 6\n");
    std::string draw = Do("draw_sprite", {"0", "0", "4", "4"}) +
                       Do("draw_sprite_ext", {"0", "0", "20", "4", "1", "1", "0", kRed, "1"}) +
                       // A quarter turn counterclockwise about the origin.
                       Do("draw_sprite_ext", {"0", "0", "40", "14", "1", "1", "90", "16777215", "1"}) +
                       Do("draw_sprite_stretched", {"0", "0", "60", "4", "20", "5"}) +
                       Do("draw_enable_swf_aa", {"1"}) + Do("draw_sprite", {"0", "0", "90", "4"}) +
                       Do("draw_enable_swf_aa", {"0"}) + Do("draw_sprite", {"0", "0", "110", "4"}) +
                       Do("draw_sprite", {"1", "0", "4", "24"}) + Do("draw_sprite", {"2", "0", "30", "24"}) +
                       Do("draw_sprite", {"3", "0", "60", "24"});
    std::string gui = Pixels({{8, 8},                                          // white
                              {24, 8},                                         // tinted red
                              {45, 9}, {45, 19},                               // turned: above its place
                              {75, 6}, {75, 11},                               // stretched to 20 x 5
                              {99, 8}, {100, 8}, {101, 8},                     // fringe half covers 100
                              {119, 8}, {120, 8},                              // no fringe
                              {5, 34}, {14, 34}, {23, 34},                     // red to blue
                              {34, 28}, {46, 28}, {34, 40}, {46, 40},          // the bitmap's four pixels
                              {64, 28}, {76, 28}, {77, 42}});                  // clipped
    // Clipping straight into the window, as the GUI layer draws.
    gui += Do("draw_sprite", {"3", "0", "100", "24"}) + Pixels({{104, 28}, {116, 28}, {117, 42}});
    ASSERT_TRUE(StartGame(sprites, draw, gui));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(1);
    std::vector<uint32_t> p = Read(Take(), 24);
    ASSERT_EQ(p.size(), 24u);
    EXPECT_TRUE(Near(p[21], 0xFD0000));
    EXPECT_EQ(p[22], 0u);
    EXPECT_TRUE(Near(p[23], 0x00FD00));
    EXPECT_TRUE(Near(p[0], 0xFDFDFD));
    EXPECT_TRUE(Near(p[1], 0xFD0000));
    EXPECT_TRUE(Near(p[2], 0xFDFDFD));
    EXPECT_EQ(p[3], 0u);
    EXPECT_TRUE(Near(p[4], 0xFDFDFD));
    EXPECT_EQ(p[5], 0u);
    EXPECT_TRUE(Near(p[6], 0xFDFDFD));
    EXPECT_TRUE(Near(p[7], 0x808080, 0x50)) << "the fringe fades out over a pixel";
    EXPECT_EQ(p[8], 0u);
    EXPECT_TRUE(Near(p[9], 0xFDFDFD));
    EXPECT_EQ(p[10], 0u) << "antialiasing off: no fringe";
    EXPECT_TRUE(Near(p[11], 0xF00010, 0x20));
    EXPECT_TRUE(Near(p[12], 0x800080, 0x20));
    EXPECT_TRUE(Near(p[13], 0x1000F0, 0x20));
    EXPECT_TRUE(Near(p[14], 0xFF0000));
    EXPECT_TRUE(Near(p[15], 0x00FF00));
    EXPECT_TRUE(Near(p[16], 0x0000FF));
    EXPECT_TRUE(Near(p[17], 0xFFFFFF));
    EXPECT_TRUE(Near(p[18], 0xFD0000)) << "inside the clip";
    EXPECT_EQ(p[19], 0u) << "outside the clip";
    EXPECT_TRUE(Near(p[20], 0x00FD00)) << "after the clip closed";
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) out += std::string(1, digits[c >> 4]) + digits[c & 15];
    return out;
}

TEST_F(VectorSpriteGame, EmbeddedBitmapsOfEachFormatDecode) {
    // An 8 x 8 green PNG, and an 8 x 8 JPEG of grey 0x7F by the reference encoder.
    uint32_t green[64];
    for (uint32_t& p : green) p = 0xFF00FF00u;
    int32_t size = 0;
    PNGStage stage;
    uint8_t* png = EncodePNG(green, 8, 8, &size, &stage);
    std::ofstream(Path("green.png"), std::ios::binary).write(reinterpret_cast<const char*>(png), size);
    MEM_FREE(png);
    std::string ppm = "P6\n8 8\n255\n" + std::string(192, '\x7f');
    std::ofstream(Path("grey.ppm"), std::ios::binary) << ppm;
    if (std::system(("cjpeg '" + Path("grey.ppm") + "' > '" + Path("grey.jpg") + "'").c_str()) != 0)
        GTEST_SKIP() << "no cjpeg";
    std::ifstream in(Path("grey.jpg"), std::ios::binary);
    std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Five 10 x 10 squares side by side, each repeating one bitmap at one
    // texel per pixel. Format 0 joins the shared data and its own part
    // into one JPEG stream; format 2 takes a zlib stream of alpha bytes.
    std::string items = "vector_shared = hex " + Hex(jpeg.substr(0, 20)) + "\n" +
                        "bitmap = 1 3 8 8\npart = file green.png\n"
                        "bitmap = 2 5 1 1\npart = hex 01000000\npart = hex FF0000FF0000FFFF\n"
                        "bitmap = 3 1 8 8\npart = file grey.jpg\n"
                        "bitmap = 4 2 8 8\npart = file grey.jpg\npart = zlib hex " + std::string(128, '8') + "\n"
                        "bitmap = 5 0 8 8\npart = hex " + Hex(jpeg.substr(20)) + "\n";
    std::string objects;
    for (int i = 0; i < 5; ++i) {
        float x = float(i) * 12;
        items += Rectangle(10 + i, x, 0, x + 10, 10, "bitmap 0 " + std::to_string(i + 1) + " 0.05 0 0 0 0.05 0");
        objects += "object = " + std::to_string(5 + i) + " " + std::to_string(i + 1) + "\n";
    }
    std::string sprites = Sprite("spr_formats", 60, items, objects);
    ASSERT_TRUE(StartGame(sprites, Do("draw_sprite", {"0", "0", "4", "4"}),
                          Pixels({{9, 9}, {21, 9}, {33, 9}, {45, 9}, {57, 9}})));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(1);
    std::vector<uint32_t> p = Read(Take(), 5);
    ASSERT_EQ(p.size(), 5u);
    EXPECT_TRUE(Near(p[0], 0x00FF00)) << "PNG";
    EXPECT_TRUE(Near(p[1], 0x0000FF)) << "palette entry 1";
    EXPECT_TRUE(Near(p[2], 0x7F7F7F, 6)) << "JPEG";
    EXPECT_TRUE(Near(p[3], 0x404040, 6)) << "JPEG under half alpha";
    EXPECT_TRUE(Near(p[4], 0x7F7F7F, 6)) << "JPEG after the shared tables";
}

TEST_F(VectorSpriteGame, TiledSpritesRepeatOverTheRoom) {
    // A 10 x 10 tile with a red 5 x 5 square in its top-left corner.
    std::string sprites =
        Sprite("spr_tile", 10, Rectangle(1, 0, 0, 5, 5, "solid 0xFFFF0000"), "object = 0 1\n");
    std::string draw = Do("draw_sprite_tiled", {"0", "0", "3", "3"});
    std::string gui = Pixels({{5, 5}, {15, 25}, {125, 55}, {9, 9}, {2, 2}});
    ASSERT_TRUE(StartGame(sprites, draw, gui));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(1);
    std::vector<uint32_t> p = Read(Take(), 5);
    ASSERT_EQ(p.size(), 5u);
    EXPECT_TRUE(Near(p[0], 0xFD0000));
    EXPECT_TRUE(Near(p[1], 0xFD0000));
    EXPECT_TRUE(Near(p[2], 0xFD0000));
    EXPECT_EQ(p[3], 0u);
    EXPECT_EQ(p[4], 0u) << "the tiles start at 3, 3 and the one before ends at 0";
}

TEST_F(VectorSpriteGame, QbsFilesAddedAtRunTimeLoadAndDraw) {
    // Two ".qbs" files: a plain 10 x 10 square, and one with a collision
    // mask of 3 x 3 cells; then a damaged copy of the first.
    std::string shapes = Sprite("spr_square", 10, Rectangle(1, 0, 0, 10, 10, "solid 0xFFFFFFFF"), "object = 0 1\n") +
                         Sprite("spr_masked", 10, Rectangle(1, 0, 0, 10, 10, "solid 0xFFFFFFFF"), "object = 0 1\n") +
                         "size = 3 3\nmask = \"##.\" \"...\" \"...\"\n";
    Touch("shapes.txt", shapes.c_str());
    for (auto [sprite, file] : {std::pair{"spr_square", "square.QBS"}, std::pair{"spr_masked", "masked.qbs"}}) {
        ProgramOutcome written =
            RunProgram({BuiltProgram(kPackageWriterProgram), "shapes.txt", "--vector", sprite, "-o", file});
        ASSERT_EQ(written.exitCode, 0) << written.output;
    }
    std::ifstream in(Path("square.QBS"), std::ios::binary);
    std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(Path("broken.qbs"), std::ios::binary).write(whole.data(), std::streamsize(whole.size() - 8));

    std::string create = Keep("square", "sprite_add", {"\"square.QBS\"", "1", "0", "0", "0", "0"}) +
                         Show("sprite_get_width", {"global.square"}) + Show("sprite_get_height", {"global.square"}) +
                         Show("sprite_get_precise", {"global.square"}) +
                         Show("sprite_get_bbox_right", {"global.square"}) +
                         Show("sprite_get_number", {"global.square"}) +
                         Keep("masked", "sprite_add", {"\"masked.qbs\"", "1", "0", "0", "0", "0"}) +
                         Show("sprite_get_width", {"global.masked"}) + Show("sprite_get_precise", {"global.masked"}) +
                         Show("sprite_add", {"\"broken.qbs\"", "1", "0", "0", "0", "0"});
    std::string draw = Do("draw_sprite", {"global.square", "0", "4", "4"});
    // The damaged file's reason goes to the runner's log (standard output).
    testing::internal::CaptureStdout();
    bool started = StartGame("", draw, Pixels({{8, 8}, {20, 8}}), create);
    std::string console = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(started);
    EXPECT_NE(console.find("Failed to load vector sprite broken.qbs: The vector sprite file is damaged"),
              std::string::npos)
        << console;
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(1);
    std::string log = Take();
    // A file without masks is not precise and its box is its bounds; one
    // with masks takes their size and is precise; the damaged one is -1.
    EXPECT_NE(log.find("10;10;0;10;1;3;1;-1;"), std::string::npos) << log;
    std::vector<uint32_t> p = Read(log, 2);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_TRUE(Near(p[0], 0xFDFDFD));
    EXPECT_EQ(p[1], 0u);
}

}  // namespace
