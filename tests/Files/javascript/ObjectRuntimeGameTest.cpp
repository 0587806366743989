// Games compiled for the object runtime, played through the real start-up
// and frame loop: objects and prototype chains, accessors, for-in, calls of
// function values and construction, try/catch/finally, and the runtime's
// refusals of hostile input. Each game's room-start code logs with t_log.
#include "support/GameRunFixture.h"
#include "Files/javascript/ObjectRuntimeScript.h"

#include <string>

namespace gamerun {
namespace {

using namespace jsasm;
using jsasm::Log;  // the assembler helper, not the fixture's log

class ObjectRuntimeGame : public GameRunTest {
protected:
    std::string Play(const std::string& scripts, const std::string& main) {
        EXPECT_TRUE(Start(Game(scripts, main)));
        Frames(1);
        return Take();
    }
};

TEST_F(ObjectRuntimeGame, ObjectsReachTheirPrototypesMembersAndTypes) {
    // "prototype" is the program's first instance name: slot 0.
    std::string scripts =
        ".script point\n"  // this.x = argument0
        "    push.v builtin.argument0\n" + Call("@@This@@", 0) + "    pop.v.v -9.x\n    exit.i\n"
        ".script sum\n"  // return this.x + this.y
        + Call("@@This@@", 0) + "    push.v -9.x\n" + Call("@@This@@", 0) + "    push.v -9.y\n    add.v.v\n    ret.v\n";
    std::string main =
        "    .locals Point p\n"
        // Point = function; Point.prototype.sum = function; Point.prototype.y = 10
        + Ref(0) + "    pop.v.v local.Point\n" + Ref(1) + "    push.v local.Point\n    push.v -9.prototype\n"
        "    pop.v.v -9.sum\n" + Num(10) + "    push.v local.Point\n    push.v -9.prototype\n    pop.v.v -9.y\n"
        // p = new Point(5)
        + Num(5) + "    push.v local.Point\n" + Call("@@new@@", 2) + "    pop.v.v local.p\n"
        // p.x, p.y (inherited), p.sum(), typeof p, typeof Point, typeof p.nothing
        + Log("    push.v local.p\n    push.v -9.x\n") + Log("    push.v local.p\n    push.v -9.y\n") +
        Log("    push.v local.p\n    push.v local.p\n    push.v -9.sum\n    call.v 0\n") +
        Log("    push.v local.p\n" + Call("@@typeof@@", 1)) + Log("    push.v local.Point\n" + Call("@@typeof@@", 1)) +
        Log("    push.v local.p\n    push.v -9.nothing\n" + Call("@@typeof@@", 1)) +
        // p instanceof Point; an object literal's text through toString
        // (the constructor is the first argument: pushed last)
        Log("    push.v local.p\n    push.v local.Point\n" + Call("@@instanceof@@", 2)) +
        // "y" in p (found up the chain)
        Log(Str("y") + "    push.v local.p\n    set.v.v in\n    conv.b.v\n") +
        Log(Str("2") + Str("b") + Num(1) + Str("a") + Call("@@NewObject@@", 4) + "    push.v -9.b\n");
    EXPECT_EQ(Play(scripts, main), "5;10;15;object;function;undefined;1;1;2;");
}

// Logs every name a for-in over the object in local "o" gives.
std::string ForIn(const std::string& object) {
    return "    push.v " + object + "\n" + Call("@@ForInIterator@@", 1) + "    pop.v.v local.it\nnext:\n" +
           "    push.v local.it\n" + Call("@@ForInIteratorGetNext@@", 1) + "    pop.v.v local.k\n" +
           "    push.v local.k\n" + Call("@@typeof@@", 1) + Str("undefined") + "    set.v.v eq\n    bt done\n" +
           Log("    push.v local.k\n") + "    b next\ndone:\n    push.v local.it\n" +
           Call("@@ForInIteratorDelete@@", 1) + "    popz.v\n";
}

TEST_F(ObjectRuntimeGame, AccessorsRunScriptsAndForInListsEachNameOnce) {
    std::string scripts =
        ".script get_twice\n" + Call("@@This@@", 0) + "    push.v -9.x\n" + Num(2) + "    mul.v.v obj\n    ret.v\n"
        ".script set_x\n    push.v builtin.argument0\n" + Call("@@This@@", 0) + "    pop.v.v -9.x\n    exit.i\n"
        ".script maker\n    exit.i\n";
    std::string main =
        "    .locals o F it k\n"
        // o = { x: 4, get twice() {...}, set twice(v) {...} }
        + Ref(0) + Ref(1) + Call("@@NewProperty@@", 2) + Str("twice") + Num(4) + Str("x") +
        Call("@@NewObject@@", 4) + "    pop.v.v local.o\n" +
        Log("    push.v local.o\n    push.v -9.twice\n") +
        // o.twice = 21 runs the setter: x becomes 21
        Num(21) + "    push.v local.o\n    pop.v.v -9.twice\n" + Log("    push.v local.o\n    push.v -9.x\n") +
        // F.prototype has a (shadowed) and c; new F gets a and b of its own
        Ref(2) + "    pop.v.v local.F\n" +
        Num(9) + "    push.v local.F\n    push.v -9.prototype\n    pop.v.v -9.a\n" +
        Num(3) + "    push.v local.F\n    push.v -9.prototype\n    pop.v.v -9.c\n" +
        "    push.v local.F\n" + Call("@@new@@", 1) + "    pop.v.v local.o\n" +
        Num(1) + "    push.v local.o\n    pop.v.v -9.a\n" + Num(2) + "    push.v local.o\n    pop.v.v -9.b\n" +
        ForIn("local.o") +
        // delete o.a: the prototype's a shows through
        "    push.v local.o\n    pop.v.8 -9.a\n" + Log("") + Log("    push.v local.o\n    push.v -9.a\n");
    EXPECT_EQ(Play(scripts, main), "8;21;a;b;c;1;9;");
}

// delete of a name along the scope chain: the variable goes (its name then
// reads as undefined) and its neighbour stays; a name nothing holds answers
// true as well.
TEST_F(ObjectRuntimeGame, DeleteOfAScopeVariableRemovesIt) {
    std::string main = Num(5) + "    pop.v.v -11.gone\n" + Num(7) + "    pop.v.v -11.kept\n" +
                       "    pop.v.8 -11.gone\n" + Log("") + Log("    push.v -11.gone\n" + Call("@@typeof@@", 1)) +
                       Log("    push.v -11.kept\n") + "    pop.v.8 -11.never_set\n" + Log("");
    EXPECT_EQ(Play("", main), "1;undefined;7;1;");
}

TEST_F(ObjectRuntimeGame, ThrowsReachTheirHandlersAcrossScriptAndNativeFrames) {
    std::string scripts =
        ".script thrower\n    push.v builtin.argument0\n" + Call("@@throw@@", 1) + "    popz.v\n" +
        Log(Str("not reached")) + "    exit.i\n"
        ".script text_of\n" + Str("ts") + Call("@@throw@@", 1) + "    ret.v\n";
    std::string main =
        "    .locals e o\n"
        // A throw two script frames down reaches the catch; finally runs after.
        + Try("a", Str("boom") + Call("thrower", 1) + "    popz.v\n", Log("    push.v local.e\n"), Log(Str("f1"))) +
        // A throw inside a catch goes to that statement's finally, then outwards.
        Try("outer",
            Try("inner", Str("in") + Call("thrower", 1) + "    popz.v\n",
                Str("again") + Call("thrower", 1) + "    popz.v\n", Log(Str("f2"))),
            Log("    push.v local.e\n"), "") +
        // An object whose toString throws, converted by the add operator (a
        // native caller of the script).
        Ref(1) + Str("toString") + Call("@@NewObject@@", 2) + "    pop.v.v local.o\n" +
        Try("b", "    push.v local.o\n" + Str("x") + "    add.v.v obj\n    popz.v\n", Log("    push.v local.e\n"), "") +
        // The runtime's own errors are error objects (room code has no self:
        // this is undefined).
        Try("c", "    call.i @@This@@ 0\n    push.v -9.nothing\n    popz.v\n",
            Log("    push.v local.e\n    push.v -9.name\n") + Log("    push.v local.e\n"), "") +
        Log(Str("end"));
    EXPECT_EQ(Play(scripts, main),
              "boom;f1;f2;again;ts;TypeError;TypeError: Variable <unknown_object>.nothing(100001, -2147483648) cannot be "
              "resolved.;end;");
}

TEST_F(ObjectRuntimeGame, ScriptKeysNeverReachInternalEntriesAndLengthsAreBounded) {
    std::string main =
        "    .locals o a e\n"
        // { "[[Prototype]]": 5, "[[Class]]": "Array", y: 1 }: the literal keeps
        // only y, and the object still reaches Object.prototype.
        + Num(1) + Str("y") + Str("Array") + Str("[[Class]]") + Num(5) + Str("[[Prototype]]") +
        Call("@@NewObject@@", 6) + "    pop.v.v local.o\n" +
        Log("    push.v local.o\n") +
        // o["[[Extensible]]"] = 0 stores nothing; o["[[Class]]"] reads undefined; o.z = 2 still works.
        Num(0) + Str("[[Extensible]]") + "    push.v local.o\n    pop.v.v -10.k\n" +
        Log(Str("[[Class]]") + "    push.v local.o\n    push.v -10.k\n") +
        Num(2) + "    push.v local.o\n    pop.v.v -9.z\n" + Log("    push.v local.o\n    push.v -9.z\n") +
        // An array: a[5] = 1 gives length 6; a.length = -1 is a RangeError.
        Call("@@NewArray@@", 0) + "    pop.v.v local.a\n" + Num(1) + Num(5) + "    push.v local.a\n    pop.v.v -10.k\n" +
        Log(Str("length") + "    push.v local.a\n    push.v -10.k\n") +
        Try("r", Num(-1) + Str("length") + "    push.v local.a\n    pop.v.v -10.k\n",
            Log("    push.v local.e\n    push.v -9.name\n"), "");
    EXPECT_EQ(Play("", main), "[object Object];undefined;2;6;RangeError;");
}

TEST_F(ObjectRuntimeGame, AnUncaughtThrowReportsItsValueAsText) {
    // new TypeError-like error objects show their toString text.
    std::string main = "    call.i @@This@@ 0\n    push.v -9.x\n    popz.v\n" + Log(Str("not reached"));
    Play("", main);
    ASSERT_NE(g_LastError, nullptr);
    EXPECT_NE(std::string(g_LastError->text).find(
                  "Unable to find a handler for exception TypeError: Variable <unknown_object>.x(100001, -2147483648) "
                  "cannot be resolved."),
              std::string::npos)
        << g_LastError->text;
    EXPECT_EQ(Take(), "");
}

}  // namespace
}  // namespace gamerun
