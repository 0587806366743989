// The runner executable itself, run with no display the way every test runs it.
#include "RunTestSupport.h"

#include <vector>

#include "support/ChildProcess.h"

namespace {

using EntryTest = RunTest;

class RunnerBinaryTest : public EntryTest {
protected:
    void SetUp() override {
        EntryTest::SetUp();
        if (!ProgramBuilt(kRunnerProgram)) GTEST_SKIP() << "the runner executable is not built";
    }
};

TEST_F(RunnerBinaryTest, NoGameFoundExitsNonZeroWithTheMessage) {
    // With no game at all the runner plays the demo built beside it (which
    // a headless run ends once its first room has started).
    std::string demo = std::string(getenv("RUNNER_BINARY_DIR")) + "/examples/demo/data.win";
    ProgramOutcome r = RunRunner({"-headless", "-debugoutput", Path("log.txt")});
    if (access(demo.c_str(), R_OK) == 0) {
        EXPECT_EQ(r.exitCode, 0) << r.output;
        FILE* f = std::fopen(Path("log.txt").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buffer[8192] = {};
        size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
        std::fclose(f);
        EXPECT_NE(std::string(buffer, n).find("Loaded File " + demo), std::string::npos) << buffer;
    } else {
        EXPECT_NE(r.exitCode, 0);
    }

    r = RunRunner({"-game", "missing game.win"});
    EXPECT_NE(r.exitCode, 0);
    const size_t missing = r.output.find("Unable to find game!!: " + Path("missing game.win"));
    EXPECT_NE(missing, std::string::npos) << r.output;
    // The start-up's banner comes first, as in every run.
    EXPECT_LT(r.output.find("Quib Games Runner v"), missing) << r.output;
}

TEST_F(RunnerBinaryTest, DamagedPackageReportsTheLoadersReason) {
    Touch("broken.win", "this is not a game package");
    ProgramOutcome r = RunRunner({"-game", "broken.win"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.output.find("Unable to find game"), std::string::npos) << r.output;
    // The message names the file: a newcomer may have several at hand.
    EXPECT_NE(r.output.find("The game package \"" + Path("broken.win") +
                            "\" is damaged: it does not begin with \"FORM\" (found \"this\")"),
              std::string::npos)
        << r.output;
}

TEST_F(RunnerBinaryTest, HeadlessRunsUnpackAtNamesAndStayQuiet) {
    Touch("assets@readme.txt", "hello");
    ProgramOutcome r = RunRunnerApart({"-headless", "-game", "missing.win"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(File_Exists(Path("assets/readme.txt").c_str()));
    // Headless console lines are not echoed to the standard output; why the
    // run failed is still told, on the standard error.
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.errors, "Unable to find game!!: " + Path("missing.win") + "\n");
}

// A headless run that fails says why on the standard error, once, and ends
// with exit status 1; the standard output stays quiet as ever.
TEST_F(RunnerBinaryTest, HeadlessFailuresSayWhyOnStandardError) {
    if (!ProgramBuilt(kPackageWriterProgram)) GTEST_SKIP() << "the package writer is not built";
    const std::string endsAtRoomCode = "[asm]\n.code rcode\n    call.i game_end 0\n    popz.v\n    exit.i\n"
                                       "[room room_one]\ncode = rcode\n";
    struct Case {
        const char* what;
        std::string game;  // a package description; empty: a file that is no package
        std::string reason;
    } cases[] = {
        {"a damaged package", std::string(), "The game package \"" + Path("game.win") + "\" is damaged"},
        {"a fatal error in the first room's creation code",
         "[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code rcode\n    push.e 99\n    conv.i.v\n"
         "    call.i room_goto 1\n    popz.v\n    exit.i\n[room room_one]\ncode = rcode\n",
         "Unexisting room number: 99"},
        {"a window of no width", "[header]\nversion = 15\nwindow = 0 480\n" + endsAtRoomCode,
         "The game package \"" + Path("game.win") + "\" is damaged: its window size 0 x 480 is below one pixel"},
        {"a window taller than any texture", "[header]\nversion = 15\nwindow = 64 1000000\n" + endsAtRoomCode,
         "The game package \"" + Path("game.win") +
             "\" is damaged: its window size 64 x 1000000 is outside what the device supports"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.game.empty()) {
            Touch("game.win", "this is not a game package");
        } else {
            Touch("game.txt", c.game.c_str());
            ProgramOutcome written = RunProgram({BuiltProgram(kPackageWriterProgram), "game.txt", "-o", "game.win"});
            ASSERT_EQ(written.exitCode, 0) << written.output;
        }
        ProgramOutcome r = RunRunnerApart({"-headless", "-game", "game.win"});
        EXPECT_EQ(r.exitCode, 1) << r.errors;
        EXPECT_EQ(r.output, "");
        size_t at = r.errors.find(c.reason);
        EXPECT_NE(at, std::string::npos) << r.errors;
        EXPECT_EQ(r.errors.find(c.reason, at + 1), std::string::npos) << "told twice:\n" << r.errors;
        EXPECT_EQ(r.errors.find("Direct3D"), std::string::npos) << r.errors;
    }
}

TEST_F(RunnerBinaryTest, ExitGameRunsAfterTheFirstInTheSameProcess) {
    if (!ProgramBuilt(kPackageWriterProgram)) GTEST_SKIP() << "the package writer is not built";
    // A game whose first room ends it at once.
    Touch("game.txt", "[header]\nversion = 15\nproject = \"Demo\"\nwindow = 320 240\n"
                      "[asm]\n.code rcode\n    call.i game_end 0\n    popz.v\n    exit.i\n"
                      "[room room_one]\ncode = rcode\n");
    ProgramOutcome written = RunProgram({BuiltProgram(kPackageWriterProgram), "game.txt", "-o", "first game.win"});
    ASSERT_EQ(written.exitCode, 0) << written.output;
    ASSERT_EQ(link(Path("first game.win").c_str(), Path("second.win").c_str()), 0);

    ProgramOutcome r = RunRunner({"-game", "first game.win", "-exit", "second.win"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    size_t first = r.output.find("Loaded File " + Path("first game.win"));
    size_t second = r.output.find("Loaded File " + Path("second.win"));
    EXPECT_NE(first, std::string::npos) << r.output;
    EXPECT_NE(second, std::string::npos) << r.output;
    EXPECT_LT(first, second);

    // A failed load ends the process before the "-exit" game.
    r = RunRunner({"-game", "missing.win", "-exit", "second.win"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output.find("Loaded File"), std::string::npos) << r.output;
}

// With no display the runner still plays, and says once on the standard
// error that nothing is shown: whether the offscreen driver was asked for
// or SDL fell back to it for want of a display. A headless run asked for
// no window and hears nothing of it.
TEST_F(RunnerBinaryTest, OffscreenRunsSayOnceThatNothingIsShown) {
    if (!ProgramBuilt(kPackageWriterProgram)) GTEST_SKIP() << "the package writer is not built";
    // Two games in one process: the notice comes with the first window only.
    Touch("game.txt", "[header]\nversion = 15\nwindow = 64 48\n"
                      "[asm]\n.code rcode\n    call.i game_end 0\n    popz.v\n    exit.i\n"
                      "[room room_one]\ncode = rcode\n");
    ProgramOutcome written = RunProgram({BuiltProgram(kPackageWriterProgram), "game.txt", "-o", "game.win"});
    ASSERT_EQ(written.exitCode, 0) << written.output;
    const std::string notice = "No display is available: the game runs offscreen and nothing is shown.\n";
    const std::string runner = BuiltProgram(kRunnerProgram);
    const struct {
        const char* what;
        std::vector<std::string> command;
        bool told;
    } cases[] = {
        {"the offscreen driver asked for", {runner, "-game", "game.win", "-exit", "game.win"}, true},
        {"no display to fall back from",
         {"/usr/bin/env", "-u", "SDL_VIDEODRIVER", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", runner, "-game", "game.win"},
         true},
        {"a headless run", {runner, "-headless", "-game", "game.win"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramOutcome r = RunProgramApart(c.command);
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        const size_t at = r.errors.find(notice);
        EXPECT_EQ(at != std::string::npos, c.told) << r.errors;
        if (at != std::string::npos) EXPECT_EQ(r.errors.find(notice, at + 1), std::string::npos) << "told twice";
    }
}

}  // namespace
