// Fonts in games: a package font, sprite fonts, the built-in font and a
// TrueType font (DejaVu Sans from Debian) drawn by a game's step event and
// read back as real pixels; the font builtins and their messages played by
// the runner executable.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Files/Font/FontTable.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/ReadBack.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Platform/MemoryManager.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace {

using namespace gamerun;
using namespace gamescript;

// Reads a rectangle [x1, x2) x [y1, y2) of the back buffer after what the
// game drew reached it.
std::vector<uint32_t> Pixels(RValue* args, int32_t& w, int32_t& h) {
    FlushBatch();
    int32_t bw = 0, bh = 0;
    GR_GetBackbufferSize(bw, bh);
    int32_t x1 = QBGetInt32(args, 0), y1 = QBGetInt32(args, 1);
    w = QBGetInt32(args, 2) - x1;
    h = QBGetInt32(args, 3) - y1;
    uint32_t* p = ReadBackBuffer(bw, bh, x1, y1, w, h);
    std::vector<uint32_t> out;
    if (p) out.assign(p, p + size_t(w) * size_t(h));
    MEM_FREE(p);
    return out;
}
// t_lit(x1, y1, x2, y2) logs how many pixels of the rectangle are not black.
void T_Lit(RValue&, CInstance*, CInstance*, int, RValue* args) {
    int32_t w = 0, h = 0, lit = 0;
    for (uint32_t p : Pixels(args, w, h)) lit += (p & 0xFFFFFFu) != 0;
    Log() += std::to_string(lit) + ";";
}
// An 8 x 8 texture: the left half opaque white, the right half clear.
void WriteGlyphTexture(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    auto word = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    out.write("RAW ", 4);
    word(8);
    word(8);
    word(0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) word(x < 4 ? 0xFFFFFFFFu : 0u);
}

// fnt_blocks: 'A' a white block, 'B' a clear one, U+25AF white, each 4 x 4
// with a shift of 5. spr_glyphs: frame 0 white, frame 1 clear.
constexpr const char* kAssets =
    "[font fnt_blocks]\nface = \"Blocks\"\nsize = 9\nbold = true\nfirst = 65\nlast = 90\npage = 0\n"
    "glyph = 65 0 0 4 4 5 0\nglyph = 66 4 0 4 4 5 0\nglyph = 0x25AF 0 4 4 4 5 0\n"
    "[sprite spr_glyphs]\nsize = 4 4\nframes = 1 2\n"
    "[textures]\ntexture = glyphs.raw\npage = 0 0 0 8 8 0 0 8 8 8 8\npage = 0 0 0 4 4 0 0 4 4 4 4\n"
    "page = 0 4 0 4 4 0 0 4 4 4 4\n";

// A character DejaVu Sans does not have (a private-use code point).
constexpr const char* kMissing = "\"\xee\x80\x80\"";

class FontGame : public gamerun::LoggedGameTest {
protected:
    void AddTestBuiltins() override {
        Function_Add("t_lit", T_Lit, 4, false);
        Function_Add("t_pixel", T_Pixel, 2, false);
    }
    static std::string Lit(int x1, int y1, int x2, int y2) {
        return Do("t_lit", {std::to_string(x1), std::to_string(y1), std::to_string(x2), std::to_string(y2)});
    }
};

TEST_F(FontGame, TextOfEveryKindOfFontReachesThePixels) {
    WriteGlyphTexture(Path("glyphs.raw"));
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", Path("DejaVuSans.ttf"));
    std::string step =
        Do("draw_clear", {"0"}) + Do("draw_set_colour", {"16777215"}) +
        // The package font, found by name: A, B and the fallback for a missing character.
        Keep("f", "asset_get_index", {"\"fnt_blocks\""}) + Do("draw_set_font", {"global.f"}) +
        Do("draw_text", {"10", "10", std::string("\"AB\xee\x80\x80\"")}) + Lit(10, 10, 14, 14) + Lit(15, 10, 19, 14) +
        Lit(20, 10, 24, 14) + Show("string_width", {std::string("\"AB\xee\x80\x80\"")}) +
        Show("string_height", {"\"A#B\""}) +
        // Coloured, and scaled twice.
        Do("draw_text_colour", {"30", "10", "\"A\"", "255", "255", "255", "255", "1"}) +
        Do("t_pixel", {"31", "11"}) +
        Do("draw_text_transformed", {"40", "10", "\"A\"", "2", "2", "0"}) + Lit(40, 10, 48, 18) +
        // A sprite font from a list of characters, proportional, separation 1.
        Keep("s", "font_add_sprite_ext", {"0", "\"AB\"", "1", "1"}) + Do("draw_set_font", {"global.s"}) +
        Do("draw_text", {"60", "10", "\"ABA\""}) + Lit(60, 10, 64, 14) + Lit(65, 10, 69, 14) + Lit(70, 10, 74, 14) +
        // A sprite font through the package's character map: 'A' is frame 0.
        Keep("m", "font_add_sprite", {"0", "65", "0", "0"}) + Do("draw_set_font", {"global.m"}) +
        Do("draw_text", {"80", "10", "\"BA\""}) + Lit(80, 10, 84, 14) + Lit(84, 10, 88, 14) +
        // The built-in font.
        Do("draw_set_font", {"-1"}) + Do("draw_text", {"100", "10", "\"W\""}) + Lit(99, 9, 117, 27) +
        // A TrueType font loaded at run time, with its fallback glyph.
        Keep("t", "font_add", {"\"DejaVuSans.ttf\"", "20", "0", "0", "40", "128"}) + Show("font_get_first", {"global.t"}) +
        Do("draw_set_font", {"global.t"}) + Do("draw_text", {"130", "10", "\"H\""}) + Lit(130, 10, 160, 40) +
        Show("string_width", {kMissing}) + Show("string_width", {"\"\xe2\x96\xaf\""}) +
        Do("draw_text", {"170", "10", kMissing}) + Lit(170, 10, 200, 40) +
        // A font file that is not there: a font that draws and measures nothing.
        Keep("n", "font_add", {"\"NoSuchFont.ttf\"", "20", "0", "0", "32", "128"}) + Do("draw_set_font", {"global.n"}) +
        Show("string_width", {"\"H\""}) + Do("draw_text", {"210", "10", "\"H\""}) + Lit(210, 10, 240, 40) +
        Do("game_end");
    std::string game = "[header]\nversion = 15\nwindow = 320 64\nlast_instance_id = 100001\n[asm]\n.code step\n" +
                       step + "    exit.i\n[object obj_writer]\nevent step 0 = step\n" + kAssets +
                       "[room room_one]\nsize = 320 64\ninstance = obj_writer 0 0 id = 100001\n";
    ASSERT_TRUE(Start(game));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(1);
    std::string log = Take();
    // The TrueType glyphs' exact ink is the rasteriser's: read it apart.
    std::vector<std::string> parts;
    for (size_t at = 0, end; (end = log.find(';', at)) != std::string::npos; at = end + 1)
        parts.push_back(log.substr(at, end - at));
    ASSERT_EQ(parts.size(), 20u) << log;
    std::vector<std::string> exact(parts.begin(), parts.begin() + 14);
    EXPECT_EQ(exact, (std::vector<std::string>{"16", "0", "16", "15", "8", "ff0000", "64", "16", "0", "16", "0", "16",
                                               "68", "40"}))
        << log;
    EXPECT_GT(std::stoi(parts[14]), 30) << "the H of DejaVu Sans\n" << log;
    EXPECT_GT(std::stoi(parts[15]), 0) << log;
    EXPECT_EQ(parts[15], parts[16]) << "a missing character measures as U+25AF\n" << log;
    EXPECT_GT(std::stoi(parts[17]), 10) << "the fallback glyph is drawn\n" << log;
    EXPECT_EQ(parts[18], "0") << log;
    EXPECT_EQ(parts[19], "0") << log;
}

// Damaged FONT chunks stop the load with the reader's reason: the package's
// bytes are patched where the writer put a font's records.
class DamagedFonts : public GameRunTest {};

TEST_F(DamagedFonts, RecordsOutsideThePackageAreRefused) {
    WriteGlyphTexture(Path("glyphs.raw"));
    ASSERT_TRUE(Write(std::string("[header]\nversion = 15\n") + kAssets + "[room r]\n", "fonts.win"));
    std::ifstream in(Path("fonts.win"), std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t body = good.find("FONT") + 8;
    ASSERT_NE(body, std::string::npos + 8);
    auto load32 = [&](const std::string& b, size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    const uint32_t definition = load32(good, body + 4), firstGlyph = load32(good, definition + 44);
    struct Case {
        size_t at;
        uint32_t value;
        const char* reason;
    } cases[] = {
        {body, 0x40000000u, "the font table"},
        {definition + 40, 0x7FFFFFFFu, "the glyph table of a font"},
        {definition + 44, 0xFFFFFFF0u, "a glyph of a font"},
        {definition + 44, firstGlyph + 1, "not aligned"},
        {definition + 28, 0xFFFFFF00u, "the page entry of a font"},
        {definition + 4, 0xFFFFFF00u, "the face name of a font"},
    };
    for (const Case& c : cases) {
        std::string bad = good;
        std::memcpy(bad.data() + c.at, &c.value, 4);
        EXPECT_FALSE(Runner_LoadPackageFromMemory(reinterpret_cast<const uint8_t*>(bad.data()), bad.size()));
        EXPECT_NE(std::string(Loader_Error()).find(c.reason), std::string::npos) << Loader_Error();
        EXPECT_EQ(Font_Count(), 0);
        Game_FreeData();
    }
    ASSERT_TRUE(Runner_LoadPackageFromMemory(reinterpret_cast<const uint8_t*>(good.data()), good.size()))
        << Loader_Error();
    EXPECT_EQ(Font_Count(), 1);
    Game_FreeData();
}

// The font builtins played by the runner executable; "!" marks a message.
class FontBuiltins : public RunnerExecutableTest {};

TEST_F(FontBuiltins, QueriesChangesAndTheirMessages) {
    WriteGlyphTexture(Path("glyphs.raw"));
    std::string code;
    for (const char* q : {"font_exists", "font_get_name", "font_get_fontname", "font_get_size", "font_get_bold",
                          "font_get_italic", "font_get_first", "font_get_last"})
        code += Show(q, {"0"});
    code += Show("asset_get_index", {"\"fnt_blocks\""}) + Show("font_exists", {"5"}) + Show("font_get_name", {"5"}) +
            Show("font_get_size", {"5"}) + Show("font_get_first", {"5"}) +
            Show("font_add_sprite", {"7", "32", "0", "0"}) + Show("font_add_sprite_ext", {"0", "\"AB\"", "1", "0"}) +
            Show("font_get_name", {"1"}) + Show("font_delete", {"1"}) + Show("font_exists", {"1"}) +
            Show("font_get_name", {"1"}) + Show("font_delete", {"1"}) +
            Show("font_replace", {"1", "\"x.ttf\"", "10", "0", "0", "32", "128"}) +
            Show("font_replace_sprite", {"1", "0", "65", "0", "0"}) + Show("font_exists", {"1"}) +
            Show("font_replace_sprite", {"1", "9", "65", "0", "0"}) +
            Show("font_replace_sprite_ext", {"0", "0", "\"XY\"", "0", "0"}) + Show("font_get_first", {"0"}) +
            Show("font_get_last", {"0"}) + Show("font_add", {"\"nosuch.ttf\"", "12", "1", "0", "-5", "300"}) +
            Show("font_get_first", {"2"}) + Show("font_get_last", {"2"}) + Show("font_get_bold", {"2"}) +
            Show("font_get_fontname", {"2"}) + Show("font_name", {"2"}) +
            Show("font_replace", {"2", "\"nosuch.ttf\"", "14", "0", "0", "32", "128"}) + Show("font_get_size", {"2"}) +
            Show("font_get_name", {"2"}) +
            // First characters past either end of the character map: the
            // list stops there, and the font holds what came before.
            Show("font_add_sprite", {"0", "255", "0", "0"}) + Show("font_get_last", {"3"}) +
            Show("font_add_sprite", {"0", "-5", "0", "0"}) + Show("font_get_last", {"4"}) +
            // Measuring leaves the script's string as it was; numbers draw as text.
            Keep("s", "string", {"\"a#b\""}) + Do("draw_set_font", {"-1"}) + Show("string_width", {"global.s"}) +
            ShowVar("global.s") + Show("string_height", {"global.s"}) + Do("draw_text", {"0", "0", "3.5"}) +
            Do("game_end");
    std::string game = "[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code create\n" + code +
                       "    exit.i\n[object obj]\nevent create 0 = create\n" + kAssets + "[room r]\ninstance = obj 0 0\n";
    ASSERT_TRUE(Write(game, "game.win"));
    ProgramOutcome played = RunRunner({"-game", "game.win"});
    EXPECT_EQ(played.exitCode, 0) << played.output;
    std::vector<std::string> printed;
    for (const std::string& line : Printed(played.output)) {
        if (line == "StartGame() - DONE") break;
        // The runner's own log lines: a headless report, a font file not found.
        if (line.rfind("Error dialog", 0) != 0 && line.rfind("FreeType ::", 0) != 0) printed.push_back(line);
    }
    EXPECT_EQ(printed, (std::vector<std::string>{
                           "1", "fnt_blocks", "Blocks", "9", "1", "0", "65", "90", "0", "0", "<undefined>", "0", "-1",
                           "!Trying to create font from non-existing sprite.", "-1", "1", "__newfont1", "1", "0",
                           "<undefined>", "!Trying to delete non-existing font.", "0",
                           "!Trying to replace non-existing font.", "0", "!Trying to replace non-existing font.", "1",
                           "1", "!Trying to replace font from non-existing sprite.", "0", "1", "32", "35", "2", "0",
                           "255", "1", "nosuch.ttf", "__newfont2", "1", "14", "__newfont2", "3", "34", "4", "33", "11", "a#b", "30"}))
        << played.output;
}

}  // namespace
