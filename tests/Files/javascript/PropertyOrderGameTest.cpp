// The order in which a game meets an object's properties (for-in,
// Object.keys, JSON.stringify) when the object holds thousands of them and
// the game deletes and adds some between walks: the order of addition,
// where a deleted name that comes back comes last and a name written again
// keeps its place. The expected order comes from a model of those rules.
#include "support/GameRunFixture.h"
#include "Files/javascript/ObjectRuntimeScript.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace gamerun {
namespace {

using namespace jsasm;
using jsasm::Log;  // the assembler helper, not the fixture's log

class PropertyOrderGame : public GameRunTest {
protected:
    Expr x;

    std::string Play(const std::string& main) {
        EXPECT_TRUE(Start(Game("", x.Locals() + main)));
        Frames(1);
        return Take();
    }
};

// The order of addition: a write of a new name appends it, a write of a
// name present keeps its place, a delete takes it out.
struct OrderModel {
    std::vector<std::pair<std::string, int>> entries;
    void Write(const std::string& name, int value) {
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == name; });
        if (it != entries.end()) it->second = value;
        else entries.emplace_back(name, value);
    }
    void Delete(const std::string& name) {
        entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == name; }),
                      entries.end());
    }
    std::string Names() const {
        std::string text;
        for (const auto& e : entries) text += (text.empty() ? "" : ",") + e.first;
        return text;
    }
    // As the runtime writes an object: "{ "name": value, ... }".
    std::string Json() const {
        std::string text;
        for (const auto& e : entries)
            text += (text.empty() ? "" : ", ") + ("\"" + e.first + "\": " + std::to_string(e.second));
        return "{ " + text + " }";
    }
};

// Texts of thousands of names: on a difference, where it starts.
testing::AssertionResult SameText(const std::string& actual, const std::string& expected) {
    if (actual == expected) return testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    size_t from = at > 60 ? at - 60 : 0;
    return testing::AssertionFailure() << "the texts differ from byte " << at << " (of " << actual.size() << " and "
                                       << expected.size() << "):\n  game:  ..." << actual.substr(from, 120)
                                       << "\n  model: ..." << expected.substr(from, 120);
}

// for (i = from; i < to; i += step) body
std::string Loop(Expr& x, const std::string& tag, int from, int to, int step, const std::string& body) {
    return x.Let("i", Num(from)) + tag + "_top:\n" + x.Local("i") + Num(to) + "    set.v.v lt\n    bf " + tag + "_end\n" +
           body + x.Local("i") + Num(step) + "    add.v.v\n    pop.v.v local.i\n    b " + tag + "_top\n" + tag +
           "_end:\n";
}

TEST_F(PropertyOrderGame, ThousandsOfPropertiesKeepTheOrderOfAdditionThroughDeletesAndWrites) {
    const int n = 3000;
    OrderModel model;
    auto key = [&] { return Str("k") + x.Local("i") + Call("string", 1) + "    add.v.v\n"; };
    std::string main = x.Let("o", Call("@@NewObject@@", 0));
    // o["k" + i] = i for every i; every third name deleted; every ninth
    // written again (it comes back last); "k5" written again in place.
    main += Loop(x, "fill", 0, n, 1, x.SetElement(x.Local("o"), key(), x.Local("i")));
    for (int i = 0; i < n; ++i) model.Write("k" + std::to_string(i), i);
    main += Loop(x, "drop", 0, n, 3, key() + x.Local("o") + "    pop.v.8 -10.k\n    popz.v\n");
    for (int i = 0; i < n; i += 3) model.Delete("k" + std::to_string(i));
    main += Loop(x, "back", 0, n, 9, x.SetElement(x.Local("o"), key(), x.Local("i") + Num(2) + "    mul.v.v\n"));
    for (int i = 0; i < n; i += 9) model.Write("k" + std::to_string(i), 2 * i);
    main += x.SetElement(x.Local("o"), Str("k5"), Num(55));
    model.Write("k5", 55);

    // Object.keys(o).join(), the names of a for-in joined by commas, JSON.stringify(o).
    main += Log(x.Method(x.Static("Object", "keys", {x.Local("o")}), "join", {}));
    main += x.Let("names", Str("")) + x.Local("o") + Call("@@ForInIterator@@", 1) + "    pop.v.v local.it\n" +
            "walk:\n" + x.Local("it") + Call("@@ForInIteratorGetNext@@", 1) + "    pop.v.v local.k\n" + x.Local("k") +
            Call("@@typeof@@", 1) + Str("undefined") + "    set.v.v eq\n    bt walked\n" + x.Local("names") +
            x.Local("names") + Str("") + "    set.v.v ne\n    bf first\n" + Str(",") + "    add.v.v\nfirst:\n" +
            x.Local("k") + "    add.v.v\n    pop.v.v local.names\n    b walk\nwalked:\n" + x.Local("it") +
            Call("@@ForInIteratorDelete@@", 1) + "    popz.v\n" + Log(x.Local("names"));
    main += Log(x.Static("JSON", "stringify", {x.Local("o")}));
    EXPECT_TRUE(SameText(Play(main), model.Names() + ";" + model.Names() + ";" + model.Json() + ";"));
}

TEST_F(PropertyOrderGame, ADeletedPropertyLeavesTheOthersInTheirOrder) {
    std::string main = x.Let("o", Call("@@NewObject@@", 0)) + x.SetElement(x.Local("o"), Str("p"), Num(1)) +
                       x.SetElement(x.Local("o"), Str("q"), Num(2)) + x.SetElement(x.Local("o"), Str("r"), Num(3)) +
                       Str("q") + x.Local("o") + "    pop.v.8 -10.k\n    popz.v\n" +
                       Log(x.Method(x.Static("Object", "keys", {x.Local("o")}), "join", {})) +
                       x.SetElement(x.Local("o"), Str("z"), Num(4)) + Str("p") + x.Local("o") +
                       "    pop.v.8 -10.k\n    popz.v\n" +
                       Log(x.Method(x.Static("Object", "keys", {x.Local("o")}), "join", {}));
    EXPECT_EQ(Play(main), "p,r;r,z;");
}

}  // namespace
}  // namespace gamerun
