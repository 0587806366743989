// A hand-written game's mistakes are reported at its lines: the package
// writer refuses a call to a name nothing defines, and the runner's check of
// the code names the description's line of the instruction it refuses.
#include "support/FileContents.h"
#include "support/GameRunFixture.h"

namespace gamerun {
namespace {

class AsmDiagnosticsTest : public RunnerExecutableTest {
protected:
    ProgramOutcome WriteGame(const std::string& description, const std::vector<std::string>& options = {}) {
        Touch("game.txt", description.c_str());
        std::vector<std::string> argv = {BuiltProgram(kPackageWriterProgram), "game.txt", "-o", "game.win"};
        argv.insert(argv.end(), options.begin(), options.end());
        return RunProgram(argv);
    }
};

// Line 6 calls NAME with one argument; a script, an extension function and
// a declaration make other names known.
std::string CallingGame(const std::string& name, const std::string& extra = "") {
    return "[header]\nversion = 15\n[asm]\n.code create\n    push.e 1\n    call.i " + name +
           " 1\n    popz.v\n    exit.i\n.script helper\n    exit.i\n" + extra +
           "[object obj]\nevent create 0 = create\n[room room_one]\ninstance = obj 0 0\n";
}

TEST_F(AsmDiagnosticsTest, ACallToANameNothingDefinesIsRefusedAtItsLine) {
    ProgramOutcome r = WriteGame(CallingGame("show_debug_mesage"));
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_THAT(r.output, testing::HasSubstr("line 6: show_debug_mesage is no builtin, script or extension function"));
    EXPECT_THAT(r.output, testing::HasSubstr("the nearest builtin is show_debug_message)"));
    EXPECT_FALSE(std::ifstream(Path("game.win")).good());

    // The hint names the nearest of every kind of name, and its kind.
    const std::string add2 = "[asm]\n.script add2\n    exit.i\n";
    const std::string extension = "[extension ext]\nfile = lib.so\nfunction = ext_call ext_call real real\n";
    const struct {
        std::string description;
        const char* hint;
    } misspelt[] = {
        {CallingGame("addtwo", add2), "(the nearest script is add2)"},
        {CallingGame("helpr"), "(the nearest script is helper)"},
        {CallingGame("ext_cal", extension), "(the nearest extension function is ext_call)"},
        {CallingGame("arctann", add2), "(the nearest builtin is arctan)"},
    };
    for (const auto& c : misspelt) {
        ProgramOutcome refused = WriteGame(c.description);
        EXPECT_EQ(refused.exitCode, 1) << refused.output;
        EXPECT_THAT(refused.output, testing::HasSubstr(c.hint));
    }

    struct Case {
        const char* what;
        std::string description;
        std::vector<std::string> options;
    };
    const Case accepted[] = {
        {"a builtin", CallingGame("show_debug_message"), {}},
        {"a script of the text", CallingGame("helper"), {}},
        {"an extension function", CallingGame("ext_call", "[extension ext]\nfile = lib.so\nfunction = ext_call ext_call real real\n"), {}},
        {"a name declared unbound", CallingGame("no_such_function", "[asm]\n.unbound no_such_function\n"), {}},
        {"a host's name", CallingGame("t_probe"), {"--host-calls", "t_"}},
    };
    for (const Case& c : accepted) {
        ProgramOutcome written = WriteGame(c.description, c.options);
        EXPECT_EQ(written.exitCode, 0) << c.what << ": " << written.output;
    }
    // The name declared unbound is kept for the loader, which refuses it.
    ASSERT_EQ(WriteGame(CallingGame("no_such_function", "[asm]\n.unbound no_such_function\n")).exitCode, 0);
    ProgramOutcome run = RunRunner({"-game", "game.win", "-headless"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.output, testing::HasSubstr("Unable to find function no_such_function"));
}

// draw_text takes three arguments; this call pushes two and claims three,
// so the instruction at line 9 pops below its frame. The runner refuses the
// code before it runs and says so on its console.
TEST_F(AsmDiagnosticsTest, TheCodeCheckNamesTheLineOfTheInstruction) {
    const std::string game =
        "[header]\nversion = 15\n[asm]\n.code create\n"
        "    push.e 8\n    conv.i.v\n"
        "    push.e 8\n    conv.i.v\n"
        "    call.i draw_text 3\n"
        "    popz.v\n    exit.i\n"
        "[object obj]\nevent create 0 = create\n[room room_one]\ninstance = obj 0 0\n";
    ProgramOutcome written = WriteGame(game);
    ASSERT_EQ(written.exitCode, 0) << written.output;
    ProgramOutcome r = RunRunner({"-game", "game.win", "-headless", "-output", "errors.log", "-debugoutput", "runner.log"});
    const std::string logged = r.output + ReadWholeFile(Path("errors.log")) + ReadWholeFile(Path("runner.log"));
    EXPECT_THAT(logged, testing::HasSubstr("Code create failed verification: instruction at 0x00000010 "
                                           "(line 9: call.i draw_text 3): pops below its frame"));
}

// A path that leaves an entry behind meets the path it joins at a label:
// the report names the label's line, also for a label above the record's
// first instruction.
TEST_F(AsmDiagnosticsTest, PathsThatJoinWithDifferentStacksNameTheLabelsLine) {
    const struct {
        const char* code;
        const char* report;
    } cases[] = {
        {"    push.e 1\n    push.e 2\n    set.i.i lt\n    bf done\n    push.e 3\n; a comment\ndone:\n    exit.i\n",
         "paths reach 0x14 (line 11: done:) with different stacks"},
        {"top:\n    push.e 3\n    b top\n", "paths reach 0x0 (line 5: top:) with different stacks"},
    };
    for (const auto& c : cases) {
        const std::string game = std::string("[header]\nversion = 15\n[asm]\n.code create\n") + c.code +
                                 "[object obj]\nevent create 0 = create\n[room room_one]\ninstance = obj 0 0\n";
        ProgramOutcome written = WriteGame(game);
        ASSERT_EQ(written.exitCode, 0) << written.output;
        ProgramOutcome r = RunRunner({"-game", "game.win", "-headless", "-output", "errors.log", "-debugoutput", "runner.log"});
        const std::string logged = r.output + ReadWholeFile(Path("errors.log")) + ReadWholeFile(Path("runner.log"));
        EXPECT_THAT(logged, testing::HasSubstr(c.report)) << logged;
    }
}

}  // namespace
}  // namespace gamerun
