// Script functions the array methods call once per element (forEach, map,
// reduce, sort's comparison): each call is a call of its own, whatever the
// library keeps between them. Closures made in a call keep that call's
// locals and arguments, calls nested through the methods (and the same
// function recursing through them) read their own arguments, and a throw
// out of a callback leaves the next walk whole. Games compiled for the
// object runtime, played through the real start-up and frame loop.
#include "support/GameRunFixture.h"
#include "Files/javascript/ObjectRuntimeScript.h"

#include <string>
#include <vector>

namespace gamerun {
namespace {

using namespace jsasm;
using jsasm::Log;  // the assembler helper, not the fixture's log

class CallbackGame : public GameRunTest {
protected:
    // words: scripts written word by word (WordScript), which come first.
    std::string Play(const std::string& scripts, const std::string& main, const std::string& words = "") {
        EXPECT_TRUE(Start(Game(scripts, main) + words));
        Frames(1);
        return Take();
    }
};

std::string Global(const std::string& name) { return "    push.v global." + name + "\n"; }
std::string SetGlobal(const std::string& name, const std::string& value) {
    return value + "    pop.v.v global." + name + "\n";
}
// holder.name(args...) where holder is pushed by its code twice.
std::string On(const std::string& holder, const std::string& name, const std::vector<std::string>& args) {
    std::string code;
    for (auto it = args.rbegin(); it != args.rend(); ++it) code += *it;
    return code + holder + holder + "    push.v -9." + name + "\n    call.v " + std::to_string(args.size()) + "\n";
}
const std::string kReturnZero = Num(0) + "    ret.v\n";

// Each call of the callback makes a closure over its own locals and
// arguments: adder(y) = base + x + y, base = x * 10 the maker's local and x
// its first argument (read through its arguments object). After the walk,
// and after later walks took again whatever their calls gave back, each
// closure still adds its own element's values.
TEST_F(CallbackGame, ClosuresMadeInACallbackKeepTheirOwnElementsValues) {
    const std::string adder =
        WordScript("adder", "word 0xC005FFF4 int 0xA00186A1\n" + PushArgumentScope(1, 0) + kWordAdd + kWordArgument0 +
                                kWordAdd + kWordReturn);
    const std::string scripts =
        // make(e): base = e * 10; made.push(adder)
        ".script make\n    .locals arguments base\n    push.v builtin.argument0\n    push.i 10\n    mul.i.v\n"
        "    pop.v.v local.base\n" + On(Global("made"), "push", {Ref(0)}) + "    popz.v\n" + kReturnZero +
        // churn(e, i): locals and arguments written and read, as any callback's
        ".script churn\n    .locals arguments a b\n    push.v builtin.argument1\n    pop.v.v local.a\n" +
        Element(kArguments, Num(0)) + "    push.v local.a\n    add.v.v\n    pop.v.v local.b\n    push.v local.b\n"
        "    ret.v\n";
    Expr e;
    std::string main = SetGlobal("made", e.Array({})) + e.Let("a", e.Array({Num(1), Num(2), Num(3)})) +
                       On(e.Local("a"), "forEach", {Ref(1)}) + "    popz.v\n" +
                       e.Let("big", e.Array({})) + kStartI +
                       Repeat("fill", 200, On(e.Local("big"), "push", {"    push.v local.i\n"}) + "    popz.v\n") +
                       Log(On(On(e.Local("big"), "map", {Ref(2)}), "reduce", {Ref(3), Num(0)}));
    for (int k = 0; k < 3; ++k)
        main += Log(e.Apply(Element(Global("made"), Num(k)), {Num(100)}));
    EXPECT_EQ(Play(scripts + ".script add\n    push.v builtin.argument0\n    push.v builtin.argument1\n    add.v.v\n"
                             "    ret.v\n",
                   "    .locals i\n" + e.Locals() + main, adder),
              // 2 * (0 + 1 + ... + 199); then 10 + 1 + 100, 20 + 2 + 100, 30 + 3 + 100
              "39800;111;122;133;");
}

// A callback that calls forEach again (another function, and itself through
// a new array) reads its own arguments, through its arguments object and
// directly, after the inner walk's calls returned.
TEST_F(CallbackGame, CallbacksNestedThroughTheMethodsReadTheirOwnArguments) {
    const std::string scripts =
        // outer(e, i): log arguments[0]; inner_array.forEach(inner); log arguments[1], e
        ".script outer\n    .locals arguments\n" + Log(Element(kArguments, Num(0))) +
        On(Global("inner_array"), "forEach", {Ref(1)}) + "    popz.v\n" + Log(Element(kArguments, Num(1))) +
        Log("    push.v builtin.argument0\n") + kReturnZero +
        // inner(f, j): log arguments[0] * 10 + j
        ".script inner\n    .locals arguments\n" +
        Log(Element(kArguments, Num(0)) + Num(10) + "    mul.v.v\n    push.v builtin.argument1\n    add.v.v\n") +
        kReturnZero +
        // walk(n): n > 0: log n; [n - 1].forEach(walk); log arguments[0]
        ".script walk\n    .locals arguments\n    push.v builtin.argument0\n    push.i 0\n    set.i.v gt\n"
        "    bf walk_end\n" + Log("    push.v builtin.argument0\n") +
        On("    push.v builtin.argument0\n    push.i 1\n    sub.i.v\n" + Call("@@NewArray@@", 1), "forEach",
           {Ref(2)}) + "    popz.v\n" + Log(Element(kArguments, Num(0))) + "walk_end:\n" + kReturnZero;
    Expr e;
    const std::string main = SetGlobal("inner_array", e.Array({Num(7), Num(8)})) +
                             On(e.Array({Num(1), Num(2)}), "forEach", {Ref(0)}) + "    popz.v\n" +
                             On(e.Array({Num(3)}), "forEach", {Ref(2)}) + "    popz.v\n";
    EXPECT_EQ(Play(scripts, e.Locals() + main), "1;70;81;0;1;2;70;81;1;2;3;2;1;1;2;3;");
}

// A throw out of a callback (from a walk nested in another) ends both walks
// at once and reaches the game's try statement; the walks after it, of
// the same functions, hear every element and their own arguments.
TEST_F(CallbackGame, AThrowOutOfACallbackLeavesTheNextWalkWhole) {
    const std::string scripts =
        // stop(e, i): log e; e == limit: throw "stop " + e
        ".script stop\n    .locals arguments\n" + Log(Element(kArguments, Num(0))) +
        "    push.v builtin.argument0\n" + Global("limit") + "    set.v.v eq\n    bf go_on\n" + Str("stop ") +
        "    push.v builtin.argument0\n    add.v.v obj\n" + Call("@@throw@@", 1) + "    ret.v\ngo_on:\n" + kReturnZero +
        // around(e): log -e; inner_array.forEach(stop); log arguments[0]
        ".script around\n    .locals arguments\n" + Log(Num(0) + "    push.v builtin.argument0\n    sub.v.v\n") +
        On(Global("inner_array"), "forEach", {Ref(0)}) + "    popz.v\n" + Log(Element(kArguments, Num(0))) +
        kReturnZero;
    Expr e;
    const std::string walk = On(e.Array({Num(1), Num(2)}), "forEach", {Ref(1)}) + "    popz.v\n";
    const std::string main = SetGlobal("inner_array", e.Array({Num(5), Num(6), Num(7)})) +
                             SetGlobal("limit", Num(6)) + Try("thrown", walk, Log("    push.v local.e\n"), "") +
                             SetGlobal("limit", Num(0)) + walk;
    EXPECT_EQ(Play(scripts, e.Locals() + main), "-1;5;6;stop 6;-1;5;6;7;1;-2;5;6;7;2;");
}

// A comparison that grows the array being sorted (past its room, so that
// its cells move) or empties it: the sort goes on over the elements it
// began with, and writes them back in order over the indices the array had
// (what node does: the elements the comparison added after them stay).
TEST_F(CallbackGame, ASortWhoseComparisonChangesTheArrayStaysOnItsOwnElements) {
    const std::string difference = "    push.v builtin.argument0\n    push.v builtin.argument1\n    sub.v.v\n    ret.v\n";
    const std::string scripts = ".script grow_cmp\n" + On(Global("arr"), "push", {Num(0)}) + "    popz.v\n" +
                                difference + ".script empty_cmp\n" + Num(0) + Global("arr") +
                                "    pop.v.v -9.length\n" + difference;
    Expr e;
    auto sorted = [&](const std::string& array, int comparison) {
        return SetGlobal("arr", array) + On(Global("arr"), "sort", {Ref(comparison)}) + "    popz.v\n" +
               Log(e.Member(Global("arr"), "length")) + Log(On(Global("arr"), "join", {}));
    };
    const std::string main =
        SetGlobal("arr", e.Array({})) + kStartI +
        Repeat("fill", 200, On(Global("arr"), "push", {Num(200) + "    push.v local.i\n    sub.v.v\n"}) + "    popz.v\n") +
        On(Global("arr"), "sort", {Ref(0)}) + "    popz.v\n" +
        Log(On(On(Global("arr"), "slice", {Num(195), Num(201)}), "join", {})) +
        Log(e.Text(e.Member(Global("arr"), "length") + Num(200) + "    set.v.v gt\n    conv.b.v\n")) +
        sorted(e.Array({Num(3), Num(1), Num(2), Num(5), Num(4)}), 1) +
        sorted(e.Array({Num(3), Num(1)}) + "    pop.v.v global.holey\n" + Num(2) + Num(3) + Global("holey") +
                   "    pop.v.v -10.k\n" + Global("holey"),
               1);
    EXPECT_EQ(Play(scripts, "    .locals i\n" + e.Locals() + main), "196,197,198,199,200,0;true;5;1,2,3,4,5;3;1,2,3;");
}

}  // namespace
}  // namespace gamerun
