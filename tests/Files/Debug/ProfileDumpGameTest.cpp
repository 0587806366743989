// "-profiledump" on a game played in this process: the file in the save
// area names the step and the event code with their counts; and the frame
// rate the overlay measures reaches fps_real.
#include <fstream>
#include <sstream>

#include "Files/IO/SaveArea.h"
#include "Files/Run/RunnerFlags.h"
#include "support/AudioFiles.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace gamerun {
namespace {

using namespace gamescript;

struct Expected {
    const char* scope;
    const char* callsPerFrame;  // empty: only its presence is checked
};

// Each scope has its line, with the calls a frame given, and figures of
// time a frame and time a call that are never negative.
void ExpectScopes(const std::string& dump, std::initializer_list<Expected> expected) {
    for (const Expected& e : expected) {
        const size_t at = dump.find(std::string("\n") + e.scope + " ");
        ASSERT_NE(at, std::string::npos) << e.scope << "\n" << dump;
        const std::string line = dump.substr(at + 1, dump.find('\n', at + 1) - at - 1);
        if (*e.callsPerFrame) EXPECT_EQ(line.substr(line.size() - 5), e.callsPerFrame) << line;
        std::istringstream figures(line.substr(50));
        double perFrame = -1, perCall = -1;
        figures >> perFrame >> perCall;
        EXPECT_GE(perFrame, 0.0) << line;
        EXPECT_GE(perCall, 0.0) << line;
    }
}

class ProfileDumpGame : public GameRunTest {
protected:
    void SetUp() override {
        GameRunTest::SetUp();
        Printer() = "t_log";
    }
    void TearDown() override {
        GameRunTest::TearDown();
        Printer() = "show_debug_message";
    }
    // The dump written at exit, after n frames of the game.
    std::string DumpAfter(int n) {
        const std::string file = LoadSave_ResolveSavePath("prof.txt");
        EXPECT_EQ(Frames(n), n);
        Finish();
        std::ifstream in(file);
        EXPECT_TRUE(in.good()) << file;
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void AddTestBuiltins() override {
        g_ProfileDumpFile = static_cast<char*>(MEM_ALLOC(sizeof "prof.txt"));
        std::memcpy(g_ProfileDumpFile, "prof.txt", sizeof "prof.txt");
        g_ProfileDumpSeconds = m_interval;
    }
    int32_t m_interval = 0;  // seconds between dumps while the game runs
};

TEST_F(ProfileDumpGame, TheDumpAtExitCountsTheFramesAndTheEventCode) {
    ASSERT_TRUE(Start("[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code tick\n" +
                      Show("real", {"builtin.fps_real"}) + "    exit.i\n"
                      "[object obj_a]\nevent step 0 = tick\n[room room_one]\ninstance = obj_a 0 0\n"))
        << Loader_Error();
    const std::string file = LoadSave_ResolveSavePath("prof.txt");
    EXPECT_EQ(Frames(4), 4);
    // Measured at each frame's end: the first step reads the start value.
    const std::string log = Take();
    const double third = std::stod(log.substr(log.find(';', log.find(';') + 1) + 1));
    EXPECT_GT(third, 0.0) << log;
    Finish();
    std::ifstream in(file);
    ASSERT_TRUE(in.good()) << file;
    std::stringstream text;
    text << in.rdbuf();
    const std::string dump = text.str();
    EXPECT_NE(dump.find("(Win32)\n\nFrame Count:                   4\n"), std::string::npos) << dump;
    // Every step ran the event once: one call per frame.
    for (const char* scope : {"[DoAStep]", "tick"}) {
        const size_t at = dump.find(std::string("\n") + scope + " ");
        ASSERT_NE(at, std::string::npos) << scope << "\n" << dump;
        const std::string line = dump.substr(at + 1, dump.find('\n', at + 1) - at - 1);
        EXPECT_EQ(line.substr(line.size() - 6), " 1.000") << line;
    }
}

// Where a frame's time goes: the engine's stages, the builtins and the
// scripts a game calls each have their line, with as many calls a frame as
// the frame makes of them.
TEST_F(ProfileDumpGame, TheDumpNamesTheStagesBuiltinsAndScriptsOfEachFrame) {
    ASSERT_TRUE(Start("[header]\nversion = 15\nwindow = 64 48\n[asm]\n"
                      ".script twice\n    push.v builtin.argument0\n    push.d 2\n    mul.d.v\n    ret.v\n"
                      ".code tick\n" + Do("twice", {"3"}) + Do("sqrt", {"16"}) + Do("sqrt", {"9"}) +
                      "    exit.i\n.code hit\n    exit.i\n"
                      "[object obj_wall]\n"
                      "[object obj_ball]\nevent step 0 = tick\nevent collision 0 = hit\n"
                      "[room room_one]\ninstance = obj_wall 8 8\ninstance = obj_ball 8 8\n"))
        << Loader_Error();
    ExpectScopes(DumpAfter(5), {
        {"[DoAStep]", "1.000"},        {"[HandleStep]", "3.000"},   {"[HandleAlarm]", "1.000"},
        {"[HandleOther]", "1.000"},    {"[HandleCollision]", "1.000"}, {"[HandleInstanceMovement]", "1.000"},
        {"[UpdateActiveLists]", ""},   {"[ParticleSystem_UpdateAll]", "1.000"}, {"[DrawRoom]", "1.000"},
        {"[SoundTick]", "1.000"},      {"[Collision_Instance]", ""}, {"[GraphicsFlush]", ""},
        {"[Start_Frame]", "1.000"},    {"gml_Script_twice", "1.000"}, {"sqrt", "2.000"},
    });
}

// A game that draws, collides, plays a sound and runs a long loop every
// frame: the dump has a line for each of those stages (the loop lets the
// window's messages in) and for the builtins and event code behind them,
// with as many calls a frame as the game makes. The debugger is served
// between frames: the first time, before the first frame, goes unmeasured.
TEST_F(ProfileDumpGame, TheDumpOfAGameThatDrawsCollidesAndPlaysSoundListsEachStage) {
    WriteBytes(Path("tone.wav"), ToneWav({.seconds = 0.05}));
    ASSERT_TRUE(Start("[header]\nversion = 15\nwindow = 64 48\n[options]\nflags = new_audio\n[asm]\n"
                      ".code ring_draw\n" + Do("draw_self") + Do("draw_sprite", {"0", "0", "20", "20"}) +
                      "    exit.i\n.code dot_step\n" + Do("audio_play_sound", {"0", "1", "0"}) +
                      // A loop long enough for the window's messages to be pumped from it.
                      "    push.e 0\n    conv.i.v\n    pop.v.v global.k\nspin:\n    push.v global.k\n"
                      "    push.e 1\n    add.i.v\n    pop.v.v global.k\n    push.v global.k\n    push.i 5000\n"
                      "    set.i.v lt\n    bt spin\n"
                      "    exit.i\n.code on_hit\n    exit.i\n"
                      // A hollow ring and a dot on its edge: precise masks, overlapping every step.
                      "[sprite spr_ring]\nsize = 4 4\nbbox = 0 0 3 3\nbbox_mode = 2\nprecise = 1\nframes = 0\n"
                      "mask = \"####\" \"#..#\" \"#..#\" \"####\"\n"
                      "[sprite spr_dot]\nsize = 1 1\nbbox = 0 0 0 0\nbbox_mode = 2\nprecise = 1\nframes = 0\n"
                      "mask = \"#\"\n[textures]\ntexture = none\npage = 0 0 0 4 4 0 0 4 4 4 4\n"
                      "[sound snd_tone]\naudio = tone.wav\n"
                      "[object obj_ring]\nsprite = 0\nevent draw 0 = ring_draw\n"
                      "[object obj_dot]\nsprite = 1\nevent step 0 = dot_step\nevent collision 0 = on_hit\n"
                      "[room room_one]\nsize = 64 48\ninstance = obj_ring 0 0\ninstance = obj_dot 3 0\n"))
        << Loader_Error();
    ExpectScopes(DumpAfter(5), {
        {"[DoAStep]", "1.000"},         {"[HandleCollision]", "1.000"}, {"[Collision_Instance]", ""},
        {"[PreciseCollision]", ""},     {"on_hit", "1.000"},            {"[DrawRoom]", "1.000"},
        {"[DrawTheRoom]", ""},          {"ring_draw", "1.000"},         {"draw_sprite", "1.000"},
        {"draw_self", "1.000"},         {"[SpriteDraw]", ""},           {"[GraphicsFlush]", ""},
        {"[SoundTick]", "1.000"},       {"audio_play_sound", "1.000"},  {"dot_step", "1.000"},
        {"[Start_Frame]", "1.000"},     {"[End_Frame]", "1.000"},       {"[TickDebugger]", "0.800"},
        {"[ProcessMessages]", ""},      {"[Mainloop_Process]", "1.000"}, {"[HandleMouse]", "1.000"},
        {"[Compute_BoundingBox]", ""},  {"[SpriteDrawSimple]", "2.000"},  // draw_sprite, and the dot drawn by default
    });
}

// A room with a physics world: its world is stepped once a frame, inside
// the stage that moves the instances.
TEST_F(ProfileDumpGame, APhysicsRoomsWorldIsSteppedInTheMovementStage) {
    ASSERT_TRUE(Start("[header]\nversion = 15\nwindow = 64 48\n"
                      "[object obj_ball]\nsprite = 0\nphysics = 0 1 0 0 0 0 0.2 false true false\n"
                      "physics_point = 0 0\nphysics_point = 5 0\n"
                      "[room room_one]\nphysics = true 0 10 0.1\ninstance = obj_ball 20 10\n"
                      "[sprite spr_any]\nsize = 10 10\nframes = -1\n"))
        << Loader_Error();
    ExpectScopes(DumpAfter(4), {{"[HandleInstanceMovement]", "1.000"}, {"[PhysicsWorldUpdate]", "1.000"}});
}

// With a dump every second, a game whose steps take 0.3 s each: the dumps
// written while it runs are the profiler's own work, and the dump at exit
// lists them, a few over the frames, never one a frame.
TEST_F(ProfileDumpGame, DumpsAtAnIntervalListTheProfilersOwnWork) {
    m_interval = 1;
    ASSERT_TRUE(Start("[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code tick\n" + Do("sleep", {"300"}) +
                      "    exit.i\n[object obj_a]\nevent step 0 = tick\n[room room_one]\ninstance = obj_a 0 0\n"))
        << Loader_Error();
    const std::string dump = DumpAfter(6);
    ExpectScopes(dump, {{"[ProfileCode]", ""}, {"[Mainloop_Process]", "1.000"}, {"sleep", "1.000"}});
    const size_t at = dump.find("\n[ProfileCode] ");
    ASSERT_NE(at, std::string::npos) << dump;
    const double callsPerFrame = std::stod(dump.substr(dump.find_last_of(' ', dump.find('\n', at + 1)) + 1));
    EXPECT_GT(callsPerFrame, 0.0) << dump;
    EXPECT_LT(callsPerFrame, 0.5) << dump;
}

}  // namespace
}  // namespace gamerun
