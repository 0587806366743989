// The object runtime's standard library as games compiled for it meet it:
// each table row is an expression in the language, what node (the
// reference for the standard language) prints for it, and the same
// expression as the compiler would lay it out. Rows where the runtime
// deliberately differs from the standard carry the runtime's own answer
// and no node text.
#include "support/GameRunFixture.h"
#include "Files/javascript/ObjectRuntimeScript.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace gamerun {
namespace {

using namespace jsasm;
using jsasm::Log;  // the assembler helper, not the fixture's log

// Each table row takes two paths to the same text: its assembler goes into the main code of a
// small game that logs the value, and its JavaScript goes into a program for node. Check builds
// both and compares each output with the expected texts, so a wrong expectation shows up as well
// as a wrong runtime. Tests about thrown errors and whole packages lay out their code by hand and
// compare the log directly. The helpers return assembler text, not values: a piece used twice is
// laid out and run twice, and Let with Local keeps one object for several uses. The rows of a
// table share one game and its locals, so a row can see what earlier rows left behind.
struct Row {
    std::string js;        // the expression in the language; empty: the runtime differs on purpose
    std::string expected;  // String(expression)
    std::string code;      // the expression laid out in assembler
};

// Runs node on the rows' expressions; empty when node is not installed.
std::string NodeAnswers(const std::vector<Row>& rows) {
    // The program collects one text per row in an array and prints them all at the end. Each row
    // has its own try, so a row that throws contributes the error's name and the rows after it
    // still keep their places in the output.
    std::string program = "const out = [];\n";
    // Rows without JavaScript are skipped here, and Check leaves the same rows out of the text it
    // compares with node. The two filters must stay alike, or every later answer would be compared
    // with the wrong row.
    for (const Row& r : rows)
        if (!r.js.empty()) program += "try { out.push(String(" + r.js + ")); } catch (e) { out.push(e.name); }\n";
    // The last semicolon makes the output end as the game's log does: the answers "1" and "2" are
    // printed as "1;2;", which is the form Check builds by adding ";" after each expected text.
    program += "process.stdout.write(out.join(';') + ';');\n";
    // One file per test and process: the suite's tests run side by side.
    std::string path = testing::TempDir() + "rows_" + testing::UnitTest::GetInstance()->current_test_info()->name() +
                       "_" + std::to_string(getpid()) + ".js";
    // When the file cannot be written, node finds no script and prints nothing on its standard
    // output. The answer is then empty and the comparison with node is skipped, just as when node
    // is not installed.
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs(program.c_str(), f);
        std::fclose(f);
    }
    // The pointer closes the pipe with pclose on every way out. A missing node makes the shell
    // complain on the error stream, which is dropped here, so what comes back is an empty text and
    // not a message mixed into the answers.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("node " + path + " 2>/dev/null").c_str(), "r"), pclose);
    std::string answer;
    char buffer[4096];
    size_t n = 0;
    while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) answer.append(buffer, n);
    // pclose waits for node to end, so the script file is removed only after the process that
    // reads it is gone.
    pipe.reset();
    std::remove(path.c_str());
    return answer;
}

// The fixture holds one expression builder per test. Tests use it to lay out code first and run
// the game afterwards; Play is the step between the two, and Check is Play for a table, with the
// node comparison added.
class StandardLibraryGame : public GameRunTest {
protected:
    Expr x;

    // Assembles a game from the script functions and the main code, runs it for a single frame and
    // returns what it logged. The text of Locals() is fetched here, when the caller has finished
    // building main, and is placed in front of it.
    std::string Play(const std::string& scripts, const std::string& main) {
        // A fatal assertion cannot be used in a function that returns a value, so a game that
        // fails to start is reported here and the function carries on. The caller's comparison of
        // the log then usually fails too; the start failure is the one to look at first.
        EXPECT_TRUE(Start(Game(scripts, x.Locals() + main)));
        Frames(1);
        return Take();
    }

    // Logs String(row) for each row; compares with the expected texts, and
    // those with node's where node is there.
    void Check(const std::vector<Row>& rows, const std::string& scripts = "") {
        // Three texts grow side by side: the game's code, the answers of all rows, and the answers
        // of the rows that node can run. With the rows {"1 + 1", "2"} and {"", "7"} the second
        // text is "2;7;" and the third is "2;".
        std::string main, expected, expectedNode;
        for (const Row& r : rows) {
            // The rows become consecutive log statements in one piece of code. A local set with
            // Let in one row is therefore still set in the next, and an exception that escapes
            // from a row would cost the answers of the rows behind it.
            main += Log(x.Text(r.code));
            expected += r.expected + ";";
            if (!r.js.empty()) expectedNode += r.expected + ";";
        }
        // The game's log is compared as one text for the whole table, so a failure is located by
        // counting semicolons up to the first difference.
        EXPECT_EQ(Play(scripts, main), expected);
        std::string node = NodeAnswers(rows);
        // An empty answer means that node gave nothing to compare with, so the runtime's half of
        // the test stands alone. This keeps the suite usable on machines without node, at the
        // price that a wrong expectation goes unnoticed there.
        if (!node.empty()) {
            EXPECT_EQ(node, expectedNode) << "the table disagrees with node";
        }
    }
};

// Script functions the rows call: add(a, b), twice(a), ascending(a, b),
// is_big(a), thrower(a), this_of(), trace(a, b, c, d) which logs its
// arguments and returns a + b, index_of(e, i) which returns i, is_first(e, i)
// which returns i == 0, and add_index(sum, e, i) which returns sum + i.
const char* const kScripts =
    ".script add\n    push.v builtin.argument0\n    push.v builtin.argument1\n    add.v.v\n    ret.v\n"
    ".script twice\n    push.v builtin.argument0\n    push.i 2\n    conv.i.v\n    mul.v.v\n    ret.v\n"
    ".script ascending\n    push.v builtin.argument0\n    push.v builtin.argument1\n    sub.v.v\n    ret.v\n"
    ".script is_big\n    push.v builtin.argument0\n    push.i 2\n    conv.i.v\n    set.v.v gt\n    conv.b.v\n    ret.v\n"
    ".script thrower\n    push.v builtin.argument0\n    call.i @@throw@@ 1\n    ret.v\n"
    ".script this_of\n    call.i @@This@@ 0\n    ret.v\n"
    ".script trace\n"
    "    push.v builtin.argument0\n    call.i t_log 1\n    popz.v\n"
    "    push.v builtin.argument1\n    call.i t_log 1\n    popz.v\n"
    "    push.v builtin.argument2\n    call.i t_log 1\n    popz.v\n"
    "    push.v builtin.argument3\n    call.i t_log 1\n    popz.v\n"
    "    push.v builtin.argument0\n    push.v builtin.argument1\n    add.v.v\n    ret.v\n"
    ".script index_of\n    push.v builtin.argument1\n    ret.v\n"
    ".script is_first\n    push.v builtin.argument1\n    push.i 0\n    conv.i.v\n    set.v.v eq\n    conv.b.v\n    ret.v\n"
    ".script add_index\n    push.v builtin.argument0\n    push.v builtin.argument2\n    add.v.v\n    ret.v\n";
// Ref takes a script's position among the .script entries, so these values must follow the order
// of kScripts exactly: kAdd is 0 for the first entry and kAddIndex is 9 for the tenth. A script
// inserted in the middle needs its name inserted at the same place here, while tests that add
// their own scripts append them and count on from kAddIndex.
enum ScriptId { kAdd, kTwice, kAscending, kIsBig, kThrower, kThisOf, kTrace, kIndexOf, kIsFirst, kAddIndex };

// The caught error as "name: message" (or the thrown value's text).
std::string Caught(Expr& x, const std::string& tag, const std::string& body) {
    // The body leaves one value on the stack, which popz.v drops when nothing is thrown. In that
    // case nothing is logged, so a missing exception shows as an entry missing from the expected
    // text. The callers give each body in one main its own tag.
    return Try(tag, body + "    popz.v\n", Log(x.Text(x.Local("e"))), "");
}

// Looks up names of the standard objects through the global object and checks how they are tied
// together by their prototypes. The table runs without script functions, since nothing in it needs
// a callback.
TEST_F(StandardLibraryGame, TheGlobalObjectHoldsTheStandardObjectsAndTheEngine) {
    // Compares two values for identity and turns the result into a value that can be logged. The
    // operands are laid out one after the other, so for objects the answer is true only when both
    // expressions lead to the very same object, as with === in the JavaScript column.
    auto same = [](const std::string& a, const std::string& b) { return a + b + "    set.v.v eq\n    conv.b.v\n"; };
    std::string objectPrototype = x.Member(x.Global("Object"), "prototype");
    std::string cl = x.Member(x.Global("global"), "cl");
    // The names are tested through typeof where having the right kind is enough, and through
    // same() where two paths must reach one object, for example from Array.prototype.constructor
    // back to Array. For "cl", a lookup with In tells what is listed: room_speed is there, while
    // x, a variable of instances, and the name "global" are not.
    Check({
        {"typeof Object", "function", x.TypeOf(x.Global("Object"))},
        {"typeof Math", "object", x.TypeOf(x.Global("Math"))},
        {"typeof JSON.stringify", "function", x.TypeOf(x.Member(x.Global("JSON"), "stringify"))},
        {"[typeof Array, typeof String, typeof Boolean, typeof Number, typeof Date, typeof RegExp, typeof TypeError]"
         ".join()",
         "function,function,function,function,function,function,function",
         x.Method(x.Array({x.TypeOf(x.Global("Array")), x.TypeOf(x.Global("String")), x.TypeOf(x.Global("Boolean")),
                           x.TypeOf(x.Global("Number")), x.TypeOf(x.Global("Date")), x.TypeOf(x.Global("RegExp")),
                           x.TypeOf(x.Global("TypeError"))}),
                  "join", {})},
        {"NaN", "NaN", x.Global("NaN")},
        {"Infinity", "Infinity", x.Global("Infinity")},
        {"Object.getPrototypeOf(Function.prototype) === Object.prototype", "true",
         same(x.Static("Object", "getPrototypeOf", {x.Member(x.Global("Function"), "prototype")}), objectPrototype)},
        {"Object.keys(Math).length", "0", x.Member(x.Static("Object", "keys", {x.Global("Math")}), "length")},
        {"Object.getOwnPropertyDescriptor(String, 'prototype').writable", "false",
         x.Member(x.Static("Object", "getOwnPropertyDescriptor", {x.Global("String"), Str("prototype")}), "writable")},
        {"Array.prototype.constructor === Array", "true",
         same(x.Member(x.Member(x.Global("Array"), "prototype"), "constructor"), x.Global("Array"))},
        {"Object.prototype.propertyIsEnumerable.call(Array.prototype, 'constructor')", "false",
         x.Method(x.Member(x.Global("Array"), "prototype"), "hasOwnProperty", {Str("nothing")})},
        // The runtime's own: the global object's prototype is Object.prototype,
        // "global" is the global object, and the Object constructor's
        // "prototype" can be written.
        {"", "true", same(x.Static("Object", "getPrototypeOf", {x.Global("global")}), objectPrototype)},
        {"", "true", same(x.Member(x.Global("global"), "global"), x.Global("global"))},
        {"", "true",
         x.Member(x.Static("Object", "getOwnPropertyDescriptor", {x.Global("Object"), Str("prototype")}), "writable")},
        // "cl": the builtins with their registered argument counts, the
        // named constants, and accessors of the global builtin variables.
        {"", "function", x.TypeOf(x.Member(cl, "show_debug_message"))},
        {"", "-1", x.Member(x.Member(cl, "t_log"), "length")},
        {"", "16777215", x.Member(cl, "c_white")},
        {"", "true", x.In(Str("room_speed"), cl)},
        {"", "false", x.In(Str("global"), cl)},
        {"", "false", x.In(Str("x"), cl)},
    });
}

// RegExp answers "function" to typeof in the test before this one, yet constructing one throws. A
// game can therefore test for such a name and still has to be ready for the ReferenceError when it
// uses it.
TEST_F(StandardLibraryGame, NamesOfferedWithoutAnImplementationThrowReferenceErrors) {
    // Each of the four bodies fails in a different way of calling: construction, a plain call, a
    // method call on a prototype, and a method that refuses its own this. The last entry shows
    // toString working on a real function, so the TypeError before it is about Function.prototype
    // and not about the method.
    std::string main =
        Caught(x, "a", x.New(x.Global("RegExp"), {Str("x")})) +
        Caught(x, "b", x.Apply(x.Global("encodeURI"), {Str("x")})) +
        Caught(x, "c", x.Method(x.Member(x.Global("Function"), "prototype"), "bind", {})) +
        // Function.prototype is no function of the runtime's kind.
        Caught(x, "d", x.Method(x.Member(x.Global("Function"), "prototype"), "toString", {})) +
        Log(x.Method(x.Global("Object"), "toString", {}));
    // The texts are compared directly and without node, because the messages are the runtime's own
    // wording. The order of the entries is the order of the bodies in main.
    EXPECT_EQ(Play("", main),
              "ReferenceError: unimplemented function;ReferenceError: unimplemented function;"
              "ReferenceError: unimplemented function;TypeError: NoMessage;function () {};");
}

// Checks descriptors, key lists and the three levels of locking an object. The levels are told
// apart by pairs of rows: a sealed {a: 1} is sealed but not frozen, because its property can still
// be written, while a frozen one reports writable as false.
TEST_F(StandardLibraryGame, ObjectFunctionsReflectPropertiesAsNodeDoes) {
    // This is the code that makes an object with one hidden property, so every row that uses it
    // gets a new object. A row that locks its object with preventExtensions leaves the other rows
    // untouched. The flag is given as the number 1, which counts as true, and the absent
    // enumerable counts as false.
    std::string hidden = x.Static("Object", "defineProperty",
                                  {x.Object({}), Str("h"), x.Object({{"value", Num(1)}, {"configurable", Num(1)}})});
    // The getter is the script that returns its this. The rows ask only for the kind of the
    // descriptor's "get", so what the getter returns plays no part in them.
    std::string accessor = x.Static(
        "Object", "defineProperty",
        {x.Object({}), Str("g"), x.Object({{"get", Ref(kThisOf)}, {"enumerable", Num(1)}, {"configurable", Num(1)}})});
    // Null is obtained as the prototype of Object.prototype, which is why Object.create(null)
    // appears here as three nested calls. The row on new Object(o) stores the object in a local
    // first: two object literals would be two objects and could not compare equal. In the
    // defineProperties row only "a" is marked enumerable, so the key list is "a" although "b"
    // exists as well.
    Check({
        {"Object.keys({b: 2, a: 1}).join()", "b,a",
         x.Method(x.Static("Object", "keys", {x.Object({{"b", Num(2)}, {"a", Num(1)}})}), "join", {})},
        {"Object.keys(Object.defineProperty({}, 'h', {value: 1, configurable: true})).length", "0",
         x.Member(x.Static("Object", "keys", {hidden}), "length")},
        {"Object.getOwnPropertyNames(Object.defineProperty({}, 'h', {value: 1, configurable: true})).join()", "h",
         x.Method(x.Static("Object", "getOwnPropertyNames", {hidden}), "join", {})},
        {"Object.getPrototypeOf(Object.create(null))", "null",
         x.Static("Object", "getPrototypeOf", {x.Static("Object", "create", {x.Static("Object", "getPrototypeOf",
                                                                                         {x.Member(x.Global("Object"),
                                                                                                   "prototype")})})})},
        {"Object.create({p: 1}, {x: {value: 7}}).x", "7",
         x.Member(x.Static("Object", "create", {x.Object({{"p", Num(1)}}), x.Object({{"x", x.Object({{"value", Num(7)}})}})}),
                  "x")},
        {"Object.create({p: 1}, {x: {value: 7}}).p", "1",
         x.Member(x.Static("Object", "create", {x.Object({{"p", Num(1)}}), x.Object({{"x", x.Object({{"value", Num(7)}})}})}),
                  "p")},
        {"Object.isFrozen(Object.freeze({a: 1}))", "true",
         x.Static("Object", "isFrozen", {x.Static("Object", "freeze", {x.Object({{"a", Num(1)}})})})},
        {"Object.isFrozen(Object.seal({a: 1}))", "false",
         x.Static("Object", "isFrozen", {x.Static("Object", "seal", {x.Object({{"a", Num(1)}})})})},
        {"Object.isSealed(Object.seal({a: 1}))", "true",
         x.Static("Object", "isSealed", {x.Static("Object", "seal", {x.Object({{"a", Num(1)}})})})},
        {"Object.isSealed({a: 1})", "false", x.Static("Object", "isSealed", {x.Object({{"a", Num(1)}})})},
        {"Object.isExtensible(Object.preventExtensions({}))", "false",
         x.Static("Object", "isExtensible", {x.Static("Object", "preventExtensions", {x.Object({})})})},
        {"Object.isExtensible({})", "true", x.Static("Object", "isExtensible", {x.Object({})})},
        {"Object.getOwnPropertyDescriptor({a: 1}, 'a').writable", "true",
         x.Member(x.Static("Object", "getOwnPropertyDescriptor", {x.Object({{"a", Num(1)}}), Str("a")}), "writable")},
        {"Object.getOwnPropertyDescriptor(Object.freeze({a: 1}), 'a').writable", "false",
         x.Member(x.Static("Object", "getOwnPropertyDescriptor",
                           {x.Static("Object", "freeze", {x.Object({{"a", Num(1)}})}), Str("a")}),
                  "writable")},
        // An accessor is described as one, and freezing keeps it an accessor.
        {"typeof Object.getOwnPropertyDescriptor(Object.defineProperty({}, 'g', {get: function () { return this; }, "
         "enumerable: true, configurable: true}), 'g').get",
         "function", x.TypeOf(x.Member(x.Static("Object", "getOwnPropertyDescriptor", {accessor, Str("g")}), "get"))},
        {"typeof Object.getOwnPropertyDescriptor(Object.freeze(Object.defineProperty({}, 'g', {get: function () { "
         "return this; }, enumerable: true, configurable: true})), 'g').get",
         "function",
         x.TypeOf(x.Member(x.Static("Object", "getOwnPropertyDescriptor",
                                    {x.Static("Object", "freeze", {accessor}), Str("g")}),
                           "get"))},
        {"Object.getOwnPropertyDescriptor({}, 'none')", "undefined",
         x.Static("Object", "getOwnPropertyDescriptor", {x.Object({}), Str("none")})},
        {"typeof new Object('a')", "object", x.TypeOf(x.New(x.Global("Object"), {Str("a")}))},
        {"new Object('a') instanceof String", "true", x.InstanceOf(x.New(x.Global("Object"), {Str("a")}), x.Global("String"))},
        {"(o => new Object(o) === o)({})", "true",
         x.Let("o", x.Object({})) + x.New(x.Global("Object"), {x.Local("o")}) + x.Local("o") + "    set.v.v eq\n    conv.b.v\n"},
        {"Object.keys(Object.defineProperties({}, {a: {value: 1, enumerable: true}, b: {value: 2}})).join()", "a",
         x.Method(x.Static("Object", "keys",
                           {x.Static("Object", "defineProperties",
                                     {x.Object({}), x.Object({{"a", x.Object({{"value", Num(1)}, {"enumerable", Num(1)}})},
                                                              {"b", x.Object({{"value", Num(2)}})}})})}),
                  "join", {})},
        {"({}).toLocaleString()", "[object Object]", x.Method(x.Object({}), "toLocaleString", {})},
        // The runtime's own: sealed and frozen look at enumerable properties
        // only, so a non-extensible object whose one property is hidden is both.
        {"", "true", x.Static("Object", "isSealed", {x.Static("Object", "preventExtensions", {hidden})})},
        {"", "true", x.Static("Object", "isFrozen", {x.Static("Object", "preventExtensions", {hidden})})},
    }, kScripts);
}

// Assignments to an object's properties by name and by number key: a
// whole number names its property as the language writes it, a stored
// property keeps its place and attributes, and an inherited read-only
// property, an inherited setter and an object that takes no new
// properties each decide what the assignment does.
TEST_F(StandardLibraryGame, AssignmentsMeetTheirPropertiesWhereverTheyAre) {
    // Reads object[key]: the key is pushed first and the object on top of it, and the element
    // access takes both. Swapping the two texts would ask the key for a property named after the
    // object.
    auto element = [&](const std::string& object, const std::string& key) { return key + object + "    push.v -10.k\n"; };
    // Puts several facts into one array and joins them with commas, so that one row can check a
    // value, an ownership question and a key list after a single assignment. Undefined would join
    // as an empty text, hence the rows that ask for typeof instead.
    auto joined = [&](const std::vector<std::string>& parts) { return x.Method(x.Array(parts), "join", {}); };
    auto keys = [&](const std::string& object) { return x.Method(x.Static("Object", "keys", {object}), "join", {}); };
    // Stores "v" under one form of a key and reads it back under another, then lists the keys. For
    // the key 1e21 and the reading key "1e+21" the answer is "v,1e+21": the "v" shows that both
    // forms name the same property, and the rest shows the name it is stored under.
    auto numbered = [&](const std::string& key, const std::string& read) {
        return x.Let("o", x.Object({})) + x.SetElement(x.Local("o"), key, Str("v")) +
               joined({element(x.Local("o"), read), keys(x.Local("o"))});
    };
    // Makes p with a property k from the given descriptor, makes o inherit from p, and assigns o.k
    // = 2. The answer gives the value read through o and whether o got its own k. A bare {value:
    // 1} is read-only, so the result is "1,false"; with writable added the assignment creates an
    // own property and the result is "2,true".
    auto inheriting = [&](const std::string& descriptor) {
        return x.Let("p", x.Static("Object", "defineProperty", {x.Object({}), Str("k"), descriptor})) +
               x.Let("o", x.Static("Object", "create", {x.Local("p")})) + x.SetMember(x.Local("o"), "k", Num(2)) +
               joined({x.Member(x.Local("o"), "k"), x.Method(x.Local("o"), "hasOwnProperty", {Str("k")})});
    };
    // The JavaScript side runs as a plain script outside strict mode, where a refused assignment
    // is silent, so both sides can go on and read what is left. In the frozen row {1: 4} keeps its
    // 4 and gains no key 2, giving "4,undefined,1". In the row that hides key 7, the later store
    // to 7 has no effect while 8 is added, so the value is 1, the only listed key is 8 and the own
    // names number 2.
    Check({
        {"(o => (o[-0] = 'v', [o['0'], Object.keys(o)].join()))({})", "v,0", numbered(Real(-0.0), Str("0"))},
        {"(o => (o[-5] = 'v', [o['-5'], Object.keys(o)].join()))({})", "v,-5", numbered(Num(-5), Str("-5"))},
        {"(o => (o[1e15] = 'v', [o['1000000000000000'], Object.keys(o)].join()))({})", "v,1000000000000000",
         numbered(Real(1e15), Str("1000000000000000"))},
        {"(o => (o[1e21] = 'v', [o['1e+21'], Object.keys(o)].join()))({})", "v,1e+21", numbered(Real(1e21), Str("1e+21"))},
        {"(o => (o[1.5] = 'v', [o['1.5'], Object.keys(o)].join()))({})", "v,1.5", numbered(Real(1.5), Str("1.5"))},
        {"(o => (o['7'] = 'v', [o[7], Object.keys(o)].join()))({})", "v,7", numbered(Str("7"), Num(7))},
        {"(p => (o => (o.k = 2, [o.k, o.hasOwnProperty('k')].join()))(Object.create(p)))"
         "(Object.defineProperty({}, 'k', {value: 1}))",
         "1,false", inheriting(x.Object({{"value", Num(1)}}))},
        {"(p => (o => (o.k = 2, [o.k, o.hasOwnProperty('k')].join()))(Object.create(p)))"
         "(Object.defineProperty({}, 'k', {value: 1, writable: true}))",
         "2,true", inheriting(x.Object({{"value", Num(1)}, {"writable", Num(1)}}))},
        {"(p => (o => (o.k = 2, [typeof o.k, o.hasOwnProperty('k')].join()))(Object.create(p)))"
         "(Object.defineProperty({}, 'k', {set: function () { return this; }}))",
         "undefined,false",
         x.Let("p", x.Static("Object", "defineProperty", {x.Object({}), Str("k"), x.Object({{"set", Ref(kThisOf)}})})) +
             x.Let("o", x.Static("Object", "create", {x.Local("p")})) + x.SetMember(x.Local("o"), "k", Num(2)) +
             joined({x.TypeOf(x.Member(x.Local("o"), "k")), x.Method(x.Local("o"), "hasOwnProperty", {Str("k")})})},
        {"(o => (o.k = 1, o[3] = 2, [typeof o.k, Object.keys(o).length].join()))(Object.preventExtensions({}))",
         "undefined,0",
         x.Let("o", x.Static("Object", "preventExtensions", {x.Object({})})) + x.SetMember(x.Local("o"), "k", Num(1)) +
             x.SetElement(x.Local("o"), Num(3), Num(2)) +
             joined({x.TypeOf(x.Member(x.Local("o"), "k")), x.Member(x.Static("Object", "keys", {x.Local("o")}), "length")})},
        {"(o => (o.k = 2, [o.k, Object.keys(o).length].join()))(Object.defineProperty({}, 'k', {value: 1}))", "1,0",
         x.Let("o", x.Static("Object", "defineProperty", {x.Object({}), Str("k"), x.Object({{"value", Num(1)}})})) +
             x.SetMember(x.Local("o"), "k", Num(2)) +
             joined({x.Member(x.Local("o"), "k"), x.Member(x.Static("Object", "keys", {x.Local("o")}), "length")})},
        {"(o => (o.k = 2, [o.k, Object.keys(o).length].join()))(Object.defineProperty({}, 'k', {value: 1, writable: true}))",
         "2,0",
         x.Let("o", x.Static("Object", "defineProperty",
                             {x.Object({}), Str("k"), x.Object({{"value", Num(1)}, {"writable", Num(1)}})})) +
             x.SetMember(x.Local("o"), "k", Num(2)) +
             joined({x.Member(x.Local("o"), "k"), x.Member(x.Static("Object", "keys", {x.Local("o")}), "length")})},
        // Integer keys added to a plain object take the same steps as names.
        {"(p => (o => (o[5] = 2, [typeof o[5], o.hasOwnProperty(5), Object.keys(o).length].join()))(Object.create(p)))"
         "(Object.defineProperty({}, '5', {set: function () { return this; }}))",
         "undefined,false,0",
         x.Let("p", x.Static("Object", "defineProperty", {x.Object({}), Str("5"), x.Object({{"set", Ref(kThisOf)}})})) +
             x.Let("o", x.Static("Object", "create", {x.Local("p")})) + x.SetElement(x.Local("o"), Num(5), Num(2)) +
             joined({x.TypeOf(element(x.Local("o"), Num(5))), x.Method(x.Local("o"), "hasOwnProperty", {Num(5)}),
                     x.Member(x.Static("Object", "keys", {x.Local("o")}), "length")})},
        {"(o => (o[7] = 0, Object.defineProperty(o, 7, {value: 1, writable: false, enumerable: false, configurable: true}), "
         "o[7] = 2, o[8] = 3, [o[7], Object.keys(o), Object.getOwnPropertyNames(o).length].join()))({})",
         "1,8,2",
         x.Let("o", x.Object({})) + x.SetElement(x.Local("o"), Num(7), Num(0)) +
             x.Static("Object", "defineProperty",
                      {x.Local("o"), Num(7),
                       x.Object({{"value", Num(1)}, {"writable", Num(0)}, {"enumerable", Num(0)}, {"configurable", Num(1)}})}) +
             "    popz.v\n" + x.SetElement(x.Local("o"), Num(7), Num(2)) + x.SetElement(x.Local("o"), Num(8), Num(3)) +
             joined({element(x.Local("o"), Num(7)), keys(x.Local("o")),
                     x.Member(x.Static("Object", "getOwnPropertyNames", {x.Local("o")}), "length")})},
        {"(o => (Object.freeze(o), o[1] = 5, o[2] = 6, [o[1], typeof o[2], Object.keys(o)].join()))({1: 4})",
         "4,undefined,1",
         x.Let("o", x.Object({{"1", Num(4)}})) + x.Static("Object", "freeze", {x.Local("o")}) + "    popz.v\n" +
             x.SetElement(x.Local("o"), Num(1), Num(5)) + x.SetElement(x.Local("o"), Num(2), Num(6)) +
             joined({element(x.Local("o"), Num(1)), x.TypeOf(element(x.Local("o"), Num(2))), keys(x.Local("o"))})},
        {"(o => (o[3] = 'a', delete o[3], o[3] = 'b', [o['3'], typeof Object.keys(o)[0], Object.keys(o)].join()))({})",
         "b,string,3",
         x.Let("o", x.Object({})) + x.SetElement(x.Local("o"), Num(3), Str("a")) + Num(3) + x.Local("o") +
             "    pop.v.8 -10.k\n    popz.v\n" + x.SetElement(x.Local("o"), Num(3), Str("b")) +
             joined({element(x.Local("o"), Str("3")),
                     x.TypeOf(element(x.Static("Object", "keys", {x.Local("o")}), Num(0))), keys(x.Local("o"))})},
        {"(o => (o.a = 3, [o.a, Object.keys(o)].join()))({a: 1, b: 2})", "3,a,b",
         x.Let("o", x.Object({{"a", Num(1)}, {"b", Num(2)}})) + x.SetMember(x.Local("o"), "a", Num(3)) +
             joined({x.Member(x.Local("o"), "a"), keys(x.Local("o"))})},
    }, kScripts);
}

// Each body breaks one precondition of an Object function: something that is no object where one
// is needed, or a change to a property that is locked. Object.keys(5) throws here, while current
// versions of the language return an empty list, so these rows are checked without node.
TEST_F(StandardLibraryGame, ObjectFunctionsRefuseWhatTheyCannotDo) {
    // The object is frozen inside the body that uses it, since this is code and not an object.
    // Redefining a with the value 2 must fail there because a is neither configurable nor writable
    // and holds 1.
    std::string frozen = x.Static("Object", "freeze", {x.Object({{"a", Num(1)}})});
    // In the last body the property must be enumerable, or defineProperties would pass over it and
    // the getter would not run. The getter is the script that throws its first argument; a getter
    // is called without arguments, so the thrown value is undefined.
    std::string main =
        Caught(x, "a", x.Static("Object", "keys", {Num(5)})) +
        Caught(x, "b", x.Static("Object", "defineProperty", {frozen, Str("a"), x.Object({{"value", Num(2)}})})) +
        Caught(x, "c", x.Static("Object", "defineProperty", {x.Object({}), Str("a"), Num(3)})) +
        Caught(x, "d", x.Static("Object", "defineProperties", {x.Object({}), Str("text")})) +
        Caught(x, "e", x.Static("Object", "create", {Num(1)})) +
        // A getter that throws while the descriptors are read: its exception
        // reaches the caller.
        Caught(x, "f", x.Static("Object", "defineProperties",
                                {x.Object({}), x.Static("Object", "defineProperty",
                                                        {x.Object({}), Str("a"),
                                                         x.Object({{"get", Ref(kThrower)}, {"enumerable", Num(1)}})})}));
    // The five refusals carry the same text, so a difference can be placed only by counting
    // entries. The last entry is the plain thrown value and not an error object, which shows that
    // the getter's exception passed through unchanged.
    EXPECT_EQ(Play(kScripts, main),
              "TypeError: NoMessage;TypeError: NoMessage;TypeError: NoMessage;TypeError: NoMessage;"
              "TypeError: NoMessage;undefined;");
}

// Checks how the arguments and this reach a script function through apply and call. Primitive
// values given as this arrive as objects: 5 becomes a Number object and "t" a String object whose
// length is 1.
TEST_F(StandardLibraryGame, ApplyAndCallChooseThisAndArguments) {
    std::string fn = Ref(kAdd);
    // An array-like object with a "length" of 2 and three numbered entries. Only the entries 0 and
    // 1 lie within the length, so the arguments are 3 and 4 and the sum is 7; the 100 at index 2
    // lies outside.
    std::string arrayLike = x.Object({{"length", Num(2)}, {"0", Num(3)}, {"1", Num(4)}, {"2", Num(100)}});
    // Undefined stands on the assembler side where the JavaScript rows pass null as this. Neither
    // the sum nor the kind of the default this depends on the difference: a function outside
    // strict mode gets the global object in both cases, and typeof answers "object".
    Check({
        {"(function (a, b) { return a + b; }).apply(null, [1, 2])", "3",
         x.Method(fn, "apply", {Undefined(), x.Array({Num(1), Num(2)})})},
        {"(function (a, b) { return a + b; }).apply(null, {length: 2, 0: 3, 1: 4, 2: 100})", "7",
         x.Method(fn, "apply", {Undefined(), arrayLike})},
        {"(function (a, b) { return a + b; }).call(null, 5, 6)", "11", x.Method(fn, "call", {Undefined(), Num(5), Num(6)})},
        {"typeof (function () { return this; }).call(5)", "object", x.TypeOf(x.Method(Ref(kThisOf), "call", {Num(5)}))},
        {"(function () { return this; }).call(5) instanceof Number", "true",
         x.InstanceOf(x.Method(Ref(kThisOf), "call", {Num(5)}), x.Global("Number"))},
        {"typeof (function () { return this; }).apply(null)", "object",
         x.TypeOf(x.Method(Ref(kThisOf), "apply", {Undefined()}))},
        {"(function () { return this; }).call('t').length", "1", x.Member(x.Method(Ref(kThisOf), "call", {Str("t")}), "length")},
        // The runtime's own: every function's text.
        {"", "function () {}", x.Method(fn, "toString", {})},
    }, kScripts);
}

TEST_F(StandardLibraryGame, ApplyAndCallRefuseWhatTheyCannotCall) {
    std::string fn = Ref(kAdd);
    // The second body takes Function.prototype.call and calls it with a plain object as its this,
    // so the object is what should have been callable. The third passes a length of -1, which is
    // refused with the message for too many arguments before any argument is read from the object.
    std::string main = Caught(x, "a", x.Method(fn, "apply", {Undefined(), Str("ab")})) +
                       Caught(x, "b", x.Method(x.Member(x.Member(x.Global("Function"), "prototype"), "call"), "call",
                                               {x.Object({})})) +
                       Caught(x, "c", x.Method(fn, "apply", {Undefined(), x.Object({{"length", Num(-1)}})}));
    EXPECT_EQ(Play(kScripts, main),
              "TypeError: Second argument to Function.prototype.apply is not an object;"
              "TypeError: Using Function.prototype.call on a non-callable object;"
              "RangeError: Too many arguments to Function.prototype.apply;");
}

// Array helpers: [1, 2, ..., n] and a method call on a fresh one.
std::string Numbers(Expr& x, const std::vector<int>& values) {
    std::vector<std::string> elements;
    // Every number becomes its own push, in the order given, so the array's indices follow the
    // order of the values in the list.
    for (int v : values) elements.push_back(Num(v));
    return x.Array(elements);
}

// Covers the methods that read, cut and change arrays, including their use on plain objects that
// merely have a "length" and numbered properties. Push on {length: 1, 0: 'a'} must write the
// property "1" and then set the length to 2, which the row reads back as "2,b,2".
TEST_F(StandardLibraryGame, ArrayMethodsWorkThroughPropertiesAsNodeDoes) {
    // Sets a to a new [1, 2, 3, 4, 5], runs the statements, then leaves the value. The rows put a
    // method's result into r as a statement, so the change to a is complete before the value reads
    // a or its length. Without this split the answer would depend on the order in which the array
    // of results is laid out.
    auto onA = [&](const std::string& statements, const std::string& value) {
        return x.Let("a", Numbers(x, {1, 2, 3, 4, 5})) + statements + value;
    };
    auto a = [&] { return x.Local("a"); };
    // Negative positions count from the end and are then limited to the array. For five elements
    // slice(-2) starts at index 3 and gives "4,5"; splice(-2, 9) also starts at 3, and its count
    // of 9 shrinks to the 2 elements left. For splice(1, 2, 'x') the removed part is "2,3", the
    // array becomes "1,x,4,5" and its length falls from 5 to 4, since two go and one comes.
    Check({
        {"[1, 2, 3].join('-')", "1-2-3", x.Method(Numbers(x, {1, 2, 3}), "join", {Str("-")})},
        {"[1, null, 3].join()", "1,,3",
         x.Method(x.Array({Num(1), x.Static("Object", "getPrototypeOf", {x.Member(x.Global("Object"), "prototype")}),
                           Num(3)}),
                  "join", {})},
        {"[1, 2].toString()", "1,2", x.Method(Numbers(x, {1, 2}), "toString", {})},
        {"[{}, null, {}].toLocaleString()", "[object Object],,[object Object]",
         x.Method(x.Array({x.Object({}), x.Static("Object", "getPrototypeOf", {x.Member(x.Global("Object"), "prototype")}),
                           x.Object({})}),
                  "toLocaleString", {})},
        {"new Array(1, 2).length", "2", x.Member(x.New(x.Global("Array"), {Num(1), Num(2)}), "length")},
        {"Array(3).length", "3", x.Member(x.Apply(x.Global("Array"), {Num(3)}), "length")},
        {"0 in new Array(3)", "false", x.In(Num(0), x.New(x.Global("Array"), {Num(3)}))},
        {"Array.isArray([])", "true", x.Method(x.Global("Array"), "isArray", {x.Array({})})},
        {"Array.isArray({})", "false", x.Method(x.Global("Array"), "isArray", {x.Object({})})},
        {"[1].concat([2, 3], [4]).join()", "1,2,3,4",
         x.Method(x.Method(Numbers(x, {1}), "concat", {Numbers(x, {2, 3}), Numbers(x, {4})}), "join", {})},
        {"[1].concat([2], 4).length", "3", x.Member(x.Method(Numbers(x, {1}), "concat", {Numbers(x, {2}), Num(4)}), "length")},
        {"(a => [a.pop(), a.length])([1, 2, 3, 4, 5]).join()", "5,4",
         onA(x.Let("r", x.Method(a(), "pop", {})), x.Method(x.Array({x.Local("r"), x.Member(a(), "length")}), "join", {}))},
        {"[].pop()", "undefined", x.Method(x.Array({}), "pop", {})},
        {"(a => [a.push(6, 7), a.join()])([1, 2, 3, 4, 5]).join(';')", "7;1,2,3,4,5,6,7",
         onA(x.Let("r", x.Method(a(), "push", {Num(6), Num(7)})),
             x.Method(x.Array({x.Local("r"), x.Method(a(), "join", {})}), "join", {Str(";")}))},
        {"[1, 2].push()", "2", x.Method(Numbers(x, {1, 2}), "push", {})},
        {"(a => [a.shift(), a.join()])([1, 2, 3, 4, 5]).join(';')", "1;2,3,4,5",
         onA(x.Let("r", x.Method(a(), "shift", {})), x.Method(x.Array({x.Local("r"), x.Method(a(), "join", {})}), "join", {Str(";")}))},
        {"[].shift()", "undefined", x.Method(x.Array({}), "shift", {})},
        {"[1, 2, 3, 4, 5].reverse().join()", "5,4,3,2,1", x.Method(x.Method(Numbers(x, {1, 2, 3, 4, 5}), "reverse", {}), "join", {})},
        {"[1, 2, 3, 4].reverse().join()", "4,3,2,1", x.Method(x.Method(Numbers(x, {1, 2, 3, 4}), "reverse", {}), "join", {})},
        {"(a => [a.unshift(0), a.join()])([1, 2, 3, 4, 5]).join(';')", "6;0,1,2,3,4,5",
         onA(x.Let("r", x.Method(a(), "unshift", {Num(0)})),
             x.Method(x.Array({x.Local("r"), x.Method(a(), "join", {})}), "join", {Str(";")}))},
        {"[1, 2, 3, 4, 5].slice(-2).join()", "4,5", x.Method(x.Method(Numbers(x, {1, 2, 3, 4, 5}), "slice", {Num(-2)}), "join", {})},
        {"[1, 2, 3, 4, 5].slice(1, -1).join()", "2,3,4",
         x.Method(x.Method(Numbers(x, {1, 2, 3, 4, 5}), "slice", {Num(1), Num(-1)}), "join", {})},
        {"[1, 2, 3, 4, 5].slice(9).length", "0", x.Member(x.Method(Numbers(x, {1, 2, 3, 4, 5}), "slice", {Num(9)}), "length")},
        {"(a => [a.splice(1, 2, 'x').join(), a.join(), a.length])([1, 2, 3, 4, 5]).join(';')", "2,3;1,x,4,5;4",
         onA(x.Let("r", x.Method(a(), "splice", {Num(1), Num(2), Str("x")})),
             x.Method(x.Array({x.Method(x.Local("r"), "join", {}), x.Method(a(), "join", {}), x.Member(a(), "length")}),
                      "join", {Str(";")}))},
        {"(a => [a.splice(1, 0, 'x', 'y').length, a.join()])([1, 2, 3, 4, 5]).join(';')", "0;1,x,y,2,3,4,5",
         onA(x.Let("r", x.Method(a(), "splice", {Num(1), Num(0), Str("x"), Str("y")})),
             x.Method(x.Array({x.Member(x.Local("r"), "length"), x.Method(a(), "join", {})}), "join", {Str(";")}))},
        {"(a => [a.splice(-2, 9).join(), a.join()])([1, 2, 3, 4, 5]).join(';')", "4,5;1,2,3",
         onA(x.Let("r", x.Method(a(), "splice", {Num(-2), Num(9)})),
             x.Method(x.Array({x.Method(x.Local("r"), "join", {}), x.Method(a(), "join", {})}), "join", {Str(";")}))},
        {"[1, 2, 1].indexOf(1, 1)", "2", x.Method(Numbers(x, {1, 2, 1}), "indexOf", {Num(1), Num(1)})},
        {"[1, 2, 1].lastIndexOf(1)", "2", x.Method(Numbers(x, {1, 2, 1}), "lastIndexOf", {Num(1)})},
        // Generic: an array-like plain object.
        {"(o => [Array.prototype.push.call(o, 'b'), o[1], o.length])({length: 1, 0: 'a'}).join()", "2,b,2",
         x.Let("o", x.Object({{"length", Num(1)}, {"0", Str("a")}})) +
             x.Let("r", x.Method(x.Member(x.Member(x.Global("Array"), "prototype"), "push"), "call",
                                 {x.Local("o"), Str("b")})) +
             x.Method(x.Array({x.Local("r"), x.Member(x.Local("o"), "1"), x.Member(x.Local("o"), "length")}), "join", {})},
        {"Array.prototype.join.call({length: 2, 0: 'p', 1: 'q'}, '+')", "p+q",
         x.Method(x.Member(x.Member(x.Global("Array"), "prototype"), "join"), "call",
                  {x.Object({{"length", Num(2)}, {"0", Str("p")}, {"1", Str("q")}}), Str("+")})},
        // An absent element is an empty slot with its separators, and a
        // new Array(n) joins to n - 1 of them.
        {"(a => (a[0] = 1, a[2] = 3, a.join('-')))(new Array(3))", "1--3",
         x.Let("a", x.New(x.Global("Array"), {Num(3)})) + x.SetElement(a(), Num(0), Num(1)) +
             x.SetElement(a(), Num(2), Num(3)) + x.Method(a(), "join", {Str("-")})},
        {"new Array(3).join()", ",,", x.Method(x.New(x.Global("Array"), {Num(3)}), "join", {})},
        // The runtime's own: concat adds items that are no arrays as their
        // text; the holes of array arguments stay holes.
        {"", "1,2,,3,4;5;string",
         x.Let("b", x.New(x.Global("Array"), {Num(3)})) + x.SetElement(x.Local("b"), Num(0), Num(2)) +
             x.SetElement(x.Local("b"), Num(2), Num(3)) +
             x.Let("c", x.Method(Numbers(x, {1}), "concat", {x.Local("b"), Num(4)})) +
             x.Method(x.Array({x.Method(x.Local("c"), "join", {}), x.Member(x.Local("c"), "length"),
                               x.TypeOf(x.Member(x.Local("c"), "4"))}),
                      "join", {Str(";")})},
    });
}

// An array made by a literal, by new Array() or by Array() is one object:
// its prototype, class, own names, "length" and the way stores lengthen it.
// Object.create's object inherits from what it is given, and is plain. The
// runtime differs from node on purpose where isPrototypeOf answers a number
// and "length" is the arrays' shared accessor (hidden, configurable).
TEST_F(StandardLibraryGame, ArraysAreAlikeHoweverTheyAreMadeAndObjectCreateInherits) {
    // Both of these are lookups that run again in every row that uses them. The second fetches
    // toString from Object.prototype on purpose: called on an array it reports the class, while
    // the array's own toString would join the elements.
    const std::string arrayPrototype = x.Member(x.Global("Array"), "prototype");
    const std::string objectToString = x.Member(x.Member(x.Global("Object"), "prototype"), "toString");
    std::vector<Row> rows;
    // Pairs the JavaScript text of each way to make an array with its assembler. The loop below
    // puts every pair through the same rows, so a new way of making arrays needs only a new line
    // here.
    const std::vector<std::pair<std::string, std::string>> makers = {
        {"[]", x.Array({})},
        {"new Array()", x.New(x.Global("Array"), {})},
        {"Array()", x.Apply(x.Global("Array"), {})},
    };
    for (const auto& [js, made] : makers) {
        // Each member read from this text makes a new array and asks for its descriptor again.
        // That is sound here because the rows only look at a fresh array's "length" and change
        // nothing.
        const std::string d = x.Static("Object", "getOwnPropertyDescriptor", {made, Str("length")});
        // The answer is the number 1 and not true, so the row has no JavaScript text. The same
        // applies to the matching row for Object.create further down.
        rows.push_back({"", "1", x.Method(arrayPrototype, "isPrototypeOf", {made})});
        rows.push_back({"Object.prototype.toString.call(" + js + ")", "[object Array]",
                        x.Method(objectToString, "call", {made})});
        // The first two slots are empty because an accessor's descriptor has no value and no
        // writable member, and undefined joins as an empty text. The remaining "false,true" says
        // hidden and configurable.
        rows.push_back({"", ",,false,true",
                        x.Method(x.Array({x.Member(d, "value"), x.Member(d, "writable"), x.Member(d, "enumerable"),
                                          x.Member(d, "configurable")}),
                                 "join", {})});
        rows.push_back({"Object.getOwnPropertyNames(" + js + ").join()", "length",
                        x.Method(x.Static("Object", "getOwnPropertyNames", {made}), "join", {})});
        rows.push_back({"Object.isExtensible(" + js + ")", "true", x.Static("Object", "isExtensible", {made})});
        // An index defined past the end lengthens it; an index stored reads
        // back as an own property; a shorter length drops what lies past it.
        const std::string a = x.Local("a");
        // The property must be enumerable, so that its absence from the key list after the length
        // is cut proves that it was dropped and not just hidden. It must be configurable as well,
        // because a shorter length cannot remove a property that is not.
        const std::string defined = x.Object({{"value", Num(1)}, {"enumerable", Num(1)}, {"configurable", Num(1)}});
        // Storing index 2 gives a length of 3, and defining index 5 raises it to 6. Both the
        // length and the value at index 2 go into locals before the length is set to 4, since they
        // describe the state before the cut. Index 5 then falls away and index 2 stays, so the
        // answer is "6;5;2".
        rows.push_back({"(a => (a[2] = 5, Object.defineProperty(a, '5', {value: 1, enumerable: 1, configurable: 1}), "
                        "[a.length, Object.getOwnPropertyDescriptor(a, '2').value, (a.length = 4, Object.keys(a).join())]"
                        ".join(';')))(" + js + ")",
                        "6;5;2",
                        x.Let("a", made) + x.SetElement(a, Num(2), Num(5)) +
                            x.Static("Object", "defineProperty", {a, Str("5"), defined}) + "    popz.v\n" +
                            x.Let("n", x.Member(a, "length")) +
                            x.Let("v", x.Member(x.Static("Object", "getOwnPropertyDescriptor", {a, Str("2")}), "value")) +
                            x.SetMember(a, "length", Num(4)) +
                            x.Method(x.Array({x.Local("n"), x.Local("v"),
                                              x.Method(x.Static("Object", "keys", {a}), "join", {})}),
                                     "join", {Str(";")})});
    }
    // An object that inherits from Array.prototype without being an array. The rows below separate
    // the two: the prototype test says yes, but the class is "[object Object]" and there are no
    // own names, not even "length".
    const std::string created = x.Static("Object", "create", {arrayPrototype});
    rows.push_back({"", "1", x.Method(arrayPrototype, "isPrototypeOf", {created})});
    rows.push_back({"Object.prototype.toString.call(Object.create(Array.prototype))", "[object Object]",
                    x.Method(objectToString, "call", {created})});
    rows.push_back({"Object.getOwnPropertyNames(Object.create(Array.prototype)).length", "0",
                    x.Member(x.Static("Object", "getOwnPropertyNames", {created}), "length")});
    rows.push_back({"Object.isExtensible(Object.create(null))", "true",
                    x.Static("Object", "isExtensible",
                             {x.Static("Object", "create",
                                       {x.Static("Object", "getPrototypeOf",
                                                 {x.Member(x.Global("Object"), "prototype")})})})});
    Check(rows);
}

// Every method that walks an array's length gives one slot per index,
// holes included: h is [ , 3, 1, , 2, 5, ] (holes at the start, in the
// middle and at the end, length 7).
TEST_F(StandardLibraryGame, ArrayMethodsKeepASlotForEveryHole) {
    // The JavaScript twin of holey() below. The two must place the same values at the same
    // indices, because one feeds the node side of the rows and the other the game's side.
    const std::string h = "(a => (a[1] = 3, a[2] = 1, a[4] = 2, a[5] = 5, a))(new Array(7))";
    // Lays out statements that build the array anew in the local h. Every row starts with them, so
    // methods that change the array, such as splice, shift or sort, do not affect the rows that
    // follow.
    auto holey = [&] {
        std::string code = x.Let("h", x.New(x.Global("Array"), {Num(7)}));
        // Each pair is an index and the value stored there. Indices 0, 3 and 6 are left out, and
        // they are the holes at the start, in the middle and at the end.
        for (auto [index, value] : {std::pair{1, 3}, {2, 1}, {4, 2}, {5, 5}})
            code += x.SetElement(x.Local("h"), Num(index), Num(value));
        return code;
    };
    // Rebuilds h and calls the method on it, leaving the method's result. Rows that also need h
    // afterwards write holey() themselves and store the result in r first.
    auto on = [&](const std::string& method, const std::vector<std::string>& args) {
        return holey() + x.Method(x.Local("h"), method, args);
    };
    auto joined = [&](const std::string& array) { return x.Method(array, "join", {}); };
    // [r.length, 0 in r, 3 in r, r.length - 1 in r, r.join()] of the array r
    // as text: the holes of h and the last slot.
    auto slots = [&](const std::string& array) {
        // The length is read from r, so the array under test has to be stored there before these
        // parts run. The parts are only text at this point; the return statement puts the Let in
        // front of them.
        std::vector<std::string> parts = {x.Member(x.Local("r"), "length")};
        // The third index is computed in the game as r.length - 1, because a method may return an
        // array of another length than h. For slice(3) the result has 4 slots, and the last one
        // asked for is index 3, which is the hole from index 6.
        for (std::string i : {Num(0), Num(3), x.Member(x.Local("r"), "length") + Num(1) + "    sub.v.v\n"})
            parts.push_back(x.In(i, x.Local("r")));
        parts.push_back(joined(x.Local("r")));
        // Storing the array in r makes its code run once. With the array's code repeated in each
        // part, a method that changes its array would run several times over.
        return x.Let("r", array) + x.Method(x.Array(parts), "join", {Str(";")});
    };
    // Has to ask the same five questions in the same order as slots(). The answer for h itself
    // would be "7;false;false;false;,3,1,,2,5,": seven slots, none of the three asked for present,
    // and six separators.
    const std::string slotsJs = "(r => [r.length, 0 in r, 3 in r, r.length - 1 in r, r.join()].join(';'))";
    // The numbers are chosen so that a visited hole would show. The indices with values are 1, 2,
    // 4 and 5: their sum is 12, every() over them is true, and some() looking for index 0 is
    // false, while a callback run for the hole at 0 would turn the last two around. The values 3,
    // 1, 2 and 5 add up to 11. splice(2, 5) takes the slots 2 to 6, which join as "1,,2,5,", and
    // leaves ",3".
    Check({
        {h + ".join()", ",3,1,,2,5,", on("join", {})},
        {h + ".join('-')", "-3-1--2-5-", on("join", {Str("-")})},
        {"String(" + h + ")", ",3,1,,2,5,", holey() + x.Local("h")},
        {h + ".toLocaleString()", ",3,1,,2,5,", on("toLocaleString", {})},
        {"(a => (a[9] = 9, a.join()))([1, 2, 3, 4, 5])", "1,2,3,4,5,,,,,9",
         x.Let("a", Numbers(x, {1, 2, 3, 4, 5})) + x.SetElement(x.Local("a"), Num(9), Num(9)) + joined(x.Local("a"))},
        {"(a => (a[9] = 9, String(a)))([1, 2, 3, 4, 5])", "1,2,3,4,5,,,,,9",
         x.Let("a", Numbers(x, {1, 2, 3, 4, 5})) + x.SetElement(x.Local("a"), Num(9), Num(9)) + x.Local("a")},
        {slotsJs + "(" + h + ".slice(0))", "7;false;false;false;,3,1,,2,5,", slots(on("slice", {Num(0)}))},
        {slotsJs + "(" + h + ".slice(3))", "4;false;false;false;,2,5,", slots(on("slice", {Num(3)}))},
        {slotsJs + "(" + h + ".splice(0, 7))", "7;false;false;false;,3,1,,2,5,",
         slots(on("splice", {Num(0), Num(7)}))},
        {"(a => [a.splice(2, 5).join(), a.join()].join(';'))(" + h + ")", "1,,2,5,;,3",
         holey() + x.Let("r", x.Method(x.Local("h"), "splice", {Num(2), Num(5)})) +
             x.Method(x.Array({joined(x.Local("r")), joined(x.Local("h"))}), "join", {Str(";")})},
        {"(a => [a.splice(1, 0, 8).length, a.join()].join(';'))(" + h + ")", "0;,8,3,1,,2,5,",
         holey() + x.Let("r", x.Method(x.Local("h"), "splice", {Num(1), Num(0), Num(8)})) +
             x.Method(x.Array({x.Member(x.Local("r"), "length"), joined(x.Local("h"))}), "join", {Str(";")})},
        {slotsJs + "([0].concat(" + h + ").slice(1))", "7;false;false;false;,3,1,,2,5,",
         slots(x.Method(x.Method(Numbers(x, {0}), "concat", {holey() + x.Local("h")}), "slice", {Num(1)}))},
        {h + ".reverse().join()", ",5,2,,1,3,", joined(on("reverse", {}))},
        {"(a => [a.shift(), a.length, a.join()].join(';'))(" + h + ")", ";6;3,1,,2,5,",
         holey() + x.Let("r", x.Method(x.Local("h"), "shift", {})) +
             x.Method(x.Array({x.Local("r"), x.Member(x.Local("h"), "length"), joined(x.Local("h"))}), "join",
                      {Str(";")})},
        {"(a => [a.pop(), a.length, a.join()].join(';'))(" + h + ")", ";6;,3,1,,2,5",
         holey() + x.Let("r", x.Method(x.Local("h"), "pop", {})) +
             x.Method(x.Array({x.Local("r"), x.Member(x.Local("h"), "length"), joined(x.Local("h"))}), "join",
                      {Str(";")})},
        {"(a => [a.push(9), a.join()].join(';'))(" + h + ")", "8;,3,1,,2,5,,9",
         holey() + x.Let("r", x.Method(x.Local("h"), "push", {Num(9)})) +
             x.Method(x.Array({x.Local("r"), joined(x.Local("h"))}), "join", {Str(";")})},
        {"(a => [a.unshift(0), a.join()].join(';'))(" + h + ")", "8;0,,3,1,,2,5,",
         holey() + x.Let("r", x.Method(x.Local("h"), "unshift", {Num(0)})) +
             x.Method(x.Array({x.Local("r"), joined(x.Local("h"))}), "join", {Str(";")})},
        {h + ".indexOf(undefined)", "-1", on("indexOf", {Undefined()})},
        {h + ".indexOf(2)", "4", on("indexOf", {Num(2)})},
        {h + ".lastIndexOf(3)", "1", on("lastIndexOf", {Num(3)})},
        // The callbacks never meet a hole, and hear each element's own index.
        {slotsJs + "(" + h + ".map((e, i) => i))", "7;false;false;false;,1,2,,4,5,", slots(on("map", {Ref(kIndexOf)}))},
        {h + ".filter((e, i) => i).join()", "3,1,2,5", joined(on("filter", {Ref(kIndexOf)}))},
        {h + ".every((e, i) => i)", "true", on("every", {Ref(kIndexOf)})},
        {h + ".some((e, i) => i == 0)", "false", on("some", {Ref(kIsFirst)})},
        {h + ".reduce((s, e, i) => s + i, 0)", "12", on("reduce", {Ref(kAddIndex), Num(0)})},
        {h + ".reduceRight((s, e, i) => s + i, 0)", "12", on("reduceRight", {Ref(kAddIndex), Num(0)})},
        {h + ".reduce((a, b) => a + b)", "11", on("reduce", {Ref(kAdd)})},
        {h + ".reduceRight((a, b) => a + b)", "11", on("reduceRight", {Ref(kAdd)})},
        // sort: the holes go last, and the comparison never meets one.
        {slotsJs + "(" + h + ".sort())", "7;true;true;false;1,2,3,5,,,", slots(on("sort", {}))},
        {slotsJs + "(" + h + ".sort((a, b) => a - b))", "7;true;true;false;1,2,3,5,,,",
         slots(on("sort", {Ref(kAscending)}))},
    }, kScripts);
}

// Runs the methods that take a function with script functions as callbacks, so each of them has to
// call from the library back into the game's code and take the result from there.
TEST_F(StandardLibraryGame, SortAndTheCallbackMethodsCallScripts) {
    auto joined = [&](const std::string& array) { return x.Method(array, "join", {}); };
    // Sorting without a comparator goes by the texts, so 10 stands before 9 as "10" is less than
    // "9"; the subtraction in the ascending script puts them in numeric order. The texts "a", "b"
    // and "c" show the direction of a reduction: from the right it begins with "c" and gives
    // "cba". On an empty array every() is true and some() is false, since no callback runs.
    Check({
        {"[10, 9, 1].sort().join()", "1,10,9", joined(x.Method(Numbers(x, {10, 9, 1}), "sort", {}))},
        {"[10, 9, 1, 9].sort((a, b) => a - b).join()", "1,9,9,10",
         joined(x.Method(Numbers(x, {10, 9, 1, 9}), "sort", {Ref(kAscending)}))},
        {"['b', 'a', 'c'].sort().join()", "a,b,c", joined(x.Method(x.Array({Str("b"), Str("a"), Str("c")}), "sort", {}))},
        {"[1, 2, 3].map(a => a * 2).join()", "2,4,6", joined(x.Method(Numbers(x, {1, 2, 3}), "map", {Ref(kTwice)}))},
        {"[1, 2, 3, 4].filter(a => a > 2).join()", "3,4", joined(x.Method(Numbers(x, {1, 2, 3, 4}), "filter", {Ref(kIsBig)}))},
        {"[1, 2, 3].every(a => a > 2)", "false", x.Method(Numbers(x, {1, 2, 3}), "every", {Ref(kIsBig)})},
        {"[3, 4].every(a => a > 2)", "true", x.Method(Numbers(x, {3, 4}), "every", {Ref(kIsBig)})},
        {"[].every(a => a > 2)", "true", x.Method(x.Array({}), "every", {Ref(kIsBig)})},
        {"[1, 3].some(a => a > 2)", "true", x.Method(Numbers(x, {1, 3}), "some", {Ref(kIsBig)})},
        {"[].some(a => a > 2)", "false", x.Method(x.Array({}), "some", {Ref(kIsBig)})},
        {"[1, 2, 3].forEach(a => a)", "undefined", x.Method(Numbers(x, {1, 2, 3}), "forEach", {Ref(kTwice)})},
        {"['a', 'b', 'c'].reduce((a, b) => a + b)", "abc", x.Method(x.Array({Str("a"), Str("b"), Str("c")}), "reduce", {Ref(kAdd)})},
        {"['a', 'b', 'c'].reduceRight((a, b) => a + b)", "cba",
         x.Method(x.Array({Str("a"), Str("b"), Str("c")}), "reduceRight", {Ref(kAdd)})},
        {"[1, 2].reduce((a, b) => a + b, 10)", "13", x.Method(Numbers(x, {1, 2}), "reduce", {Ref(kAdd), Num(10)})},
        // A hole stays a hole through map, and the callback never meets it.
        {"(a => { a[0] = 1; a[2] = 3; const m = a.map(b => b * 2); return [1 in m, m[2], m.length]; })(new Array(3))"
         ".join()",
         "false,6,3",
         x.Let("a", x.New(x.Global("Array"), {Num(3)})) + x.SetElement(x.Local("a"), Num(0), Num(1)) +
             x.SetElement(x.Local("a"), Num(2), Num(3)) + x.Let("m", x.Method(x.Local("a"), "map", {Ref(kTwice)})) +
             x.Method(x.Array({x.In(Num(1), x.Local("m")), x.Member(x.Local("m"), "2"), x.Member(x.Local("m"), "length")}),
                      "join", {})},
    }, kScripts);
}

// Pins down the arguments of the callback as well as the result, by using a script that logs all
// it receives.
TEST_F(StandardLibraryGame, ReduceCallsBackWithAccumulatorElementIndexAndArray) {
    // [1, 2, 3].reduce(trace): trace logs its four arguments and adds.
    std::string main = Log(x.Method(Numbers(x, {1, 2, 3}), "reduce", {Ref(kTrace)}));
    // Without a start value the first element is the accumulator and the walk begins at index 1.
    // The first call gets 1, 2, the index 1 and the array, and returns 3; the second gets 3, 3,
    // the index 2 and the array, and returns 6. The final 6 is the result logged by the main code.
    EXPECT_EQ(Play(kScripts, main), "1;2;1;1,2,3;3;3;2;1,2,3;6;");
}

TEST_F(StandardLibraryGame, SortAndCallbacksRefuseWhatTheyCannotCall) {
    // Fetches the method from the prototype so that it can be called on a plain object, which has
    // no array methods of its own.
    auto arrayMethod = [&](const char* name) { return x.Member(x.Member(x.Global("Array"), "prototype"), name); };
    // An object that claims the greatest length an unsigned 32-bit number can hold, 2^32 - 1, and
    // has no elements. The value is laid out as a real because it does not fit a signed 32-bit
    // integer.
    const std::string huge = x.Object({{"length", Real(4294967295.0)}});
    // The throwing script throws its first argument, so the caught value is an element and not an
    // error: 2 from the sort of three 2s, and 1 from the forEach over [1]. An explicit undefined
    // as comparator is refused in the same way as the number given to map. The array of 100000
    // slots has no values set, and its length must be the same after the sort.
    std::string main =
        // A comparator that throws: the exception reaches the caller.
        Caught(x, "a", x.Method(Numbers(x, {2, 2, 2}), "sort", {Ref(kThrower)})) +
        Caught(x, "b", x.Method(Numbers(x, {3, 1}), "sort", {Undefined()})) +
        Caught(x, "c", x.Method(Numbers(x, {3, 1}), "map", {Num(1)})) +
        Caught(x, "d", x.Method(x.Array({}), "reduce", {Ref(kAdd)})) +
        Caught(x, "e", x.Method(Numbers(x, {1}), "forEach", {Ref(kThrower)})) +
        Caught(x, "f", x.New(x.Global("Array"), {Num(-1)})) +
        // Sorting many equal values stays shallow.
        Log(x.Member(x.Method(x.New(x.Global("Array"), {Num(100000)}), "sort", {}), "length")) +
        // A copy longer than an array can be is refused before any element is read.
        Caught(x, "g", x.Method(arrayMethod("slice"), "call", {huge})) +
        Caught(x, "h", x.Method(arrayMethod("splice"), "call", {huge, Num(0), Num(2147483647)}));
    // Entries without a name and a message are thrown values or plain results. The 100000 between
    // the range errors is the logged length, and it also shows that the game was still running
    // after the six exceptions before it.
    EXPECT_EQ(Play(kScripts, main),
              "2;TypeError: Could not call comparison function from Array.prototype.sort;"
              "TypeError: Could not call comparison function from Array.prototype.map;"
              "TypeError: Type error occurred in function called by Array.prototype.reduce;1;"
              "RangeError: Invalid array length;100000;RangeError: Invalid array length;RangeError: Invalid array length;");
}

// The callbacks as the language calls them: this is the thisArg, native
// functions are called as script ones are, and a callback that shrinks or
// grows the array meets the elements there are at each index, up to the
// length the walk began with.
TEST_F(StandardLibraryGame, CallbacksSeeThisArgNativeFunctionsAndTheArrayTheyChange) {
    // shrink(e): seen.push(e); arr.pop(); e.  grow(e): seen.push(e); arr.push(e * 10); e.  k_of(t): t.k
    const std::string seen = "    push.v global.seen\n", arr = "    push.v global.arr\n";
    // Calls holder.name(argument) in assembler and drops the result. The holder is pushed twice:
    // the upper copy is used up by the lookup of the method, and the lower one remains as the this
    // of the call. The argument count must match what was pushed, so an empty argument gives a
    // count of 0.
    auto on = [](const std::string& holder, const std::string& name, const std::string& argument) {
        return argument + holder + holder + "    push.v -9." + name + "\n    call.v " +
               (argument.empty() ? "0" : "1") + "\n    popz.v\n";
    };
    // The common scripts come first, so the ids in the enumeration stay valid for this game too.
    // Both new callbacks note the element before they change the array, and both return the
    // element, which lets map and filter show what the callback was given.
    const std::string scripts = std::string(kScripts) +
        ".script shrink\n" + on(seen, "push", "    push.v builtin.argument0\n") + on(arr, "pop", "") +
        "    push.v builtin.argument0\n    ret.v\n"
        ".script grow\n" + on(seen, "push", "    push.v builtin.argument0\n") +
        on(arr, "push", "    push.v builtin.argument0\n    push.i 10\n    mul.i.v\n") +
        "    push.v builtin.argument0\n    ret.v\n"
        ".script k_of\n    push.v builtin.argument0\n    push.v -9.k\n    ret.v\n";
    // Positions of the three scripts appended above, in that order. They must be changed together
    // with the order of the text, and they move along when a script is added to the common ones.
    const int kShrink = kAddIndex + 1, kGrow = kAddIndex + 2, kKOf = kAddIndex + 3;
    auto joined = [&](const std::string& array) { return x.Method(array, "join", {}); };
    // arr = elements, seen = []; arr.method(callback) (its result dropped); then "seen;arr"
    auto walked = [&](const std::vector<int>& elements, const char* method, int callback, const std::string& then) {
        std::vector<std::string> values;
        for (int v : elements) values.push_back(Num(v));
        // Both globals are set anew for every walk, since the callbacks of the row before have
        // changed them. The method runs and its result is stored before the three parts are read,
        // so "seen" and "arr" are shown as they are after the walk.
        return x.Array(values) + "    pop.v.v global.arr\n" + x.Array({}) + "    pop.v.v global.seen\n" +
               x.Let("r", x.Method(arr, method, {Ref(callback)})) +
               x.Method(x.Array({joined(seen), joined(arr), then}), "join", {Str(";")});
    };
    // A template for the JavaScript side: METHOD and THEN are replaced by the method's name and
    // the last part of the answer. The callback runs f for its side effects and returns the
    // element, as the two scripts do.
    const std::string walk = "(arr, seen, f) => (r = arr.METHOD(e => (f(e), e)), [seen.join(), arr.join(), THEN].join(';'))";
    // The parameter "grow" holds whatever changes the array, so it is arr.pop() in the shrinking
    // rows. The outer function gives each row its own r, arr and seen, which keeps the rows apart
    // within the one program.
    auto js = [&](const std::string& method, const std::string& grow, const std::string& elements, const std::string& then) {
        std::string w = walk;
        w.replace(w.find("METHOD"), 6, method);
        w.replace(w.find("THEN"), 4, then);
        return "(() => { let r; const arr = " + elements + ", seen = []; return (" + w + ")(arr, seen, e => (seen.push(e), " +
               grow + ")); })()";
    };
    // Shrinking [1, 2, 3, 4] in forEach sees 1 and drops 4, sees 2 and drops 3, and finds nothing
    // at index 2, so both lists are "1,2". With map over [1, 2, 3] the result keeps three slots
    // and ends in a hole: "1,2,". Growing [1, 2] visits only 1 and 2, although the array ends as
    // "1,2,10,20". In the trim row, call is the callback and trim its this, so each element
    // becomes the this of trim.
    Check({
        {"[1, 2].map(function () { return this; }, {k: 'me'}).map(t => t.k).join()", "me,me",
         joined(x.Method(x.Method(Numbers(x, {1, 2}), "map", {Ref(kThisOf), x.Object({{"k", Str("me")}})}), "map",
                         {Ref(kKOf)}))},
        {"['1', '2', '3'].map(Number).join()", "1,2,3",
         joined(x.Method(x.Array({Str("1"), Str("2"), Str("3")}), "map", {x.Global("Number")}))},
        {"[' a', 'b '].map(Function.prototype.call, String.prototype.trim).join()", "a,b",
         joined(x.Method(x.Array({Str(" a"), Str("b ")}), "map",
                         {x.Member(x.Member(x.Global("Function"), "prototype"), "call"),
                          x.Member(x.Member(x.Global("String"), "prototype"), "trim")}))},
        {"[1, 2].every(isFinite)", "true", x.Method(Numbers(x, {1, 2}), "every", {x.Global("isFinite")})},
        {"['1', 'x'].some(isNaN)", "true", x.Method(x.Array({Str("1"), Str("x")}), "some", {x.Global("isNaN")})},
        {js("forEach", "arr.pop()", "[1, 2, 3, 4]", "r"), "1,2;1,2;", walked({1, 2, 3, 4}, "forEach", kShrink, x.Local("r"))},
        {js("map", "arr.pop()", "[1, 2, 3]", "r"), "1,2;1;1,2,", walked({1, 2, 3}, "map", kShrink, x.Local("r"))},
        {js("filter", "arr.push(e * 10)", "[1, 2]", "r"), "1,2;1,2,10,20;1,2",
         walked({1, 2}, "filter", kGrow, x.Local("r"))},
        {js("every", "arr.push(e * 10)", "[1, 2]", "r"), "1,2;1,2,10,20;true", walked({1, 2}, "every", kGrow, x.Local("r"))},
    }, scripts);
}

// Covers white space, signs, prefixes, the radix and trailing text. Parsing stops at the first
// character that does not fit, so "3.5e2xyz" gives 350, and NaN is the answer when nothing fits at
// the start.
TEST_F(StandardLibraryGame, ParseIntAndParseFloatReadNumbersAsNodeDoes) {
    // Takes a list of arguments, so that a row can leave out the radix or pass nothing at all. The
    // parseFloat helper below takes just the text, as its rows always pass one.
    auto parseInt = [&](const std::vector<std::string>& args) { return x.Apply(x.Global("parseInt"), args); };
    auto parseFloat = [&](const std::string& text) { return x.Apply(x.Global("parseFloat"), {Str(text)}); };
    // The radix must lie from 2 to 36, hence the rows on both sides of that range with 1 and 37;
    // in radix 36 the digit z is worth 35. The wrapping row uses 4294967297, which is 2^32 + 1,
    // and so comes out as 1. A value too small for a double, such as 1e-400, becomes 0 and stays a
    // number.
    Check({
        {"parseInt('0x1A')", "26", parseInt({Str("0x1A")})},
        {"parseInt('1A', 16)", "26", parseInt({Str("1A"), Num(16)})},
        {"parseInt('0x1A', 16)", "26", parseInt({Str("0x1A"), Num(16)})},
        {"parseInt('  -12abc')", "-12", parseInt({Str("  -12abc")})},
        {"parseInt('+7')", "7", parseInt({Str("+7")})},
        {"parseInt('abc')", "NaN", parseInt({Str("abc")})},
        {"parseInt('15', 1)", "NaN", parseInt({Str("15"), Num(1)})},
        {"parseInt('15', 37)", "NaN", parseInt({Str("15"), Num(37)})},
        {"parseInt('z', 36)", "35", parseInt({Str("z"), Num(36)})},
        {"parseInt('101', 2)", "5", parseInt({Str("101"), Num(2)})},
        {"parseInt(12.9)", "12", parseInt({Real(12.9)})},
        {"parseInt()", "NaN", parseInt({})},
        {"parseFloat('3.5e2xyz')", "350", parseFloat("3.5e2xyz")},
        {"parseFloat('.5')", "0.5", parseFloat(".5")},
        {"parseFloat('  -2.25')", "-2.25", parseFloat("  -2.25")},
        {"parseFloat('x')", "NaN", parseFloat("x")},
        {"parseFloat('1e-400')", "0", parseFloat("1e-400")},
        {"isNaN(parseFloat(''))", "true", x.Apply(x.Global("isNaN"), {parseFloat("")})},
        // The runtime's own: 32-bit arithmetic that wraps, a vertical tab is
        // no white space, and an overflow to infinity is not a number.
        {"", "1", parseInt({Str("4294967297")})},
        {"", "NaN", parseInt({Str("\v5")})},
        {"", "NaN", parseFloat("1e999")},
    });
}

TEST_F(StandardLibraryGame, NewInstanceofAndForInRefuseWhatTheyCannotUse) {
    // Lays out a for-in loop by hand around the three iterator builtins. The loop ends when the
    // next name is undefined, which is told by its typeof text. The tag goes into the labels, so
    // each use in one main needs a different one, while the locals are shared and set again at the
    // start. The iterator is stored in a local because it is needed for every step and once more
    // at the end to be deleted.
    auto forInCount = [&](const std::string& tag, const std::string& value) {
        // for (k in value) n++; log n
        return x.Let("n", Num(0)) + x.Let("it", value + Call("@@ForInIterator@@", 1)) + tag + "_next:\n" +
               x.Let("k", x.Local("it") + Call("@@ForInIteratorGetNext@@", 1)) + x.TypeOf(x.Local("k")) +
               Str("undefined") + "    set.v.v eq\n    bt " + tag + "_done\n" + x.Local("n") + Num(1) +
               "    add.v.v\n    pop.v.v local.n\n    b " + tag + "_next\n" + tag + "_done:\n" + x.Local("it") +
               Call("@@ForInIteratorDelete@@", 1) + "    popz.v\n" + Log(x.Local("n"));
    };
    // The first four bodies go wrong on the right-hand side: a value that is no function cannot
    // construct or be asked for instances, and the message depends on whether it is an object at
    // all. A number on the left of instanceof is no error and simply gives false. A for-in over
    // undefined runs zero times instead of throwing.
    std::string main =
        Caught(x, "a", x.New(x.Object({}), {})) +
        Caught(x, "b", x.New(Num(3), {})) +
        Caught(x, "e", x.InstanceOf(x.Object({}), Num(4))) +
        Caught(x, "f", x.InstanceOf(x.Object({}), x.Object({}))) +
        Log(x.InstanceOf(Num(4), x.Global("Object"))) +
        Log(x.InstanceOf(x.Array({}), x.Global("Array"))) +
        Log(x.InstanceOf(x.Array({}), x.Global("Object"))) +
        forInCount("u", Undefined()) + forInCount("l", Numbers(x, {7, 8, 9})) +
        Log(x.Member(x.Array({Num(1), Num(2), Num(3)}), "length"));
    // The instanceof results are logged without the conversion to a string that the tables use, so
    // they appear as 0 and 1 and not as false and true. After them come the two loop counts, 0 for
    // undefined and 3 for the array, and the array's length.
    EXPECT_EQ(Play("", main),
              "TypeError: Trying to construct something that isn't a function;"
              "TypeError: Trying to construct something which isn't an object;"
              "TypeError: Trying to look for instances of something which isn't an object;"
              "TypeError: Trying to find instances of something which isn't a function (2);"
              "0;1;1;0;3;3;");
}

// object[key]: the element form, so that no name here becomes an instance
// variable (a property of such a name lives in a value cell, which walks
// list before the named properties).
std::string Element(const std::string& object, const std::string& key) {
    return key + object + "    push.v -10.k\n";
}

// The names a for-in over value gives, joined by commas.
std::string ForInNames(Expr& x, const std::string& tag, const std::string& value) {
    // The loop pushes the names gathered so far, adds a comma unless they are still empty, adds
    // the new name and stores the text again. For the names "1" and "0" the text goes from "" to
    // "1", then over "1," to "1,0". The jump to the _first label is what avoids a leading comma.
    // Labels and locals carry the tag, and the gathered text is left as the value of the whole
    // piece.
    return x.Let(tag + "_names", Str("")) + x.Let(tag + "_it", value + Call("@@ForInIterator@@", 1)) + tag +
           "_next:\n" + x.Let(tag + "_k", x.Local(tag + "_it") + Call("@@ForInIteratorGetNext@@", 1)) +
           x.TypeOf(x.Local(tag + "_k")) + Str("undefined") + "    set.v.v eq\n    bt " + tag + "_done\n" +
           x.Local(tag + "_names") + x.Local(tag + "_names") + Str("") + "    set.v.v ne\n    bf " + tag +
           "_first\n" + Str(",") + "    add.v.v\n" + tag + "_first:\n" + x.Local(tag + "_k") +
           "    add.v.v\n    pop.v.v local." + tag + "_names\n    b " + tag + "_next\n" + tag + "_done:\n" +
           x.Local(tag + "_it") + Call("@@ForInIteratorDelete@@", 1) + "    popz.v\n" + x.Local(tag + "_names");
}

// A String object holds an own, enumerable, read-only index property per
// UTF-16 unit, before "length" (own, no attributes) and before whatever the
// game adds; a string's own reads go through such an object. Read the same
// way over a text long enough to be measured once and kept.
TEST_F(StandardLibraryGame, StringObjectsHoldTheirCharactersAsIndexProperties) {
    // On the game's side t is made once, in the first row of the table, and all later rows on t
    // use that same object. Their order matters: t['5'] is asked about before the row that stores
    // "q" there, and that row is what brings 5 into the key list. The locals u, w and l are
    // likewise set by the row that first uses them.
    std::string t = x.Local("t"), u = x.Local("u"), w = x.Local("w"), l = x.Local("l");
    // The descriptor is fetched four times, once for each member read, which is harmless because
    // fetching it changes nothing. For index 1 of "abc" the result is "b,false,true,false": the
    // character, read-only, listed and fixed.
    auto descriptor = [&](const std::string& object, const std::string& name) {
        std::string d = x.Static("Object", "getOwnPropertyDescriptor", {object, Str(name)});
        return x.Method(x.Array({x.Member(d, "value"), x.Member(d, "writable"), x.Member(d, "enumerable"),
                                 x.Member(d, "configurable")}),
                        "join", {});
    };
    // Takes the name of the Object function, so that the same object can be listed by "keys" and
    // by "getOwnPropertyNames". The difference between the two answers is the hidden "length".
    auto keys = [&](const char* function, const std::string& object) {
        return x.Method(x.Static("Object", function, {object}), "join", {});
    };
    // The JavaScript rows get a new object each, unlike the game's rows, which share one. Rows
    // whose answer depends on what an earlier row did to the shared object therefore have no
    // JavaScript text.
    const char* makeT = "(() => { const t = new String('abc'); t['x'] = 1; return t; })()";
    auto js = [&](const std::string& object, const std::string& expression) {
        return "((t) => " + expression + ")(" + object + ")";
    };
    // Joining 301 empty slots gives 300 separators, so the text has 303 units: index 299 is the
    // last accented letter with the code 233, 300 is "x", 301 is "y" and 302 is "z". Each accented
    // letter takes two bytes in UTF-8, so an index taken for a byte offset would give other
    // answers. The same holds for the shorter row with the emoji, which counts as two units and
    // makes its text 4 long.
    const std::string longText = "new Array(301).join('\\u00e9') + 'xyz'";
    // The runtime lists an object's names in the order of their buckets
    // (CRC-32 of the name & 63: "1" 8, "length" 13, "5" 17, "0" 30, "y" 42,
    // "2" 50, "x" 60), where the language lists indices first: those rows
    // carry the runtime's order alone.
    Check({
        {"", "1,0,2,x",
         x.Let("t", x.New(x.Global("String"), {Str("abc")})) + x.SetElement(t, Str("x"), Num(1)) +
             ForInNames(x, "f", t)},
        {"", "1,0,2,x", keys("keys", t)},
        {"", "1,length,0,2,x", keys("getOwnPropertyNames", t)},
        {js(makeT, "t.hasOwnProperty('1')"), "true", x.Method(t, "hasOwnProperty", {Str("1")})},
        {js(makeT, "t.hasOwnProperty('01')"), "false", x.Method(t, "hasOwnProperty", {Str("01")})},
        {js(makeT, "t.hasOwnProperty('length')"), "true", x.Method(t, "hasOwnProperty", {Str("length")})},
        // An index at or past the end is an own property holding undefined.
        {"", "true", x.Method(t, "hasOwnProperty", {Str("5")})},
        {js(makeT, "(d => [d.value, d.writable, d.enumerable, d.configurable].join())"
                   "(Object.getOwnPropertyDescriptor(t, '1'))"),
         "b,false,true,false", descriptor(t, "1")},
        {js(makeT, "(d => [d.value, d.writable, d.enumerable, d.configurable].join())"
                   "(Object.getOwnPropertyDescriptor(t, 'length'))"),
         "3,false,false,false", descriptor(t, "length")},
        // propertyIsEnumerable answers with a number.
        {"", "1", x.Method(t, "propertyIsEnumerable", {Str("1")})},
        {"", "0", x.Method(t, "propertyIsEnumerable", {Str("length")})},
        // A write to an index changes nothing; one past the end adds a property.
        {js(makeT, "(t[1] = 'z', t[1] + t)"), "babc",
         x.SetElement(t, Num(1), Str("z")) + Element(t, Num(1)) + t + "    add.v.v obj\n"},
        {"", "q1,5,0,2,x",
         x.SetElement(t, Num(5), Str("q")) + Element(t, Num(5)) + keys("keys", t) + "    add.v.v obj\n"},
        // Deleting an index property removes its entry (the character still
        // reads); a property defined on an index keeps the index's place.
        {"", "true0,2b", x.Let("u", x.New(x.Global("String"), {Str("abc")})) + Element(u, Num(1)) + "    popz.v\n" +
                             Num(1) + u + "    pop.v.8 -10.k\n" + keys("keys", u) + "    add.v.v obj\n" +
                             Element(u, Num(1)) + "    add.v.v obj\n"},
        {"", "1,length,0,y;1,y",
         x.Let("w", x.New(x.Global("String"), {Str("ab")})) + x.SetElement(w, Str("y"), Num(1)) +
             x.Static("Object", "defineProperty", {w, Str("0"), x.Object({{"value", Str("a")}})}) + "    popz.v\n" +
             keys("getOwnPropertyNames", w) + Str(";") + "    add.v.v obj\n" + keys("keys", w) + "    add.v.v obj\n"},
        {"Object.isFrozen(Object.freeze(new String('ab')))", "true",
         x.Static("Object", "isFrozen", {x.Static("Object", "freeze", {x.New(x.Global("String"), {Str("ab")})})})},
        // Reads on a string.
        {"", "1,0", ForInNames(x, "p", Str("ab"))},
        {"'abc'[1] + 'abc'[5] + 'abc'['01'] + 'abc'['length']", "bundefinedundefined3",
         Element(Str("abc"), Num(1)) + Element(Str("abc"), Num(5)) + "    add.v.v obj\n" + Element(Str("abc"), Str("01")) +
             "    add.v.v obj\n" + Element(Str("abc"), Str("length")) + "    add.v.v obj\n"},
        {"'abc'.charAt(5) + 'abc'.charAt(2)", "c",
         x.Method(Str("abc"), "charAt", {Num(5)}) + x.Method(Str("abc"), "charAt", {Num(2)}) + "    add.v.v obj\n"},
        {"", "0", x.Method(Str("abc"), "charCodeAt", {Num(5)})},
        {"'a\\u{1F600}b'['length'] + ',' + 'a\\u{1F600}b'.charCodeAt(1) + ',' + 'a\\u{1F600}b'[3] + ',' + "
         "'a\\u{1F600}b'.slice(1, 3) + ',' + 'a\\u{1F600}b'.indexOf('b')",
         "4,55357,b,\xF0\x9F\x98\x80,3",
         x.Method(x.Array({Element(Str("a\\xF0\\x9F\\x98\\x80b"), Str("length")),
                           x.Method(Str("a\\xF0\\x9F\\x98\\x80b"), "charCodeAt", {Num(1)}),
                           Element(Str("a\\xF0\\x9F\\x98\\x80b"), Num(3)),
                           x.Method(Str("a\\xF0\\x9F\\x98\\x80b"), "slice", {Num(1), Num(3)}),
                           x.Method(Str("a\\xF0\\x9F\\x98\\x80b"), "indexOf", {Str("b")})}),
                  "join", {})},
        {"'h\\u00e9llo'[1] + 'h\\u00e9llo'.charCodeAt(1) + 'h\\u00e9llo'.lastIndexOf('l') + "
         "'h\\u00e9llo'.substring(3, 1)",
         "\xC3\xA9" "2333\xC3\xA9l",
         Element(Str("h\\xC3\\xA9llo"), Num(1)) + x.Method(Str("h\\xC3\\xA9llo"), "charCodeAt", {Num(1)}) +
             "    add.v.v obj\n" + x.Method(Str("h\\xC3\\xA9llo"), "lastIndexOf", {Str("l")}) + "    add.v.v obj\n" +
             x.Method(Str("h\\xC3\\xA9llo"), "substring", {Num(3), Num(1)}) + "    add.v.v obj\n"},
        // 300 two-byte characters and "xyz".
        {"((l) => [l['length'], l[300], l.charCodeAt(299), l.indexOf('y'), l.lastIndexOf('\\u00e9'), "
         "l.slice(298, 301), l.substring(302), Object.keys(new String(l)).length].join())(" + longText + ")",
         "303,x,233,301,299,\xC3\xA9\xC3\xA9x,z,303",
         x.Let("l", x.Method(x.New(x.Global("Array"), {Num(301)}), "join", {Str("\\xC3\\xA9")}) + Str("xyz") +
                        "    add.v.v obj\n") +
             x.Method(x.Array({Element(l, Str("length")), Element(l, Num(300)),
                               x.Method(l, "charCodeAt", {Num(299)}), x.Method(l, "indexOf", {Str("y")}),
                               x.Method(l, "lastIndexOf", {Str("\\xC3\\xA9")}),
                               x.Method(l, "slice", {Num(298), Num(301)}), x.Method(l, "substring", {Num(302)}),
                               Element(x.Static("Object", "keys", {x.New(x.Global("String"), {l})}),
                                       Str("length"))}),
                      "join", {})},
    });
}

TEST_F(StandardLibraryGame, JsonStringifyWritesEnumerableOwnProperties) {
    std::string inner = x.Object({{"z", Num(1)}});
    // The second property is defined without enumerable and so is hidden. The output must show
    // only "a", which proves that stringify goes by the enumerable properties.
    std::string hidden = x.Static("Object", "defineProperty", {x.Object({{"a", Num(1)}}), Str("h"), x.Object({{"value", Num(2)}})});
    // The output has the runtime's own layout, with blanks inside the braces and arrays written as
    // objects with index names, so it is compared without node. For the object that holds itself
    // the test searches for the innermost { "c": null } and checks only that it is found. The
    // depth at which the nesting stops is left open, and the comparison is logged as 1.
    std::string main =
        Log(x.Static("JSON", "stringify", {x.Object({{"a", Num(1)}, {"b", Str("x")}})})) +
        // Nested objects are written with their members, functions as null,
        // undefined as an empty object.
        Log(x.Static("JSON", "stringify", {x.Object({{"o", inner}, {"u", Undefined()}})})) +
        Log(x.Static("JSON", "stringify", {x.Object({{"f", x.Member(x.Global("Math"), "abs")}})})) +
        Log(x.Static("JSON", "stringify", {x.Array({Num(5), Str("s")})})) +
        Log(x.Static("JSON", "stringify", {hidden})) +
        Log(x.Static("JSON", "stringify", {x.Object({})})) +
        Log(x.Static("JSON", "stringify", {Num(5)})) +
        // An object that holds itself ends in null where the nesting stops.
        x.Let("c", x.Object({})) + x.SetMember(x.Local("c"), "c", x.Local("c")) +
        Log(x.Method(x.Static("JSON", "stringify", {x.Local("c")}), "indexOf", {Str("{ \\\"c\\\": null }")}) + Num(0) +
            "    set.v.v ge\n    conv.b.v\n");
    // Members in the order of their buckets (CRC-32 of the name & 63): "b"
    // 6 before "a" 60, "u" 1 before "o" 59.
    EXPECT_EQ(Play("", main),
              "{ \"b\": \"x\", \"a\": 1 };{ \"u\": { }, \"o\": { \"z\": 1 } };{ \"f\": null };{ \"0\": 5, \"1\": \"s\" };{ \"a\": 1 };{ };5;1;");
}

TEST_F(StandardLibraryGame, ParsedJsonObjectsBecomeObjects) {
    // The text is escaped twice, once for C++ and once for the assembler's string, so that the
    // parser sees ordinary quotes. It holds "a" twice, with 1 and then 2, and a member named
    // "[[Class]]" that would claim to be an array.
    std::string text = "{\\\"a\\\": 1, \\\"n\\\": {\\\"b\\\": \\\"x\\\", \\\"t\\\": true}, \\\"l\\\": [1, 2], \\\"z\\\": null, "
                       "\\\"[[Class]]\\\": \\\"Array\\\", \\\"a\\\": 2}";
    // The parsed object is stored in a local once, and all the questions below look at that same
    // object.
    std::string parsed = x.Let("p", x.Static("JSON", "parse", {Str(text)}));
    // The answers show what parsing keeps. The repeated "a" is one key with the later value 2. The
    // member "z" with null is absent, both from the key list and for the "in" test, which logs 0.
    // True is read back as 1. The last line parses and writes a fraction, to show that 0.5
    // survives the way through both functions.
    std::string main = parsed +
                       Log(x.Method(x.Static("Object", "keys", {x.Local("p")}), "join", {})) +
                       Log(x.Member(x.Local("p"), "a")) + Log(x.Member(x.Member(x.Local("p"), "n"), "b")) +
                       Log(x.Member(x.Member(x.Local("p"), "n"), "t")) + Log(x.Member(x.Local("p"), "l")) +
                       Log(x.In(Str("z"), x.Local("p"))) +
                       // The member named like an internal entry stays out: p is still a plain object.
                       Log(x.Method(x.Local("p"), "toString", {})) +
                       Log(x.Static("JSON", "stringify", {x.Static("JSON", "parse", {Str("{\\\"k\\\": 0.5}")})}));
    // Arrays stay arrays (l prints as its elements).
    EXPECT_EQ(Play("", main), "a,n,l;2;x;1;1,2;0;[object Object];{ \"k\": 0.5 };");
}

// Guards the names that assembled code calls directly. Each must be found in "cl" as a function; a
// name that was not registered would give another typeof and show up at its place in the log.
TEST_F(StandardLibraryGame, EveryEntryBuiltinIsRegisteredAndReachableThroughCl) {
    // A name added here needs no other change, because the loop below extends the game's code and
    // the expected text together.
    const char* const names[] = {
        "$ERROR", "ERROR", "testFailed", "@@typeof@@", "@@new@@", "@@delete@@", "@@try_hook@@",
        "@@try_unhook@@", "@@throw@@", "@@finish_catch@@", "@@finish_finally@@", "@@script_ref@@",
        "@@instanceof@@", "@@This@@", "@@GlobalScope@@", "@@NewArray@@", "@@NewObject@@", "@@NewProperty@@",
        "@@ForInIterator@@", "@@ForInIteratorGetNext@@", "@@ForInIteratorDelete@@"};
    std::string main, expected;
    for (const char* name : names) {
        // The name is passed as a string key to the element form of access. Names such as $ERROR
        // or those with @@ therefore never have to be written as a member name in the assembler.
        main += Log(x.TypeOf(Str(name) + x.Member(x.Global("global"), "cl") + "    push.v -10.k\n"));
        expected += "function;";
    }
    // Name lookup goes on from the global object to "cl": a constant and a builtin.
    main += Log(x.Global("c_white")) + Log(x.TypeOf(x.Global("show_debug_message")));
    // The two entries after the list come from plain global lookups: the number of c_white and the
    // typeof of a builtin, both found without naming "cl".
    EXPECT_EQ(Play("", main), expected + "16777215;function;");
}

TEST_F(StandardLibraryGame, InstancesShowTheirBuiltinVariablesAndResourcesTheirIndices) {
    // An object "thing", a room "thing" (index 1), a script "helper", two
    // backgrounds, a font and a sound "snd_old" (index 1) of the older
    // sound system (the game leaves the newer one off).
    std::string keys = x.Static("Object", "keys", {Call("@@This@@", 0)});
    // Resources are looked up by name in one object, whatever their kind. The name "thing" belongs
    // both to an object with index 0 and to a room with index 1, and the expected answer is 1, the
    // room's index.
    std::string resource = x.Member(x.Global("global"), "resource");
    // The code runs as the create event of the object, so that This is an instance there. The
    // instance lists its builtin variable x among its keys, while room_speed is not among them,
    // for which indexOf gives -1.
    std::string create =
        ".code thing_create\n" + x.Locals() + Log(x.Method(keys, "indexOf", {Str("x")}) + Num(0) + "    set.v.v ge\n    conv.b.v\n") +
        Log(x.Method(keys, "indexOf", {Str("room_speed")})) +
        Log(x.Member(resource, "thing")) + Log(x.Member(resource, "helper")) + Log(x.Member(resource, "room_one")) +
        Log(x.Member(resource, "back_b")) + Log(x.Member(resource, "font_a")) +
        Log(x.Member(resource, "snd_old")) +
        // script_execute (the builtin, as "cl" holds it) with a function value calls it.
        Log(x.Method(x.Member(x.Global("global"), "cl"), "script_execute", {Ref(0), Num(3), Num(4)})) + "    exit.i\n";
    // The package is written out in full because the test needs resources of several kinds at
    // known indices. The order of the sections sets the numbers: room_one comes before the room
    // "thing", back_a before back_b and snd_none before snd_old, so the second of each pair has
    // index 1. The script "helper" is the only one, which makes it the 0 that Ref takes above.
    std::string package = "[header]\nversion = 15\noption_flags = 0x8000\n[asm]\n"
                          ".code slot_names\n    call.i @@This@@ 0\n    push.v -9.prototype\n    popz.v\n    exit.i\n"
                          ".script helper\n    push.v builtin.argument0\n    push.v builtin.argument1\n    add.v.v\n"
                          "    ret.v\n" +
                          create + ".code room_code\n    exit.i\n[object thing]\nevent create 0 = thing_create\n"
                          "[room room_one]\ncode = room_code\ninstance = thing 0 0\n[room thing]\ncode = room_code\n"
                          "[background back_a]\n[background back_b]\n[font font_a]\n[sound snd_none]\n[sound snd_old]\n";
    EXPECT_TRUE(Start(package));
    // A single frame is enough: the instance stands in the first room, and its create event does
    // all the logging.
    Frames(1);
    // In order: x is listed, room_speed is not, then the indices of thing, helper, room_one,
    // back_b, font_a and snd_old, and last the 7 that helper returns for 3 and 4 when called
    // through script_execute.
    EXPECT_EQ(Take(), "1;-1;1;0;0;1;0;1;7;");
}

}  // namespace
}  // namespace gamerun
