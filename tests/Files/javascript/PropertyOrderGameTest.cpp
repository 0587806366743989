// The order in which a game meets an object's properties (for-in,
// Object.keys, JSON.stringify): names the game's code gives a cell first,
// by cell, then the named entries of 64 hash buckets, bucket 0 first, each
// bucket newest first. The expected order comes from a model of the
// object's cells and 64 chains, walked as a for-in walks them: its place
// taken after each name, so that a name deleted before its turn is not met
// and one added to a later bucket is, while the game deletes and adds
// between walks and during one, at 1 to 100,000 properties.
#include "support/GameRunFixture.h"
#include "Files/javascript/ObjectRuntimeScript.h"

#include <zlib.h>

#include <array>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace gamerun {
namespace {

using namespace jsasm;
using jsasm::Log;  // the assembler helper, not the fixture's log

// The object as cells by slot and 64 chains, each from its head.
class ChainModel {
public:
    struct Entry {
        std::string name;
        int value;
    };

    // Names the game's code gives a cell (from slot 2: cells 0 and 1 are
    // never listed), in slot order; the internal entries the object is made
    // with, in the order it is given them. Those are entries of the chains
    // like any other, though no walk gives their names.
    ChainModel(std::vector<std::string> cellNames, const std::vector<std::string>& internal)
        : m_cellNames(std::move(cellNames)) {
        m_cells.resize(m_cellNames.size());
        for (const std::string& name : internal) Write(name, 0);
    }

    void Write(const std::string& name, int value) {
        if (int slot = CellOf(name); slot >= 0) {
            m_cells[size_t(slot)] = {true, value};
            return;
        }
        if (auto found = m_where.find(name); found != m_where.end()) {
            found->second->value = value;
            return;
        }
        auto& chain = m_chains[size_t(Bucket(name))];
        chain.push_front({name, value});
        m_where[name] = chain.begin();
    }
    void Delete(const std::string& name) {
        if (int slot = CellOf(name); slot >= 0) {
            m_cells[size_t(slot)].set = false;
            return;
        }
        auto found = m_where.find(name);
        if (found == m_where.end()) return;
        // A walk about to give this entry gives the one after it.
        if (m_walking && m_phase == 1 && m_at == found->second) Advance();
        m_chains[size_t(Bucket(name))].erase(found->second);
        m_where.erase(found);
    }

    // A walk: the next name, or false at the end.
    void StartWalk() {
        m_walking = true;
        m_phase = 0;
        m_cell = 0;
    }
    bool Next(std::string* name) {
        for (; m_phase == 0; ++m_cell) {
            if (m_cell >= m_cells.size()) {
                m_phase = 1;
                m_bucket = -1;
                NextBucket();
                break;
            }
            if (m_cells[m_cell].set) {
                *name = m_cellNames[m_cell++];
                return true;
            }
        }
        while (m_phase == 1) {
            *name = m_at->name;
            Advance();
            if (!Internal(*name)) return true;
        }
        return false;
    }
    void EndWalk() { m_walking = false; }

    std::vector<Entry> Entries() {
        std::vector<Entry> out;
        for (size_t i = 0; i < m_cells.size(); ++i)
            if (m_cells[i].set) out.push_back({m_cellNames[i], m_cells[i].value});
        for (const auto& chain : m_chains)
            for (const Entry& e : chain)
                if (!Internal(e.name)) out.push_back(e);
        return out;
    }
    std::string Names() {
        std::string text;
        for (const Entry& e : Entries()) text += (text.empty() ? "" : ",") + e.name;
        return text;
    }
    // As the runtime writes an object: "{ "name": value, ... }".
    std::string Json() {
        std::string text;
        for (const Entry& e : Entries())
            text += (text.empty() ? "" : ", ") + ("\"" + e.name + "\": " + std::to_string(e.value));
        return "{ " + text + " }";
    }

    // CRC-32 with initial value 0xFFFFFFFF and no final inversion, & 63.
    static int Bucket(const std::string& name) {
        uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(name.data()), uInt(name.size()));
        return int(~uint32_t(crc) & 63u);
    }

private:
    static bool Internal(const std::string& name) { return name.size() > 2 && name.compare(0, 2, "[[") == 0; }
    struct Cell {
        bool set = false;
        int value = 0;
    };
    int CellOf(const std::string& name) const {
        for (size_t i = 0; i < m_cellNames.size(); ++i)
            if (m_cellNames[i] == name) return int(i);
        return -1;
    }
    // The place moves on at once: to the next entry of the chain, else to
    // the head of the next chain that has one now.
    void Advance() {
        if (++m_at != m_chains[size_t(m_bucket)].end()) return;
        NextBucket();
    }
    void NextBucket() {
        for (++m_bucket; m_bucket < 64; ++m_bucket)
            if (!m_chains[size_t(m_bucket)].empty()) {
                m_at = m_chains[size_t(m_bucket)].begin();
                return;
            }
        m_phase = 2;
    }

    std::vector<std::string> m_cellNames;
    std::vector<Cell> m_cells;
    std::array<std::list<Entry>, 64> m_chains;
    // Where each entry of the chains is (the chains are searched by name).
    std::unordered_map<std::string, std::list<Entry>::iterator> m_where;
    bool m_walking = false;
    int m_phase = 0;
    size_t m_cell = 0;
    int m_bucket = 0;
    std::list<Entry>::iterator m_at;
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

// The names the game's code gives cells: slot 0 is "prototype" (the
// compiled game's rule), slot 1 the next name its code meets, and so on;
// this script, never called, names them first.
const std::vector<std::string> kCellNames = {"prototype", "first_member", "s2", "s3", "s4", "s5", "s6"};
// What a plain object is made with, in order.
const std::vector<std::string> kPlainObject = {"[[Prototype]]", "[[Class]]", "[[Extensible]]",
                                               "[[GetOwnProperty]]", "[[Delete]]", "[[DefineOwnProperty]]"};
std::string CellNamingScript(const std::vector<std::string>& cellNames = kCellNames) {
    std::string code = ".script cell_names\n    .locals arguments\n";
    for (size_t i = 1; i < cellNames.size(); ++i) code += Undefined() + "    push.v -9." + cellNames[i] + "\n    popz.v\n";
    return code + Num(0) + "    ret.v\n";
}

class PropertyOrderGame : public GameRunTest {
protected:
    Expr x;

    std::string Play(const std::string& main, const std::vector<std::string>& cellNames = kCellNames) {
        if (m_started) Finish();
        EXPECT_TRUE(Start(Game(CellNamingScript(cellNames), x.Locals() + main)));
        Frames(1);
        return Take();
    }

    // for (i = from; i < to; i += step) body
    std::string Loop(const std::string& tag, int from, int to, int step, const std::string& body) {
        return x.Let("i", Num(from)) + tag + "_top:\n" + x.Local("i") + Num(to) + "    set.v.v lt\n    bf " + tag +
               "_end\n" + body + x.Local("i") + Num(step) + "    add.v.v\n    pop.v.v local.i\n    b " + tag + "_top\n" +
               tag + "_end:\n";
    }
    // prefix + String(value)
    std::string Key(const std::string& prefix, const std::string& value) {
        return Str(prefix) + value + Call("string", 1) + "    add.v.v\n";
    }
    std::string Delete(const std::string& key) { return key + x.Local("o") + "    pop.v.8 -10.k\n    popz.v\n"; }
    // A for-in over o that logs the names it meets joined by commas, and
    // runs body after each (with the name in local k).
    std::string ForIn(const std::string& tag, const std::string& body) {
        return x.Let("names", x.Array({})) + x.Local("o") + Call("@@ForInIterator@@", 1) + "    pop.v.v local.it\n" +
               tag + "_walk:\n" + x.Local("it") + Call("@@ForInIteratorGetNext@@", 1) + "    pop.v.v local.k\n" +
               x.Local("k") + Call("@@typeof@@", 1) + Str("undefined") + "    set.v.v eq\n    bt " + tag + "_walked\n" +
               x.Method(x.Local("names"), "push", {x.Local("k")}) + "    popz.v\n" + body + "    b " + tag +
               "_walk\n" + tag + "_walked:\n" + x.Local("it") + Call("@@ForInIteratorDelete@@", 1) + "    popz.v\n" +
               Log(x.Method(x.Local("names"), "join", {}));
    }
};

// o["k" + i] = i for n names and the cell names; every third deleted, every
// ninth written again (a new entry: the newest of its bucket), "k5" written
// again in place; then Object.keys, a for-in and JSON.stringify; then a
// for-in that, after each name it meets, deletes o["k" + (j * 7919 % n)]
// and, every third name, adds o["a" + j]; then Object.keys again.
TEST_F(PropertyOrderGame, WalksMeetTheNamesInTheBucketsOrderThroughDeletesAndAdditions) {
    for (int n : {1, 7, 8, 63, 64, 300, 3000, 100000}) {
        SCOPED_TRACE(n);
        x = Expr();
        ChainModel model(kCellNames, kPlainObject);
        std::string main = x.Let("o", Call("@@NewObject@@", 0));
        main += Loop("fill", 0, n, 1, x.SetElement(x.Local("o"), Key("k", x.Local("i")), x.Local("i")));
        for (int i = 0; i < n; ++i) model.Write("k" + std::to_string(i), i);
        for (int s = 6; s >= 2; --s) {
            main += x.SetElement(x.Local("o"), Str("s" + std::to_string(s)), Num(s));
            model.Write("s" + std::to_string(s), s);
        }
        main += Loop("drop", 0, n, 3, Delete(Key("k", x.Local("i"))));
        for (int i = 0; i < n; i += 3) model.Delete("k" + std::to_string(i));
        main += Delete(Str("s4"));
        model.Delete("s4");
        main += Loop("back", 0, n, 9,
                     x.SetElement(x.Local("o"), Key("k", x.Local("i")), x.Local("i") + Num(2) + "    mul.v.v\n"));
        for (int i = 0; i < n; i += 9) model.Write("k" + std::to_string(i), 2 * i);
        main += x.SetElement(x.Local("o"), Str("k5"), Num(55));
        model.Write("k5", 55);

        main += Log(x.Method(x.Static("Object", "keys", {x.Local("o")}), "join", {}));
        main += ForIn("plain", "");
        main += Log(x.Static("JSON", "stringify", {x.Local("o")}));
        std::string expected = model.Names() + ";" + model.Names() + ";" + model.Json() + ";";

        // The walk that changes the object as it goes.
        const std::string j = x.Local("j");
        main += x.Let("j", Num(0)) +
                ForIn("changing", Delete(Key("k", j + Num(7919) + "    mul.v.v\n" + Num(n) + "    mod.v.v\n")) + j +
                                      Num(3) + "    mod.v.v\n" + Num(0) + "    set.v.v eq\n    bf changing_kept\n" +
                                      x.SetElement(x.Local("o"), Key("a", j), j) + "changing_kept:\n" + j + Num(1) +
                                      "    add.v.v\n    pop.v.v local.j\n");
        main += Log(x.Method(x.Static("Object", "keys", {x.Local("o")}), "join", {}));
        std::string walked, name;
        model.StartWalk();
        for (int step = 0; model.Next(&name); ++step) {
            walked += (walked.empty() ? "" : ",") + name;
            model.Delete("k" + std::to_string(int64_t(step) * 7919 % n));
            if (step % 3 == 0) model.Write("a" + std::to_string(step), step);
        }
        model.EndWalk();
        expected += walked + ";" + model.Names() + ";";
        EXPECT_TRUE(SameText(Play(main), expected));
    }
}

// Number keys, o[i], are the names of their decimal text: o[i] = i for n of
// them, every third deleted, every ninth written again, and o[7], whose name
// a game variable also has (a cell name, met first), written; then every
// o[i] read back, Object.keys and JSON.stringify, each against the model. A
// prototype with indexed properties lends them to an object that lacks them.
TEST_F(PropertyOrderGame, NumberKeysAreTheirDecimalNamesInReadsWalksAndPrototypes) {
    const std::vector<std::string> cellNames = {"prototype", "first_member", "7", "12"};
    for (int n : {5, 100, 3000, 20000}) {
        SCOPED_TRACE(n);
        x = Expr();
        ChainModel model(cellNames, kPlainObject);
        std::string main = x.Let("o", Call("@@NewObject@@", 0));
        main += Loop("fill", 0, n, 1, x.SetElement(x.Local("o"), x.Local("i"), x.Local("i")));
        for (int i = 0; i < n; ++i) model.Write(std::to_string(i), i);
        main += Loop("drop", 0, n, 3, x.Local("i") + x.Local("o") + "    pop.v.8 -10.k\n    popz.v\n");
        for (int i = 0; i < n; i += 3) model.Delete(std::to_string(i));
        main += Loop("back", 0, n, 9, x.SetElement(x.Local("o"), x.Local("i"), x.Local("i") + Num(2) + "    mul.v.v\n"));
        for (int i = 0; i < n; i += 9) model.Write(std::to_string(i), 2 * i);
        main += x.SetElement(x.Local("o"), Num(7), Num(70));
        model.Write("7", 70);

        // Each o[i] for i up to n + 2, joined: a missing one joins as "".
        main += x.Let("got", x.Array({})) +
                Loop("read", 0, n + 2, 1,
                     x.Method(x.Local("got"), "push", {x.Local("i") + x.Local("o") + "    push.v -10.k\n"}) +
                         "    popz.v\n");
        main += Log(x.Method(x.Local("got"), "join", {}));
        std::string reads;
        for (int i = 0; i < n + 2; ++i) {
            std::string value = i >= n ? "" : i % 9 == 0 ? std::to_string(2 * i) : i % 3 == 0 ? "" : std::to_string(i);
            if (i == 7) value = "70";
            reads += (i ? "," : "") + value;
        }
        main += Log(x.Method(x.Static("Object", "keys", {x.Local("o")}), "join", {}));
        main += Log(x.Static("JSON", "stringify", {x.Local("o")}));

        // p[1] and p[n + 5] inherited, c[2] its own, c[3] nowhere.
        main += x.Let("p", Call("@@NewObject@@", 0)) + x.SetElement(x.Local("p"), Num(1), Str("p1")) +
                x.SetElement(x.Local("p"), Num(n + 5), Str("far")) +
                x.Let("c", x.Static("Object", "create", {x.Local("p")})) + x.SetElement(x.Local("c"), Num(2), Str("c2"));
        for (int key : {1, 2, n + 5, 3}) main += Log(x.Text(Num(key) + x.Local("c") + "    push.v -10.k\n"));
        EXPECT_TRUE(SameText(Play(main, cellNames),
                             reads + ";" + model.Names() + ";" + model.Json() + ";p1;c2;far;undefined;"));
    }
}

// The names of number keys are shared by every object that has them: a
// name the game takes from a walk and builds on (k + "x", which may grow a
// text nothing else holds in place), after its key is deleted, leaves the
// key's name as it was, for that object and another.
TEST_F(PropertyOrderGame, ANumberKeysNameStaysItsTextWhenTheGameBuildsOnIt) {
    std::string main = x.Let("o", Call("@@NewObject@@", 0)) + x.SetElement(x.Local("o"), Num(5), Num(1)) +
                       x.SetElement(x.Local("o"), Num(300), Num(2)) + ForIn("walk", "");
    main += x.Let("k", x.Method(x.Local("names"), "pop", {})) + x.Let("k", x.Method(x.Local("names"), "pop", {})) +
            Delete(Num(5)) + x.Let("k", x.Local("k") + Str("x") + "    add.v.v\n") +
            x.Let("k", x.Local("k") + Str("y") + "    add.v.v\n") + Log(x.Local("k"));
    main += x.SetElement(x.Local("o"), Num(5), Num(3)) + x.Let("p", Call("@@NewObject@@", 0)) +
            x.SetElement(x.Local("p"), Num(5), Num(4)) + x.SetElement(x.Local("p"), Num(300), Num(5));
    main += Log(x.Method(x.Static("Object", "keys", {x.Local("o")}), "join", {})) +
            Log(x.Static("JSON", "stringify", {x.Local("p")})) + Log(Num(5) + x.Local("o") + "    push.v -10.k\n");
    ChainModel walked(kCellNames, kPlainObject), o(kCellNames, kPlainObject), p(kCellNames, kPlainObject);
    walked.Write("5", 1);
    walked.Write("300", 2);
    o.Write("300", 2);
    o.Write("5", 3);
    p.Write("5", 4);
    p.Write("300", 5);
    const std::string first = walked.Names().substr(0, walked.Names().find(','));
    EXPECT_EQ(Play(main), walked.Names() + ";" + first + "xy;" + o.Names() + ";" + p.Json() + ";3;");
}

// The issue's two names of bucket 0, and forty of one bucket: the newest first.
TEST_F(PropertyOrderGame, NamesOfOneBucketComeNewestFirst) {
    std::vector<std::string> names = {"c45", "c136"};
    for (int i = 0; names.size() < 42; ++i)
        if (ChainModel::Bucket("n" + std::to_string(i)) == 17) names.push_back("n" + std::to_string(i));
    ChainModel model(kCellNames, kPlainObject);
    std::string main = x.Let("o", Call("@@NewObject@@", 0));
    for (size_t i = 0; i < names.size(); ++i) {
        main += x.SetElement(x.Local("o"), Str(names[i]), Num(int(i)));
        model.Write(names[i], int(i));
    }
    main += Log(x.Method(x.Static("Object", "keys", {x.Local("o")}), "join", {}));
    const std::string expected = model.Names() + ";";
    EXPECT_EQ(expected.substr(0, 9), "c136,c45,");
    EXPECT_EQ(Play(main), expected);
}

}  // namespace
}  // namespace gamerun
