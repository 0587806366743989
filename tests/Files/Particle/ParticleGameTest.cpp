// The particle builtins called from a game's bytecode: systems drawn by the
// game (part_system_drawit from a step event) and read back as real pixels,
// the automatic update of the frame loop, the seeded generator, effects and
// the console lines of bad indices.
#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>
#include <string>

#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Particle/ParticleSystem.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace {

using namespace gamerun;
using namespace gamescript;

// A PNG of one opaque colour, written with zlib (the format's own deflate).
std::string SolidPng(int32_t width, int32_t height, uint32_t rgb) {
    // Each row of the image data is one filter byte followed by four bytes a pixel, red first and
    // alpha fully opaque. An 8 by 8 image gives 8 * (1 + 8 * 4) = 264 bytes before packing.
    std::string raw;
    for (int32_t y = 0; y < height; ++y) {
        // PNG wants a filter type at the start of each row; zero means the bytes that follow are
        // stored as they are. Without it every row would be read one byte out of step.
        raw += '\0';
        for (int32_t x = 0; x < width; ++x) raw += {char(rgb >> 16), char(rgb >> 8), char(rgb), char(0xFF)};
    }
    // compressBound gives the largest size the packed data can take. compress then writes the size
    // it really used back into the same variable, and the string is cut to it.
    uLongf size = compressBound(uLong(raw.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()));
    packed.resize(size);
    // PNG stores its numbers with the highest byte first, whatever the order of the machine.
    auto be = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    // A chunk is length, kind, data and checksum. The length counts the data alone, while the
    // checksum covers kind and data together, so those two are joined first.
    auto chunk = [&](const std::string& kind, const std::string& data) {
        std::string body = kind + data;
        return be(uint32_t(data.size())) + body +
               be(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    };
    // After width and height: 8 bits a channel, colour type 6 (red, green, blue, alpha), then the
    // standard compression, the standard filtering and no interlacing. The row layout built above
    // has to agree with these.
    std::string header = be(uint32_t(width)) + be(uint32_t(height)) + std::string{8, 6, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", "");
}

// Tests here write bytecode with Keep (store a result in a global), Do (call and drop the result)
// and Show (call and log the result). They start the game, run some frames and compare the log
// from Take, where each entry ends in a semicolon.
class ParticleGame : public gamerun::LoggedGameTest {
protected:
    // Gives the bytecode a way to log the colour of one screen pixel, so a draw can be checked in
    // the same event that made it.
    void AddTestBuiltins() override { Function_Add("t_pixel", T_Pixel, 2, false); }
    // One instance runs `create` once and `step` every step.
    bool StartGame(const std::string& create, const std::string& step, const std::string& more = "") {
        // Both code strings must be whole lines ending in a newline, since the exit instruction is
        // appended straight after them. The extra text goes between the object and the room, so it
        // can bring whole sections of its own, such as sprites and textures.
        return Start("[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code on_create\n" + create +
                     "    exit.i\n.code on_step\n" + step +
                     "    exit.i\n[object obj]\nevent create 0 = on_create\nevent step 0 = on_step\n" + more +
                     "[room r]\nsize = 64 48\ninstance = obj 0 0\n");
    }
};

TEST_F(ParticleGame, BuiltinsMakeAndDrawASystemFromAStepEvent) {
    // Colour 255 is pure red, because the low byte of a game colour is red; the pixel log shows it
    // as ff0000. Automatic update is off, so the three particles stay where they were made until
    // the step event draws them.
    const std::string create =
        Keep("t", "part_type_create") + Do("part_type_shape", {"global.t", "2"}) +
        Do("part_type_size", {"global.t", "0.25", "0.25", "0", "0"}) + Do("part_type_colour1", {"global.t", "255"}) +
        Keep("s", "part_system_create") + Do("part_system_automatic_update", {"global.s", "0"}) +
        Do("part_particles_create", {"global.s", "20", "20", "global.t", "3"});
    // The log in order: three particles, red at the centre, black at (40, 20) beyond the square,
    // no type at -1, the new type exists. Destroying type 0 empties its slot, so the last creation
    // answers 0.
    const std::string step =
        Show("part_particles_count", {"global.s"}) + Do("part_system_drawit", {"global.s"}) +
        Do("t_pixel", {"20", "20"}) + Do("t_pixel", {"40", "20"}) +
        // Arguments are whole numbers to the nearest, halves to even; flags from one half up.
        Keep("u", "part_type_create") + Do("part_type_life", {"global.u", "2.5", "3.5"}) +
        Do("part_system_draw_order", {"global.s", "0.4"}) + Do("part_type_colour", {"global.u", "1", "2", "3"}) +
        Show("part_type_exists", {"-1"}) + Show("part_type_exists", {"global.u"}) +
        Do("part_type_destroy", {"0"}) + Show("part_type_create");
    ASSERT_TRUE(StartGame(create, step));
    // The device is looked for after the start, and without one there are no pixels to compare.
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(1);
    EXPECT_EQ(Take(), "3;ff0000;000000;0;1;0;");
    // The create event's type took slot 0, so the one made in the step event is in slot 1.
    const ParticleType* u = ParticleType_Get(1);
    ASSERT_NE(u, nullptr);
    // Both halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. Rounding halves up
    // would give 3 and 4.
    EXPECT_EQ(u->lifeMin, 2);
    EXPECT_EQ(u->lifeMax, 4);
    EXPECT_EQ(u->colourMode, PARTICLE_COLOUR_THREE);
    EXPECT_EQ(u->colours[2], 3);
    // The flag was passed as 0.4, which is below one half and so counts as false.
    EXPECT_EQ(ParticleSystem_Get(0)->oldestFirst, 0);
}

TEST_F(ParticleGame, SpriteParticlesDrawTheirSpritesFrames) {
    // The picture has to be on disk before the game starts, because the game text names it as a
    // texture.
    std::ofstream(Path("blue.png"), std::ios::binary) << SolidPng(8, 8, 0x0000FF);
    const std::string sprite = "[sprite spr_blue]\nsize = 8 8\norigin = 4 4\nframes = 0\n[sprite spr_none]\n"
                               "size = 8 8\n[textures]\ntexture = " +
                               Path("blue.png") + "\npage = 0 0 0 8 8 0 0 8 8 8 8\n";
    // A sprite without frames shows nothing for its particle, and the
    // particles after it still draw.
    const std::string create = Keep("t", "part_type_create") + Do("part_type_sprite", {"global.t", "0", "1", "0", "0"}) +
                               Keep("none", "part_type_create") +
                               Do("part_type_sprite", {"global.none", "1", "1", "0", "0"}) +
                               Keep("s", "part_system_create") +
                               Do("part_particles_create", {"global.s", "40", "20", "global.none", "1"}) +
                               Do("part_particles_create", {"global.s", "20", "20", "global.t", "1"});
    // With its origin at (4, 4) the 8 by 8 sprite covers 16 to 23 both ways around (20, 20). So
    // (20, 20) and (17, 17) are blue and (26, 20) is black. (40, 20) is where the particle without
    // frames stands.
    const std::string step = Do("part_system_drawit", {"global.s"}) + Do("t_pixel", {"20", "20"}) +
                             Do("t_pixel", {"17", "17"}) + Do("t_pixel", {"26", "20"}) + Do("t_pixel", {"40", "20"});
    ASSERT_TRUE(StartGame(create, step, sprite));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(1);
    EXPECT_EQ(Take(), "0000ff;0000ff;000000;000000;");
}

TEST_F(ParticleGame, TheFrameLoopUpdatesAutomaticSystemsAfterTheEndStep) {
    // Two systems share a type that lives three steps. The second has automatic update off, so a
    // change in its count would mean that the frame loop touched it.
    const std::string create = Keep("t", "part_type_create") + Do("part_type_life", {"global.t", "3", "3"}) +
                               Keep("s", "part_system_create") + Keep("held", "part_system_create") +
                               Do("part_system_automatic_update", {"global.held", "0"}) +
                               Do("part_particles_create", {"global.s", "0", "0", "global.t", "5"}) +
                               Do("part_particles_create", {"global.held", "0", "0", "global.t", "2"});
    const std::string step = Show("part_particles_count", {"global.s"}) + Show("part_particles_count", {"global.held"});
    ASSERT_TRUE(StartGame(create, step));
    Frames(4);
    // The step event counts before the frame's update. The particles reach age 3 in the update of
    // the third frame, so the first three frames still log 5 and the fourth logs 0, while the held
    // system stays at 2.
    EXPECT_EQ(Take(), "5;2;5;2;5;2;0;2;");
}

TEST_F(ParticleGame, TheGamesSeedMakesParticlesRepeat) {
    // Speed and direction are both drawn at random, so the x after one update depends on the
    // numbers the generator gave. Automatic update is off to keep the frame loop from adding a
    // second move.
    const std::string create = Keep("t", "part_type_create") + Do("part_type_speed", {"global.t", "1", "9", "0", "0"}) +
                               Do("part_type_direction", {"global.t", "0", "360", "0", "0"}) +
                               Keep("s", "part_system_create") + Do("part_system_automatic_update", {"global.s", "0"});
    // Each step seeds again before it creates, so every frame should draw the same sequence.
    // Clearing first puts the new particles at index 0 to 3 again.
    const std::string step = Do("random_set_seed", {"77"}) + Do("part_particles_clear", {"global.s"}) +
                             Do("part_particles_create", {"global.s", "0", "0", "global.t", "4"}) +
                             Do("part_system_update", {"global.s"});
    ASSERT_TRUE(StartGame(create, step));
    Frames(1);
    // The positions are copied out because the next frame clears and refills the same system.
    std::vector<float> first;
    for (int32_t i = 0; i < 4; ++i) first.push_back(ParticleSystem_Get(0)->particles[size_t(i)].x);
    Frames(1);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(ParticleSystem_Get(0)->particles[size_t(i)].x, first[size_t(i)]);
    // Guards the comparison above: if the particles were all alike, it would hold without any
    // random numbers in play.
    EXPECT_NE(first[0], first[1]);
}

TEST_F(ParticleGame, ARoomChangeClearsTheEffectsAndKeepsOtherSystems) {
    // The game's own system takes index 0 and the effects' two follow, below at 1 and above at 2.
    // That is why the effect's particles are counted with a plain 2.
    const std::string first = Keep("t", "part_type_create") + Keep("s", "part_system_create") +
                              Do("part_particles_create", {"global.s", "0", "0", "global.t", "3"}) +
                              Do("effect_create_above", {"6", "10", "10", "1", "255"}) +
                              Show("part_particles_count", {"2"}) + Do("room_goto_next");
    const std::string second = Show("part_particles_count", {"global.s"}) + Show("part_particles_count", {"2"});
    // Two rooms with an object each are needed, so the game text is written out here. The second
    // room's instance logs what is left after the change.
    ASSERT_TRUE(Start("[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code first\n" + first +
                      "    exit.i\n.code second\n" + second +
                      "    exit.i\n[object obj]\nevent create 0 = first\n[object obj2]\nevent create 0 = second\n"
                      "[room r1]\ninstance = obj 0 0\n[room r2]\ninstance = obj2 0 0\n"));
    Frames(2);
    // One effect particle before the change; after it the game's system still has its three and
    // the effect system has none.
    EXPECT_EQ(Take(), "1;3;0;");
}

// Played by the runner executable: what the game and the console printed.
class ParticleRunner : public RunnerExecutableTest {};

TEST_F(ParticleRunner, BadIndicesWriteTheirConsoleLinesAndEffectsCount) {
    // The calls run in the order of the expected lines. System 7, type 7 and the stream into
    // system 9 each write a line, while creating an emitter in system 9 just answers -1. The
    // game's system is 0, so the effects below are counted in 1 and those above in 2.
    const std::string code =
        Do("part_particles_create", {"7", "0", "0", "0", "1"}) + Keep("s", "part_system_create") +
        Do("part_particles_create", {"global.s", "0", "0", "7", "1"}) +
        Do("part_emitter_stream", {"9", "0", "0", "1"}) + Show("part_emitter_create", {"9"}) +
        // A burst of a missing type says so once.
        Keep("e", "part_emitter_create", {"global.s"}) + Do("part_emitter_burst", {"global.s", "global.e", "5", "1000"}) +
        // Rain falls across the room's top, wherever the call asks.
        Do("effect_create_above", {"10", "100", "100", "0", "16777215"}) + Show("part_particles_count", {"2"}) +
        Do("effect_create_below", {"0", "10", "10", "5", "255"}) + Show("part_particles_count", {"1"}) +
        Do("effect_clear") + Show("part_particles_count", {"1"}) + Do("game_end");
    ASSERT_TRUE(Write("[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code create\n" + code +
                          "    exit.i\n[object obj]\nevent create 0 = create\n[room r]\ninstance = obj 0 0\n",
                      "game.win"));
    ProgramOutcome r = RunRunner({"-game", "game.win"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::string> printed = Printed(r.output);
    // Keeps what was printed before the line that ends the start, since the create event runs
    // before it. Cutting the vector at k also ends the loop.
    for (size_t k = 0; k < printed.size(); ++k)
        if (printed[k] == "StartGame() - DONE") printed.resize(k);
    // The burst of 1000 accounts for a single line. Then come 2 rain particles, 21 for the
    // explosion and 0 once the effects are cleared.
    EXPECT_EQ(printed, (std::vector<std::string>{"part_particles_create :: particle system does not exist!",
                                                 "part_particles_create :: particle type does not exist!",
                                                 "part_emitter_stream :: particle system does not exist!", "-1",
                                                 "part_particles_create :: particle type does not exist!",
                                                 "2", "21", "0"}))
        << r.output;
}

}  // namespace
