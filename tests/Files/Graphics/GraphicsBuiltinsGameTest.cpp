// The display, image-file, surface, texture and tile builtins called by a
// game played in process. Image files are read back by Python's zlib and
// struct, drawing by the back buffer's real pixels. The game draws from its
// step event (no draw events run in a frame yet).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics/ImageDecode.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/ReadBack.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Platform/MemoryManager.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace {

using namespace gamerun;
using namespace gamescript;


// Python: png_rows(path) gives a PNG's width, height, bit depth, colour
// type, interlace and its RGBA rows, decoded with zlib and the row filters
// (8-bit RGBA only, which is all the runner writes).
const std::string kPngRows = R"(
import os, struct, sys, zlib
def paeth(a, b, c):
    p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)
def png_rows(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n'
    at, idat = 8, b''
    while at < len(data):
        n, kind = struct.unpack('>I4s', data[at:at + 8]); body = data[at + 8:at + 8 + n]; at += 12 + n
        if kind == b'IHDR': w, h, depth, ctype, _, _, interlace = struct.unpack('>IIBBBBB', body)
        if kind == b'IDAT': idat += body
    raw, stride, prev, rows, at = zlib.decompress(idat), w * 4, bytearray(w * 4), [], 0
    for y in range(h):
        ft, line = raw[at], bytearray(raw[at + 1:at + 1 + stride]); at += 1 + stride
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0; b = prev[i]; c = prev[i - 4] if i >= 4 else 0
            line[i] = (line[i] + [0, a, b, (a + b) // 2, paeth(a, b, c)][ft]) & 255
        rows.append(line); prev = line
    return w, h, depth, ctype, interlace, rows
def pngs_named(prefix):
    found = []
    for root, dirs, files in os.walk(sys.argv[1]):
        found += [(f, os.path.join(root, f)) for f in files if f.startswith(prefix) and f.endswith('.png')]
    return sorted(found)
)";

// Every PNG under the directory whose name starts with "out_": its name,
// size, colour type and the RGBA of its first and last pixel.
const std::string kReadPNGs = kPngRows + R"(
for name, path in pngs_named('out_'):
    w, h, depth, ctype, interlace, rows = png_rows(path)
    print('%s %dx%d d%d c%d i%d %s %s' % (name, w, h, depth, ctype, interlace, rows[0][:4].hex(), rows[-1][-4:].hex()))
)";

class GraphicsBuiltinsGame : public gamerun::LoggedGameTest {
protected:
    bool StartDrawing(const std::string& step, const std::string& more = "", const std::string& room = "") {
        std::string game = "[header]\nversion = 15\nwindow = 64 48\nlast_instance_id = 100001\n[asm]\n.code painter_step\n" +
                           step + "    exit.i\n[object obj_painter]\nevent step 0 = painter_step\n" +
                           "[room room_one]\nsize = 64 48\ninstance = obj_painter 0 0 id = 100001\n" + room + more;
        return Start(game);
    }
    void AddTestBuiltins() override {
        Function_Add("t_pixel", T_Pixel, 2, false);
        Function_Add("t_error", T_Error, 1, false);
    }
    static std::string Error(const char* text) { return Do("t_error", {std::string("\"") + text + "\""}); }
};

TEST_F(GraphicsBuiltinsGame, ScreenAndSurfacesBecomePNGFilesAndPixels) {
    std::string step =
        Do("draw_clear", {"0"}) + Do("draw_set_colour", {"255"}) + Do("draw_rectangle", {"0", "0", "9", "9", "0"}) +
        Do("screen_save", {"\"out_screen.png\""}) +
        // Ten columns left of the screen are cut off: 10 x 5 remain.
        Do("screen_save_part", {"\"out_part.png\"", "-10", "0", "20", "5"}) +
        Do("screen_save_part", {"\"out_outside.png\"", "100", "100", "5", "5"}) +
        // A surface cleared to blue with alpha 0 keeps that alpha in its file.
        Keep("s", "surface_create", {"4", "3"}) + Show("surface_set_target", {"global.s"}) +
        Do("draw_clear_alpha", {"16711680", "0"}) + Show("surface_reset_target") +
        Show("surface_getpixel_ext", {"global.s", "1", "1"}) + Show("surface_get_width", {"global.s"}) +
        Do("surface_save", {"global.s", "\"out_surface.png\""}) +
        // A part reaching past the surface keeps its size; the rest is clear.
        Do("surface_save_part", {"global.s", "\"out_surfpart.png\"", "2", "1", "3", "3"}) +
        // A green surface drawn at (30, 30) reaches the back buffer.
        Keep("g", "surface_create", {"4", "4"}) + Do("surface_set_target", {"global.g"}) +
        Do("draw_clear", {"65280"}) + Do("surface_reset_target") + Do("draw_surface", {"global.g", "30", "30"}) +
        Do("t_pixel", {"31", "31"}) + Do("t_pixel", {"35", "35"}) +
        // A strip of two runtime frames: green from the surface, red from the screen.
        Keep("sp", "sprite_create_from_surface", {"global.g", "0", "0", "2", "2", "0", "0", "0", "0"}) +
        Do("sprite_add_from_screen", {"global.sp", "0", "0", "2", "2", "0", "0"}) +
        Do("sprite_save_strip", {"global.sp", "\"out_strip.png\""}) + Show("sprite_add_sprite", {"global.sp"}) +
        Do("surface_copy", {"global.s", "0", "0", "global.g"}) + Show("surface_getpixel", {"global.s", "0", "0"}) +
        // Gone surfaces and bad sizes are reported.
        Do("surface_free", {"global.s"}) + Show("surface_exists", {"global.s"}) +
        Do("draw_surface_part", {"global.s", "0", "0", "1", "1", "0", "0"}) + Error("Trying to use non-existing surface.") +
        Do("surface_resize", {"global.g", "10", "0"}) + Error("Invalid surface dimensions") +
        Show("surface_resize", {"global.g", "0", "10"}) + Do("surface_save", {"global.s", "\"out_gone.png\""}) +
        Error("Trying to use non-existing surface.");
    ASSERT_TRUE(StartDrawing(step));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(1);
    EXPECT_EQ(Take(), "1;1;16711680;4;00ff00;000000;-1;65280;0;E;E;1;E;");
    Touch("read_pngs.py", kReadPNGs.c_str());
    ProgramOutcome read = RunProgram({"/usr/bin/python3", Path("read_pngs.py"), Path("")});
    if (read.exitCode == -1) GTEST_SKIP() << "no python3";
    // Screens are opaque; surfaces keep alpha 0. Pixels are R, G, B, A.
    EXPECT_EQ(read.output,
              "out_part.png 10x5 d8 c6 i0 ff0000ff ff0000ff\n"
              "out_screen.png 64x48 d8 c6 i0 ff0000ff 000000ff\n"
              "out_strip.png 4x2 d8 c6 i0 00ff00ff ff0000ff\n"
              "out_surface.png 4x3 d8 c6 i0 0000ff00 0000ff00\n"
              "out_surfpart.png 3x3 d8 c6 i0 0000ff00 00000000\n");
}

// Every PNG whose name starts with "part_": its name, size, and its rows as
// runs of RGBA pixels, equal rows counted together ("rows:colour*count,...",
// groups parted by " / ").
const std::string kReadPNGRuns = kPngRows + R"(
for name, path in pngs_named('part_'):
    w, h, depth, ctype, interlace, rows = png_rows(path)
    assert depth == 8 and ctype == 6
    groups = []
    for line in rows:
        runs = []
        for x in range(w):
            px = line[4 * x:4 * x + 4].hex()
            if runs and runs[-1][0] == px: runs[-1][1] += 1
            else: runs.append([px, 1])
        text = ','.join('%s*%d' % (c, n) for c, n in runs)
        if groups and groups[-1][1] == text: groups[-1][0] += 1
        else: groups.append([1, text])
    print('%s %dx%d %s' % (name, w, h, ' / '.join('%d:%s' % (n, t) for n, t in groups)))
)";

TEST_F(GraphicsBuiltinsGame, SurfacePartsKeepTheirSizeWithWhatLiesOffTheSurfaceClear) {
    // A 64 x 64 surface, red on its left half and green on its right.
    std::string step = Keep("s", "surface_create", {"64", "64"}) + Do("surface_set_target", {"global.s"}) +
                       Do("draw_clear", {"255"}) + Do("surface_reset_target") +
                       Keep("g", "surface_create", {"32", "64"}) + Do("surface_set_target", {"global.g"}) +
                       Do("draw_clear", {"65280"}) + Do("surface_reset_target") +
                       Do("surface_copy", {"global.s", "32", "0", "global.g"});
    struct Part {
        const char* name;
        std::initializer_list<std::string> rectangle;
    };
    // A place left of or above the surface is raised to its edge, the size
    // kept; a rectangle wholly off it, or a side past the largest texture
    // (8192 at most), is not read.
    const Part parts[] = {{"right", {"32", "0", "64", "64"}},      {"large", {"0", "0", "128", "96"}},
                          {"left", {"-100", "0", "10", "10"}},     {"off", {"100", "0", "10", "10"}},
                          {"too_wide", {"0", "0", "8193", "4"}},   {"too_high", {"0", "0", "4", "8193"}}};
    for (const Part& part : parts) {
        std::vector<std::string> r(part.rectangle);
        const std::string file = std::string("\"part_") + part.name + ".png\"";
        const std::string spriteFile = std::string("\"part_sprite_") + part.name + ".png\"";
        step += Do("surface_save_part", {"global.s", file, r[0], r[1], r[2], r[3]}) +
                // A sprite grabbed from the same rectangle holds the same image.
                Keep("sp", "sprite_create_from_surface", {"global.s", r[0], r[1], r[2], r[3], "0", "0", "0", "0"}) +
                Do("sprite_save", {"global.sp", "0", spriteFile});
    }
    ASSERT_TRUE(StartDrawing(step));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(1);
    Touch("read_png_runs.py", kReadPNGRuns.c_str());
    ProgramOutcome read = RunProgram({"/usr/bin/python3", Path("read_png_runs.py"), Path("")});
    if (read.exitCode == -1) GTEST_SKIP() << "no python3";
    const std::string right = "64x64 64:00ff00ff*32,00000000*32\n";
    const std::string large = "128x96 64:ff0000ff*32,00ff00ff*32,00000000*64 / 32:00000000*128\n";
    const std::string left = "10x10 10:ff0000ff*10\n";
    EXPECT_EQ(read.output, "part_large.png " + large + "part_left.png " + left + "part_right.png " + right +
                               "part_sprite_large.png " + large + "part_sprite_left.png " + left +
                               "part_sprite_right.png " + right);
}

// The pixels of a PNG the game wrote somewhere under the test's folder
// (its save area), decoded by libpng; empty when there is none.
std::vector<uint32_t> ReadSavedPNG(const std::string& folder, const std::string& name, int32_t& w, int32_t& h) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().filename() != name) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        uint32_t* pixels = Image_Decode(bytes.data(), bytes.size(), &w, &h);
        if (!pixels) return {};
        std::vector<uint32_t> out(pixels, pixels + size_t(w) * size_t(h));
        MEM_FREE(pixels);
        return out;
    }
    return {};
}

TEST_F(GraphicsBuiltinsGame, PackageSpriteFramesAreSavedFromTheirPage) {
    // A 16 x 4 page holding the sprite's two 8 x 4 frames side by side;
    // every pixel differs, some half transparent.
    std::vector<uint32_t> page(16 * 4);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            page[y * 16 + x] = ((x + y) % 3 ? 0xFF000000u : 0x80000000u) | ((x * 29u) & 0xFF) << 16 |
                               (y * 61u) << 8 | ((x * y * 7u + 5u) & 0xFF);
    int32_t size = 0;
    uint8_t* png = EncodePNG(page.data(), 16, 4, &size, nullptr);
    ASSERT_NE(png, nullptr);
    std::ofstream(Path("page.png"), std::ios::binary).write(reinterpret_cast<const char*>(png), size);
    MEM_FREE(png);
    std::string sprite = "[sprite spr_two]\nsize = 8 4\nframes = 0 1\n[textures]\ntexture = " + Path("page.png") +
                         "\npage = 0 0 0 8 4 0 0 8 4 8 4\npage = 0 8 0 8 4 0 0 8 4 8 4\n";
    std::string step = Do("sprite_save", {"0", "1", "\"out_frame.png\""}) +
                       Do("sprite_save_strip", {"0", "\"out_pkgstrip.png\""});
    ASSERT_TRUE(StartDrawing(step, sprite));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(1);
    int32_t w = 0, h = 0;
    std::vector<uint32_t> frame = ReadSavedPNG(Path(""), "out_frame.png", w, h);
    ASSERT_EQ(frame.size(), 32u);
    EXPECT_EQ(w, 8);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(frame[size_t(y * 8 + x)], page[size_t(y * 16 + x + 8)]) << x << "," << y;
    // The strip lays the frames side by side: the page itself.
    EXPECT_EQ(ReadSavedPNG(Path(""), "out_pkgstrip.png", w, h), page);
}

TEST_F(GraphicsBuiltinsGame, DisplayTextureAndSwitchQueries) {
    // A 16 x 16 page; the sprite's one frame is the 8 x 8 square at (4, 2).
    uint32_t pixels[16 * 16];
    for (uint32_t& p : pixels) p = 0xFF00FF00u;
    int32_t size = 0;
    uint8_t* png = EncodePNG(pixels, 16, 16, &size, nullptr);
    ASSERT_NE(png, nullptr);
    FILE* f = std::fopen(Path("page.png").c_str(), "wb");
    std::fwrite(png, 1, size_t(size), f);
    std::fclose(f);
    MEM_FREE(png);
    std::string sprite = "[sprite spr_one]\nsize = 8 8\nframes = 0\n[textures]\ntexture = " + Path("page.png") +
                         "\npage = 0 4 2 8 8 0 0 8 8 8 8\n[background bg_one]\npage = 0\n";
    struct Case {
        std::string code;
        const char* logged;
    };
    const Case cases[] = {
        {Show("display_get_colordepth"), "32"},
        {Show("display_get_orientation"), "0"},
        {Show("display_test_all", {"640", "480", "60", "32"}), "0"},
        // An unknown method leaves the old one.
        {Do("display_set_windows_vertex_buffer_method", {"1"}) +
             Do("display_set_windows_vertex_buffer_method", {"3"}) + Show("display_get_windows_vertex_buffer_method"),
         "1"},
        {Do("display_set_windows_alternate_sync", {"1"}) + Show("display_get_windows_alternate_sync"), "1"},
        {Do("draw_set_swf_aa_level", {"2"}) + Show("draw_get_swf_aa_level"), "1"},
        {Do("draw_set_swf_aa_level", {"-1"}) + Show("draw_get_swf_aa_level"), "0"},
        {Show("texture_exists", {"-1"}), "0"},
        {Show("texture_get_width", {"-1"}), "1"},
        // The frame's rectangle on its page, then offset and the share of the frame it fills.
        {Keep("uvs", "sprite_get_uvs", {"0", "0"}) + Invoke("array_length_1d", {"global.uvs"}) + PrintTop() +
             Push("global.uvs") + "    pop.v.v global.u\n",
         "8"},
        {Keep("t", "sprite_get_texture", {"0", "0"}) + Show("texture_exists", {"global.t"}) +
             Show("texture_get_width", {"global.t"}),
         "0;1"},
        {Do("sprite_get_texture", {"9", "0"}) + Error("Trying to get texture from non-existing sprite."), "E"},
        // A package background answers its page entry's rectangle.
        {Keep("buvs", "background_get_uvs", {"0", "0"}) + Show("array_get", {"global.buvs", "2"}) +
             Keep("bt", "background_get_texture", {"0"}) + Show("texture_get_width", {"global.bt"}),
         "0.75;1"},
        {Do("background_get_texture", {"9"}) + Error("Trying to get texture from non-existing background."), "E"},
        {Do("font_get_uvs", {"9", "0"}) + Error("trying to get texture from non-existing font"), "E"},
    };
    std::string step, expected;
    for (const Case& c : cases) step += c.code, expected += std::string(c.logged) + ";";
    for (int i = 0; i < 8; ++i) step += Show("array_get", {"global.uvs", std::to_string(i)});
    expected += "0.25;0.12;0.75;0.62;0;0;1;1;";
    ASSERT_TRUE(StartDrawing(step, sprite));
    Frames(1);
    EXPECT_EQ(Take(), expected);
}

TEST_F(GraphicsBuiltinsGame, TilesOfTheRoom) {
    std::string room = "tile = 10 20 0 1 2 16 8 100 id = 500\ntile = 40 20 0 0 0 16 16 100 id = 501\n"
                       "tile = 0 0 0 0 0 8 8 50 id = 502\n";
    std::string step =
        Show("tile_get_count") + Show("tile_get_x", {"500"}) + Show("tile_get_left", {"500"}) +
        Show("tile_get_width", {"500"}) + Show("tile_get_depth", {"500"}) + Show("tile_get_visible", {"500"}) +
        Show("tile_get_x", {"999"}) + Error("Tile does not exist.") +
        Do("tile_set_position", {"500", "12", "22"}) + Show("tile_get_y", {"500"}) +
        Do("tile_set_scale", {"500", "2", "3"}) + Show("tile_get_yscale", {"500"}) +
        Do("tile_set_blend", {"500", "255"}) + Show("tile_get_blend", {"500"}) +
        Do("tile_set_alpha", {"500", "0.5"}) + Show("tile_get_alpha", {"500"}) +
        // The point (45, 25) lies in 501 only; a layer shift moves both tiles at 100.
        Show("tile_layer_find", {"100", "45", "25"}) + Do("tile_layer_shift", {"100", "100", "0"}) +
        Show("tile_get_x", {"501"}) + Show("tile_layer_find", {"100", "45", "25"}) +
        Do("tile_layer_hide", {"100"}) + Show("tile_get_visible", {"501"}) +
        Keep("ids", "tile_get_ids_at_depth", {"100"}) + Invoke("array_length_1d", {"global.ids"}) + PrintTop() +
        Do("tile_layer_depth", {"100", "60"}) + Show("tile_get_depth", {"500"}) +
        Do("tile_delete", {"502"}) + Show("tile_exists", {"502"}) + Show("tile_get_count") +
        Show("tile_get_id", {"2"}) + Do("tile_delete", {"502"}) + Error("Tile does not exist.") +
        // Background 0 is the package's; 5 is none.
        Keep("added", "tile_add", {"0", "0", "0", "8", "8", "0", "0", "70"}) + Show("tile_get_depth", {"global.added"}) +
        Show("tile_add", {"5", "0", "0", "8", "8", "0", "0", "0"}) + Error("Background does not exist.") +
        Do("tile_layer_delete", {"60"}) + Show("tile_get_count");
    ASSERT_TRUE(StartDrawing(step, "[background bg_one]\n", room));
    Frames(1);
    EXPECT_EQ(Take(), "3;10;1;16;100;1;0;E;22;3;255;0.50;501;140;-1;0;2;60;0;2;-1;E;70;-1;E;1;");
}

}  // namespace
