// Games that end on a fatal error, played by the runner executable: the
// report says where (object, event, line and source line from the debug
// file), an unattended run prints it on its standard error, the exit status
// tells the kind of failure, and what the game wrote through files it had
// not closed is on disk.
#include "support/FileContents.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace gamerun {
namespace {

using gamescript::Do;
using gamescript::Keep;

struct FatalCase {
    const char* what;
    std::string failing;   // the body of script boom, ending the game
    int failOffset;        // the bytecode offset of the failing instruction
    const char* message;   // what the report says went wrong
    int exitCode;
};

// obj's create event writes a text file and an ini file, leaves both open,
// queues a buffer save, and calls boom, whose source says where it fails on line 2.
std::string Game(const FatalCase& c) {
    return "[header]\nversion = 15\nproject = Fatal\nwindow = 64 48\n[asm]\n.code create\n" +
           Keep("f", "file_text_open_write", {"\"out.txt\""}) + Do("file_text_write_string", {"global.f", "\"hello\""}) +
           Do("ini_open", {"\"s.ini\""}) + Do("ini_write_string", {"\"s\"", "\"k\"", "\"kept\""}) +
           Keep("b", "buffer_create", {"1", "0", "1"}) + Do("buffer_write", {"global.b", "1", "66"}) +
           Do("buffer_save_async", {"global.b", "\"b.bin\"", "0", "1"}) +
           "    call.i boom 0\n    popz.v\n    exit.i\n.script boom\n" + c.failing + "    exit.i\n"
           "[object obj]\nevent create 0 = create\n[room r]\ninstance = obj 0 0\n"
           "[debug gml_Script_boom]\nsource = \"// goes wrong\\nboom_line_two();\\n\"\nline = 0 0\nline = " +
           std::to_string(c.failOffset) + " 14\n";
}

const FatalCase kCases[] = {
    {"an interpreter error", "    push.i 1\n    push.i 0\n    div.i.i\n    popz.i\n", 8, "DoDiv :: Divide by zero", 255},
    {"a builtin error", "    push.i 90\n    conv.i.v\n    call.i angle_difference 1\n    popz.v\n", 8,
     "angle_difference expects 2 arguments, got 1", 1},
    {"show_error with abort",
     "    push.i 1\n    conv.i.v\n    push.s \"given up\"\n    conv.s.v\n    call.i show_error 2\n    popz.v\n", 20,
     "given up", 1},
};

class FatalErrorGameTest : public RunnerExecutableTest {};

TEST_F(FatalErrorGameTest, FatalErrorReportsWhereOnStandardErrorAndKeepsWhatWasWritten) {
    for (bool headless : {true, false}) {
        for (const FatalCase& c : kCases) {
            SCOPED_TRACE(std::string(c.what) + (headless ? ", headless" : ", windowed"));
            ASSERT_TRUE(Write(Game(c), "game.win"));
            std::vector<std::string> arguments = {"-game", "game.win"};
            if (headless) arguments.insert(arguments.begin(), "-headless");
            ProgramOutcome r = RunRunnerApart(arguments);
            EXPECT_EQ(r.exitCode, c.exitCode) << r.output << r.errors;
            // Headless, the report is written to the standard error; windowed,
            // the error console writes it there.
            const std::string& report = r.errors;
            for (const char* part : {c.message, "for object obj", "Create Event", "gml_Script_boom (line 2) - boom_line_two();"})
                EXPECT_NE(report.find(part), std::string::npos) << part << " missing from\n" << report;
            // The sound device was closed on the way out: the library has nothing to say of it.
            EXPECT_EQ(report.find("AL lib"), std::string::npos) << report;
            EXPECT_EQ(ReadWholeFile(Path("data/Fatal/out.txt")), "hello");
            EXPECT_NE(ReadWholeFile(Path("data/Fatal/s.ini")).find("kept"), std::string::npos);
            EXPECT_EQ(ReadWholeFile(Path("data/Fatal/default/b.bin")), "B");
            Directory_DeleteTree(Path("data/Fatal").c_str());
        }
    }
}

TEST_F(FatalErrorGameTest, PackageThatFailsToLoadSaysWhyOnStandardError) {
    ASSERT_TRUE(Write("[header]\nversion = 15\n", "game.win"));
    ProgramOutcome r = RunRunnerApart({"-headless", "-game", "game.win"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.errors.find("The game has no rooms to play"), std::string::npos) << r.errors;
}

}  // namespace
}  // namespace gamerun
