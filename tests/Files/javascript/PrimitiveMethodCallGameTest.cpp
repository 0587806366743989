// Methods called on strings, numbers and booleans (s.charAt(i),
// (5).toString()) make the object that is their this for the call alone:
// it goes when the call returns, unless something else came to hold it (a
// script method that keeps this, a toString the conversion runs, a replace
// callback, a method that returns its this). Games compiled for the object
// runtime, played through the real start-up and frame loop.
#include "support/GameRunFixture.h"
#include "Files/javascript/HeldMemory.h"
#include "Files/javascript/ObjectRuntimeScript.h"

#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

#include "Platform/MemoryManager.h"
#include "support/FileContents.h"

namespace gamerun {
namespace {

using namespace jsasm;
using jsasm::Log;  // the assembler helper, not the fixture's log

class PrimitiveMethodCallGame : public GameRunTest {
protected:
    Expr x;

    void AddTestBuiltins() override { Function_Add("t_held", T_Held, 0, false); }
    void SetUp() override {
        GameRunTest::SetUp();
        Held().clear();
    }
    std::string Play(const std::string& scripts, const std::string& main) {
        EXPECT_TRUE(Start(Game(scripts, x.Locals() + main)));
        Frames(1);
        return Take();
    }
};

const std::string kHeld = Call("t_held", 0) + "    popz.v\n";
const std::string kI = "    push.v local.i\n";

// s = "0123456789", doubled until it holds at least n characters (the code
// declares s).
std::string LongText(int n) {
    const std::string s = "    push.v local.s\n";
    return Str("0123456789") + "    pop.v.v local.s\ngrow:\n" + s + "    push.v -9.length\n" + Num(n) +
           "    set.v.v lt\n    bf grown\n" + s + s + "    add.v.v\n    pop.v.v local.s\n    b grow\ngrown:\n";
}

// A million method calls on primitives in one event, each way such a call
// is made, leave the memory in use where ten thousand left it: the object
// each call's this became went when the call returned. The manager's own
// count is read in the middle of the event, after 10,000 calls and after
// 1,000,000, over a text of 1,310,720 characters.
TEST_F(PrimitiveMethodCallGame, AMillionCallsInOneEventHoldNoMoreThanTenThousand) {
    struct Way {
        const char* what;
        std::string call;      // leaves the call's result, i the loop's index
        const char* last;      // String() of the result at i = 999,999
    };
    const std::string s = x.Local("s");
    const std::string stringPrototype = x.Member(x.Global("String"), "prototype");
    const Way ways[] = {
        {"charAt", x.Method(s, "charAt", {kI}), "9"},
        {"charCodeAt", x.Method(s, "charCodeAt", {kI}), "57"},
        {"indexOf from i", x.Method(s, "indexOf", {Str("9"), kI}), "999999"},
        {"a number's toString", x.Method(kI, "toString", {Num(16)}), "f423f"},
        {"a boolean's toString", x.Method(kI + kI + "    set.v.v eq\n    conv.b.v\n", "toString", {}), "true"},
        {"charAt through Function.prototype.call", x.Method(x.Member(stringPrototype, "charAt"), "call", {s, kI}),
         "9"},
        {"an Object.prototype method", x.Method(s, "hasOwnProperty", {kI}), "true"},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        Held().clear();
        const std::string some = way.call + "    pop.v.v local.r\n";
        const std::string main = LongText(1000000) + kStartI + Repeat("some", 10000, some) + kHeld +
                                 Repeat("many", 1000000, some) + kHeld + Log(x.Text("    push.v local.r\n"));
        EXPECT_EQ(Play("", "    .locals i r\n" + main), std::string(way.last) + ";");
        ASSERT_EQ(Held().size(), 2u);
        // Each call's object, kept until the event ends, would be hundreds
        // of megabytes.
        EXPECT_LT(Held()[1] - Held()[0], 1 << 20) << Held()[0] << " then " << Held()[1];
        Finish();
    }
}

// The this of a method called on a primitive stays what it was for as long
// as something holds it, after the call returned and after many more calls
// on primitives reused what theirs left (the memory in use shows they did):
// a script method on String.prototype or Number.prototype that stores this,
// Object.prototype.valueOf installed as a method (which returns this), a
// script function called through Function.prototype.call, a replace
// callback (called with the String object as this) and a String.prototype
// toString that the conversion of this runs (so charAt reads the text it
// gives). node gives the same texts but for those last two, which it calls
// differently.
TEST_F(PrimitiveMethodCallGame, AThisSomethingKeepsStays) {
    // Each script stores its this as a property of the global object.
    auto keeper = [](const std::string& name, const std::string& kept, const std::string& result) {
        return ".script " + name + "\n    call.i @@This@@ 0\n    push.v -11.global\n    pop.v.v -9." + kept + "\n" +
               result + "    ret.v\n";
    };
    const std::string scripts = keeper("keep", "kept", "    call.i @@This@@ 0\n    push.v -9.length\n") +
                                keeper("keep_number", "kept_number", Num(0)) +
                                keeper("replacer", "via_replace", Str("X")) + keeper("called", "via_call", Num(0)) +
                                keeper("to_text", "via_to_string", Str("xyz"));
    auto prototype = [&](const char* constructor) { return x.Member(x.Global(constructor), "prototype"); };
    auto kept = [&](const char* name) { return x.Member(x.Global("global"), name); };
    const std::string valueOf = x.Member(prototype("Object"), "valueOf");
    const std::string isTrue = kI + kI + "    set.v.v eq\n    conv.b.v\n";
    const std::string churn =
        kStartI + Repeat("churn", 100000,
                         x.Method(Str("zz"), "charAt", {Num(0)}) + "    popz.v\n" + x.Method(kI, "toString", {}) +
                             "    popz.v\n" + x.Method(isTrue, "toString", {}) + "    popz.v\n" +
                             x.Method(Str("q"), "indexOf", {Str("q")}) + "    popz.v\n");
    const std::string main =
        "    .locals i\n" + x.SetMember(prototype("String"), "keep", Ref(0)) +
        x.SetMember(prototype("Number"), "keep", Ref(1)) + x.SetMember(prototype("String"), "self", valueOf) +
        x.SetMember(prototype("Number"), "self", valueOf) + x.SetMember(prototype("Boolean"), "self", valueOf) +
        kStartI + Log(x.Text(x.Method(Str("abc"), "keep", {}))) + x.Method(Num(5), "keep", {}) + "    popz.v\n" +
        x.Let("c", x.Method(Str("hello"), "self", {})) + x.Let("d", x.Method(Num(7), "self", {})) +
        x.Let("b", x.Method(isTrue, "self", {})) + x.Method(Ref(3), "call", {Str("xyz")}) + "    popz.v\n" +
        Log(x.Method(Str("abc"), "replace", {Str("b"), Ref(2)})) +
        // t = String.prototype.toString; String.prototype.toString = to_text; "abc".charAt(0); and back
        x.Let("t", x.Member(prototype("String"), "toString")) + x.SetMember(prototype("String"), "toString", Ref(4)) +
        Log(x.Method(Str("abc"), "charAt", {Num(0)})) + x.SetMember(prototype("String"), "toString", x.Local("t")) +
        kHeld + churn + kHeld + Log(x.Text(x.Method(kept("kept"), "valueOf", {}))) + Log(x.TypeOf(kept("kept"))) +
        Log(x.Text(x.Member(kept("kept"), "length"))) + Log(x.Text(x.Method(kept("kept_number"), "valueOf", {}))) +
        Log(x.TypeOf(kept("kept_number"))) + Log(x.Text(x.Method(x.Local("c"), "valueOf", {}))) +
        Log(x.Text(x.Member(x.Local("c"), "length"))) + Log(x.Method(x.Local("d"), "toFixed", {Num(1)})) +
        Log(x.Text(x.Method(x.Local("b"), "valueOf", {}))) + Log(x.TypeOf(x.Local("b"))) +
        Log(x.Text(x.Method(kept("via_call"), "valueOf", {}))) +
        // Not as node: the runtime's own calls.
        Log(x.Text(x.Method(kept("via_replace"), "valueOf", {}))) +
        Log(x.Text(x.Method(kept("via_to_string"), "valueOf", {}))) +
        // A Boolean object's "prototype" cell holds an object whose constructor is it.
        Log(x.Text(x.Member(x.Member(x.Local("b"), "prototype"), "constructor") + x.Local("b") +
                   "    set.v.v eq\n    conv.b.v\n"));
    EXPECT_EQ(Play(scripts, main), "3;aXc;x;abc;object;3;5;object;hello;5;7.0;true;object;xyz;abc;abc;true;");
    ASSERT_EQ(Held().size(), 2u);
    EXPECT_LT(Held()[1] - Held()[0], 1 << 20) << Held()[0] << " then " << Held()[1];
}

// A method is found where the prototype chain holds it at each call, by
// whatever way earlier calls found it: a library method called and then
// replaced by a script function on Object.prototype or String.prototype
// (and String.prototype.toString, which charAt runs on its this), an own
// property that shadows the inherited one, one on an object between, and a
// library function copied under another name. node gives the same texts
// but for charCodeAt after String.prototype.toString is replaced (it reads
// a string's text without the conversion).
TEST_F(PrimitiveMethodCallGame, AMethodIsFoundWhereTheChainHoldsItNow) {
    // 0 mine: "mine"; 1 own: "own"; 2 got: typeof this (unused); 3 text: "xyz"
    const std::string scripts = ".script mine\n" + Str("mine") + "    ret.v\n.script own\n" + Str("own") +
                                "    ret.v\n.script got\n    call.i @@This@@ 0\n    call.i @@typeof@@ 1\n    ret.v\n"
                                ".script text\n" + Str("xyz") + "    ret.v\n";
    auto prototype = [&](const char* constructor) { return x.Member(x.Global(constructor), "prototype"); };
    const std::string o = x.Local("o"), s = x.Local("s"), a = x.Local("a");
    const std::string main =
        x.Let("o", x.Object({{"k", Num(1)}})) + x.Let("s", Str("abc")) + x.Let("a", x.Array({Num(1), Num(2)})) +
        x.Let("saved", x.Member(prototype("Object"), "toString")) +
        Log(x.Method(o, "toString", {})) + Log(x.Method(s, "charAt", {Num(1)})) +
        Log(x.Text(x.Method(a, "pop", {}))) + Log(x.Text(x.Method(o, "hasOwnProperty", {Str("k")}))) +
        // replaced after the calls
        x.SetMember(prototype("Object"), "toString", Ref(0)) + x.SetMember(prototype("String"), "charAt", Ref(0)) +
        x.SetMember(prototype("Array"), "pop", Ref(0)) + Log(x.Method(o, "toString", {})) +
        Log(x.Method(s, "charAt", {Num(1)})) + Log(x.Method(a, "pop", {})) +
        // shadowed by an own property, and by one on an object between
        x.SetMember(o, "toString", Ref(1)) + Log(x.Method(o, "toString", {})) +
        x.Let("p", x.Static("Object", "create", {o})) + Log(x.Method(x.Local("p"), "toString", {})) +
        // String.prototype.toString replaced: charCodeAt reads the text it gives
        x.Let("t", x.Member(prototype("String"), "toString")) + x.SetMember(prototype("String"), "toString", Ref(3)) +
        Log(x.Text(x.Method(s, "charCodeAt", {Num(0)}))) + x.SetMember(prototype("String"), "toString", x.Local("t")) +
        // a library function under another name, on another object
        x.SetMember(o, "own_string", x.Local("saved")) + Log(x.Method(o, "own_string", {})) +
        x.SetMember(o, "has", x.Member(prototype("Object"), "hasOwnProperty")) +
        Log(x.Text(x.Method(o, "has", {Str("has")}))) + x.SetMember(prototype("Object"), "toString", x.Local("saved"));
    EXPECT_EQ(Play(scripts, main),
              "[object Object];b;2;true;mine;mine;mine;own;own;120;[object Object];true;");
}

// A walk with charAt and charCodeAt over every character of a text of a
// million characters, in the first room's code, peaks at the resident size
// that a walk over ten thousand reaches.
class PrimitiveMethodCallRunnerGame : public PeakMemoryTest {};

TEST_F(PrimitiveMethodCallRunnerGame, ACharAtWalkOfAMillionCharactersPeaksWhereTenThousandDo) {
    auto game = [&](int n) {
        Expr e;
        // c = s.charAt(i); sum += s.charCodeAt(i)
        const std::string body = e.Let("c", e.Method(e.Local("s"), "charAt", {kI})) + e.Local("sum") +
                                  e.Method(e.Local("s"), "charCodeAt", {kI}) + "    add.v.v\n    pop.v.v local.sum\n";
        const std::string main = LongText(n) + e.Let("sum", Num(0)) + kStartI + Repeat("walk", n, body) +
                                 e.Local("sum") + Call("show_debug_message", 1) + "    popz.v\n";
        return Game("", e.Locals() + "    .locals i\n" + main);
    };
    // The codes of "0123456789" sum to 525.
    ExpectFlatPeak(game, [](int n) { return std::to_string(525 * (n / 10)) + "\n"; });
}

}  // namespace
}  // namespace gamerun
