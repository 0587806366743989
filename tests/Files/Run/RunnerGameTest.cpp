// Games played by the runner executable itself, with no display: what they
// print with show_debug_message, the start-up log, and the exit code.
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
                           "Buffers..Networking..Shaders..InitPushFunctions...Quib..Fini", "Create Window", "Init Graphics", "IO Init",
                           "Process Messages", "Splash!", "Start Frame", "Part Create Textures",
                           "Debug Init Remote Interface", "VM Init", "Create Score Form", "Create Load Form",
                           "Create Error Form", "Do The Work", "PrepareGame()", "Run_Start", "StartGame()",
                           "Entering main loop."};
    size_t at = 0;
    for (const char* step : steps) {
        size_t found = r.output.find(step, at);
        ASSERT_NE(found, std::string::npos) << "\"" << step << "\" missing or out of order in\n" << r.output;
        at = found + 1;
    }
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

TEST_F(RunnerGameTest, GameWithoutRoomsIsRefusedWithAReason) {
    ASSERT_TRUE(Write("[header]\nversion = 15\n", "game.win"));
    ProgramOutcome r = RunRunner({"-game", "game.win"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.output.find("The game has no rooms to play"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace gamerun
