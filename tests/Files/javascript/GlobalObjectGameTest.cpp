// The global object as a game compiled for the object runtime meets it:
// the game's own globals (global.NAME) and the library's (String, Math,
// JSON, ...) on one object, each name in a place of its own, whatever the
// numbers the package gives the game's globals and the names code reads.
#include "support/GameRunFixture.h"
#include "Files/javascript/ObjectRuntimeScript.h"

#include <string>
#include <utility>
#include <vector>

namespace gamerun {
namespace {

using namespace jsasm;
using jsasm::Log;  // the assembler helper, not the fixture's log

class GlobalObjectGame : public GameRunTest {
protected:
    Expr x;

    std::string Play(const std::string& scripts, const std::string& main) {
        if (m_started) Finish();
        EXPECT_TRUE(Start(Game(scripts, x.Locals() + main)));
        Frames(1);
        return Take();
    }
};

// global.g0 = 0 ... global.gN-1 = N-1: the package numbers them 0 to N-1,
// the numbers the library's names have among the names code reads.
std::string SetGlobals(int n) {
    std::string code;
    for (int i = 0; i < n; ++i) code += Num(i) + "    pop.v.v global.g" + std::to_string(i) + "\n";
    return code;
}

// What a game reads of the library: each row's String(expression).
std::vector<std::pair<std::string, std::string>> LibraryRows(Expr& x) {
    return {
        {x.Apply(x.Global("String"), {Num(5)}), "5"},
        {x.TypeOf(x.Global("String")), "function"},
        {x.TypeOf(x.Global("Math")), "object"},
        {x.TypeOf(x.Global("JSON")), "object"},
        {x.TypeOf(x.Global("Object")), "function"},
        {x.TypeOf(x.Global("Array")), "function"},
        {x.TypeOf(x.Global("Number")), "function"},
        {x.TypeOf(x.Global("parseInt")), "function"},
        {x.Static("Math", "floor", {Real(2.5)}), "2"},
        {x.Static("JSON", "stringify", {x.Object({{"a", Num(1)}})}), "{ \"a\": 1 }"},
        {x.Method(x.Static("Object", "keys", {x.Object({{"b", Num(2)}})}), "join", {}), "b"},
        {x.Static("Array", "isArray", {x.Array({Num(1)})}), "true"},
        {x.Apply(x.Global("Number"), {Str("12")}), "12"},
        {x.Apply(x.Global("parseInt"), {Str("34px")}), "34"},
        {x.Global("NaN"), "NaN"},
        // The global object's own "global" is the global object.
        {"    push.v -11.global\n" + Call("@@GlobalScope@@", 0) + "    set.v.v eq\n    conv.b.v\n", "true"},
    };
}

TEST_F(GlobalObjectGame, TheLibrarysGlobalsStayBesideHundredsOfTheGamesOwn) {
    for (int n : {2, 6, 500}) {
        SCOPED_TRACE(n);
        std::string main = SetGlobals(n), expected;
        for (const auto& [code, text] : LibraryRows(x)) {
            main += Log(x.Text(code));
            expected += text + ";";
        }
        // The game's globals as global.NAME, as names read in code, and as
        // members of the global object.
        for (int i : {0, 1, n / 2, n - 1}) {
            const std::string name = "g" + std::to_string(i);
            main += Log("    push.v global." + name + "\n") + Log(x.Global(name)) +
                    Log(x.Member(Call("@@GlobalScope@@", 0), name));
            for (int k = 0; k < 3; ++k) expected += std::to_string(i) + ";";
        }
        EXPECT_EQ(Play("", main), expected);
        x = Expr();
    }
}

// A game's store into a library name replaces that one name: through
// global.NAME and through a name code assigns, each read back every way.
TEST_F(GlobalObjectGame, AGameThatStoresIntoALibraryNameReplacesIt) {
    const std::string scripts = ".script hijack\n    .locals arguments\n" + Str("hijacked") + "    ret.v\n";
    std::string main = SetGlobals(500) + Ref(0) + "    pop.v.v global.String\n" + Num(77) + "    pop.v.v -11.Math\n";
    main += Log(x.Apply(x.Global("String"), {Num(5)})) + Log(x.Apply("    push.v global.String\n", {Num(5)})) +
            Log(x.Apply(x.Member(Call("@@GlobalScope@@", 0), "String"), {Num(5)})) + Log(x.Global("Math")) +
            Log("    push.v global.Math\n") + Log(x.TypeOf(x.Global("JSON"))) + Log(x.Text(Num(9))) +
            Log("    push.v global.g499\n");
    EXPECT_EQ(Play(scripts, main), "hijacked;hijacked;hijacked;77;77;object;hijacked;499;");
}

// The global object's cells are the game's globals: the one in cell 1
// holding an array gives the global object no elements.
TEST_F(GlobalObjectGame, AGlobalHoldingAnArrayLendsTheGlobalObjectNoElements) {
    const std::string global = Call("@@GlobalScope@@", 0);
    std::string main = SetGlobals(3) + x.Array({Num(7), Num(8)}) + "    pop.v.v global.g1\n";
    main += Log(x.Member("    push.v global.g1\n", "length"));
    main += Log(x.Method(x.Method(x.Static("Object", "getOwnPropertyNames", {global}), "join", {}), "indexOf",
                         {Str(",1,")}));
    for (int k : {0, 1}) main += Log(x.Text(x.Method(global, "hasOwnProperty", {Str(std::to_string(k))})));
    // Array methods called on the global object find no elements there
    // either, and leave the global's array as it was.
    const std::string arrayMethod = x.Member(x.Global("Array"), "prototype");
    main += Log(x.Text(x.Method(x.Member(arrayMethod, "indexOf"), "call", {global, Num(8)})));
    main += Log(x.Text(x.Method(x.Member(arrayMethod, "lastIndexOf"), "call", {global, Num(7)})));
    main += Log(x.TypeOf(x.Method(x.Member(arrayMethod, "unshift"), "call", {global, Num(5)})));
    main += Log(x.Text(x.Method(x.Member(global, "g1"), "join", {})));
    EXPECT_EQ(Play("", main), "2;-1;false;false;-1;-1;number;7,8;");
}

}  // namespace
}  // namespace gamerun
