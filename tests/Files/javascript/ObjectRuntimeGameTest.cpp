// Games compiled for the object runtime, played through the real start-up
// and frame loop: objects and prototype chains, accessors, for-in, calls of
// function values and construction, try/catch/finally, and the runtime's
// refusals of hostile input. Each game's room-start code logs with t_log.
#include "support/GameRunFixture.h"
#include "Files/javascript/ObjectRuntimeScript.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Files/javascript/JSObject.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableList.h"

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

// A method runs with its object as self: self's variables are the object's
// properties, read and written by name (the object keeps no cell for them).
TEST_F(ObjectRuntimeGame, AMethodReachesItsObjectsPropertiesAsSelfVariables) {
    const std::string scripts = ".script touch\n    .locals arguments\n" + Log("    push.v self.a\n") + Num(7) +
                                "    pop.v.v self.a\n" + Num(9) + "    pop.v.v self.b\n" + Num(0) + "    ret.v\n";
    Expr e;
    std::string main = e.Let("o", e.Object({{"a", Num(5)}, {"m", Ref(0)}})) + e.Method(e.Local("o"), "m", {}) +
                       "    popz.v\n" + Log(e.Member(e.Local("o"), "a")) + Log(e.Member(e.Local("o"), "b"));
    EXPECT_EQ(Play(scripts, e.Locals() + main), "5;7;9;");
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
        // An array: a[5] = 1 gives length 6; a.length = -1 is a RangeError,
        // and so is a store whose index would make a length past the limit:
        // it stores nothing (a[5000000] reads undefined, the length stays 6).
        Call("@@NewArray@@", 0) + "    pop.v.v local.a\n" + Num(1) + Num(5) + "    push.v local.a\n    pop.v.v -10.k\n" +
        Log(Str("length") + "    push.v local.a\n    push.v -10.k\n") +
        Try("r", Num(-1) + Str("length") + "    push.v local.a\n    pop.v.v -10.k\n",
            Log("    push.v local.e\n    push.v -9.name\n"), "") +
        Try("big", Num(1) + Num(5000000) + "    push.v local.a\n    pop.v.v -10.k\n",
            Log("    push.v local.e\n    push.v -9.message\n"), "") +
        Log(Str("length") + "    push.v local.a\n    push.v -10.k\n") +
        Log(Num(5000000) + "    push.v local.a\n    push.v -10.k\n");
    EXPECT_EQ(Play("", main), "[object Object];undefined;2;6;RangeError;Invalid array length;6;undefined;");
}

TEST_F(ObjectRuntimeGame, AnUncaughtThrowReportsItsValueAsText) {
    // new TypeError-like error objects show their toString text.
    std::string main = "    call.i @@This@@ 0\n    push.v -9.x\n    popz.v\n" + Log(Str("not reached"));
    Play("", main);
    ASSERT_NE(g_LastError, nullptr);
    EXPECT_NE(std::string(g_LastError->text).find(
                  "Unable to find a handler for exception TypeError: Variable <unknown_object>.x(0, -2147483648) "
                  "cannot be resolved."),
              std::string::npos)
        << g_LastError->text;
    EXPECT_EQ(Take(), "");
}

// try { body } finally { last } with no catch, laid out so that the
// protected block runs straight into the finally block: the normal path
// enters it with the stack the statement started with, a throw with the
// thrown value in flight.
std::string TryFinally(const std::string& tag, const std::string& body, const std::string& last) {
    return "    push.i &" + tag + "_finally\n    conv.i.v\n    push.i -1\n    conv.i.v\n" + Call("@@try_hook@@", 2) +
           "    popz.v\n" + body + Call("@@try_unhook@@", 0) + "    popz.v\n" + tag + "_finally:\n" + last +
           Call("@@finish_finally@@", 0) + "    popz.v\n";
}

TEST_F(ObjectRuntimeGame, AFinallyBlockTheProtectedBlockRunsIntoTakesBothPaths) {
    std::string main =
        "    .locals e\n" + TryFinally("n", Log(Str("body")), Log(Str("f0"))) +
        // A throw runs the finally block, then reaches the outer catch.
        Try("o", TryFinally("i", Str("x") + Call("@@throw@@", 1) + "    popz.v\n" + Log(Str("not reached")),
                            Log(Str("f1"))),
            Log("    push.v local.e\n"), "") +
        // The same statement in a loop: each turn leaves the stack as it found it.
        Num(0) + "    pop.v.v local.e\nloop:\n" +
        TryFinally("l", Log("    push.v local.e\n"), "") +
        "    push.v local.e\n" + Num(1) + "    add.v.v obj\n    pop.v.v local.e\n    push.v local.e\n" + Num(3) +
        "    set.v.v lt\n    bt loop\n" + Log(Str("end"));
    EXPECT_EQ(Play("", main), "body;f0;f1;x;0;1;2;end;");
}

// Object.prototype's methods are functions like any other: they reach
// call through Function.prototype. Answers as node gives them.
TEST_F(ObjectRuntimeGame, ObjectPrototypeMethodsAreCalledThroughCall) {
    Expr e;
    auto method = [&](const std::string& name) { return e.Member(e.Member(e.Global("Object"), "prototype"), name); };
    std::string o = e.Local("o");
    std::string main = e.Let("o", e.Object({{"a", Num(1)}})) +
                       Log(e.Method(method("hasOwnProperty"), "call", {o, Str("a")})) +
                       Log(e.Method(method("hasOwnProperty"), "call", {o, Str("toString")})) +
                       Log(e.Method(method("toString"), "call", {e.Array({Num(1)})})) +
                       Log(e.Method(method("toString"), "call", {o})) +
                       Log(e.Method(method("isPrototypeOf"), "call", {e.Member(e.Global("Object"), "prototype"), o})) +
                       Log(e.Method(method("propertyIsEnumerable"), "call", {o, Str("a")})) +
                       Log(e.Method(method("valueOf"), "call", {o}) + "    push.v -9.a\n") +
                       Log(e.TypeOf(e.Member(method("toLocaleString"), "apply"))) +
                       // The library gives every one of them length 0 (node gives 1 to three).
                       Log(e.Member(method("hasOwnProperty"), "length"));
    EXPECT_EQ(Play("", e.Locals() + main), "1;0;[object Array];[object Object];1;1;1;function;0;");
}

// An engine builtin reached as a function object reads its registered
// arguments whatever the call passes, as a direct call's builtin does:
// those the call lacks read as undefined. Each way a game reaches one:
// a call of the value ("cl"'s and a global variable named like it), call,
// apply and a getter; a builtin's errors name it.
TEST_F(ObjectRuntimeGame, BuiltinsCalledAsFunctionObjectsReadUndefinedForMissingArguments) {
    Expr e;
    std::string isUndefined = e.Member(e.Global("cl"), "is_undefined");
    std::string main =
        // The code's first call: nothing lies on the stack below it.
        Log(e.Apply(isUndefined, {})) + Log(e.Apply("    push.v global.is_undefined\n", {})) +
        Log(e.Method(isUndefined, "call", {})) + Log(e.Method(isUndefined, "apply", {Undefined(), e.Array({})})) +
        Log(e.Member(e.Static("Object", "defineProperty",
                              {e.Object({}), Str("g"), e.Object({{"get", isUndefined}})}),
                     "g")) +
        // The call's own arguments still arrive, more than registered too.
        Log(e.Method(isUndefined, "call", {Undefined(), Num(1)})) + Log(e.Apply(isUndefined, {Num(1), Num(2)})) +
        // point_distance(3): the first argument it lacks is reported (and reads as 0).
        Log(e.Method(e.Member(e.Global("cl"), "point_distance"), "apply", {Undefined(), e.Array({Num(3)})}));
    EXPECT_EQ(Play("", e.Locals() + main), "1;1;1;1;1;0;0;3;");
    ASSERT_NE(g_LastError, nullptr);
    EXPECT_NE(std::string(g_LastError->text).find("point_distance argument 2 incorrect type (5) expecting a Number"),
              std::string::npos)
        << g_LastError->text;
}

// point_in_triangle reads eight arguments: called with none as the code's
// first act, the run's stack holds far fewer values below the call. Each
// reads as undefined, and the first is reported as such.
TEST_F(ObjectRuntimeGame, ABuiltinCalledWithNoneOfManyArgumentsReadsNoneFromBelowTheCall) {
    Expr e;
    Play("", e.Locals() + Log(e.Apply(e.Member(e.Global("cl"), "point_in_triangle"), {})));
    ASSERT_NE(g_LastError, nullptr);
    EXPECT_NE(std::string(g_LastError->text).find("point_in_triangle argument 1 incorrect type (5)"),
              std::string::npos)
        << g_LastError->text;
}

// Every native function the library installs has Function.prototype as its
// prototype and a number "length" of its own, found by walking the global
// object and everything it reaches.
TEST_F(ObjectRuntimeGame, EveryLibraryFunctionInheritsFromFunctionPrototype) {
    ASSERT_TRUE(Start(Game("", "")));
    std::vector<QBObjectBase*> seen;
    std::vector<std::pair<QBObjectBase*, std::string>> todo{{g_GlobalObject, "global"}};
    // Each function by the name it was first reached under.
    std::string wrong, checked = " ";
    while (!todo.empty()) {
        auto [o, name] = todo.back();
        todo.pop_back();
        if (!o || std::find(seen.begin(), seen.end(), o) != seen.end()) continue;
        seen.push_back(o);
        bool function = JS_InternalOwn(o, JS_CALL_CPP) || JS_InternalOwn(o, JS_CALL_CPP_BUILTIN);
        if (function && o != g_JSFunctionPrototype) {
            checked += name + " ";
            RValue length;
            JS_GetOwnPropertyStored(o, length, "length");
            if (JS_PrototypeOf(o) != g_JSFunctionPrototype || length.Kind() != VALUE_REAL) wrong += name + " ";
        }
        for (CVariableListNode* n = o->properties->First(); n; n = n->next)
            if (n->value.Kind() == VALUE_OBJECT) {
                const char* key = n->key.Kind() == VALUE_STRING ? RValue_GetString(&n->key) : nullptr;
                todo.push_back({n->value.val.obj, key ? key : "?"});
            }
        // The "prototype" cell, and the getter and setter of an accessor.
        for (int32_t i = 0; i < 2; ++i)
            if (RValue* cell = o->Cell(i); cell && (cell->Kind() == VALUE_OBJECT || cell->Kind() == VALUE_ACCESSOR))
                todo.push_back({cell->val.obj, name + "#" + std::to_string(i)});
    }
    // The walk reached the prototypes' methods, the constructors' functions,
    // the engine's builtins and their variables' accessors.
    for (const char* name : {" hasOwnProperty ", " toLocaleString ", " push ", " keys ", " show_debug_message ",
                             " room_speed#0 ", " room_speed#1 "})
        EXPECT_NE(checked.find(name), std::string::npos) << name;
    // The Number constructor's prototype is Object.prototype: the library
    // replaces it once the constructor is made.
    EXPECT_EQ(wrong, "Number ");
}

// A closure reads and writes its maker's locals after the maker returned.
// The closure's own locals object has a cell for every local too, unset.
TEST_F(ObjectRuntimeGame, AClosureCountsInItsMakersLocalAfterTheMakerReturned) {
    // Instance slot 0 is "prototype", so the closure's first instance name,
    // count, gets slot 1: the maker's local cell 1 (cell 0 holds the call's
    // arguments object).
    std::string scripts =
        ".script counter_step\n    push.v -12.count\n" + Num(1) + "    add.v.v obj\n    pop.v.v -12.count\n"
        "    push.v -12.count\n    ret.v\n"
        ".script make_counter\n    .locals arguments count\n" + Num(0) + "    pop.v.v local.count\n" + Ref(0) +
        "    ret.v\n";
    Expr e;
    std::string main = e.Let("c", Call("make_counter", 0)) + Log(e.Apply(e.Local("c"), {})) +
                       Log(e.Apply(e.Local("c"), {})) + Log(e.Apply(e.Local("c"), {})) +
                       // A second counter starts over; the first goes on.
                       e.Let("d", Call("make_counter", 0)) + Log(e.Apply(e.Local("d"), {})) +
                       Log(e.Apply(e.Local("c"), {}));
    EXPECT_EQ(Play(scripts, e.Locals() + main), "1;2;3;1;4;");
}

// this.name in a world instance's event reads and writes its own variable
// and its builtin variables, as Object.keys(this) lists them. The step event is written
// word by word, as the compiler writes it: x and y are the builtin
// variables, n the object's own.
TEST_F(ObjectRuntimeGame, ThisInAnInstanceEventReachesItsVariables) {
    auto logMember = [](const std::string& kind, const std::string& name) {
        return "word 0xD9020000 func @@This@@\nword 0xC005FFF7 var " + kind + " " + name +
               "\nword 0xD9020001 func t_log\nword 0x9E050000\n";
    };
    std::string game =
        "[header]\nversion = 15\noption_flags = 0x8000\n[asm]\n"
        ".code slot_names\n    call.i @@This@@ 0\n    push.v -9.prototype\n    popz.v\n    exit.i\n"
        ".code thing_create\n" + Num(7) + "    pop.v.v self.n\n    exit.i\n"
        "[code thing_step]\n" + logMember("self", "n") + logMember("builtin", "x") + logMember("builtin", "y") +
        // x = 5 through the builtin variable, then this.x again
        "word 0xC0000000 double 5\nword 0x07500000\nword 0x4555FFFF var builtin x\n" + logMember("builtin", "x") +
        // this.x = 9 runs x's setter, this.n = 11 stores the variable; then
        // self.x and self.n
        "word 0xC0000000 double 9\nword 0x07500000\nword 0xD9020000 func @@This@@\nword 0x4555FFF7 var builtin x\n" +
        "word 0xC0000000 double 11\nword 0x07500000\nword 0xD9020000 func @@This@@\nword 0x4555FFF7 var self n\n" +
        "word 0xC005FFFF var builtin x\nword 0xD9020001 func t_log\nword 0x9E050000\n" +
        "word 0xC005FFFF var self n\nword 0xD9020001 func t_log\nword 0x9E050000\n" +
        "word 0x9D020000\n"
        "[object thing]\nevent create 0 = thing_create\nevent step 0 = thing_step\n"
        "[room room_one]\ninstance = thing 32 48\n";
    ASSERT_TRUE(Start(game));
    Frames(1);
    EXPECT_EQ(Take(), "7;32;48;5;9;11;");
}

}  // namespace
}  // namespace gamerun
