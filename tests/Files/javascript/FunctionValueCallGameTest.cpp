// Calls through a function value or a method give back their locals
// (activation) and arguments objects when they return, unless something
// else came to hold them: a closure made in the call, the arguments object
// returned or stored, thrown, or reached by a getter. Games compiled for the
// object runtime, played through the real start-up and frame loop.
#include "support/GameRunFixture.h"
#include "Files/javascript/HeldMemory.h"
#include "Files/javascript/ObjectRuntimeScript.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "Files/Debug/Debug_Watch.h"
#include "Platform/MemoryManager.h"
#include "support/FileContents.h"

namespace gamerun {
namespace {

using namespace jsasm;
using jsasm::Log;  // the assembler helper, not the fixture's log

// A debugger's watch run where the game calls t_watch: global.saved =
// arguments, in the running code's place.
void T_Watch(RValue&, CInstance*, CInstance*, int, RValue*) {
    DebugWatch watch;
    for (uint32_t word : {0xC005FFF9u, 0xA00186A0u, 0x4555FFFBu, 0xA0000000u}) {  // push.v local #0; pop.v.v global.saved
        for (int b = 0; b < 4; ++b) watch.bytecode.push_back(uint8_t(word >> (8 * b)));
    }
    watch.variables.push_back({"saved", {8}});
    RValue out;
    Debug_EvaluateWatch(watch, &out);
    RValue_Free(&out);
}

class FunctionValueCallGame : public GameRunTest {
protected:
    void AddTestBuiltins() override {
        Function_Add("t_held", T_Held, 0, false);
        Function_Add("t_watch", T_Watch, 0, false);
    }
    void SetUp() override {
        GameRunTest::SetUp();
        Held().clear();
    }
    // words: scripts written word by word (WordScript), which come first.
    std::string Play(const std::string& scripts, const std::string& main, const std::string& words = "") {
        EXPECT_TRUE(Start(Game(scripts, main) + words));
        Frames(1);
        return Take();
    }
};

// A member of the value the code leaves.
std::string Member(const std::string& value, const std::string& name) { return value + "    push.v -9." + name + "\n"; }

// Calls of other function values between a call and the use of what it
// left: activations, arguments objects and their storage that went back
// are taken again and written over.
std::string Churn(const std::string& tag) {
    Expr e;
    return kStartI + Repeat(tag, 300, e.Apply("    push.v global.churn\n", {"    push.v local.i\n", Num(7)}) +
                                          "    popz.v\n");
}
// churn(a, b): reads its arguments through its arguments object and keeps
// values in its own locals.
const std::string kChurnScript =
    ".script churn\n    .locals arguments a b\n    push.v builtin.argument0\n    pop.v.v local.a\n" +
    Member(kArguments, "length") + Element(kArguments, Num(1)) + "    add.v.v\n    push.v local.a\n"
    "    add.v.v\n    pop.v.v local.b\n    push.v local.b\n    ret.v\n";

// A closure made in a call of a function value holds that call's
// activation: after the call returned, and after other calls have reused
// every activation and arguments object that went back, it still reads the
// maker's local and the maker's argument (through the maker's arguments
// object). A call of the same maker that made no closure gave its objects
// back meanwhile.
TEST_F(FunctionValueCallGame, AClosureKeepsTheActivationOfTheCallThatMadeIt) {
    // Script 0, adder(y) = base + x + y, made by maker(x): base is the
    // maker's local cell 1 (cell 0 holds its call's arguments object), found
    // outwards through the scope chain; x is the maker's argument one scope
    // out.
    const std::string adder = WordScript(
        "adder", "word 0xC005FFF4 int 0xA00186A1\n" + PushArgumentScope(1, 0) + kWordAdd + kWordArgument0 + kWordAdd +
                     kWordReturn);
    const std::string scripts =
        // maker(x, keep): base = x * 10; keep ? adder : x
        ".script maker\n    .locals arguments base\n    push.v builtin.argument0\n    push.i 10\n    mul.i.v\n"
        "    pop.v.v local.base\n    push.v builtin.argument1\n    push.e 0\n    set.i.v eq\n    bf make\n"
        "    push.v builtin.argument0\n    ret.v\nmake:\n" + Ref(0) + "    ret.v\n" + kChurnScript;
    Expr e;
    const std::string maker = "    push.v local.maker\n";
    const std::string main =
        "    .locals i maker a b n\n" + Ref(2) + "    pop.v.v global.churn\n" + Ref(1) + "    pop.v.v local.maker\n" +
        e.Apply(maker, {Num(3), Num(1)}) + "    pop.v.v local.a\n" + e.Apply(maker, {Num(4), Num(0)}) +
        "    pop.v.v local.n\n" + e.Apply(maker, {Num(5), Num(1)}) + "    pop.v.v local.b\n" + Churn("first") +
        Log(e.Apply("    push.v local.a\n", {Num(1)})) + Log(e.Apply("    push.v local.b\n", {Num(2)})) +
        Log("    push.v local.n\n") + Churn("second") + Log(e.Apply("    push.v local.a\n", {Num(0)})) +
        Log(e.Apply("    push.v local.b\n", {Num(0)}));
    EXPECT_EQ(Play(scripts, e.Locals() + main, adder), "34;57;4;33;55;");
}

// An arguments object the called code lets out (returned, stored in a
// global, thrown, held in a closure's scope) stays what it was after the
// call returned and other calls reused what theirs gave back.
TEST_F(FunctionValueCallGame, AnArgumentsObjectLetOutOfItsCallStays) {
    const std::string scripts =
        ".script give\n    .locals arguments\n" + kArguments + "    ret.v\n"
        ".script keep\n    .locals arguments\n" + kArguments + "    pop.v.v global.kept\n" + Num(0) + "    ret.v\n"
        // throw_down(n): n == 0 ? throw arguments : throw_down(n - 1), through a function value
        ".script throw_down\n    .locals arguments\n    push.v builtin.argument0\n    push.e 0\n    set.i.v eq\n"
        "    bf deeper\n" + kArguments + Call("@@throw@@", 1) + "    ret.v\ndeeper:\n    push.v builtin.argument0\n"
        "    push.e 1\n    sub.i.v\n" + Undefined() + "    push.v global.thrower\n    call.v 1\n    ret.v\n" +
        kChurnScript;
    Expr e;
    const std::string main =
        "    .locals i g\n" + Ref(3) + "    pop.v.v global.churn\n" + Ref(2) + "    pop.v.v global.thrower\n" +
        e.Apply(Ref(0), {Num(7), Num(8), Num(9)}) + "    pop.v.v local.g\n" + e.Apply(Ref(1), {Num(11), Num(12)}) +
        "    popz.v\n" + Churn("first") + Log(Member("    push.v local.g\n", "length")) +
        Log(Element("    push.v local.g\n", Num(0))) + Log(Element("    push.v local.g\n", Num(2))) +
        Log(Member("    push.v global.kept\n", "length")) + Log(Element("    push.v global.kept\n", Num(1))) +
        Try("thrown", e.Apply("    push.v global.thrower\n", {Num(100)}) + "    popz.v\n",
            Churn("caught") + Log(Member("    push.v local.e\n", "length")) +
                Log(Element("    push.v local.e\n", Num(0))),
            "");
    EXPECT_EQ(Play(scripts, e.Locals() + main), "3;7;9;2;12;1;0;");
}

// A debugger's watch run in a call reads that call's locals: what it stores
// of them (the call's arguments object, which the call's own code only read
// a member of) stays after the call returned.
TEST_F(FunctionValueCallGame, WhatADebuggersWatchTakesFromACallStays) {
    const std::string scripts = ".script watched\n    .locals arguments\n" + Element(kArguments, Num(0)) + "    popz.v\n" +
                                Call("t_watch", 0) + "    popz.v\n" + Num(0) + "    ret.v\n" + kChurnScript;
    Expr e;
    const std::string main = "    .locals i\n" + Ref(1) + "    pop.v.v global.churn\n" +
                             e.Apply(Ref(0), {Num(41), Num(42)}) + "    popz.v\n" + Churn("after") +
                             Log(Element("    push.v global.saved\n", Num(1))) +
                             Log(Member("    push.v global.saved\n", "length"));
    EXPECT_EQ(Play(scripts, e.Locals() + main), "42;2;");
}

// Calls of function values that recurse, throw through several frames
// (each giving its objects back as the throw passes) and are made by the
// library (Function.prototype.call) all read their own arguments, through
// more nested calls than the objects kept for reuse.
TEST_F(FunctionValueCallGame, NestedRecursiveAndUnwoundCallsReadTheirOwnArguments) {
    const std::string scripts =
        // sum(n) = n == 0 ? 0 : arguments[0] + sum(n - 1), through a function value
        ".script sum\n    .locals arguments\n    push.v builtin.argument0\n    push.e 0\n    set.i.v eq\n    bf more\n" +
        Num(0) + "    ret.v\nmore:\n" + Element(kArguments, Num(0)) + "    push.v builtin.argument0\n"
        "    push.e 1\n    sub.i.v\n" + Undefined() + "    push.v global.sum\n    call.v 1\n    add.v.v\n    ret.v\n"
        // fall(n) = n == 0 ? throw "bottom" : fall(n - 1)
        ".script fall\n    push.v builtin.argument0\n    push.e 0\n    set.i.v eq\n    bf fall_more\n" + Str("bottom") +
        Call("@@throw@@", 1) + "    ret.v\nfall_more:\n    push.v builtin.argument0\n    push.e 1\n    sub.i.v\n" + Undefined() +
        "    push.v global.fall\n    call.v 1\n    ret.v\n";
    Expr e;
    const std::string sum = "    push.v global.sum\n";
    const std::string main =
        Ref(0) + "    pop.v.v global.sum\n" + Ref(1) + "    pop.v.v global.fall\n" + Log(e.Apply(sum, {Num(300)})) +
        Try("fell", e.Apply("    push.v global.fall\n", {Num(200)}) + "    popz.v\n", Log("    push.v local.e\n"), "") +
        Log(e.Apply(sum, {Num(10)})) + Log(e.Method(sum, "call", {Undefined(), Num(20)}));
    EXPECT_EQ(Play(scripts, e.Locals() + main), "45150;bottom;55;210;");
}

// A million calls in one event, each way a call of a function value is
// made, leave the memory in use where ten thousand left it: each call's
// objects went back when it returned. The manager's own count is read in
// the middle of the event, after 10,000 calls and after 1,000,000.
TEST_F(FunctionValueCallGame, AMillionCallsInOneEventHoldNoMoreThanTenThousand) {
    Expr e;
    const std::string plainBody = "    push.v builtin.argument0\n    push.v builtin.argument1\n    add.v.v\n    ret.v\n";
    const std::string args = "    push.v local.i\n" + Num(2);
    const std::string f = "    push.v local.f\n";
    const std::vector<std::string> iAnd2 = {"    push.v local.i\n", Num(2)};
    struct Way {
        const char* what;
        std::string body;                               // of script 0, f(a, b) = a + b one way or another
        std::function<std::string(const std::string&)> call;  // leaves f(i, 2); tag names its labels
    } ways[] = {
        {"a function value", plainBody, [&](const std::string&) { return e.Apply(f, iAnd2); }},
        {"a method", plainBody, [&](const std::string&) { return e.Method("    push.v local.o\n", "f", iAnd2); }},
        {"reading arguments",
         "    .locals arguments\n" + Element(kArguments, Num(0)) + Element(kArguments, Num(1)) + "    add.v.v\n" +
             Member(kArguments, "length") + "    sub.v.v\n    push.e 2\n    add.i.v\n    ret.v\n",
         [&](const std::string&) { return e.Apply(f, iAnd2); }},
        {"reading arguments by scope", "", [&](const std::string&) { return e.Apply(f, iAnd2); }},
        {"Function.prototype.call", plainBody,
         [&](const std::string&) { return e.Method(f, "call", {Undefined(), "    push.v local.i\n", Num(2)}); }},
        // try { r = f(i, 2) } catch (e) { r = e }; r: f throws a + b
        {"throwing", plainBody.substr(0, plainBody.size() - 10) + Call("@@throw@@", 1) + "    ret.v\n",
         [&](const std::string& tag) {
             return Try(tag, e.Apply(f, iAnd2) + "    pop.v.v local.r\n", "    push.v local.e\n    pop.v.v local.r\n",
                        "") +
                    "    push.v local.r\n";
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        Held().clear();
        const std::string some = way.call("some_try") + "    pop.v.v local.r\n";
        const std::string many = way.call("many_try") + "    pop.v.v local.r\n";
        const std::string main = "    .locals i f o r\n" + Ref(0) + "    pop.v.v local.f\n    push.v local.f\n" +
                                 Str("f") + Call("@@NewObject@@", 2) + "    pop.v.v local.o\n" + kStartI +
                                 Repeat("some", 10000, some) + Call("t_held", 0) + "    popz.v\n" +
                                 Repeat("many", 1000000, many) + Call("t_held", 0) + "    popz.v\n" +
                                 Log("    push.v local.r\n");
        // Without a body f is written word by word: it reads both arguments
        // through its arguments object.
        const std::string words =
            way.body.empty()
                ? WordScript("f", PushArgumentScope(0, 0) + PushArgumentScope(0, 1) + kWordAdd + kWordReturn)
                : "";
        const std::string scripts = way.body.empty() ? "" : ".script f\n" + way.body;
        EXPECT_EQ(Play(scripts, e.Locals() + main, words), "1000001;");
        ASSERT_EQ(Held().size(), 2u);
        // What the 990,000 further calls made, each a few kilobytes, would
        // be gigabytes.
        EXPECT_LT(Held()[1] - Held()[0], 1 << 20) << Held()[0] << " then " << Held()[1];
        Finish();
    }
}

// A million calls of a function value and of a method in the first room's
// code peak at the resident size that ten thousand reach.
class FunctionValueCallRunnerGame : public PeakMemoryTest {};

TEST_F(FunctionValueCallRunnerGame, AMillionCallsPeakWhereTenThousandDo) {
    Expr e;
    auto game = [&](int calls) {
        const std::string call = e.Apply("    push.v local.f\n", {"    push.v local.i\n", Num(2)}) + "    popz.v\n" +
                                 e.Method("    push.v local.o\n", "f", {"    push.v local.i\n", Num(2)}) +
                                 "    pop.v.v local.r\n";
        return Game(".script f\n    push.v builtin.argument0\n    push.v builtin.argument1\n    add.v.v\n    ret.v\n",
                    e.Locals() + "    .locals i f o r\n" + Ref(0) + "    pop.v.v local.f\n    push.v local.f\n" + Str("f") +
                        Call("@@NewObject@@", 2) + "    pop.v.v local.o\n" + kStartI + Repeat("calls", calls, call) +
                        "    push.v local.r\n" + Call("show_debug_message", 1) + "    popz.v\n");
    };
    ExpectFlatPeak(game, [](int calls) { return std::to_string(calls + 1) + "\n"; });
}

}  // namespace
}  // namespace gamerun
