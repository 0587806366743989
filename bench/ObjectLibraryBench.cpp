// The object runtime's library at a game's sizes: each Array, Object,
// String and JSON method (with the element reads and stores and a counting
// loop) on 1,000 to 1,000,000 items, played through the real runner, beside
// the same work in lua5.4 and in node without its JIT (node --jitless),
// each timed by its own clock in the same run. A case's game builds its
// data untimed, then does the work between two marks; reported: the CPU ns
// per item of the runner's thread, and the same for lua5.4 and node (wall
// ns, one process each), with the runner's ratio to each ("lua_x",
// "node_x"). A peer without the program, or a case with no like work in
// it, reports nothing for it (OBJECT_LIBRARY_PEERS=0: no peer runs, for a
// profiler). --benchmark_filter=NAME/SIZE runs one.
#include "ObjectRuntimeGame.h"

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace runtimegame;

// ---- game code ----

// Every local the cases use.
const char* const kLocals = "a b o p s t r k i j u sum O A S J D holder";

// Script functions the callbacks call: nothing(), twice(e), add(a, b),
// ascending(a, b), is_odd(e), is_small(e), is_negative(e).
const char* const kScripts =
    ".script nothing\n    push.i 0\n    conv.i.v\n    ret.v\n"
    ".script twice\n    push.v builtin.argument0\n    push.i 2\n    conv.i.v\n    mul.v.v\n    ret.v\n"
    ".script add\n    push.v builtin.argument0\n    push.v builtin.argument1\n    add.v.v\n    ret.v\n"
    ".script ascending\n    push.v builtin.argument0\n    push.v builtin.argument1\n    sub.v.v\n    ret.v\n"
    ".script is_odd\n    push.v builtin.argument0\n    push.i 2\n    conv.i.v\n    mod.v.v\n    ret.v\n"
    ".script is_small\n    push.v builtin.argument0\n    push.i 2000000000\n    set.i.v lt\n    conv.b.v\n    ret.v\n"
    ".script is_negative\n    push.v builtin.argument0\n    push.i 0\n    set.i.v lt\n    conv.b.v\n    ret.v\n";
// The values are positions: each enumerator must stand in the same place as its .script block in
// kScripts, because Ref turns it into a script number by adding it to 100000. A script put into
// the middle of one list has to go into the middle of the other, or callbacks silently run a
// different script.
enum Script { kNothing, kTwice, kAdd, kAscending, kIsOdd, kIsSmall, kIsNegative };
// Leaves a callable reference to one of the scripts on the stack, for use as a callback argument.
// The number is 100000 plus the script's position, so kAscending, the fourth block, is passed as
// 100003. The call takes that one number, hence the argument count of 1.
std::string Ref(Script s) { return Num(100000 + s) + Call("@@script_ref@@", 1); }

std::string GameText(const std::string& main) {
    // The option flag 0x8000 is what makes this an object-runtime game; CountingLoop writes 0 in
    // the same place for its plain game.
    return "[header]\nversion = 15\noption_flags = 0x8000\n[asm]\n"
           ".code slot_names\n    call.i @@This@@ 0\n    push.v -9.prototype\n    popz.v\n    exit.i\n" +
           std::string(kScripts) + ".code main\n    .locals " + kLocals + "\n" + main +
           "    exit.i\n[room room_one]\ncode = main\n";
}

// holder.name(args) with holder any value: it is kept in local holder.
std::string On(const std::string& value, const std::string& name, const std::vector<std::string>& args) {
    // The value is worked out once and stored, since Method takes the name of a local and not an
    // expression. All calls share this one local, so an argument that itself used On would store
    // over the outer call's holder; the cases put such a result into a local of their own first.
    // The store is part of what a timed loop measures.
    return Let("holder", value) + Method("holder", name, args);
}
// Pushes a global such as Array or JSON by name from the -11 scope, leaving one value on the
// stack.
std::string Global(const std::string& name) { return "    push.v -11." + name + "\n"; }
// A method called on a global object instead of on a value of the case. The global is fetched
// again at each call, so a timed loop of Object.create pays for that lookup every turn, as the
// source text Object.create(o) does in the node version.
std::string Static(const std::string& global, const std::string& name, const std::vector<std::string>& args) {
    return On(Global(global), name, args);
}
// Reads array[key]. The key is pushed first and the array on top of it, and the instruction takes
// both from the stack. The k in the operand is not the key: Array_read uses this with local i as
// its key and does not set local k at all.
std::string Element(const std::string& array, const std::string& key) { return key + Local(array) + "    push.v -10.k\n"; }
// Stores array[key] = value and leaves nothing on the stack, so it is a statement and needs no
// Drop.
std::string SetElement(const std::string& array, const std::string& key, const std::string& value) {
    // The order is part of the instruction's contract: the value lies deepest, then the key, then
    // the array on top. The value's code runs first, so it may be a longer expression, as in
    // Shuffled, provided it leaves exactly one value.
    return value + key + Local(array) + "    pop.v.v -10.k\n";
}
// Turns an expression into a statement by throwing away the one value it leaves. Without it a loop
// such as the n calls of push would leave one result on the stack at every turn.
std::string Drop(const std::string& value) { return value + "    popz.v\n"; }
std::string NewArray() { return Call("@@NewArray@@", 0); }
std::string NewObject() { return Call("@@NewObject@@", 0); }
// The object runtime's form of add, which also joins text: a string with a number gives a string,
// so "k" and 7 become "k7". Keyed and Records build their names with it, and the sums of the read
// cases use it on numbers.
std::string Plus(const std::string& a, const std::string& b) { return a + b + "    add.v.v obj\n"; }
// Every loop counts in local i, from 0 up to n - 1, and the body reads it with Local("i"). Loops
// therefore follow one another but are not put inside each other, and two loops in the same game
// are given different tags, as with "numbers" and "op".
std::string Loop(const std::string& tag, int n, const std::string& body) { return For(tag, "i", Num(n), body); }

// a = [0, 1, ..., n-1]
std::string Numbers(int n) { return Let("a", NewArray()) + Loop("numbers", n, SetElement("a", Local("i"), Local("i"))); }
// a shuffled: a[i] = i * 7919 % n
std::string Shuffled(int n) {
    // Because 7919 is a prime that does not divide the sizes used, which are powers of ten, each
    // number from 0 to n - 1 turns up exactly once. With n = 1000, i = 1, 2, 3 give 919, 838, 757.
    // At n = 1,000,000 the product reaches about 7.9 billion, more than 32 bits hold. The node and
    // Lua versions use the same formula, so all three sort the same order.
    return Let("a", NewArray()) +
           Loop("shuffled", n, SetElement("a", Local("i"), Local("i") + Num(7919) + "    mul.v.v\n" + Num(n) +
                                                              "    mod.v.v\n"));
}
// o = {k0: 0, k1: 1, ...}, its keys in A
std::string Keyed(int n) {
    // The key strings are made here, in the untimed part, and kept in A so that a timed loop looks
    // up ready strings and does not also measure joining "k" with a number. A[i] is the key whose
    // value in o is i. Keyed(1) is the small object {k0: 0} used where the number of calls matters
    // and not the object's size.
    return Let("A", NewArray()) + Let("o", NewObject()) +
           Loop("keyed", n, Let("k", Plus(Str("k"), Local("i"))) + SetElement("A", Local("i"), Local("k")) +
                                SetElement("o", Local("k"), Local("i")));
}
// s = "0123456789..." of n characters
std::string Digits(int n) {
    // The text is joined from n / 10 pieces of ten characters, so n should be a multiple of ten:
    // 1005 would give 1000 characters. String_concat asks for n / 2, which at the smallest size is
    // 500 and still comes out even. The pieces stay in b afterwards, while s holds the text.
    return Let("b", NewArray()) + Loop("digits", n / 10, SetElement("b", Local("i"), Str("0123456789"))) +
           Let("s", On(Local("b"), "join", {Str("")}));
}
// a = [{id: 0, name: "p0"}, ...]: n records (an object literal's members
// are its arguments in order, the first on top)
std::string Records(int n) {
    // Members are pushed last to first, with each name above its value: the name pair goes down
    // first and the id pair on top, which makes 4 arguments for 2 members. The snippet reads i
    // when it runs, so turn 3 of the loop makes {id: 3, name: "p3"}, the same member order as the
    // node version writes.
    const std::string record = Plus(Str("p"), Local("i")) + Str("name") + Local("i") + Str("id") + Call("@@NewObject@@", 4);
    return Let("a", NewArray()) + Loop("records", n, SetElement("a", Local("i"), record));
}
// s = "0,1,2,...": n numbers
std::string Listed(int n) { return Numbers(n) + Let("s", On(Local("a"), "join", {Str(",")})); }

// Puts a case into the form the benchmark can read: the setup, then the work enclosed by two
// marks. Anything that should not count, such as filling the array, belongs in the first argument.
std::string Timed(const std::string& setup, const std::string& work) {
    // A mark names the stretch that ends at it. The setup mark closes the preparation, so the
    // stretch called "op" holds the work and nothing else, and BM_ObjectLibrary asks for exactly
    // that name.
    return setup + Mark("setup") + work + Mark("op") + Mark("end");
}

// ---- the cases ----

struct Case {
    // Used as the benchmark's registered name, to which the library adds the size, giving for
    // example Array_push/1000. It should be unique in the table so that a filter picks one case.
    const char* name;
    // Called with the size each time a benchmark starts, since the sizes are written into the game
    // text as numbers.
    std::function<std::string(int)> game;  // the game's main code (Timed)
    // The marker needs a newline on both sides, so a case without setup begins its text with an
    // empty line, as String_fromCharCode does. Setup and work end up in the same top-level scope,
    // so the work can use the names that the setup declares.
    const char* js;                         // node: setup, then "//" alone on a line, then the work (n given)
    // Marked with "--" in place of "//", because in Lua "//" is integer division and appears
    // within the code itself. Arrays start at 1 there, hence the a[i + 1] where the other two
    // versions use a[i].
    const char* lua;                        // the same in Lua ("" for none)
    // Divides the runner's time and both peers' times alike, so it changes the ns figures but not
    // the ratios between them.
    std::function<double(int)> items;       // what a ns figure is per
    // The default, 1,073,741,824, lies far above the largest registered size and so means no
    // limit. The two cases that shift or unshift all n elements set 10,000: at 100,000 and
    // 1,000,000 the runner's game is still played and reported, without lua or node figures beside
    // it.
    int peerLimit = 1 << 30;                // the largest n the peers run (quadratic work of theirs)
};

// For work that touches n items, or makes n calls.
double PerItem(int n) { return n; }
// For the cases that make ten calls whatever the size. Their figure is the time of one call, so it
// grows with n when a call has to move the whole array: 2 ms for the ten calls is 200,000 ns per
// call.
double PerCall10(int) { return 10; }

// The table is a static local handed out by reference, and it has to stay so: the registration
// keeps pointers to its elements, and the benchmarks follow them long after the registering loop
// has ended. In each entry the game, the node text and the Lua text should do the same work on the
// same n, with the same part left to the setup, or the ratios compare different things.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        // ---- arrays ----
        {"Array_push", [](int n) { return Timed(Let("a", NewArray()), Loop("op", n, Drop(On(Local("a"), "push", {Local("i")})))); },
         "const a = [];\n//\nfor (let i = 0; i < n; i++) a.push(i);",
         "local a = {}\n--\nfor i = 0, n - 1 do a[#a + 1] = i end", PerItem},
        {"Array_store", [](int n) { return Timed(Let("a", NewArray()), Loop("op", n, SetElement("a", Local("i"), Local("i")))); },
         "const a = [];\n//\nfor (let i = 0; i < n; i++) a[i] = i;",
         "local a = {}\n--\nfor i = 0, n - 1 do a[i + 1] = i end", PerItem},
        {"Array_read", [](int n) { return Timed(Numbers(n) + Let("sum", Num(0)),
                                                Loop("op", n, Let("sum", Plus(Local("sum"), Element("a", Local("i")))))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = i; let sum = 0;\n//\nfor (let i = 0; i < n; i++) sum = sum + a[i];",
         "local a = {} for i = 0, n - 1 do a[i + 1] = i end local sum = 0\n--\nfor i = 0, n - 1 do sum = sum + a[i + 1] end", PerItem},
        {"Object_integer_store", [](int n) { return Timed(Let("o", NewObject()), Loop("op", n, SetElement("o", Local("i"), Local("i")))); },
         "const o = {};\n//\nfor (let i = 0; i < n; i++) o[i] = i;",
         "local o = {}\n--\nfor i = 0, n - 1 do o[i] = i end", PerItem},
        {"Object_integer_read",
         [](int n) { return Timed(Let("o", NewObject()) + Loop("fill", n, SetElement("o", Local("i"), Local("i"))) + Let("sum", Num(0)),
                                  Loop("op", n, Let("sum", Plus(Local("sum"), Element("o", Local("i")))))); },
         "const o = {}; for (let i = 0; i < n; i++) o[i] = i; let sum = 0;\n//\nfor (let i = 0; i < n; i++) sum = sum + o[i];",
         "local o = {} for i = 0, n - 1 do o[i] = i end local sum = 0\n--\nfor i = 0, n - 1 do sum = sum + o[i] end", PerItem},
        {"Array_pop", [](int n) { return Timed(Numbers(n), Loop("op", n, Drop(On(Local("a"), "pop", {})))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = i;\n//\nfor (let i = 0; i < n; i++) a.pop();",
         "local a = {} for i = 0, n - 1 do a[i + 1] = i end\n--\nfor i = 0, n - 1 do table.remove(a) end", PerItem},
        {"Array_shift_10", [](int n) { return Timed(Numbers(n), Loop("op", 10, Drop(On(Local("a"), "shift", {})))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = i;\n//\nfor (let i = 0; i < 10; i++) a.shift();",
         "local a = {} for i = 0, n - 1 do a[i + 1] = i end\n--\nfor i = 1, 10 do table.remove(a, 1) end", PerCall10},
        {"Array_shift_all", [](int n) { return Timed(Numbers(n), Loop("op", n, Drop(On(Local("a"), "shift", {})))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = i;\n//\nfor (let i = 0; i < n; i++) a.shift();",
         "local a = {} for i = 0, n - 1 do a[i + 1] = i end\n--\nfor i = 1, n do table.remove(a, 1) end", PerItem, 10000},
        {"Array_unshift_10", [](int n) { return Timed(Numbers(n), Loop("op", 10, Drop(On(Local("a"), "unshift", {Local("i")})))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = i;\n//\nfor (let i = 0; i < 10; i++) a.unshift(i);",
         "local a = {} for i = 0, n - 1 do a[i + 1] = i end\n--\nfor i = 1, 10 do table.insert(a, 1, i) end", PerCall10},
        {"Array_unshift_all", [](int n) { return Timed(Let("a", NewArray()), Loop("op", n, Drop(On(Local("a"), "unshift", {Local("i")})))); },
         "const a = [];\n//\nfor (let i = 0; i < n; i++) a.unshift(i);",
         "local a = {}\n--\nfor i = 0, n - 1 do table.insert(a, 1, i) end", PerItem, 10000},
        {"Array_splice_remove_10", [](int n) { return Timed(Numbers(n), Loop("op", 10, Drop(On(Local("a"), "splice", {Num(n / 2), Num(1)})))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = i;\n//\nfor (let i = 0; i < 10; i++) a.splice(n >> 1, 1);",
         "local a = {} for i = 0, n - 1 do a[i + 1] = i end\n--\nfor i = 1, 10 do table.remove(a, n // 2 + 1) end", PerCall10},
        {"Array_splice_insert_10",
         [](int n) { return Timed(Numbers(n), Loop("op", 10, Drop(On(Local("a"), "splice", {Num(n / 2), Num(0), Local("i")})))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = i;\n//\nfor (let i = 0; i < 10; i++) a.splice(n >> 1, 0, i);",
         "local a = {} for i = 0, n - 1 do a[i + 1] = i end\n--\nfor i = 1, 10 do table.insert(a, n // 2 + 1, i) end", PerCall10},
        {"Array_slice", [](int n) { return Timed(Numbers(n), Let("r", On(Local("a"), "slice", {Num(0)}))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = i;\n//\nconst r = a.slice(0);",
         "local a = {} for i = 0, n - 1 do a[i + 1] = i end\n--\nlocal r = table.move(a, 1, #a, 1, {})", PerItem},
        {"Array_concat", [](int n) { return Timed(Numbers(n / 2), Let("r", On(Local("a"), "concat", {Local("a")}))); },
         "const a = []; for (let i = 0; i < n / 2; i++) a[i] = i;\n//\nconst r = a.concat(a);",
         "local a = {} for i = 0, n // 2 - 1 do a[i + 1] = i end\n--\nlocal r = table.move(a, 1, #a, 1, {}) table.move(a, 1, #a, #a + 1, r)", PerItem},
        {"Array_join", [](int n) { return Timed(Numbers(n), Let("s", On(Local("a"), "join", {Str(",")}))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = i;\n//\nconst s = a.join(',');",
         "local a = {} for i = 0, n - 1 do a[i + 1] = i end\n--\nlocal s = table.concat(a, ',')", PerItem},
        {"Array_toString", [](int n) { return Timed(Numbers(n), Let("s", On(Local("a"), "toString", {}))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = i;\n//\nconst s = a.toString();",
         "local a = {} for i = 0, n - 1 do a[i + 1] = i end\n--\nlocal s = table.concat(a, ',')", PerItem},
        {"Array_toLocaleString", [](int n) { return Timed(Numbers(n), Let("s", On(Local("a"), "toLocaleString", {}))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = i;\n//\nconst s = a.toLocaleString();",
         "local a = {} for i = 0, n - 1 do a[i + 1] = i end\n--\nlocal t = {} for i = 1, #a do t[i] = tostring(a[i]) end local s = table.concat(t, ',')", PerItem},
        {"Array_reverse", [](int n) { return Timed(Numbers(n), Drop(On(Local("a"), "reverse", {}))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = i;\n//\na.reverse();",
         "local a = {} for i = 0, n - 1 do a[i + 1] = i end\n--\nlocal i, j = 1, #a while i < j do a[i], a[j] = a[j], a[i] i = i + 1 j = j - 1 end", PerItem},
        {"Array_indexOf", [](int n) { return Timed(Numbers(n), Let("r", On(Local("a"), "indexOf", {Num(-1)}))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = i;\n//\nconst r = a.indexOf(-1);",
         "local a = {} for i = 0, n - 1 do a[i + 1] = i end\n--\nlocal r = -1 for i = 1, #a do if a[i] == -1 then r = i - 1 break end end", PerItem},
        {"Array_lastIndexOf", [](int n) { return Timed(Numbers(n), Let("r", On(Local("a"), "lastIndexOf", {Num(-1)}))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = i;\n//\nconst r = a.lastIndexOf(-1);",
         "local a = {} for i = 0, n - 1 do a[i + 1] = i end\n--\nlocal r = -1 for i = #a, 1, -1 do if a[i] == -1 then r = i - 1 break end end", PerItem},
        {"Array_sort", [](int n) { return Timed(Shuffled(n), Drop(On(Local("a"), "sort", {}))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = i * 7919 % n;\n//\na.sort();",
         "local a = {} for i = 0, n - 1 do a[i + 1] = i * 7919 % n end\n--\ntable.sort(a, function(x, y) return tostring(x) < tostring(y) end)", PerItem},
        {"Array_sort_by", [](int n) { return Timed(Shuffled(n), Drop(On(Local("a"), "sort", {Ref(kAscending)}))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = i * 7919 % n;\n//\na.sort(function (x, y) { return x - y; });",
         "local a = {} for i = 0, n - 1 do a[i + 1] = i * 7919 % n end\n--\ntable.sort(a, function(x, y) return x - y < 0 end)", PerItem},
        {"Array_forEach", [](int n) { return Timed(Numbers(n), Drop(On(Local("a"), "forEach", {Ref(kNothing)}))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = i;\n//\na.forEach(function () { return 0; });",
         "local a = {} for i = 0, n - 1 do a[i + 1] = i end local f = function() return 0 end\n--\nfor i = 1, #a do f(a[i], i - 1, a) end", PerItem},
        {"Array_map", [](int n) { return Timed(Numbers(n), Let("r", On(Local("a"), "map", {Ref(kTwice)}))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = i;\n//\nconst r = a.map(function (e) { return e * 2; });",
         "local a = {} for i = 0, n - 1 do a[i + 1] = i end local f = function(e) return e * 2 end\n--\nlocal r = {} for i = 1, #a do r[i] = f(a[i], i - 1, a) end", PerItem},
        {"Array_filter", [](int n) { return Timed(Numbers(n), Let("r", On(Local("a"), "filter", {Ref(kIsOdd)}))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = i;\n//\nconst r = a.filter(function (e) { return e % 2; });",
         "local a = {} for i = 0, n - 1 do a[i + 1] = i end local f = function(e) return e % 2 ~= 0 end\n--\nlocal r = {} for i = 1, #a do if f(a[i], i - 1, a) then r[#r + 1] = a[i] end end", PerItem},
        {"Array_every", [](int n) { return Timed(Numbers(n), Let("r", On(Local("a"), "every", {Ref(kIsSmall)}))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = i;\n//\nconst r = a.every(function (e) { return e < 2000000000; });",
         "local a = {} for i = 0, n - 1 do a[i + 1] = i end local f = function(e) return e < 2000000000 end\n--\nlocal r = true for i = 1, #a do if not f(a[i], i - 1, a) then r = false break end end", PerItem},
        {"Array_some", [](int n) { return Timed(Numbers(n), Let("r", On(Local("a"), "some", {Ref(kIsNegative)}))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = i;\n//\nconst r = a.some(function (e) { return e < 0; });",
         "local a = {} for i = 0, n - 1 do a[i + 1] = i end local f = function(e) return e < 0 end\n--\nlocal r = false for i = 1, #a do if f(a[i], i - 1, a) then r = true break end end", PerItem},
        {"Array_reduce", [](int n) { return Timed(Numbers(n), Let("r", On(Local("a"), "reduce", {Ref(kAdd), Num(0)}))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = i;\n//\nconst r = a.reduce(function (x, y) { return x + y; }, 0);",
         "local a = {} for i = 0, n - 1 do a[i + 1] = i end local f = function(x, y) return x + y end\n--\nlocal r = 0 for i = 1, #a do r = f(r, a[i], i - 1, a) end", PerItem},
        {"Array_reduceRight", [](int n) { return Timed(Numbers(n), Let("r", On(Local("a"), "reduceRight", {Ref(kAdd), Num(0)}))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = i;\n//\nconst r = a.reduceRight(function (x, y) { return x + y; }, 0);",
         "local a = {} for i = 0, n - 1 do a[i + 1] = i end local f = function(x, y) return x + y end\n--\nlocal r = 0 for i = #a, 1, -1 do r = f(r, a[i], i - 1, a) end", PerItem},
        {"Array_isArray", [](int n) { return Timed(Numbers(1), Loop("op", n, Let("r", Static("Array", "isArray", {Local("a")})))); },
         "const a = [0];\n//\nlet r; for (let i = 0; i < n; i++) r = Array.isArray(a);",
         "local a = {0}\n--\nlocal r for i = 1, n do r = type(a) == 'table' end", PerItem},
        {"Array_literal", [](int n) { return Timed("", Loop("op", n, Let("a", NewArray()))); },
         "let a;\n//\nfor (let i = 0; i < n; i++) a = [];",
         "local a\n--\nfor i = 1, n do a = {} end", PerItem},
        // ---- objects ----
        {"Object_keys", [](int n) { return Timed(Keyed(n), Let("r", Static("Object", "keys", {Local("o")}))); },
         "const o = {}; for (let i = 0; i < n; i++) o['k' + i] = i;\n//\nconst r = Object.keys(o);",
         "local o = {} for i = 0, n - 1 do o['k' .. i] = i end\n--\nlocal r = {} for k in pairs(o) do r[#r + 1] = k end", PerItem},
        {"Object_getOwnPropertyNames", [](int n) { return Timed(Keyed(n), Let("r", Static("Object", "getOwnPropertyNames", {Local("o")}))); },
         "const o = {}; for (let i = 0; i < n; i++) o['k' + i] = i;\n//\nconst r = Object.getOwnPropertyNames(o);",
         "local o = {} for i = 0, n - 1 do o['k' .. i] = i end\n--\nlocal r = {} for k in pairs(o) do r[#r + 1] = k end", PerItem},
        {"Object_hasOwnProperty", [](int n) { return Timed(Keyed(n), Loop("op", n, Let("r", On(Local("o"), "hasOwnProperty", {Element("A", Local("i"))})))); },
         "const o = {}, A = []; for (let i = 0; i < n; i++) { A[i] = 'k' + i; o[A[i]] = i; }\n//\nlet r; for (let i = 0; i < n; i++) r = o.hasOwnProperty(A[i]);",
         "local o, A = {}, {} for i = 0, n - 1 do A[i + 1] = 'k' .. i o[A[i + 1]] = i end\n--\nlocal r for i = 1, n do r = rawget(o, A[i]) ~= nil end", PerItem},
        {"Object_propertyIsEnumerable", [](int n) { return Timed(Keyed(n), Loop("op", n, Let("r", On(Local("o"), "propertyIsEnumerable", {Element("A", Local("i"))})))); },
         "const o = {}, A = []; for (let i = 0; i < n; i++) { A[i] = 'k' + i; o[A[i]] = i; }\n//\nlet r; for (let i = 0; i < n; i++) r = o.propertyIsEnumerable(A[i]);",
         "local o, A = {}, {} for i = 0, n - 1 do A[i + 1] = 'k' .. i o[A[i + 1]] = i end\n--\nlocal r for i = 1, n do r = rawget(o, A[i]) ~= nil end", PerItem},
        {"Object_getOwnPropertyDescriptor",
         [](int n) { return Timed(Keyed(n), Loop("op", n, Let("r", Static("Object", "getOwnPropertyDescriptor", {Local("o"), Element("A", Local("i"))})))); },
         "const o = {}, A = []; for (let i = 0; i < n; i++) { A[i] = 'k' + i; o[A[i]] = i; }\n//\nlet r; for (let i = 0; i < n; i++) r = Object.getOwnPropertyDescriptor(o, A[i]);",
         "local o, A = {}, {} for i = 0, n - 1 do A[i + 1] = 'k' .. i o[A[i + 1]] = i end\n--\nlocal r for i = 1, n do r = {value = rawget(o, A[i]), writable = true} end", PerItem},
        {"Object_defineProperty",
         [](int n) { return Timed(Keyed(n) + Let("p", NewObject()) + Let("D", Num(1) + Str("value") + Call("@@NewObject@@", 2)),
                                  Loop("op", n, Drop(Static("Object", "defineProperty", {Local("p"), Element("A", Local("i")), Local("D")})))); },
         "const A = []; for (let i = 0; i < n; i++) A[i] = 'k' + i; const p = {}, D = {value: 1};\n//\nfor (let i = 0; i < n; i++) Object.defineProperty(p, A[i], D);",
         "local A = {} for i = 0, n - 1 do A[i + 1] = 'k' .. i end local p = {}\n--\nfor i = 1, n do rawset(p, A[i], 1) end", PerItem},
        {"Object_defineProperties",
         [](int n) { return Timed(Keyed(n) + Let("p", NewObject()) + Let("D", NewObject()) + Let("u", Num(1) + Str("value") + Call("@@NewObject@@", 2)) +
                                      Loop("descriptors", n, SetElement("D", Element("A", Local("i")), Local("u"))),
                                  Drop(Static("Object", "defineProperties", {Local("p"), Local("D")}))); },
         "const D = {}, x = {value: 1}; for (let i = 0; i < n; i++) D['k' + i] = x; const p = {};\n//\nObject.defineProperties(p, D);",
         "local D = {} for i = 0, n - 1 do D['k' .. i] = {value = 1} end local p = {}\n--\nfor k, d in pairs(D) do rawset(p, k, d.value) end", PerItem},
        {"Object_create", [](int n) { return Timed(Keyed(1), Loop("op", n, Let("p", Static("Object", "create", {Local("o")})))); },
         "const o = {k0: 0};\n//\nlet p; for (let i = 0; i < n; i++) p = Object.create(o);",
         "local o = {k0 = 0} local meta = {__index = o}\n--\nlocal p for i = 1, n do p = setmetatable({}, meta) end", PerItem},
        {"Object_getPrototypeOf", [](int n) { return Timed(Keyed(1), Loop("op", n, Let("p", Static("Object", "getPrototypeOf", {Local("o")})))); },
         "const o = {k0: 0};\n//\nlet p; for (let i = 0; i < n; i++) p = Object.getPrototypeOf(o);",
         "local o = setmetatable({k0 = 0}, {})\n--\nlocal p for i = 1, n do p = getmetatable(o) end", PerItem},
        {"Object_freeze", [](int n) { return Timed(Keyed(n), Drop(Static("Object", "freeze", {Local("o")}))); },
         "const o = {}; for (let i = 0; i < n; i++) o['k' + i] = i;\n//\nObject.freeze(o);", "", PerItem},
        {"Object_seal", [](int n) { return Timed(Keyed(n), Drop(Static("Object", "seal", {Local("o")}))); },
         "const o = {}; for (let i = 0; i < n; i++) o['k' + i] = i;\n//\nObject.seal(o);", "", PerItem},
        {"Object_isFrozen", [](int n) { return Timed(Keyed(n), Let("r", Static("Object", "isFrozen", {Local("o")}))); },
         "const o = {}; for (let i = 0; i < n; i++) o['k' + i] = i;\n//\nconst r = Object.isFrozen(o);", "", PerItem},
        {"Object_isSealed", [](int n) { return Timed(Keyed(n), Let("r", Static("Object", "isSealed", {Local("o")}))); },
         "const o = {}; for (let i = 0; i < n; i++) o['k' + i] = i;\n//\nconst r = Object.isSealed(o);", "", PerItem},
        {"Object_preventExtensions", [](int n) { return Timed(Keyed(1), Loop("op", n, Drop(Static("Object", "preventExtensions", {Local("o")})))); },
         "const o = {k0: 0};\n//\nfor (let i = 0; i < n; i++) Object.preventExtensions(o);", "", PerItem},
        {"Object_isExtensible", [](int n) { return Timed(Keyed(1), Loop("op", n, Let("r", Static("Object", "isExtensible", {Local("o")})))); },
         "const o = {k0: 0};\n//\nlet r; for (let i = 0; i < n; i++) r = Object.isExtensible(o);", "", PerItem},
        {"Object_toString", [](int n) { return Timed(Keyed(1), Loop("op", n, Let("r", On(Local("o"), "toString", {})))); },
         "const o = {k0: 0};\n//\nlet r; for (let i = 0; i < n; i++) r = o.toString();",
         "local o = {k0 = 0}\n--\nlocal r for i = 1, n do r = tostring(o) end", PerItem},
        {"Object_valueOf", [](int n) { return Timed(Keyed(1), Loop("op", n, Let("r", On(Local("o"), "valueOf", {})))); },
         "const o = {k0: 0};\n//\nlet r; for (let i = 0; i < n; i++) r = o.valueOf();", "", PerItem},
        {"Object_isPrototypeOf", [](int n) { return Timed(Keyed(1) + Let("p", Static("Object", "create", {Local("o")})),
                                                         Loop("op", n, Let("r", On(Local("o"), "isPrototypeOf", {Local("p")})))); },
         "const o = {k0: 0}, p = Object.create(o);\n//\nlet r; for (let i = 0; i < n; i++) r = o.isPrototypeOf(p);",
         "local o = {k0 = 0} local p = setmetatable({}, {__index = o})\n--\nlocal r for i = 1, n do r = getmetatable(p).__index == o end", PerItem},
        // ---- strings ----
        {"String_charAt", [](int n) { return Timed(Digits(n), Loop("op", n, Let("r", On(Local("s"), "charAt", {Local("i")})))); },
         "let s = '0123456789'.repeat(n / 10);\n//\nlet r; for (let i = 0; i < n; i++) r = s.charAt(i);",
         "local s = string.rep('0123456789', n // 10)\n--\nlocal r for i = 1, n do r = string.sub(s, i, i) end", PerItem},
        {"String_charCodeAt", [](int n) { return Timed(Digits(n), Loop("op", n, Let("r", On(Local("s"), "charCodeAt", {Local("i")})))); },
         "let s = '0123456789'.repeat(n / 10);\n//\nlet r; for (let i = 0; i < n; i++) r = s.charCodeAt(i);",
         "local s = string.rep('0123456789', n // 10)\n--\nlocal r for i = 1, n do r = string.byte(s, i) end", PerItem},
        {"String_indexOf", [](int n) { return Timed(Digits(n), Let("r", On(Local("s"), "indexOf", {Str("x")}))); },
         "let s = '0123456789'.repeat(n / 10);\n//\nconst r = s.indexOf('x');",
         "local s = string.rep('0123456789', n // 10)\n--\nlocal r = string.find(s, 'x', 1, true)", PerItem},
        {"String_lastIndexOf", [](int n) { return Timed(Digits(n), Let("r", On(Local("s"), "lastIndexOf", {Str("x")}))); },
         "let s = '0123456789'.repeat(n / 10);\n//\nconst r = s.lastIndexOf('x');",
         "local s = string.rep('0123456789', n // 10)\n--\nlocal r = string.find(string.reverse(s), 'x', 1, true)", PerItem},
        {"String_split", [](int n) { return Timed(Listed(n), Let("r", On(Local("s"), "split", {Str(",")}))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = i; const s = a.join(',');\n//\nconst r = s.split(',');",
         "local a = {} for i = 0, n - 1 do a[i + 1] = i end local s = table.concat(a, ',')\n--\nlocal r = {} for w in string.gmatch(s, '[^,]+') do r[#r + 1] = w end", PerItem},
        {"String_substring", [](int n) { return Timed(Digits(n), Let("r", On(Local("s"), "substring", {Num(1), Num(n - 1)}))); },
         "let s = '0123456789'.repeat(n / 10);\n//\nconst r = s.substring(1, n - 1);",
         "local s = string.rep('0123456789', n // 10)\n--\nlocal r = string.sub(s, 2, n - 1)", PerItem},
        {"String_slice", [](int n) { return Timed(Digits(n), Let("r", On(Local("s"), "slice", {Num(1), Num(-1)}))); },
         "let s = '0123456789'.repeat(n / 10);\n//\nconst r = s.slice(1, -1);",
         "local s = string.rep('0123456789', n // 10)\n--\nlocal r = string.sub(s, 2, -2)", PerItem},
        {"String_concat", [](int n) { return Timed(Digits(n / 2), Let("r", On(Local("s"), "concat", {Local("s")}))); },
         "let s = '0123456789'.repeat(n / 20);\n//\nconst r = s.concat(s);",
         "local s = string.rep('0123456789', n // 20)\n--\nlocal r = s .. s", PerItem},
        {"String_replace", [](int n) { return Timed(Digits(n), Let("r", On(Local("s"), "replace", {Str("9"), Str("x")}))); },
         "let s = '0123456789'.repeat(n / 10);\n//\nconst r = s.replace('9', 'x');",
         "local s = string.rep('0123456789', n // 10)\n--\nlocal r = string.gsub(s, '9', 'x', 1)", PerItem},
        {"String_toUpperCase", [](int n) { return Timed(Digits(n), Let("r", On(Local("s"), "toUpperCase", {}))); },
         "let s = '0123456789'.repeat(n / 10);\n//\nconst r = s.toUpperCase();",
         "local s = string.rep('0123456789', n // 10)\n--\nlocal r = string.upper(s)", PerItem},
        {"String_toLowerCase", [](int n) { return Timed(Digits(n), Let("r", On(Local("s"), "toLowerCase", {}))); },
         "let s = '0123456789'.repeat(n / 10);\n//\nconst r = s.toLowerCase();",
         "local s = string.rep('0123456789', n // 10)\n--\nlocal r = string.lower(s)", PerItem},
        {"String_trim", [](int n) { return Timed(Digits(n) + Let("s", Plus(Plus(Str(" "), Local("s")), Str(" "))), Let("r", On(Local("s"), "trim", {}))); },
         "let s = ' ' + '0123456789'.repeat(n / 10) + ' ';\n//\nconst r = s.trim();",
         "local s = ' ' .. string.rep('0123456789', n // 10) .. ' '\n--\nlocal r = string.match(s, '^%s*(.-)%s*$')", PerItem},
        {"String_localeCompare", [](int n) { return Timed(Digits(n) + Let("t", Plus(Local("s"), Str(""))), Let("r", On(Local("s"), "localeCompare", {Local("t")}))); },
         "let s = '0123456789'.repeat(n / 10), t = s + '';\n//\nconst r = s.localeCompare(t);",
         "local s = string.rep('0123456789', n // 10) local t = s .. ''\n--\nlocal r = s < t", PerItem},
        {"String_fromCharCode", [](int n) { return Timed("", Loop("op", n, Let("r", Static("String", "fromCharCode", {Num(65)})))); },
         "\n//\nlet r; for (let i = 0; i < n; i++) r = String.fromCharCode(65);",
         "\n--\nlocal r for i = 1, n do r = string.char(65) end", PerItem},
        {"String_length", [](int n) { return Timed(Digits(n), Loop("op", n, Let("r", Local("s") + "    push.v -9.length\n"))); },
         "let s = '0123456789'.repeat(n / 10);\n//\nlet r; for (let i = 0; i < n; i++) r = s.length;",
         "local s = string.rep('0123456789', n // 10)\n--\nlocal r for i = 1, n do r = #s end", PerItem},
        // ---- JSON ----
        {"JSON_stringify_numbers", [](int n) { return Timed(Numbers(n), Let("s", Static("JSON", "stringify", {Local("a")}))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = i;\n//\nconst s = JSON.stringify(a);", "", PerItem},
        {"JSON_parse_numbers", [](int n) { return Timed(Numbers(n) + Let("s", Static("JSON", "stringify", {Local("a")})), Let("r", Static("JSON", "parse", {Local("s")}))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = i; const s = JSON.stringify(a);\n//\nconst r = JSON.parse(s);", "", PerItem},
        {"JSON_stringify_objects",
         [](int n) { return Timed(Records(n), Let("s", Static("JSON", "stringify", {Local("a")}))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = {id: i, name: 'p' + i};\n//\nconst s = JSON.stringify(a);", "", PerItem},
        {"JSON_parse_objects",
         [](int n) { return Timed(Records(n) + Let("s", Static("JSON", "stringify", {Local("a")})), Let("r", Static("JSON", "parse", {Local("s")}))); },
         "const a = []; for (let i = 0; i < n; i++) a[i] = {id: i, name: 'p' + i}; const s = JSON.stringify(a);\n//\nconst r = JSON.parse(s);", "", PerItem},
    };
    return cases;
}

// ---- the peers ----

// Runs program (a file of source) with its interpreter and reads the
// milliseconds it printed; negative when it could not.
double PeerMs(const std::string& interpreter, const std::string& source, const char* suffix, int n) {
    // Read at every call and before any file is made. The value has to be exactly "0"; an empty
    // value or another word leaves the peers on. The -1 looks to the callers like a peer that
    // could not run, so its counters are just left out.
    if (const char* peers = getenv("OBJECT_LIBRARY_PEERS"); peers && std::string(peers) == "0") return -1;
    char path[64];
    // The pattern has 26 characters, and the longest suffix in use, ".lua", makes 30, so the text
    // and its ending zero fit well within the 64 bytes.
    std::snprintf(path, sizeof path, "/tmp/object-library-XXXXXX%s", suffix);
    // The suffix length tells mkstemps where the six X characters end, since they must be directly
    // before the suffix. It replaces them in path itself, so path names the real file from here
    // on, and returns that file already open.
    int fd = mkstemps(path, static_cast<int>(std::strlen(suffix)));
    if (fd < 0) return -1;
    // A short write counts as a failure too: half a program could still run and print a time for
    // less work. The result is kept instead of returned at once, so that the file is closed and
    // removed on both ways out.
    bool written = write(fd, source.data(), source.size()) == ssize_t(source.size());
    close(fd);
    // The best of three runs: the machine is shared.
    double ms = -1;
    // Nothing is run when the source was not written whole; ms then keeps its -1.
    for (int run = 0; written && run < 3; ++run) {
        // The size is the first argument after the script, which is process.argv[2] in node, where
        // 0 and 1 are the program and the script, and arg[1] in Lua. Error output is thrown away
        // so that an absent interpreter does not clutter the benchmark's table.
        std::string command = interpreter + " " + path + " " + std::to_string(n) + " 2>/dev/null";
        double once = -1;
        // The pipe carries the one number that the program prints. Starting the interpreter and
        // building the data are not in it, since the program reads its clock around the work
        // alone.
        if (FILE* pipe = popen(command.c_str(), "r")) {
            // Output that does not begin with a number, or no output at all, counts as a failed
            // run, and the other runs may still succeed.
            if (std::fscanf(pipe, "%lf", &once) != 1) once = -1;
            pclose(pipe);
        }
        // Keeps the smallest time above zero: runs of 5.2, failed and 4.9 give 4.9. A printed 0,
        // from work too short for the clock, is passed over like a failure, which also keeps a
        // zero out of the divisions in BM_ObjectLibrary.
        if (once > 0 && (ms < 0 || once < ms)) ms = once;
    }
    unlink(path);
    return ms;
}

// The case's text split at its marker line: setup, work.
std::pair<std::string, std::string> Split(const std::string& text, const std::string& marker) {
    // Searching for the marker with both its newlines keeps a "//" or "--" in the middle of a line
    // from being taken for it.
    size_t at = text.find("\n" + marker + "\n");
    // A text with no marker line is all work, so whatever it prepares would be timed as well.
    if (at == std::string::npos) return {"", text};
    // The 2 stands for the marker's two newlines. In "const a = [];\n//\nfor ..." the match is at
    // 13, the setup is those 13 characters, and the work starts at 13 + 2 + 2 = 17. Neither part
    // keeps a newline at the join, so the callers put their own around them.
    return {text.substr(0, at), text.substr(at + marker.size() + 2)};
}

// Builds the node program from a case's two parts, with the clock read directly before and after
// the work.
double NodeMs(const Case& c, int n) {
    auto [setup, work] = Split(c.js, "//");
    // The clock counts nanoseconds as BigInt. The difference is taken first and made a Number
    // afterwards, so no digits are lost from the large readings; dividing by 1e6 gives the
    // milliseconds PeerMs expects.
    std::string source = "const n = Number(process.argv[2]);\n" + setup +
                         "\nconst t0 = process.hrtime.bigint();\n" + work +
                         "\nconst t1 = process.hrtime.bigint();\nconsole.log(Number(t1 - t0) / 1e6);\n";
    return PeerMs("node --jitless", source, ".js", n);
}

// The Lua counterpart of NodeMs. It gives the same unit and the same negative answer for no
// result, so the caller treats both peers alike.
double LuaMs(const Case& c, int n) {
    // An empty text means the case has no like work in Lua; returning here keeps an empty program
    // from being run and timed.
    if (!*c.lua) return -1;
    auto [setup, work] = Split(c.lua, "--");
    // os.clock gives the processor time of the process in seconds, hence the factor 1000 to reach
    // milliseconds. The locals of the setup are still in scope in the work because both stand at
    // the top level of one chunk.
    std::string source = "local n = tonumber(arg[1])\n" + setup + "\nlocal t0 = os.clock()\n" + work +
                         "\nprint((os.clock() - t0) * 1000)\n";
    return PeerMs("lua5.4", source, ".lua", n);
}

// Plays one case at one size, then runs the peers on the same size and sets the ratios. The peers
// come after the timed loop, so their processes do not count in the time the benchmark library
// itself reports. The case pointer must stay valid until the benchmarks have run, which the static
// table sees to.
void BM_ObjectLibrary(benchmark::State& state, const Case* c) {
    const int n = int(state.range(0));
    const std::string game = GameText(c->game(n));
    // Registered with one iteration, so the game is played once for each size. If the play fails,
    // neither counters nor peers follow.
    for (auto _ : state)
        if (!Play(state, game)) return;
    const double items = c->items(n);
    Report(state, "op", items);
    // Looked up again because the ratios need the raw time, not just the reported counter. Without
    // such a phase there is nothing to compare, and the peers are not started.
    const Phase* op = TheMarks().Find("op");
    if (!op) return;
    // Milliseconds to nanoseconds, then shared out: 12 ms for 100,000 items is 120 ns per item.
    const double ns = op->cpuMs * 1e6 / items;
    if (n <= c->peerLimit) {
        // The test for above zero covers all the reasons for having no figure: peers switched off,
        // no Lua text, an interpreter that did not run. The counters are then absent, not zero.
        if (double lua = LuaMs(*c, n); lua > 0) {
            state.counters["lua_ns_per_op"] = lua * 1e6 / items;
            // The runner's time over the peer's, so a number above 1 means the runner took longer:
            // 120 ns against 40 ns gives 3.
            state.counters["lua_x"] = ns / (lua * 1e6 / items);
        }
        // Independent of the Lua result, so a case with an empty Lua text still gets its node
        // columns.
        if (double node = NodeMs(*c, n); node > 0) {
            state.counters["node_ns_per_op"] = node * 1e6 / items;
            state.counters["node_x"] = ns / (node * 1e6 / items);
        }
    }
}

// The counting loop for (i = 0; i < n; i = i + 1) {} in three games: a
// plain game (typed compare and add), a game compiled for the object
// runtime (its compare and add: js_lt, add obj) and, beside it, that game
// with the typed forms. The ratio to the plain game is "plain_x".
std::string CountingLoop(int n, bool objectRuntime, bool objectForms) {
    // These two instructions are all that objectForms changes; the rest of the loop is the same
    // text in all three games, so a difference between the two object-runtime games comes from
    // them.
    const std::string compare = objectForms ? "js_lt" : "lt", add = objectForms ? "add.i.v obj" : "add.i.v";
    // The compare stands at the top, so it runs n + 1 times for n turns, and with n = 0 the body
    // would not run. The labels are fixed names, which works because the loop appears once in a
    // game.
    std::string loop = "    push.i 0\n    conv.i.v\n    pop.v.v local.i\ntop:\n    push.v local.i\n    push.i " +
                       std::to_string(n) + "\n    set.i.v " + compare + "\n    bf done\n    push.v local.i\n    push.e 1\n    " +
                       add + "\n    pop.v.v local.i\n    b top\ndone:\n";
    // The game text is written out here and not taken from GameText, whose header fixes the
    // object-runtime flag and brings in the scripts. This way the three games differ in nothing
    // but the flag and the two instructions.
    return std::string("[header]\nversion = 15\noption_flags = ") + (objectRuntime ? "0x8000" : "0") +
           "\n[asm]\n.code main\n    .locals i\n" + Mark("setup") + loop + Mark("op") + Mark("end") +
           "    exit.i\n[room room_one]\ncode = main\n";
}

// Plays the three games one after another within a single iteration, so that their times come from
// the same run and can be set against each other.
void BM_CountingLoop(benchmark::State& state) {
    const int n = int(state.range(0));
    const char* const names[] = {"plain game", "object-runtime game", "object-runtime game, typed forms"};
    // Starting from zero means a game whose phase is not found reports 0 instead of an undefined
    // number.
    double ms[3] = {0, 0, 0};
    for (auto _ : state)
        for (int v = 0; v < 3; ++v) {
            // Version 0 is the plain game with typed forms, 1 the object runtime with its own
            // forms, and 2 the object runtime with typed forms. The order has to match names and
            // the counter names below.
            if (!Play(state, CountingLoop(n, v > 0, v == 1))) return;
            // Taken directly after its own game, since all three call their phase "op" and the
            // next play would answer to the same name.
            if (const Phase* op = TheMarks().Find("op")) ms[v] = op->cpuMs;
        }
    // The counters are plain_ns_per_turn, object_ns_per_turn and object_typed_ns_per_turn. At
    // 1,000,000 turns, a time of 5 ms comes out as 5 ns per turn.
    for (int v = 0; v < 3; ++v) state.counters[std::string(v == 0 ? "plain" : v == 1 ? "object" : "object_typed") + "_ns_per_turn"] = ms[v] * 1e6 / n;
    // The object runtime with its own forms against the plain game: 8 ms over 5 ms gives 1.6. A 0
    // here stands for no plain time to divide by, not for a fast loop.
    state.counters["object_plain_x"] = ms[0] > 0 ? ms[1] / ms[0] : 0;
    state.SetLabel(names[1]);
}
BENCHMARK(BM_CountingLoop)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The constant exists for its initialiser, which runs before main and so registers the cases
// before the benchmark library picks what to run. Registering from the table in a loop means that
// a new entry in Cases becomes a benchmark without any further line.
const bool kRegistered = [] {
    // The loop variable has to be a reference: its address is kept by the registered benchmark,
    // and the address of a copy would be gone after the turn. The four sizes, each ten times the
    // last, show whether the cost per item stays level.
    for (const Case& c : Cases())
        benchmark::RegisterBenchmark(c.name, BM_ObjectLibrary, &c)
            ->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)
            ->Iterations(1)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
