// Sprites and backgrounds drawn by the draw_sprite and draw_background
// builtins from a game's draw event, read back as real pixels by the GUI
// layer after the room reached the window.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Files/Graphics/ImageDecode.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Platform/MemoryManager.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace {

using namespace gamerun;
using namespace gamescript;

constexpr uint32_t kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kRed = 0xFFFF0000u;

class SpriteDrawGame : public gamerun::LoggedGameTest {
protected:
    void AddTestBuiltins() override { Function_Add("t_pixel", T_Pixel, 2, false); }

    void WritePNG(const std::string& name, const uint32_t* pixels, int w, int h) {
        int32_t size = 0;
        PNGStage stage;
        uint8_t* png = EncodePNG(pixels, w, h, &size, &stage);
        std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(png), size);
        MEM_FREE(png);
    }

    // A 24 x 8 texture: two 8 x 8 frames of the sprite (green, then red)
    // and a blue background beside them, each its own page entry.
    std::string Atlas() {
        uint32_t pixels[24 * 8];
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 24; ++x) pixels[y * 24 + x] = x < 8 ? kGreen : x < 16 ? kRed : kBlue;
        WritePNG("atlas.png", pixels, 24, 8);
        return "[textures]\ntexture = " + Path("atlas.png") +
               "\npage = 0 0 0 8 8 0 0 8 8 8 8\npage = 0 8 0 8 8 0 0 8 8 8 8\npage = 0 16 0 8 8 0 0 8 8 8 8\n"
               "[sprite spr_frames]\nsize = 8 8\nbbox = 0 0 7 7\nframes = 0 1\n"
               "[sprite spr_vector]\nkind = 1\n[background bg_blue]\npage = 2\n";
    }

    std::string Pixels(std::initializer_list<std::pair<int, int>> points) {
        std::string code;
        for (auto [x, y] : points) code += Do("t_pixel", {std::to_string(x), std::to_string(y)});
        return code;
    }

    bool StartGame(const std::string& draw, const std::string& gui, const std::string& create = "",
                   const std::string& more = "") {
        std::string game = "[header]\nversion = 15\nwindow = 128 64\nlast_instance_id = 100001\n[asm]\n"
                           ".code painter_create\n" + create + "    exit.i\n"
                           ".code painter_draw\n" + draw + "    exit.i\n"
                           ".code painter_gui\n" + gui + "    exit.i\n" + Atlas() +
                           "[object obj_painter]\nsprite = 0\nevent create 0 = painter_create\n"
                           "event draw 0 = painter_draw\n"
                           "event draw 64 = painter_gui\n"
                           "[room room_one]\nsize = 128 64\ncolour = 0\nshow_colour = true\n"
                           "instance = obj_painter 100 40 id = 100001\n" + more;
        return Start(game);
    }
};

TEST_F(SpriteDrawGame, SpritesAndBackgroundsDrawnFromTheDrawEventReachTheWindow) {
    std::string draw =
        // Frame 1 is the red one; a negative frame is the instance's own
        // (image_index 1.9 draws frame 1).
        Do("draw_sprite", {"0", "1", "0", "0"}) + Set("self.image_index", "1.9") +
        Do("draw_sprite", {"0", "-1", "10", "0"}) +
        Do("draw_sprite_ext", {"0", "0", "20", "0", "2", "2", "0", "16777215", "1"}) +
        Do("draw_sprite_stretched", {"0", "0", "40", "0", "16", "4"}) +
        Do("draw_sprite_part", {"0", "0", "0", "0", "4", "4", "60", "0"}) +
        // The instance's own sprite at its place: draw_self.
        Do("draw_self") +
        Do("draw_background", {"0", "0", "20"}) +
        Do("draw_background_stretched", {"0", "10", "20", "20", "10"}) +
        Do("draw_background_ext", {"0", "40", "20", "2", "2", "0", "16711680", "1"}) +
        // A missing sprite or background reports and draws nothing.
        Do("draw_sprite", {"7", "0", "70", "20"}) + ShowVar("builtin.error_last") +
        Do("draw_background", {"5", "70", "30"}) + ShowVar("builtin.error_last") +
        // Cut rectangles are for bitmap frames only.
        Do("draw_sprite_part", {"1", "0", "0", "0", "4", "4", "70", "40"}) + ShowVar("builtin.error_last") +
        Do("draw_sprite_general", {"1", "0", "0", "0", "4", "4", "70", "40", "1", "1", "0", "255", "255", "255",
                                   "255", "1"}) +
        ShowVar("builtin.error_last");
    std::string gui = Pixels({{4, 4},      // red frame 1
                              {14, 4},     // image_index 1.9: frame 1
                              {35, 15},    // ext twice the size: green at (35, 15)
                              {37, 17},    // beyond the scaled sprite
                              {55, 2},     // stretched to 16 x 4
                              {55, 6},     // below the stretched sprite
                              {62, 2},     // the 4 x 4 part
                              {62, 6},     // below the part
                              {103, 43},   // draw_self at the instance (frame 1 after image_index)
                              {4, 24},     // background
                              {25, 25},    // stretched background 20 x 10
                              {25, 32},    // below it
                              {53, 33},    // ext twice the size, blended with blue
                              {57, 37},    // beyond it
                              {74, 24}});  // the missing sprite drew nothing
    ASSERT_TRUE(StartGame(draw, gui));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(1);
    std::string log = Take();
    // The draw event's two reports (the whole report text each), then the
    // GUI layer's pixels.
    size_t sprite = log.find("Trying to draw non-existing sprite.");
    size_t background = log.find("Trying to draw non-existing background.");
    ASSERT_NE(sprite, std::string::npos) << log;
    ASSERT_NE(background, std::string::npos) << log;
    size_t part = log.find("draw_sprite_part: not supported for vector sprites");
    size_t general = log.find("draw_sprite_general: not supported for vector sprites");
    EXPECT_LT(sprite, background);
    EXPECT_LT(background, part);
    EXPECT_NE(general, std::string::npos) << log;
    EXPECT_EQ(log.substr(log.rfind("#\n;") + 3),
              "ff0000;ff0000;00ff00;000000;00ff00;000000;00ff00;000000;ff0000;"
              "0000ff;0000ff;000000;0000ff;000000;000000;");
}

TEST_F(SpriteDrawGame, SpritesAndBackgroundsMadeAtRunTimeAreDrawn) {
    // An 8 x 4 strip of two frames: yellow, then magenta.
    uint32_t strip[8 * 4];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) strip[y * 8 + x] = x < 4 ? 0xFFFFFF00u : 0xFFFF00FFu;
    WritePNG("strip.png", strip, 8, 4);
    std::string create =
        Keep("strip", "sprite_add", {"\"strip.png\"", "2", "0", "0", "0", "0"}) +
        Show("sprite_get_number", {"global.strip"}) + Show("sprite_get_width", {"global.strip"}) +
        Show("sprite_add", {"\"missing.png\"", "1", "0", "0", "0", "0"}) +
        // A copy of the package sprite, with frames of its own.
        Keep("copy", "sprite_duplicate", {"0"}) + Show("sprite_get_number", {"global.copy"}) +
        // The copy takes the strip's two frames after its own two.
        Do("sprite_merge", {"global.copy", "global.strip"}) + Show("sprite_get_number", {"global.copy"}) +
        Keep("square", "background_create_colour", {"6", "6", "65280"}) +
        Show("background_get_width", {"global.square"}) + Show("background_get_width", {"99"}) +
        Keep("blank", "background_duplicate", {"global.square"}) +
        Show("background_exists", {"global.blank"});
    std::string draw = Do("draw_sprite", {"global.strip", "1", "0", "0"}) +
                       Do("draw_sprite", {"global.strip", "0", "10", "0"}) +
                       Do("draw_sprite", {"global.copy", "3", "20", "0"}) +
                       Do("draw_background", {"global.square", "30", "0"});
    std::string gui = Pixels({{1, 1}, {11, 1}, {21, 1}, {35, 5}, {37, 1}});
    ASSERT_TRUE(StartGame(draw, gui, create));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    std::string made = Take();
    Frames(1);
    EXPECT_EQ(made, "2;4;-1;2;4;6;-1;1;");
    EXPECT_EQ(Take(), "ff00ff;ffff00;ff00ff;00ff00;000000;");
}

// A frame made at run time has a texture of its own: scripts get its id, the
// whole-texture uvs and the frame's share of its page, and drawing with
// that value through a primitive, a vertex buffer and a shader's sampler
// shows the frame when the coordinates are scaled by that share.
TEST_F(SpriteDrawGame, ARuntimeFramesTextureValueIsItsOwnTexture) {
    // A 24 x 10 strip of two frames: red, then green.
    uint32_t strip[24 * 10];
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 24; ++x) strip[y * 24 + x] = x < 12 ? kRed : kGreen;
    WritePNG("strip.png", strip, 24, 10);
    std::string create = Keep("strip", "sprite_add", {"\"strip.png\"", "2", "0", "0", "0", "0"}) +
                         Keep("t", "sprite_get_texture", {"global.strip", "1"}) +
                         Show("texture_exists", {"global.t"}) + Keep("w", "texture_get_width", {"global.t"}) +
                         Keep("h", "texture_get_height", {"global.t"}) + ShowVar("global.w") + ShowVar("global.h") +
                         Keep("uvs", "sprite_get_uvs", {"global.strip", "1"});
    for (int i = 0; i < 8; ++i) create += Show("array_get", {"global.uvs", std::to_string(i)});
    // A 20 x 20 quad from x0 with texture coordinates 0 to the frame's share.
    auto quad = [](int x0, const std::function<std::string(const std::string&, const std::string&, const std::string&,
                                                           const std::string&)>& vertex) {
        const std::string l = std::to_string(x0), r = std::to_string(x0 + 20);
        return vertex(l, "0", "0", "0") + vertex(r, "0", "global.w", "0") + vertex(l, "20", "0", "global.h") +
               vertex(r, "20", "global.w", "global.h");
    };
    std::string draw =
        Do("draw_set_colour", {"16777215"}) + Do("draw_primitive_begin_texture", {"5", "global.t"}) +
        quad(0, [](auto x, auto y, auto u, auto v) { return Do("draw_vertex_texture", {x, y, u, v}); }) +
        Do("draw_primitive_end") +
        Do("vertex_format_begin") + Do("vertex_format_add_position") + Do("vertex_format_add_colour") +
        Do("vertex_format_add_textcoord") + Keep("fmt", "vertex_format_end") + Keep("vb", "vertex_create_buffer") +
        Do("vertex_begin", {"global.vb", "global.fmt"}) + quad(30, [](auto x, auto y, auto u, auto v) {
            return Do("vertex_position", {"global.vb", x, y}) + Do("vertex_colour", {"global.vb", "16777215", "1"}) +
                   Do("vertex_texcoord", {"global.vb", u, v});
        }) +
        Do("vertex_end", {"global.vb"}) + Do("vertex_submit", {"global.vb", "5", "global.t"}) +
        // The shader reads the frame through its second sampler.
        Do("shader_set", {"0"}) + Keep("stage", "shader_get_sampler_index", {"0", "\"u_frame\""}) +
        Do("texture_set_stage", {"global.stage", "global.t"}) + Do("draw_primitive_begin", {"5"}) +
        quad(60, [](auto x, auto y, auto u, auto v) { return Do("draw_vertex_texture", {x, y, u, v}); }) +
        Do("draw_primitive_end") + Do("shader_reset");
    const char* vertex =
        "attribute vec3 in_Position;\\nattribute vec4 in_Colour;\\nattribute vec2 in_TextureCoord;\\n"
        "varying vec2 v_uv;\\nuniform mat4 cl_Matrices[5];\\n"
        "void main() {\\n    gl_Position = cl_Matrices[4] * vec4(in_Position, 1.0);\\n"
        "    v_uv = in_TextureCoord;\\n}\\n";
    const char* fragment =
        "precision mediump float;\\nvarying vec2 v_uv;\\nuniform sampler2D u_frame;\\n"
        "void main() {\\n    gl_FragColor = texture2D(u_frame, v_uv);\\n}\\n";
    std::string shader = std::string("[shader sh_frame]\nglsl_es = \"") + vertex + "\" \"" + fragment +
                         "\"\nattributes = in_Position in_Colour in_TextureCoord\n";
    // Each quad's corners: the frame's first and last texels.
    std::string gui = Pixels({{1, 1}, {18, 18}, {31, 1}, {48, 18}, {61, 1}, {78, 18}});
    ASSERT_TRUE(StartGame(draw, gui, create, shader));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    // 12 x 10 on a page of 16 x 16.
    EXPECT_EQ(Take(), "1;0.75;0.62;0;0;1;1;0;0;1;1;");
    Frames(1);
    EXPECT_EQ(Take(), "00ff00;00ff00;00ff00;00ff00;00ff00;00ff00;");
}

// A Windows bitmap file: the 14-byte file header, a 40-byte info header,
// the palette (4-byte entries, blue first) and the rows as given (each
// already padded to four bytes).
std::string BitmapFile(int32_t width, int32_t height, int bits, const std::vector<uint32_t>& palette,
                       const std::vector<uint8_t>& rows) {
    std::string f;
    auto u16 = [&](uint32_t v) { f += char(v & 0xFF), f += char(v >> 8 & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    const uint32_t dataAt = 14 + 40 + 4 * uint32_t(palette.size());
    f += "BM";
    u32(dataAt + uint32_t(rows.size())), u32(0), u32(dataAt);
    u32(40), u32(uint32_t(width)), u32(uint32_t(height)), u16(1), u16(uint32_t(bits)), u32(0);
    for (int k = 0; k < 5; ++k) u32(0);  // image size, resolutions, colours used and important
    for (uint32_t c : palette) u32(c);
    f.append(rows.begin(), rows.end());
    return f;
}

// Bitmap files load through sprite_add and background_add: rows stored
// bottom first or (negative height) top first, 24-bit and paletted; a depth
// the reader does not take adds nothing.
TEST_F(SpriteDrawGame, BitmapFilesBecomeSpritesAndBackgrounds) {
    // 2 x 2, 24 bits, bottom row first: the bottom row red, the top blue.
    auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(Path(name), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    };
    write("rows.bmp", BitmapFile(2, 2, 24, {}, {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0}));
    // 2 x 1, 8 bits, top first: palette entries 200 (green) and 1 (white).
    std::vector<uint32_t> palette(256, 0);
    palette[200] = 0x00FF00, palette[1] = 0xFFFFFF;
    write("paletted.bmp", BitmapFile(2, -1, 8, palette, {200, 1, 0, 0}));
    write("deep.bmp", BitmapFile(1, 1, 16, {}, {0xFF, 0x7F, 0, 0}));
    std::string create = Keep("rows", "sprite_add", {"\"rows.bmp\"", "1", "0", "0", "0", "0"}) +
                         Keep("pal", "background_add", {"\"paletted.bmp\"", "0", "0"}) +
                         Show("sprite_get_width", {"global.rows"}) + Show("background_get_width", {"global.pal"}) +
                         Show("sprite_add", {"\"deep.bmp\"", "1", "0", "0", "0", "0"});
    std::string draw = Do("draw_sprite", {"global.rows", "0", "0", "0"}) +
                       Do("draw_background", {"global.pal", "10", "0"});
    ASSERT_TRUE(StartGame(draw, Pixels({{0, 0}, {1, 1}, {10, 0}, {11, 0}}), create));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    std::string made = Take();
    Frames(1);
    EXPECT_EQ(made, "2;2;-1;");
    EXPECT_EQ(Take(), "0000ff;ff0000;00ff00;ffffff;");
}

TEST_F(SpriteDrawGame, SurfacesBecomeSpritesAndBackgrounds) {
    std::string create =
        Keep("surf", "surface_create", {"4", "4"}) + Do("surface_set_target", {"global.surf"}) +
        Do("draw_clear", {"255"}) + Do("surface_reset_target") +
        Keep("fromsurf", "sprite_create_from_surface", {"global.surf", "0", "0", "4", "4", "0", "0", "0", "0"}) +
        Show("sprite_get_width", {"global.fromsurf"}) + Show("sprite_get_preload", {"global.fromsurf"}) +
        // A missing surface (-1 names none) leaves the new sprite empty
        // rather than grabbing the window.
        Keep("nosurf", "sprite_create_from_surface", {"-1", "0", "0", "4", "4", "0", "0", "0", "0"}) +
        Show("sprite_get_number", {"global.nosurf"}) +
        Keep("bgsurf", "background_create_from_surface", {"global.surf", "0", "0", "4", "4", "0", "0"}) +
        Show("background_get_height", {"global.bgsurf"}) +
        // A second frame from the surface, then sprite_replace with a list
        // of the wrong length answers -1.
        Do("sprite_add_from_surface", {"global.fromsurf", "global.surf", "0", "0", "4", "4", "0", "0"}) +
        Show("sprite_get_number", {"global.fromsurf"}) +
        Show("sprite_replace", {"global.fromsurf", "\"strip.png\"", "1", "0", "0", "0", "0", "0"}) +
        Do("sprite_assign", {"global.fromsurf", "55"}) + ShowVar("builtin.error_last");
    std::string draw = Do("draw_sprite", {"global.fromsurf", "1", "0", "0"}) +
                       Do("draw_background", {"global.bgsurf", "10", "0"});
    std::string gui = Pixels({{1, 1}, {11, 1}, {5, 5}});
    ASSERT_TRUE(StartGame(draw, gui, create));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    std::string made = Take();
    Frames(1);
    EXPECT_EQ(made.substr(0, made.find("#")), "4;0;0;4;2;-1;");
    EXPECT_NE(made.find("Cannot assign to or from non-existing sprite"), std::string::npos) << made;
    EXPECT_EQ(Take(), "ff0000;ff0000;000000;");
}

}  // namespace
