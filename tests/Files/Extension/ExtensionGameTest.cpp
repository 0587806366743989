// Games that call into a native library, played by the runner executable:
// the test library (fixture/TestLibrary.c) is put beside the package as a
// game's "testext.dll" would be, and the game prints what its calls answer.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/GameRunFixture.h"

namespace gamerun {
namespace {

// Code that pushes one argument.
std::string Real(double value) { return "    push.d " + std::to_string(value) + "\n    conv.d.v\n"; }
std::string Text(const std::string& text) { return "    push.s \"" + text + "\"\n    conv.s.v\n"; }

// Calls a function with the arguments (first first) and leaves the result.
std::string Call(const std::string& function, std::initializer_list<std::string> args = {}) {
    std::string code;
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) code += *it;
    return code + "    call.i " + function + " " + std::to_string(args.size()) + "\n";
}
std::string Print(const std::string& value) { return value + "    call.i show_debug_message 1\n    popz.v\n"; }
std::string Discard(const std::string& value) { return value + "    popz.v\n"; }

// A game whose one instance runs code at creation between "begin" and
// "end" lines, then ends the game (unless other code of the game ends it).
std::string Game(const std::string& create, const std::string& extra = "", const std::string& otherCode = "",
                 const std::string& objectEvents = "") {
    return "[header]\nversion = 15\nwindow = 64 48\n" + extra + "[asm]\n.code create\n" + Print(Text("begin")) +
           create + Print(Text("end")) + (otherCode.empty() ? Discard(Call("game_end")) : "") + "    exit.i\n" +
           otherCode + "[object obj_main]\nevent create 0 = create\n" + objectEvents +
           "[room room_one]\ninstance = obj_main 0 0\n";
}

// The package's extension: the library's functions by shape.
const char kExtension[] =
    "[extension testext]\nfolder = \"testext\"\nclass = \"\"\n"
    "file = \"testext.dll\" kind = 1 init = ext_init final = ext_final\n"
    "function = digits0 digits0 real\n"
    "function = digits1 digits1 real real\n"
    "function = digits2 digits2 real real real\n"
    "function = digits3 digits3 real real real real\n"
    "function = digits4 digits4 real real real real real\n"
    "function = digits5 digits5 real real real real real real\n"
    "function = digits8 digits8 real real real real real real real real real\n"
    "function = weigh16 weigh16 real real real real real real real real real real real real real real real real real\n"
    "function = list16 list16 string real real real real real real real real real real real real real real real real\n"
    "function = greet greet string\n"
    "function = nothing nothing string\n"
    "function = length length real string\n"
    "function = shout shout string string\n"
    "function = mix mix string string real string real\n"
    "function = scale scale real real string\n"
    "function = init_calls init_calls real\n"
    "function = ext_init ext_init real\n"
    "function = ext_final ext_final real\n";

class ExtensionGame : public RunnerExecutableTest {
protected:
    void SetUp() override {
        RunnerExecutableTest::SetUp();
        if (IsSkipped()) return;
        PlaceLibrary("testext.so");
    }

    void PlaceLibrary(const std::string& name) {
        std::error_code error;
        std::filesystem::copy_file(TEST_EXTENSION_LIBRARY, Path(name), error);
        ASSERT_FALSE(error) << TEST_EXTENSION_LIBRARY << ": " << error.message();
    }

    ProgramOutcome Run(const std::string& game, std::vector<std::string> switches = {}) {
        EXPECT_TRUE(Write(game, "game.win"));
        switches.push_back("-game");
        switches.push_back("game.win");
        return RunRunner(switches);
    }

    // The lines the game printed between its "begin" and "end".
    static std::vector<std::string> Printed(const std::string& output) {
        std::vector<std::string> lines = OutputLines(output), printed;
        bool inside = false;
        for (const std::string& line : lines) {
            if (line == "end") break;
            if (inside) printed.push_back(line);
            if (line == "begin") inside = true;
        }
        return printed;
    }

    // Of those, the ones that are answers: error reports print between them.
    static std::vector<std::string> Answers(const std::string& output) {
        std::vector<std::string> answers;
        for (const std::string& line : Printed(output))
            if (line == "-1" || line == "0") answers.push_back(line);
        return answers;
    }

    static bool Has(const std::string& output, const std::string& text) {
        return output.find(text) != std::string::npos;
    }
};

std::string EveryShape() {
    std::vector<std::string> reals;
    std::string code = Print(Call("init_calls")) + Print(Call("digits0")) + Print(Call("digits1", {Real(5)})) +
                       Print(Call("digits2", {Real(1), Real(2)})) + Print(Call("digits3", {Real(1), Real(2), Real(3)})) +
                       Print(Call("digits4", {Real(1), Real(2), Real(3), Real(4)})) +
                       Print(Call("digits5", {Real(1), Real(2), Real(3), Real(4), Real(5)})) +
                       Print(Call("digits8", {Real(1), Real(2), Real(3), Real(4), Real(5), Real(6), Real(7), Real(8)}));
    std::string sixteen;
    for (int i = 16; i >= 1; --i) sixteen += Real(i);
    code += Print(sixteen + "    call.i weigh16 16\n") + Print(sixteen + "    call.i list16 16\n");
    code += Print(Call("greet")) + Print(Call("nothing")) + Print(Call("length", {Text("four")})) +
            Print(Call("shout", {Text("quiet")})) + Print(Call("mix", {Text("a"), Real(1.5), Text("b"), Real(2)})) +
            Print(Call("scale", {Real(3), Text("k")}));
    return code;
}

TEST_F(ExtensionGame, EveryCallShapeOfAPackagesLibraryAnswersWithItsArgumentsInOrder) {
    ProgramOutcome r = Run(Game(EveryShape(), kExtension));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Argument i of weigh16 is i + 1, weighed by 2 to the i: 15 * 2^16 + 1.
    std::vector<std::string> expected = {"1",          "7",          "5",
                                         "12",         "123",        "1234",
                                         "12345",      "12345678",   "983041",
                                         "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16",
                                         "hello from the library",   "",
                                         "4",          "QUIET",      "a|1.5|b|2",
                                         "3000"};
    EXPECT_EQ(Printed(r.output), expected) << r.output;
    // The finalisation function runs once the game has ended.
    size_t end = r.output.find("\nend\n");
    size_t final = r.output.find("library final called");
    ASSERT_NE(final, std::string::npos) << r.output;
    EXPECT_GT(final, end);
    EXPECT_EQ(r.output.find("library final called", final + 1), std::string::npos) << "once";
}

TEST_F(ExtensionGame, TheExtSwitchTurnsEveryCallIntoANoOpThatAnswersZero) {
    ProgramOutcome r =
        Run(Game(Print(Call("init_calls")) + Print(Call("digits2", {Real(1), Real(2)})) + Print(Call("greet")),
                 kExtension),
            {"-ext"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Printed(r.output), (std::vector<std::string>{"0", "0", "0"})) << r.output;
    EXPECT_FALSE(Has(r.output, "library final called")) << r.output;
}

TEST_F(ExtensionGame, LibraryIsAlsoFoundUnderItsLibName) {
    ASSERT_EQ(unlink(Path("testext.so").c_str()), 0);
    PlaceLibrary("libtestext.so");
    ProgramOutcome r = Run(Game(Print(Call("digits2", {Real(4), Real(2)})), kExtension));
    EXPECT_EQ(Printed(r.output), (std::vector<std::string>{"42"})) << r.output;
}

TEST_F(ExtensionGame, AMissingInitialisationFunctionStopsTheGameBeforeItsFirstRoom) {
    std::string extension = kExtension;
    extension.replace(extension.find("init = ext_init"), 15, "init = no_such_init");
    ProgramOutcome r = Run(Game(Print(Text("created")), extension));
    EXPECT_NE(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Has(r.output, "Could not locate initialization function no_such_init")) << r.output;
    EXPECT_FALSE(Has(r.output, "created")) << r.output;
}

TEST_F(ExtensionGame, AnInitialisationScriptOfTheSameNameRunsInsteadOfTheLibrary) {
    // A script wins over an extension function of the same name, in the
    // passes and in calls from game code.
    std::string game = Game(Print(Call("init_calls")) + Discard(Call("ext_init")), kExtension);
    game += "[asm]\n.script ext_init\n" + Print(Text("script init")) + "    push.e 0\n    conv.i.v\n    ret.v\n";
    ProgramOutcome r = Run(game);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Has(r.output, "script init\nbegin\n0\nscript init\nend")) << r.output;
}

// What the external_* builtins do, one table row per form.
TEST_F(ExtensionGame, ExternalBuiltinsDefineAndCallLibraryFunctions) {
    std::string dll = Text("testext.dll");
    auto define = [&](const std::string& name, std::initializer_list<std::string> rest) {
        std::vector<std::string> args = {dll, Text(name)};
        args.insert(args.end(), rest);
        std::string code;
        for (auto it = args.rbegin(); it != args.rend(); ++it) code += *it;
        return code;
    };
    const std::string real = Real(0), string = Real(1);
    struct Case {
        const char* what;
        std::string code;
        std::vector<std::string> printed;
    } cases[] = {
        {"external_define with n types, external_call with the index",
         Discard(define("digits2", {real, real, Real(2), real, real}) + "    call.i external_define 7\n" +
                 "    pop.v.v global.f\n    push.v global.f\n") +
             Print(Call("external_call", {"    push.v global.f\n", Real(3), Real(4)})),
         {"34"}},
        {"external_define with five arguments and n = 0",
         Print(Call("external_call", {define("digits0", {real, real, Real(0)}) + "    call.i external_define 5\n"})),
         {"7"}},
        {"the numbered forms",
         Print(Call("external_call0", {define("greet", {string}) + "    call.i external_define0 3\n"})) +
             Print(Call("external_call1", {define("shout", {string, string}) + "    call.i external_define1 4\n",
                                           Text("abc")})) +
             Print(Call("external_call4", {define("mix", {string, real, string, real, string}) +
                                               "    call.i external_define4 7\n",
                                           Text("x"), Real(1), Text("y"), Real(2)})) +
             Print(Call("external_call5", {define("digits5", {real}) + "    call.i external_define5 3\n", Real(9),
                                           Real(8), Real(7), Real(6), Real(5)})) +
             Print(Call("external_call8", {define("digits8", {real}) + "    call.i external_define8 3\n", Real(1),
                                           Real(1), Real(2), Real(2), Real(3), Real(3), Real(4), Real(4)})),
         {"hello from the library", "ABC", "x|1|y|2", "98765", "11223344"}},
        {"wrong argument counts do nothing; external_free unloads",
         define("digits1", {real, real}) + "    call.i external_define1 4\n    pop.v.v global.g\n" +
             Print(Call("external_call", {"    push.v global.g\n"})) +
             Print(Call("external_call", {"    push.v global.g\n", Real(6)})) +
             Discard(Call("external_free", {dll})) +
             Print(Call("external_call", {"    push.v global.g\n", Real(6)})) +
             // A new definition loads the library again.
             Print(Call("external_call1", {define("digits1", {real, real}) + "    call.i external_define1 4\n",
                                           Real(6)})),
         {"0", "6", "0", "6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramOutcome r = Run(Game(c.code));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(Printed(r.output), c.printed) << r.output;
    }
}

TEST_F(ExtensionGame, ALibraryThatAsksForCallbacksPostsAnAsynchronousEvent) {
    std::string dll = Text("testext.dll");
    std::string code =
        // Defined with no arguments, it still receives the four entry points.
        Discard(Real(0) + Text("theRegisterCallbacksHere") + dll + "    call.i external_define0 3\n") +
        Discard(Call("external_call1", {Real(0) + Real(0) + Text("post_event") + dll + "    call.i external_define1 4\n",
                                        Real(70)}));
    std::string onEvent = ".code on_async\n" +
                          Print(Call("ds_map_find_value", {"    push.v builtin.async_load\n", Text("source")})) +
                          Print(Call("ds_map_find_value", {"    push.v builtin.async_load\n", Text("value")})) +
                          Print(Call("ds_map_find_value", {"    push.v builtin.async_load\n", Text("note")})) +
                          Discard(Call("game_end")) + "    exit.i\n";
    // The game ends in the event instead of at creation.
    ProgramOutcome r = Run(Game(code, "", onEvent, "event other 70 = on_async\n"));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Posted during the creation code, raised in the next frame's asynchronous stage.
    size_t end = r.output.find("\nend\n");
    size_t event = r.output.find("\nlibrary\n42\nposted\n");
    ASSERT_NE(event, std::string::npos) << r.output;
    EXPECT_GT(event, end) << r.output;
}

// Calls that cannot happen answer -1 or 0 and say why, in the game's error
// output; the game goes on ("-noerrors": no dialog makes them fatal).
TEST_F(ExtensionGame, CallsThatCannotHappenAnswerAndSayWhy) {
    std::string dll = Text("testext.dll");
    auto defineCall = [&](const std::string& pushes, int argc) {
        return Print(pushes + "    call.i external_define " + std::to_string(argc) + "\n");
    };
    std::string seventeen;
    for (int i = 0; i < 17; ++i) seventeen += Real(0);
    std::string code =
        Print(Real(0) + Text("greet") + Text("absent.dll") + "    call.i external_define0 3\n") +
        Print(Real(0) + Text("no_such_function") + dll + "    call.i external_define0 3\n") +
        Print(Call("digits1", {Text("not a number")})) + Print(Call("shout", {Real(3)})) +
        // Six arguments with n = 0; seventeen argument types; a string type among five.
        defineCall(Real(0) + Real(0) + Real(0) + Real(0) + Text("digits0") + dll, 6) +
        defineCall(seventeen + Real(17) + Real(0) + Real(0) + Text("weigh16") + dll, 22) +
        defineCall(Real(0) + Real(0) + Real(1) + Real(0) + Real(0) + Real(5) + Real(0) + Real(0) + Text("digits5") + dll,
                   10);
    ProgramOutcome r = Run(Game(code, kExtension), {"-noerrors"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Answers(r.output), (std::vector<std::string>{"-1", "-1", "0", "0", "0", "0", "0"})) << r.output;
    for (const char* message :
         {"Could not find the library absent.dll in the game's folder", "has no function no_such_function",
          "Error defining an external function.", "External function argument should be a number",
          "External function argument should be a string", "Wrong number of arguments to external_define()",
          "DLL functions can have at most 16 arguments",
          "DLL functions with more than 4 arguments cannot have string arguments"})
        EXPECT_TRUE(Has(r.output, message)) << message << "\n" << r.output;
}

// A library is loaded only from the game's own folder: names that lead out
// of it are refused even when the file they name exists.
TEST_F(ExtensionGame, LibrariesOutsideTheGamesFolderAreNotLoaded) {
    ASSERT_EQ(mkdir(Path("game").c_str(), 0755), 0);
    std::string code;
    for (const std::string& name : {std::string("../testext.dll"), Path("testext.dll"), std::string("..\\testext.dll")})
        code += Print(Real(1) + Text("greet") + Text(name) + "    call.i external_define0 3\n");
    ASSERT_TRUE(Write(Game(code), "game/game.win"));
    ProgramOutcome r = RunRunner({"-noerrors", "-game", "game/game.win"});
    EXPECT_EQ(Answers(r.output), (std::vector<std::string>{"-1", "-1", "-1"})) << r.output;
    EXPECT_FALSE(Has(r.output, "hello from the library")) << r.output;
}

// Without external calls (the package's option flag, or "-steam") the
// external_* names do not exist, so code that calls them cannot be bound.
TEST_F(ExtensionGame, ExternalCallsOffRemovesTheBuiltins) {
    struct Case {
        const char* what;
        std::string header;
        std::vector<std::string> switches;
    } cases[] = {{"option flag 0x1000", "option_flags = 0x1000\n", {}}, {"-steam", "", {"-steam"}}};
    std::string code = Print(Real(0) + Text("greet") + Text("testext.dll") + "    call.i external_define0 3\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string game = Game(code);
        game.insert(game.find("[asm]"), "[header]\n" + c.header);
        ProgramOutcome r = Run(game, c.switches);
        EXPECT_NE(r.exitCode, 0) << r.output;
        EXPECT_TRUE(Has(r.output, "external_define0")) << r.output;
        EXPECT_FALSE(Has(r.output, "\nbegin\n")) << r.output;
    }
    // The extension package's own functions still call their library.
    ProgramOutcome r = Run(Game(Print(Call("digits2", {Real(4), Real(2)})), std::string(kExtension) +
                                    "[header]\noption_flags = 0x1000\n"));
    EXPECT_EQ(Printed(r.output), (std::vector<std::string>{"42"})) << r.output;
}

// The calling-convention constants go with the external calls: a package
// whose header forbids them has neither name, one that does not has both.
TEST_F(ExtensionGame, TheCallingConventionsGoWithTheExternalCalls) {
    std::string code = Print(Call("asset_get_index", {Text("dll_cdecl")})) +
                       Print(Call("asset_get_index", {Text("dll_stdcall")}));
    ProgramOutcome r = Run(Game(code, "option_flags = 0x1000\n"));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Printed(r.output), (std::vector<std::string>{"-1", "-1"})) << r.output;
    r = Run(Game(code));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Printed(r.output), (std::vector<std::string>{"0", "1"})) << r.output;
}

// Functions that are found by name but reach no code answer real 0: those of
// a file without code, of a file of another kind, and one with more
// arguments than a call can carry. A package of the other platform's folder
// is dropped whole, so its names fall back to the builtins.
TEST_F(ExtensionGame, FunctionsThatReachNoCodeAnswerZero) {
    std::string twenty;
    for (int i = 0; i < 20; ++i) twenty += " real";
    std::string extension = "[extension other]\nfolder = \"QuibGames\"\nfile = \"testext.dll\"\n"
                            "function = show_debug_message greet string string\n"
                            "[extension mine]\nfolder = \"mine\"\nfile = \"none.js\" kind = 4\n"
                            "function = nocode nocode real\n"
                            "file = \"x.bin\" kind = 7\nfunction = otherkind digits0 real\n"
                            "file = \"testext.dll\"\nfunction = wide weigh16 real" + twenty + "\n";
    std::string code = Print(Call("nocode")) + Print(Call("otherkind"));
    std::string wideCall;
    for (int i = 0; i < 20; ++i) wideCall += Real(1);
    code += Print(wideCall + "    call.i wide 20\n");
    ProgramOutcome r = Run(Game(code, extension));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // "begin" itself printed through the builtin, not the library's greet.
    EXPECT_EQ(Printed(r.output), (std::vector<std::string>{"0", "0", "0"})) << r.output;
}

// Damaged extension chunks stop the start-up with the loader's reason.
class ExtensionChunk : public GameRunTest {};

TEST_F(ExtensionChunk, DamagedChunksAreRefused) {
    struct Case {
        const char* what;
        std::string chunk;
        const char* reason;
    } cases[] = {
        {"more packages than the chunk holds", "[chunk EXTN]\nword = 0x7FFFFFFF\n", "extension packages"},
        {"a package beyond the file", "[chunk EXTN]\nword = 1 0x7FFFFF00\n", "extension package"},
        {"an id past the bound", "[extension e]\nfile = \"x.dll\"\nfunction = f f real id = 200000\n",
         "the id 200000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Start("[header]\nversion = 15\n" + c.chunk + "[room r]\n"));
        EXPECT_NE(std::string(Loader_Error()).find(c.reason), std::string::npos) << Loader_Error();
        Finish();
    }
}

}  // namespace
}  // namespace gamerun
