// Games played by the runner executable itself, with no display: what they
// print with show_debug_message, the start-up log, and the exit code.
#include "support/FileContents.h"
#include "support/GameRunFixture.h"
#include "support/FileContents.h"
#include "support/GameScript.h"

#include <vector>

namespace gamerun {
namespace {

std::string Say(const std::string& name, const std::string& text, const std::string& more = "") {
    return ".code " + name + "\n    push.s \"" + text + "\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n" +
           more + "    exit.i\n";
}
using gamescript::Call;

// Says what runs; its alarm, set to 2 at creation, ends the game. The
// extras follow the step and create events' messages.
std::string Game(const std::string& stepExtra = "", bool roomCode = true, const std::string& createExtra = "") {
    return "[header]\nversion = 15\nwindow = 64 48\n[asm]\n" +
           Say("create", "create",
               Call("alarm_set", "    push.e 2\n    conv.i.v\n    push.e 0\n    conv.i.v\n", 2) + createExtra) +
           Say("icode", "icode") + Say("gamestart", "gamestart") + Say("rcode", "rcode") + Say("roomstart", "roomstart") +
           Say("begin", "begin") + Say("step", "step", stepExtra) + Say("end", "end") +
           Say("alarm", "alarm", Call("game_end")) + Say("roomend", "roomend") + Say("gameend", "gameend") +
           "[object obj_main]\nevent create 0 = create\nevent other 2 = gamestart\nevent other 4 = roomstart\n"
           "event step 1 = begin\nevent step 0 = step\nevent step 2 = end\nevent alarm 0 = alarm\n"
           "event other 5 = roomend\nevent other 3 = gameend\n"
           "[room room_one]\nspeed = 60\n" + (roomCode ? "code = rcode\n" : "") + "instance = obj_main 0 0 code = icode\n";
}

class RunnerGameTest : public RunnerExecutableTest {
protected:
    // The game's messages, one a line, in the order printed.
    static std::vector<std::string> Lines(const std::string& output, const std::vector<std::string>& known) {
        std::vector<std::string> lines;
        for (const std::string& line : OutputLines(output))
            for (const std::string& k : known)
                if (line == k) lines.push_back(line);
        return lines;
    }
};

const std::vector<std::string> kMessages = {"create", "icode", "gamestart", "rcode", "roomstart", "begin",
                                            "step", "end", "alarm", "roomend", "gameend"};

TEST_F(RunnerGameTest, GamePlaysFromItsFirstRoomToGameEndWithItsMessagesInOrder) {
    ASSERT_TRUE(Write(Game(), "game.win"));
    ProgramOutcome r = RunRunner({"-game", "game.win"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::string> expected = {"create", "icode", "gamestart", "rcode", "roomstart",
                                         "begin", "step", "end", "begin", "alarm", "roomend", "gameend"};
    EXPECT_EQ(Lines(r.output, kMessages), expected) << r.output;
}

// With no desktop the window never hears it has focus; a game that pauses
// while its window is behind must still play.
TEST_F(RunnerGameTest, GameThatPausesWhileBehindPlaysWithoutADesktop) {
    ASSERT_TRUE(Write(Game() + "[options]\nflags = pause_behind\n", "game.win"));
    ProgramOutcome r = RunRunner({"-game", "game.win"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Lines(r.output, {"alarm", "gameend"}), (std::vector<std::string>{"alarm", "gameend"})) << r.output;
}

TEST_F(RunnerGameTest, StartUpLogsItsStepsInOrder) {
    ASSERT_TRUE(Write(Game(), "game.win"));
    ProgramOutcome r = RunRunner({"-game", "game.win"});
    const char* steps[] = {"Quib Games Runner v1.0(999)[r32908]", "Get Resolution",
                           ("HighScore..Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc..DS.."
                            "Sound..Physics..Gamepad.."),
                           // the four gamepad slots log as they are made
                           "GAMEPAD: 4 axis values (last)", "GAMEPAD: 4 axis values (last)",
                           "GAMEPAD: 4 axis values (last)", "GAMEPAD: 4 axis values (last)",
                           "Buffers..Networking..Shaders..InitPushFunctions...Quib..Fini", "Create Window",
                           // the step, then the renderer's own lines
                           "Init Graphics", "GR_D3D_Init()", "Background_InitTextures()", "Sprite_InitTextures()",
                           "Font_InitTextures()", "IO Init",
                           "Process Messages", "Splash!", "Start Frame", "Part Create Textures",
                           "Debug Init Remote Interface", "VM Init", "Create Score Form", "Create Load Form",
                           "Create Error Form", "Do The Work", "PrepareGame()", "Run_Start", "StartGame()",
                           "StartGame() - DONE", "Total memory used = ", "Entering main loop."};
    size_t at = 0;
    for (const char* step : steps) {
        size_t found = r.output.find(step, at);
        ASSERT_NE(found, std::string::npos) << "\"" << step << "\" missing or out of order in\n" << r.output;
        at = found + 1;
    }
    // The usage line gives the same count in decimal and in hexadecimal.
    int decimal = 0;
    unsigned hex = 1;
    ASSERT_EQ(std::sscanf(r.output.c_str() + r.output.find("Total memory used = "), "Total memory used = %d(0x%x) bytes",
                          &decimal, &hex),
              2);
    EXPECT_GT(decimal, 0);
    EXPECT_EQ(static_cast<unsigned>(decimal), hex);
}

struct EndCase {
    const char* what;
    std::vector<std::string> arguments;
    std::string stepExtra;
    std::string createExtra;
    bool roomCode;
    int exitCode;  // -1: any non-zero
    const char* printed;
    const char* notPrinted;
};

TEST_F(RunnerGameTest, HowARunEndsDecidesItsExitCode) {
    const EndCase cases[] = {
        {"game_end", {}, Call("game_end"), "", true, 0, "gameend", "alarm"},
        {"a fatal error", {}, Call("room_goto", "    push.e 99\n    conv.i.v\n", 1), "", true, -1,
         "Unexisting room number: 99", "\nend\n"},
        // A headless run ends before the first step: the error comes at creation.
        {"a fatal error, headless", {"-headless"}, "", Call("room_goto", "    push.e 99\n    conv.i.v\n", 1), false,
         -1, nullptr, nullptr},
        {"headless after the room's creation code", {"-headless"}, "", "", true, 0, nullptr, nullptr},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Write(Game(c.stepExtra, c.roomCode, c.createExtra), "game.win"));
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("-game");
        arguments.push_back("game.win");
        arguments.push_back("-debugoutput");
        arguments.push_back(Path("log.txt"));
        ProgramOutcome r = RunRunner(arguments);
        if (c.exitCode < 0) {
            EXPECT_NE(r.exitCode, 0) << r.output;
        } else {
            EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        }
        if (c.printed) {
            EXPECT_NE(r.output.find(c.printed), std::string::npos) << r.output;
        }
        if (c.notPrinted) {
            EXPECT_EQ(r.output.find(c.notPrinted), std::string::npos) << r.output;
        }
        unlink(Path("log.txt").c_str());
    }
}

// A headless run ends once its first room has started, before the
// room-start event, whether or not the room has creation code.
TEST_F(RunnerGameTest, HeadlessRunEndsOnceTheFirstRoomHasStartedBeforeRoomStart) {
    const struct {
        bool roomCode;
        std::vector<std::string> expected;
    } cases[] = {
        {true, {"create", "icode", "gamestart", "rcode"}},
        {false, {"create", "icode", "gamestart"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.roomCode ? "with creation code" : "without creation code");
        ASSERT_TRUE(Write(Game("", c.roomCode), "game.win"));
        unlink(Path("log.txt").c_str());
        ProgramOutcome r = RunRunner(
            {"-headless", "-game", "game.win", "-output", Path("log.txt"), "-debugoutput", Path("log.txt")});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        // Headless runs print nothing; the game's messages go to the log files.
        EXPECT_EQ(r.output.find("create"), std::string::npos) << r.output;
        const std::string text = ReadWholeFile(Path("log.txt"));
        EXPECT_EQ(Lines(text, kMessages), c.expected) << text;
    }
}

// "-output" is the game's own log: what it says with show_debug_message and
// its runtime errors, nothing of the runner's; "-debugoutput" is the
// runner's log. A run with a display prints both on the standard output.
TEST_F(RunnerGameTest, TheOutputLogHoldsExactlyTheGamesLines) {
    ASSERT_TRUE(Write(Game(), "game.win"));
    ProgramOutcome r =
        RunRunner({"-game", "game.win", "-output", Path("game.txt"), "-debugoutput", Path("runner.txt")});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadWholeFile(Path("game.txt")),
              "create\nicode\ngamestart\nrcode\nroomstart\nbegin\nstep\nend\nbegin\nalarm\nroomend\ngameend\n");
    const std::string runner = ReadWholeFile(Path("runner.txt"));
    EXPECT_NE(runner.find("Entering main loop."), std::string::npos) << runner;
    EXPECT_EQ(Lines(runner, kMessages), std::vector<std::string>{}) << runner;
    EXPECT_NE(r.output.find("Entering main loop."), std::string::npos) << r.output;
    EXPECT_EQ(Lines(r.output, kMessages).size(), 12u) << r.output;

    // A runtime error is the game's too, in its place among its lines.
    unlink(Path("game.txt").c_str());
    ASSERT_TRUE(Write(Game(Call("room_goto", "    push.e 99\n    conv.i.v\n", 1)), "game.win"));
    r = RunRunner({"-game", "game.win", "-output", Path("game.txt"), "-debugoutput", Path("runner.txt")});
    EXPECT_NE(r.exitCode, 0) << r.output;
    const std::string game = ReadWholeFile(Path("game.txt"));
    EXPECT_EQ(game.rfind("create\nicode\ngamestart\nrcode\nroomstart\nbegin\nstep\nERROR!!! :: ", 0), 0u) << game;
    EXPECT_NE(game.find("Unexisting room number: 99"), std::string::npos) << game;
}

// A game whose first room prints what its code leaves on the stack, then ends.
std::string PrintsThenEnds(const std::string& code) {
    return "[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code rcode\n" + code +
           "    call.i show_debug_message 1\n    popz.v\n" + Call("game_end") +
           "    exit.i\n[room room_one]\ncode = rcode\n";
}

// The vertex-buffer method the game reads is the one the switches and
// options.ini chose, and a game run next in the same process starts over
// from its own command line ("-exit" runs it with "-game" alone).
TEST_F(RunnerGameTest, VertexBufferMethodFollowsTheSwitchesAndTheOptionsFile) {
    ASSERT_TRUE(Write(PrintsThenEnds("    call.i display_get_windows_vertex_buffer_method 0\n"), "game.win"));
    ASSERT_EQ(link(Path("game.win").c_str(), Path("next.win").c_str()), 0);
    struct Case {
        const char* ini;  // options.ini beside the game, or none
        std::vector<std::string> switches;
        std::vector<std::string> printed;
    } cases[] = {
        {nullptr, {}, {"0"}},
        {nullptr, {"-multivb"}, {"1"}},
        {nullptr, {"-novb"}, {"2"}},
        {nullptr, {"-novb", "-multivb"}, {"2"}},
        {"[Windows]\nVertexBufferMethod=1\n", {}, {"1"}},
        {"[Windows]\nVertexBufferMethod=2\n", {"-multivb"}, {"1"}},
        {nullptr, {"-novb", "-exit", "next.win"}, {"2", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini ? c.ini : "no options.ini");
        unlink(Path("options.ini").c_str());
        if (c.ini) Touch("options.ini", c.ini);
        std::vector<std::string> arguments = c.switches;
        arguments.insert(arguments.begin(), {"-game", "game.win"});
        ProgramOutcome r = RunRunner(arguments);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(Lines(r.output, {"0", "1", "2"}), c.printed) << r.output;
    }
}

// Fixture definitions live as long as the game that made them: the game
// run next in the same process finds none of them, and no id is handed out
// twice.
TEST_F(RunnerGameTest, FixtureDefinitionsGoWithTheGameThatMadeThem) {
    const std::string code = "    call.i physics_fixture_create 0\n    call.i show_debug_message 1\n    popz.v\n"
                             "    push.d 0.5\n    conv.d.v\n    push.d 1\n    conv.d.v\n"
                             "    call.i physics_fixture_set_density 2\n    popz.v\n    push.s \"set\"\n    conv.s.v\n";
    ASSERT_TRUE(Write(PrintsThenEnds(code), "game.win"));
    ASSERT_EQ(link(Path("game.win").c_str(), Path("next.win").c_str()), 0);
    ProgramOutcome r = RunRunner({"-game", "game.win", "-exit", "next.win"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Lines(r.output, {"1", "2", "set"}), (std::vector<std::string>{"1", "set", "2", "set"})) << r.output;
    const size_t second = r.output.find("Loaded File " + Path("next.win"));
    ASSERT_NE(second, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("The physics fixture does not exist"), r.output.find("The physics fixture does not exist", second))
        << r.output;
    EXPECT_NE(r.output.find("The physics fixture does not exist", second), std::string::npos) << r.output;
}

// A fixture definition belongs to no room and outlives a game_restart: the
// restarted game binds the definition its first run made (the first id a
// process hands out is 1), and the ids go on from there.
TEST_F(RunnerGameTest, FixtureDefinitionsOutliveARestart) {
    const std::string code = "    call.i physics_fixture_create 0\n    pop.v.v global.f\n    push.v global.f\n"
                             "    call.i show_debug_message 1\n    popz.v\n"
                             "    push.d 0.5\n    conv.d.v\n    push.d 1\n    conv.d.v\n"
                             "    call.i physics_fixture_set_density 2\n    popz.v\n"
                             "    push.s \"set\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n"
                             "    push.v global.f\n    push.e 1\n    set.i.v eq\n    bf done\n" +
                             Call("game_restart") + "    exit.i\ndone:\n" + Call("game_end") + "    exit.i\n";
    ASSERT_TRUE(Write("[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code rcode\n" + code +
                          "[room room_one]\ncode = rcode\n",
                      "game.win"));
    ProgramOutcome r = RunRunner({"-game", "game.win"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Lines(r.output, {"1", "2", "set"}), (std::vector<std::string>{"1", "set", "2", "set"})) << r.output;
    EXPECT_EQ(r.output.find("The physics fixture does not exist"), std::string::npos) << r.output;
}

TEST_F(RunnerGameTest, GameWithoutRoomsIsRefusedWithAReason) {
    ASSERT_TRUE(Write("[header]\nversion = 15\n", "game.win"));
    ProgramOutcome r = RunRunner({"-game", "game.win"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.output.find("The game has no rooms to play"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace gamerun

namespace gamerun {
namespace {

std::string Print(const std::string& text) {
    return "    push.s \"" + text + "\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n";
}

class RunnerRelaunchTest : public RunnerExecutableTest {};

// Game a starts game b with a return; when b ends, a runs again and knows it
// was restarted.
TEST_F(RunnerRelaunchTest, GameStartedByAnotherReturnsToItWhenItEnds) {
    const std::string a =
        "[header]\nversion = 15\nproject = A\nwindow = 64 48\n[asm]\n.code create\n" +
        gamescript::Invoke("qbg_player_restarted", {}) + "    push.e 1\n    set.i.v eq\n    bt again\n" + Print("a first") +
        gamescript::Do("qbg_player_run", {"\"b.win\"", "\"area\"", "0", "0"}) + "    exit.i\nagain:\n" +
        Print("a again") + gamescript::Do("game_end") +
        "    exit.i\n[object obj]\nevent create 0 = create\n[room r]\ninstance = obj 0 0\n";
    const std::string b = "[header]\nversion = 15\nproject = B\nwindow = 64 48\n[asm]\n.code create\n" + Print("b runs") +
                          gamescript::Do("game_end") +
                          "    exit.i\n[object obj]\nevent create 0 = create\n[room r]\ninstance = obj 0 0\n";
    ASSERT_TRUE(Write(a, "a.win"));
    ASSERT_TRUE(Write(b, "b.win"));
    ProgramOutcome r = RunRunner({"-game", Path("a.win")});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::string> runs;
    for (const std::string& line : OutputLines(r.output))
        if (line == "a first" || line == "b runs" || line == "a again") runs.push_back(line);
    EXPECT_EQ(runs, (std::vector<std::string>{"a first", "b runs", "a again"})) << r.output;
}

// Files shipped flat are unpacked beside the game only, never over a file
// already there, and never in the directory the runner was started from.
TEST_F(RunnerRelaunchTest, AtNamesAreUnpackedBesideTheGameOnly) {
    Directory_CreateTree(Path("game").c_str());
    Directory_CreateTree(Path("game/kept").c_str());
    Touch("me@example.com.txt", "mail");
    Touch("game/levels@one", "level");
    Touch("game/kept@f", "new");
    Touch("game/kept/f", "old");
    ASSERT_TRUE(Write("[header]\nversion = 15\n[object obj]\n[room r]\ninstance = obj 0 0\n", "game/game.win"));
    ProgramOutcome r = RunRunner({"-headless", "-game", Path("game/game.win"), "-debugoutput", Path("log.txt")});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadWholeFile(Path("me@example.com.txt")), "mail");
    EXPECT_EQ(ReadWholeFile(Path("game/levels/one")), "level");
    EXPECT_EQ(ReadWholeFile(Path("game/kept/f")), "old");
    EXPECT_EQ(ReadWholeFile(Path("game/kept@f")), "new");
    EXPECT_NE(ReadWholeFile(Path("log.txt")).find("Moved levels@one to levels/one"), std::string::npos);
}

}  // namespace
}  // namespace gamerun
