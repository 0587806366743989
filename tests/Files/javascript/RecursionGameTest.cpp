// Games whose script calls itself without end, through each way a call can
// be made: a plain call, a function value, a method, a constructor, the
// callbacks of the library's array methods, accessors and conversions.
// Every one ends with the stack-overflow report at the same call-depth
// limit, and winds up as a plain script call's overflow does.
#include "support/GameRunFixture.h"
#include "Files/javascript/ObjectRuntimeScript.h"

#include <string>
#include <vector>

#include "Files/Code/VM.h"

namespace gamerun {
namespace {

using namespace jsasm;
using jsasm::Log;  // the assembler helper, not the fixture's log

struct RecursionPath {
    const char* what;
    // The body of script 0, "recurse", which makes the call again; it runs
    // with this as whatever the path gives it.
    std::string recurse;
    // Room code that starts the recursion (with recurse's function object,
    // Ref(0), in local f).
    std::string start;
    // Each level is a run of its own, started by a builtin on the native
    // stack; else a script frame in the one run.
    bool nestsRuns = true;
};

const std::string kThis = Call("@@This@@", 0);
// receiver.name(args): the this-value, then the callee, on top of the arguments.
std::string Method(const std::string& receiver, const std::string& name, const std::string& args, int argc) {
    return args + receiver + receiver + "    push.v -9." + name + "\n    call.v " + std::to_string(argc) + "\n";
}
std::string ArrayOf(int a, int b) { return Num(a) + Num(b) + Call("@@NewArray@@", 2); }
// An object with the function in f as its accessor's getter or setter.
std::string WithAccessor(const char* kind, const char* name) {
    const std::string descriptor = "    push.v local.f\n" + Str(kind) + Call("@@NewObject@@", 2);
    return Method("    push.v -11.Object\n", "defineProperty", descriptor + Str(name) + Call("@@NewObject@@", 0), 3);
}

std::vector<RecursionPath> Paths() {
    const std::string self = Ref(0);
    // Each array method's callback calls the same method on a new array.
    auto arrayMethod = [&](const char* name) {
        std::string again = Method(ArrayOf(1, 2), name, self, 1) + "    popz.v\n";
        return RecursionPath{name, again + Num(0) + "    ret.v\n", again};
    };
    std::vector<RecursionPath> paths = {
        {"a plain script call", Call("recurse", 0) + "    ret.v\n", Call("recurse", 0) + "    popz.v\n", false},
        {"a function value", Undefined() + self + "    call.v 0\n    ret.v\n",
         Undefined() + "    push.v local.f\n    call.v 0\n    popz.v\n", false},
        {"a method", Method(kThis, "again", "", 0) + "    ret.v\n",
         Method("    push.v local.f\n" + Str("again") + Call("@@NewObject@@", 2), "again", "", 0) + "    popz.v\n",
         false},
        {"a constructor", self + Call("@@new@@", 1) + "    popz.v\n    exit.i\n",
         "    push.v local.f\n" + Call("@@new@@", 1) + "    popz.v\n"},
        {"Function.prototype.call", Method(self, "call", Undefined(), 1) + "    ret.v\n",
         Method("    push.v local.f\n", "call", Undefined(), 1) + "    popz.v\n"},
        {"Function.prototype.apply", Method(self, "apply", Call("@@NewArray@@", 0) + Undefined(), 2) + "    ret.v\n",
         Method("    push.v local.f\n", "apply", Call("@@NewArray@@", 0) + Undefined(), 2) + "    popz.v\n"},
        {"a getter", kThis + "    push.v -9.g\n    ret.v\n", WithAccessor("get", "g") + "    push.v -9.g\n    popz.v\n"},
        {"a setter", Num(1) + kThis + "    pop.v.v -9.s\n    exit.i\n",
         Num(1) + WithAccessor("set", "s") + "    pop.v.v -9.s\n"},
        // this + 1 converts this through its valueOf.
        {"a conversion", kThis + Num(1) + "    add.v.v obj\n    ret.v\n",
         "    push.v local.f\n" + Str("valueOf") + Call("@@NewObject@@", 2) + Num(1) + "    add.v.v obj\n    popz.v\n"},
    };
    for (const char* name : {"sort", "forEach", "map", "filter", "some", "every", "reduce"})
        paths.push_back(arrayMethod(name));
    return paths;
}

class RecursionGame : public GameRunTest {
protected:
    // Plays the path; what the room code logged around the recursion.
    std::string Play(const RecursionPath& path) {
        const std::string main =
            "    .locals f\n" + Ref(0) + "    pop.v.v local.f\n" + Log(Str("start")) + path.start + Log(Str("after"));
        EXPECT_TRUE(Start(Game(".script recurse\n" + path.recurse, main)));
        Frames(2);
        return Take();
    }
    // The room code's run ends with the report, as the game does: what
    // follows the call never runs.
    void PlayToTheOverflow(const RecursionPath& path, const std::string& report) {
        EXPECT_EQ(Play(path), "start;");
        const std::string text = g_LastError && g_LastError->text ? g_LastError->text : "";
        EXPECT_NE(text.find(report), std::string::npos) << text;
        EXPECT_FALSE(g_RunningFlag) << "the game goes on after the report";
        Finish();
        g_ErrorTerminating = false;
    }
    void TearDown() override {
        g_VMCallDepthLimit = m_depthLimit;
        GameRunTest::TearDown();
    }
    const int32_t m_depthLimit = g_VMCallDepthLimit;
};

// The limit is set below the number of runs that may nest on the native
// stack, so that every path reaches it: each script call and each run a
// builtin starts is one level.
TEST_F(RecursionGame, EveryCallPathEndsWithTheStackOverflowAtTheSameDepth) {
    g_VMCallDepthLimit = 150;
    for (const RecursionPath& path : Paths()) {
        SCOPED_TRACE(path.what);
        PlayToTheOverflow(path, "Stack overflow... in gml_Script_recurse at call depth 150\n");
    }
}

// At the runner's own limits the runs that builtins start, each on the
// native stack below the last, end before that stack does (the sanitizers'
// larger frames included), with the same report and the same end.
TEST_F(RecursionGame, NestedRunsEndBeforeTheNativeStackDoes) {
    for (const RecursionPath& path : Paths()) {
        if (!path.nestsRuns) continue;
        SCOPED_TRACE(path.what);
        PlayToTheOverflow(path, "Stack overflow... in gml_Script_recurse at call depth ");
    }
}

// Played by the runner itself at its own limits, headless: a plain call's
// recursion and a function value's end alike, with the report on the
// standard error and the exit status of an interpreter error, and the
// function value's frames (each with its locals and arguments objects on
// the heap) stay within bounded memory on the way.
class RecursionRunnerGame : public RunnerExecutableTest {};

#if defined(__SANITIZE_ADDRESS__)
#define RECURSION_UNDER_SANITIZERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RECURSION_UNDER_SANITIZERS 1
#endif
#endif

TEST_F(RecursionRunnerGame, RunawayRecursionEndsTheGameInBoundedMemory) {
#ifdef RECURSION_UNDER_SANITIZERS
    // The sanitizers' allocator keeps what is freed and pads what is not:
    // its figures say nothing of the runner's, and a hundred thousand
    // calls of a function value take minutes under it.
    GTEST_SKIP() << "memory is measured on the release build";
#endif
    // Several times what the deepest recursion allowed holds; an unchecked
    // one passes it on its way to all the memory there is.
    constexpr long kBoundKilobytes = 3L * 1024 * 1024;
    const std::string report =
        "Stack overflow... in gml_Script_recurse at call depth " + std::to_string(g_VMCallDepthLimit) + "\n";
    for (const RecursionPath& path : {Paths()[0], Paths()[1]}) {
        SCOPED_TRACE(path.what);
        ASSERT_TRUE(Write(Game(".script recurse\n" + path.recurse,
                               "    .locals f\n" + Ref(0) + "    pop.v.v local.f\n" + path.start),
                          "game.win"));
        ProgramOutcome r = RunRunnerApartMeasuringPeak({"-headless", "-game", "game.win"});
        EXPECT_EQ(r.exitCode, 255) << r.errors;
        EXPECT_NE(r.errors.find(report), std::string::npos) << r.errors.substr(0, 2000);
        EXPECT_GT(r.peakKilobytes, 0);
        EXPECT_LT(r.peakKilobytes, kBoundKilobytes);
    }
}

}  // namespace
}  // namespace gamerun
