// Array.prototype.sort without a comparison function, against a model of
// the sort written from its steps: the values ordered by their texts byte
// by byte (the texts as the language writes each value, here written out
// by hand), undefined after them and the holes last, by a three-way
// quicksort around the middle element that recurses into the smaller side
// (which fixes where equal values end). Random arrays of numbers (-0, NaN,
// Infinity, int64s, 1e21, reals whose texts run past eight bytes), texts
// (beyond ASCII and beyond U+FFFF), booleans, null, undefined and holes;
// and arrays holding an object whose toString counts its calls, which
// must run at each comparison that meets it.
#include "support/GameRunFixture.h"
#include "Files/javascript/ObjectRuntimeScript.h"

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace gamerun {
namespace {

using namespace jsasm;
using jsasm::Log;

struct Entry {
    std::string code;  // leaves the value
    bool undefined;    // sorts after every text
    std::string text;  // the text the sort compares
    std::string shown; // typeof and String() of the value, as logged
};

const std::string kTrue = Num(1) + "    conv.v.b\n    conv.b.v\n";
const std::string kFalse = Num(0) + "    conv.v.b\n    conv.b.v\n";
const std::string kCounted = "[counted]";  // the object, made in the game

std::vector<Entry> Entries(Expr& x) {
    auto number = [](const std::string& code, const std::string& text) {
        return Entry{code, false, text, "number:" + text};
    };
    auto text = [](const std::string& t) { return Entry{Str(t), false, t, "string:" + t}; };
    return {
        number(Num(0), "0"),
        number(Real(-0.0), "0"),
        number(Num(9), "9"),
        number(Num(10), "10"),
        number(Num(-5), "-5"),
        number(Real(1.5), "1.5"),
        number(Real(0.1), "0.1"),
        number(Real(1e-7), "1e-7"),
        number(Real(0.000025), "0.000025"),
        number(Real(1e21), "1e+21"),
        number(Real(123456789012.5), "123456789012.5"),
        number(Real(123456789012.25), "123456789012.25"),
        number(x.Global("NaN"), "NaN"),
        number(x.Global("Infinity"), "Infinity"),
        number("    push.l 12345678901\n    conv.l.v\n", "12345678901"),
        number("    push.l -4294967296\n    conv.l.v\n", "-4294967296"),
        text(""),
        text("0"),
        text("1"),
        text("10"),
        text("a"),
        text("B"),
        text("abcdefgh"),
        text("abcdefghi"),
        text("abcdefghij"),
        text("\xC3\xA9"),          // U+00E9
        text("\xEF\xBD\xA1"),      // U+FF61
        text("\xF0\x9F\x98\x80"),  // U+1F600: after U+FF61 byte by byte
        text("true"),
        text("null"),
        text("undefined"),         // a text like any other, not last
        Entry{kTrue, false, "true", "boolean:true"},
        Entry{kFalse, false, "false", "boolean:false"},
        Entry{x.Static("JSON", "parse", {Str("null")}), false, "null", "object:null"},
        Entry{Undefined(), true, "", "undefined:undefined"},
    };
}

// The sort's steps over entry indices; conversions counts each conversion
// of the entry counted (when it is not -1).
int Compare(const std::vector<Entry>& entries, int a, int b, int counted, int& conversions) {
    const Entry &ea = entries[size_t(a)], &eb = entries[size_t(b)];
    if (ea.undefined) return eb.undefined ? 0 : 1;
    if (eb.undefined) return -1;
    conversions += (a == counted) + (b == counted);
    int c = ea.text.compare(eb.text);  // std::string compares bytes as unsigned
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void ModelSort(std::vector<int>& v, long lo, long hi, const std::vector<Entry>& entries, int counted, int& conversions) {
    while (lo < hi) {
        std::swap(v[size_t(lo)], v[size_t(lo + (hi - lo) / 2)]);
        const int pivot = v[size_t(lo)];
        long below = lo, i = lo + 1, above = hi;
        while (i <= above) {
            int c = Compare(entries, v[size_t(i)], pivot, counted, conversions);
            if (c < 0) std::swap(v[size_t(below++)], v[size_t(i++)]);
            else if (c > 0) std::swap(v[size_t(i)], v[size_t(above--)]);
            else ++i;
        }
        if (below - lo < hi - above) {
            ModelSort(v, lo, below - 1, entries, counted, conversions);
            lo = above + 1;
        } else {
            ModelSort(v, above + 1, hi, entries, counted, conversions);
            hi = below - 1;
        }
    }
}

class ArraySortGame : public GameRunTest {
protected:
    std::mt19937 random{20261221};
    int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }

    // Random arrays (entry -1 a hole) sorted by the game and by the model;
    // counted, when not -1, is the entry of the counting object. Returns
    // the game's log and the expected one.
    std::pair<std::string, std::string> Play(int arrays, int counted, std::vector<Entry> entries, Expr& x) {
        const std::string scripts = ".script count_str\n    push.v global.calls\n    push.e 1\n    add.i.v\n"
                                    "    pop.v.v global.calls\n" + Str("m") + "    ret.v\n";
        std::string main = Num(0) + "    pop.v.v global.calls\n" +
                           x.Let("counted", x.Object({{"toString", Ref(0)}}));
        std::string expected;
        for (int round = 0; round < arrays; ++round) {
            std::vector<int> cells(size_t(Between(0, 24)));
            for (int& c : cells) c = Between(0, 9) == 0 ? -1 : Between(0, int(entries.size()) - 1);
            if (counted >= 0 && !cells.empty()) cells[size_t(Between(0, int(cells.size()) - 1))] = counted;
            // A store one past the end leaves a hole before the element, so
            // a hole stands alone with an element after it.
            for (size_t k = cells.size(); k-- > 0;)
                if (cells[k] < 0 && (k + 1 == cells.size() || cells[k + 1] < 0))
                    cells[k] = Between(0, int(entries.size()) - 1);
            main += x.Let("arr", x.Array({}));
            for (size_t k = 0; k < cells.size(); ++k)
                if (cells[k] >= 0) main += x.SetElement(x.Local("arr"), Num(int(k)), entries[size_t(cells[k])].code);
            main += Num(0) + "    pop.v.v global.calls\n" + x.Method(x.Local("arr"), "sort", {}) + "    popz.v\n" +
                    Log(x.Text("    push.v global.calls\n"));
            for (size_t k = 0; k < cells.size(); ++k) {
                const std::string element = Element(x.Local("arr"), Num(int(k)));
                main += Log(x.Text(x.In(Num(int(k)), x.Local("arr")))) +
                        Log(Str("") + x.TypeOf(element) + "    add.v.v obj\n" + Str(":") + "    add.v.v obj\n" +
                            x.Text(element) + "    add.v.v obj\n");
            }

            std::vector<int> present;
            for (int c : cells)
                if (c >= 0) present.push_back(c);
            int conversions = 0;
            ModelSort(present, 0, long(present.size()) - 1, entries, counted, conversions);
            expected += std::to_string(conversions) + ";";
            for (size_t k = 0; k < cells.size(); ++k)
                expected += k < present.size() ? "true;" + entries[size_t(present[k])].shown + ";"
                                               : std::string("false;undefined:undefined;");
        }
        EXPECT_TRUE(Start(Game(scripts, "    .locals i\n" + x.Locals() + main)));
        Frames(1);
        return {Take(), expected};
    }
};

TEST_F(ArraySortGame, OrdersPrimitivesByTheirTextsWithUndefinedAndHolesLast) {
    Expr x;
    auto [log, expected] = Play(60, -1, Entries(x), x);
    EXPECT_EQ(log, expected);
}

// The object's text is asked for at every comparison that meets it (and
// not for undefined), and the primitives around it keep their order.
TEST_F(ArraySortGame, ConvertsAnObjectAtEveryComparisonThatMeetsIt) {
    Expr x;
    std::vector<Entry> entries = Entries(x);
    entries.push_back(Entry{x.Local("counted"), false, "m", "object:m"});
    auto [log, expected] = Play(30, int(entries.size()) - 1, entries, x);
    EXPECT_EQ(log, expected);
}

}  // namespace
}  // namespace gamerun
