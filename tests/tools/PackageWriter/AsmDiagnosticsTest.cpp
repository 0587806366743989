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
    // The writer refuses the description with a report that starts with
    // the message, and writes no package.
    void ExpectRefused(const std::string& description, const std::string& message) {
        ProgramOutcome r = WriteGame(description);
        EXPECT_EQ(r.exitCode, 1) << description;
        EXPECT_EQ(r.output.rfind(message, 0), 0u) << r.output;
        EXPECT_FALSE(std::ifstream(Path("game.win")).good()) << description;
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

// Whatever the writer refuses, while reading the description or while
// writing the package, is told as the description's name and line.
TEST_F(AsmDiagnosticsTest, EveryRefusalNamesTheDescriptionAndItsLine) {
    const std::string head = "[header]\nversion = 15\n[asm]\n.code create\n    exit.i\n";
    const struct {
        std::string description;
        const char* message;
    } cases[] = {
        {head + "[object obj]\nevent create 0 = nocode\n",
         "game.txt: line 7: object \"obj\": unknown code \"nocode\"\n"},
        {head + "[object obj]\nvisible = true\nparent = nobody\n",
         "game.txt: line 8: object \"obj\": unknown parent \"nobody\"\n"},
        {head + "[object obj]\n[room r]\ninstance = obj 0 0\ninstance = ghost 0 0\n",
         "game.txt: line 9: room \"r\": instance: unknown object \"ghost\" (the nearest is obj)\n"},
        {head + "[room r]\ncode = nocode\n", "game.txt: line 7: room \"r\": unknown code \"nocode\"\n"},
        {head + "[timeline t]\nmoment = 0 create\nmoment = 5 nocode\n",
         "game.txt: line 8: timeline \"t\": unknown code \"nocode\"\n"},
        {head + "[sprite s]\nsize = 2 1\nmask = 11\nmask = 1\n",
         "game.txt: line 9: sprite s: each mask has 1 rows of 2 cells\n"},
        {"[header]\nversion = 14\n[asm]\n.code create\n    exit.i\n    push.g.v global.a\n    popz.v\n",
         "game.txt: line 6: code \"create\": the instruction 0x"},
        // Escapes: one set in the description's texts and the assembler's.
        {"[header]\nversion = 15\nproject = \"a\\qb\"\n",
         "game.txt: line 3: unknown escape \\q (the escapes are \\\" \\\\ \\n \\r \\t \\0 \\xHH)\n"},
        {head + "    push.s \"\\x4\"\n", "game.txt: asm line 6: \\x takes two hex digits\n"},
    };
    for (const auto& c : cases) ExpectRefused(c.description, c.message);
}

// A builtin variable the runner does not have would stop the package at
// load, and a resource number no section has would be skipped by the
// runner without a word: the command refuses both at their line, naming
// the key and what it could have been.
TEST_F(AsmDiagnosticsTest, ABuiltinVariableOrAResourceNumberNothingHasIsRefused) {
    const std::string head = "[header]\nversion = 15\n";
    const struct {
        std::string description;
        const char* message;
    } refused[] = {
        {head + "[asm]\n.code c\n    push.v builtin.scor\n    popz.v\n    exit.i\n",
         "game.txt: line 5: scor is no builtin variable (the nearest is score; runner-tables builtin-variables lists "
         "them all)\n"},
        {head + "[code c]\nword 0x9C000000\nword 0xC0050000 var builtin hspede\n",
         "game.txt: line 5: hspede is no builtin variable (the nearest is hspeed;"},
        {head + "[sprite s0]\n[sprite s1]\n[sprite s2]\n[sprite s3]\n[object o]\nvisible = true\nsprite = 4\n",
         "game.txt: line 9: object \"o\": sprite: no sprite 4 (the sprites are 0 to 3); -1 is none\n"},
        {head + "[object o]\nevent collision 1 = c\n",
         "game.txt: line 4: object \"o\": event collision: no object 1 (the only object is 0)\n"},
        {head + "[object o]\n[room r]\ninstance = o 0 0\ninstance = 1 0 0\n",
         "game.txt: line 6: room \"r\": instance: no object 1 (the only object is 0); -1 is none\n"},
        {head + "[room r]\nbackground = 1 0 0 0 0 0 0 0 0 0\n",
         "game.txt: line 4: room \"r\": background: no background 0 (there is no [background] section); -1 is none\n"},
        {"[header]\nroom_order = 0 -1\n[room r]\n", "game.txt: line 2: room_order: no room -1 (the only room is 0)\n"},
        {head + "[sound s]\ngroup = 2\n", "game.txt: line 4: sound \"s\": group: no audio group 2 (the only audio group is 0)\n"},
    };
    for (const auto& c : refused) ExpectRefused(c.description, c.message);
    // No resource where a key allows none, and what names one.
    const std::string accepted = head +
                                 "[asm]\n.code c\n    push.v builtin.score\n    popz.v\n    exit.i\n"
                                 "[sprite s]\n[object o]\nsprite = -1\nmask = 0\n[room r]\ninstance = -1 0 0\n"
                                 "instance = 0 0 0\nview = 1 0 0 10 10 0 0 10 10 0 0 -1 -1 -1\n";
    ProgramOutcome written = WriteGame(accepted);
    EXPECT_EQ(written.exitCode, 0) << written.output;
}

// Code that names a resource no section has, or stores into a builtin
// variable the runner cannot set (which would end the game when it ran),
// is refused at its line, a name with the nearest one.
TEST_F(AsmDiagnosticsTest, AResourceNameNothingHasOrAStoreIntoAReadOnlyVariableIsRefused) {
    const std::string head = "[header]\nversion = 15\n[sound snd_jump]\n[object obj_player]\n[asm]\n.code c\n";
    const struct {
        std::string code;
        const char* message;
    } refused[] = {
        {"    push.e snd_jmp\n", "game.txt: asm line 7: snd_jmp is no number and no resource (the nearest is snd_jump)\n"},
        {"    push.d obj_playr\n", "game.txt: asm line 7: obj_playr is no number and no resource (the nearest is obj_player)\n"},
        {"    push.v obj_plyer.x\n", "game.txt: asm line 7: unknown scope obj_plyer (the nearest is obj_player)\n"},
        {"    push.e 1\n    pop.v.i self.id\n",
         "game.txt: line 8: id is a read-only builtin variable: code cannot set it (runner-tables builtin-variables "
         "marks them)\n"},
        {"    push.e 1\n    pop.v.i local.id\n", "game.txt: line 8: id is a read-only builtin variable"},
        {"    push.e 1\n    conv.i.v\n    pop.v.v builtin.fps\n", "game.txt: line 9: fps is a read-only builtin variable"},
    };
    for (const auto& c : refused) ExpectRefused(head + c.code + "    exit.i\n", c.message);
    // A name two resources share stands for neither.
    ExpectRefused("[header]\nversion = 15\n[sprite ball]\n[sound ball]\n[asm]\n.code c\n    push.e ball\n    exit.i\n",
                  "game.txt: asm line 7: ball names two resources, so it stands for neither: give the index\n");
    // The raw form's store is refused as well.
    ExpectRefused("[header]\nversion = 15\n[code c]\nword 0x4555FFFA var builtin id\n",
                  "game.txt: line 4: id is a read-only builtin variable");
    // Reading one and storing into one the runner can set are written.
    ProgramOutcome written = WriteGame(head + "    push.e snd_jump\n    pop.v.i self.x\n    push.v self.id\n"
                                              "    pop.v.v builtin.score\n    exit.i\n");
    EXPECT_EQ(written.exitCode, 0) << written.output;
}

// A package whose code calls the audio_* builtins plays no sound unless its
// options turn the new audio system on: the writer says so, and how.
TEST_F(AsmDiagnosticsTest, AudioCallsWithoutTheNewAudioFlagAreWarnedOf) {
    const std::string code = "[asm]\n.code create\n    push.e 0\n    conv.i.v\n    call.i audio_stop_sound 1\n"
                             "    popz.v\n    exit.i\n[object obj]\nevent create 0 = create\n";
    ProgramOutcome r = WriteGame("[header]\nversion = 15\n" + code);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_THAT(r.output, testing::HasSubstr("game.txt: line 7: warning: this package calls audio_stop_sound but "
                                             "leaves the new audio system off"));
    EXPECT_THAT(r.output, testing::HasSubstr("\"flags = new_audio\""));
    EXPECT_TRUE(std::ifstream(Path("game.win")).good());
    for (const char* options : {"[options]\nflags = show_cursor\n", "[options]\nlayout = old\nflags = 0x10\n"}) {
        r = WriteGame(std::string("[header]\nversion = 15\n") + options + code);
        EXPECT_THAT(r.output, testing::HasSubstr("warning: this package calls audio_stop_sound")) << options;
    }
    for (const char* options : {"[options]\nflags = new_audio show_cursor\n", "[options]\nlayout = old\nflags = 4\n"}) {
        r = WriteGame(std::string("[header]\nversion = 15\n") + options + code);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output, "") << options;
    }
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
