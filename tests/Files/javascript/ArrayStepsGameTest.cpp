// The Array methods that move or read elements (shift, unshift, splice,
// reverse, slice, concat, pop, push, join, indexOf) against a model of their
// element-by-element steps, written from the steps themselves: element k
// read with [[Get]] (a hole reads through to the prototype), written with
// [[Put]] (refused on a read-only element, past a getter without a setter,
// or onto an absent one when the object takes no new properties), deleted
// to an undefined element without attributes, "length" read and written as
// a property. Random sequences of calls on arrays that are plain (numbers
// and texts), that have holes, deleted elements, an element with a getter,
// an index on Array.prototype, no extensions, a "length" of their own, and
// on array-like objects; after each call the result and the array (length,
// Object.keys, and per index hasOwnProperty, propertyIsEnumerable and the
// element) are logged by the game and by the model.
#include "support/GameRunFixture.h"
#include "Files/javascript/ObjectRuntimeScript.h"

#include <zlib.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace gamerun {
namespace {

using namespace jsasm;
using jsasm::Log;

// ---- the model ----

struct Value {
    enum Kind { kUndefined, kNumber, kText } kind = kUndefined;
    int number = 0;
    std::string text;
    std::string Show() const { return kind == kUndefined ? "undefined" : kind == kNumber ? std::to_string(number) : text; }
    bool operator==(const Value& o) const { return kind == o.kind && number == o.number && text == o.text; }
};

// One element as stored: absent (a hole), undefined, a value, or a getter
// (giving 77, no setter). Enumerable and writable are its attribute bits.
struct Cell {
    enum Kind { kHole, kUndefined, kValue, kGetter } kind = kHole;
    Value value;
    bool enumerable = false, writable = false;
    static Cell Of(Kind k) {
        Cell c;
        c.kind = k;
        return c;
    }
    static Cell Stored(const Value& v) {  // as every element store leaves it: EWC
        Cell c;
        c.kind = v.kind == Value::kUndefined ? kUndefined : kValue;
        c.value = v;
        c.enumerable = c.writable = true;
        return c;
    }
};

// An array (elements in cells, "length" the array's accessor unless a data
// length was defined) or an array-like object (elements as named
// properties, kept in the order they were added, and a "length").
struct Model {
    bool isArray = true;
    std::vector<Cell> cells;
    std::vector<std::pair<int, Cell>> named;  // array-likes: index properties in the order added
    bool extensible = true;
    std::optional<int> dataLength;             // a "length" of the object's own (writable data)
    const std::map<int, Value>* prototype = nullptr;  // Array.prototype's index properties

    Cell* Named(int k) {
        for (auto& [index, cell] : named)
            if (index == k) return &cell;
        return nullptr;
    }
    int Length() const { return dataLength ? *dataLength : static_cast<int>(cells.size()); }
    // [[Get]]: nullopt for absent.
    std::optional<Value> Get(int k) {
        if (!isArray) {
            if (Cell* c = Named(k)) return c->value;
            return std::nullopt;
        }
        if (k >= static_cast<int>(cells.size())) return Value{};
        const Cell& c = cells[k];
        if (c.kind == Cell::kGetter) return Value{Value::kNumber, 77, ""};
        if (c.kind != Cell::kHole) return c.value;
        if (isArray && prototype && prototype->count(k)) return prototype->at(k);
        return std::nullopt;
    }
    bool Present(int k) { return Get(k).has_value(); }
    // The storage's element store: cells up to k-1 undefined (no
    // attributes) but the one just before k, which stays a hole.
    void StorageSet(int k, const Cell& c) {
        int count = static_cast<int>(cells.size());
        if (k >= count) {
            for (int i = count; i + 1 < k; ++i) cells.push_back(Cell::Of(Cell::kUndefined));
            if (k > count) cells.push_back(Cell{});
            cells.push_back(Cell{});
        }
        cells[k] = c;
        cells[k].enumerable = cells[k].writable = true;
    }
    void Put(int k, const std::optional<Value>& v) {
        Cell stored = v ? Cell::Stored(*v) : Cell{};
        if (!isArray) {
            if (Cell* c = Named(k)) *c = stored;
            else if (extensible) named.push_back({k, stored});
            return;
        }
        const Cell* own = k < static_cast<int>(cells.size()) ? &cells[k] : nullptr;
        if (own && own->kind == Cell::kGetter) return;  // no setter
        if (own && own->kind == Cell::kValue) {
            if (own->writable) StorageSet(k, stored);
            return;
        }
        bool inherited = own && own->kind == Cell::kHole && prototype && prototype->count(k);
        if (inherited || extensible) StorageSet(k, stored);
    }
    void Delete(int k) {
        if (!isArray) {
            for (size_t i = 0; i < named.size(); ++i)
                if (named[i].first == k) named.erase(named.begin() + static_cast<long>(i));
            return;
        }
        if (k < static_cast<int>(cells.size())) cells[k] = Cell::Of(Cell::kUndefined);
    }
    void PutLength(int n) {
        if (dataLength) {
            dataLength = n;
            return;
        }
        if (n > static_cast<int>(cells.size())) cells.resize(n, Cell::Of(Cell::kUndefined));
        else cells.resize(n);
    }
    int Relative(int p) const {
        int len = Length();
        return p < 0 ? (len + p > 0 ? len + p : 0) : (p < len ? p : len);
    }
    // slice and splice's copy of elements start..end-1 into a new array.
    Model CopyRange(int start, int end) {
        Model a;
        for (int k = start, n = 0; k < end; ++k, ++n) {
            std::optional<Value> e = Get(k);
            if (!e) continue;
            if (static_cast<int>(a.cells.size()) < n) a.cells.resize(n);
            a.StorageSet(n, Cell::Stored(*e));
        }
        if (static_cast<int>(a.cells.size()) < end - start) a.cells.resize(end - start);
        return a;
    }
};

// What a call answers: a value, an array, or nothing to log.
struct Answer {
    std::optional<Value> value;
    std::optional<Model> array;
};

Answer Shift(Model& m) {
    int len = m.Length();
    if (len == 0) {
        m.PutLength(0);
        return {Value{}, {}};
    }
    std::optional<Value> first = m.Get(0);
    for (int k = 1; k < len; ++k) {
        if (m.Present(k)) m.Put(k - 1, m.Get(k));
        else m.Delete(k - 1);
    }
    m.Delete(len - 1);
    m.PutLength(len - 1);
    return {first ? first : Value{}, {}};
}

Answer Pop(Model& m) {
    int len = m.Length();
    if (len == 0) return {Value{}, {}};
    std::optional<Value> last = m.Get(len - 1);
    m.Delete(len - 1);
    m.PutLength(len - 1);
    return {last ? last : Value{}, {}};
}

Answer Push(Model& m, const std::vector<Value>& items) {
    int n = m.Length();
    for (const Value& v : items) m.Put(n++, v);
    m.PutLength(n);
    return {Value{Value::kNumber, n, ""}, {}};
}

Answer Reverse(Model& m) {
    int len = m.Length();
    for (int lower = 0; lower < len / 2; ++lower) {
        int upper = len - lower - 1;
        std::optional<Value> lowerValue = m.Get(lower), upperValue = m.Get(upper);
        bool lowerThere = m.Present(lower), upperThere = m.Present(upper);
        if (lowerThere) {
            m.Put(upper, lowerValue);
            if (!upperThere) m.Delete(lower);
            else m.Put(lower, upperValue);
        } else if (upperThere) {
            m.Put(lower, upperValue);
            m.Delete(upper);
        }
    }
    return {};
}

Answer Slice(Model& m, int start, std::optional<int> end) {
    int from = m.Relative(start), to = end ? m.Relative(*end) : m.Length();
    return {{}, m.CopyRange(from, to)};
}

Answer Splice(Model& m, int startArg, int deleteArg, const std::vector<Value>& items) {
    int len = m.Length();
    int start = m.Relative(startArg);
    int deleteCount = deleteArg < 0 ? 0 : deleteArg;
    if (deleteCount > len - start) deleteCount = len - start;
    int itemCount = static_cast<int>(items.size());
    Model removed = m.CopyRange(start, start + deleteCount);
    auto move = [&](int from, int to) {
        if (m.Present(from)) m.Put(to, m.Get(from));
        else m.Delete(to);
    };
    if (itemCount < deleteCount) {
        for (int k = start; k < len - deleteCount; ++k) move(k + deleteCount, k + itemCount);
        for (int k = len; k > len - deleteCount + itemCount; --k) m.Delete(k - 1);
    } else if (itemCount > deleteCount) {
        for (int k = len - deleteCount; k > start; --k) move(k + deleteCount - 1, k + itemCount - 1);
    }
    for (int i = 0; i < itemCount; ++i) m.Put(start + i, items[i]);
    m.PutLength(len - deleteCount + itemCount);
    return {{}, removed};
}

// unshift works on the element storage: the cells move up and the first
// take the items, as stored elements. An object without element storage
// answers 0 and is left as it is.
Answer Unshift(Model& m, const std::vector<Value>& items) {
    if (!m.isArray) return {Value{Value::kNumber, 0, ""}, {}};
    std::vector<Cell> front;
    for (const Value& v : items) front.push_back(Cell::Stored(v));
    m.cells.insert(m.cells.begin(), front.begin(), front.end());
    return {Value{Value::kNumber, static_cast<int>(m.cells.size()), ""}, {}};
}

// concat copies the cells of array items (holes kept as holes, each cell as
// it is stored, with the attributes EWC) and the text of anything else.
Answer Concat(Model& m, const std::vector<std::optional<Model>>& items, const std::vector<Value>& plain) {
    Model a;
    auto copy = [&](const Model& from) {
        for (const Cell& c : from.cells) {
            if (c.kind == Cell::kHole) a.cells.push_back(Cell{});
            else {
                a.cells.push_back(c);
                a.cells.back().enumerable = a.cells.back().writable = true;
            }
        }
    };
    if (m.isArray) copy(m);
    else a.cells.push_back(Cell::Stored(Value{Value::kText, 0, "[object Object]"}));
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i]) copy(*items[i]);
        else a.cells.push_back(Cell::Stored(Value{Value::kText, 0, plain[i].Show()}));
    }
    return {{}, a};
}

// join reads each element with [[Get]]: an absent or undefined one writes
// nothing but keeps its separator.
Answer Join(Model& m) {
    std::string text;
    for (int k = 0; k < m.Length(); ++k) {
        if (k > 0) text += "-";
        std::optional<Value> e = m.Get(k);
        if (e && e->kind != Value::kUndefined) text += e->Show();
    }
    return {Value{Value::kText, 0, text}, {}};
}

// indexOf searches the element storage: holes and getters never match.
Answer IndexOf(Model& m, const Value& wanted) {
    int found = -1;
    for (size_t i = 0; m.isArray && i < m.cells.size() && found < 0; ++i) {
        const Cell& c = m.cells[i];
        bool value = c.kind == Cell::kValue || c.kind == Cell::kUndefined;
        if (value && c.value == wanted) found = static_cast<int>(i);
    }
    return {Value{Value::kNumber, found, ""}, {}};
}

// ---- the game ----

// What the game logs for an object: its length, Object.keys, and per index
// hasOwnProperty, propertyIsEnumerable and (unless it holds a getter) the
// element as read by the element form.
std::string Describe(Expr& x, const std::string& object, const Model& m) {
    std::string code = Log(x.Text(x.Member(object, "length"))) +
                       Log(x.Method(x.Static("Object", "keys", {object}), "join", {}));
    for (int k = 0; k < m.Length(); ++k) {
        code += Log(x.Text(x.Method(object, "hasOwnProperty", {Num(k)})));
        code += Log(x.Text(x.Method(object, "propertyIsEnumerable", {Num(k)})));
        bool getter = m.isArray && k < static_cast<int>(m.cells.size()) && m.cells[k].kind == Cell::kGetter;
        if (!getter) code += Log(x.Text(Num(k) + object + "    push.v -10.k\n"));
    }
    return code;
}

std::string Expected(const Model& m) {
    std::string out = std::to_string(m.Length()) + ";";
    std::string keys;
    auto key = [&](int k) { keys += (keys.empty() ? "" : ",") + std::to_string(k); };
    if (m.isArray) {
        for (size_t k = 0; k < m.cells.size(); ++k) {
            const Cell& c = m.cells[k];
            if (c.kind != Cell::kHole && c.enumerable) key(static_cast<int>(k));
        }
    } else {
        // "length" is a name the game's code uses: its value cell is listed
        // before the named properties, which come bucket by bucket (CRC-32
        // of the name, initial value 0xFFFFFFFF and no final inversion, & 63),
        // each bucket newest first.
        keys = "length";
        auto bucket = [](int index) {
            const std::string name = std::to_string(index);
            return int(~uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(name.data()), uInt(name.size()))) & 63u);
        };
        std::vector<int> order;
        for (auto it = m.named.rbegin(); it != m.named.rend(); ++it)
            if (it->first >= 0) order.push_back(it->first);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return bucket(a) < bucket(b); });
        for (int index : order) key(index);
    }
    out += keys + ";";
    for (int k = 0; k < m.Length(); ++k) {
        const Cell* c = nullptr;
        Cell absent;
        if (m.isArray) c = k < static_cast<int>(m.cells.size()) ? &m.cells[k] : nullptr;
        else
            for (const auto& [index, cell] : m.named)
                if (index == k) c = &cell;
        if (!c) {
            // Past the cells an array reads undefined and has the index.
            out += m.isArray ? "true;0;undefined;" : "false;0;undefined;";
            continue;
        }
        bool own = c->kind != Cell::kHole;
        bool enumerable = (c->kind == Cell::kValue || c->kind == Cell::kGetter) && c->enumerable;
        out += std::string(own ? "true" : "false") + ";" + (enumerable ? "1" : "0") + ";";
        if (c->kind != Cell::kGetter) out += (c->kind == Cell::kValue ? c->value.Show() : "undefined") + ";";
    }
    return out;
}

std::string Literal(const Value& v) {
    return v.kind == Value::kNumber ? Num(v.number) : v.kind == Value::kText ? Str(v.text) : Undefined();
}

enum Feature { kPlain, kHoles, kDeleted, kGetter, kPrototypeIndex, kNoExtensions, kOwnLength, kArrayLike, kFeatures };

class ArraySteps : public GameRunTest {
protected:
    Expr x;
    std::mt19937 random{20261219};

    int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }
    Value AnyValue() {
        int n = Between(0, 9);
        if (n < 6) return Value{Value::kNumber, Between(0, 20), ""};
        if (n < 9) return Value{Value::kText, 0, "t" + std::to_string(Between(0, 5))};
        return Value{};
    }
    std::vector<Value> Items(int lo, int hi) {
        std::vector<Value> items(static_cast<size_t>(Between(lo, hi)));
        for (Value& v : items) v = AnyValue();
        return items;
    }
    std::string Args(const std::vector<Value>& items, std::vector<std::string>* args) {
        for (const Value& v : items) args->push_back(Literal(v));
        return "";
    }
    // a.name(args) on an array; Array.prototype.name.call(a, args) on an array-like.
    std::string Call(const Model& m, const std::string& name, std::vector<std::string> args) {
        if (m.isArray) return x.Method(x.Local("a"), name, args);
        args.insert(args.begin(), x.Local("a"));
        return x.Method(x.Member(x.Member(x.Global("Array"), "prototype"), name), "call", args);
    }

    // Builds local a as the model says, with its feature.
    std::string Build(Model& m, Feature feature, std::map<int, Value>& prototypeIndices) {
        int n = Between(0, 9);
        std::vector<Value> values(static_cast<size_t>(n));
        for (Value& v : values) v = AnyValue();
        std::string code;
        if (feature == kArrayLike) {
            m.isArray = false;
            std::vector<std::pair<std::string, std::string>> members;
            for (int k = 0; k < n; ++k) {
                members.push_back({std::to_string(k), Literal(values[k])});
                m.named.push_back({k, Cell::Stored(values[k])});
            }
            members.push_back({"length", Num(n)});
            m.dataLength = n;
            return x.Let("a", x.Object(members));
        }
        std::vector<std::string> literal;
        for (const Value& v : values) literal.push_back(Literal(v));
        for (const Value& v : values) m.cells.push_back(Cell::Stored(v));
        if (feature == kHoles || feature == kPrototypeIndex) {
            // new Array(n), then the elements that are there, in order.
            code = x.Let("a", x.New(x.Global("Array"), {Num(n)}));
            for (int k = 0; k < n; ++k) {
                if (Between(0, 2) == 0) {
                    m.cells[k] = Cell{};
                    continue;
                }
                code += x.SetElement(x.Local("a"), Num(k), Literal(values[k]));
            }
            if (feature == kPrototypeIndex) {
                int k = Between(0, 9);
                prototypeIndices[k] = Value{Value::kText, 0, "p" + std::to_string(k)};
                code += x.SetElement(x.Member(x.Global("Array"), "prototype"), Num(k), Str("p" + std::to_string(k)));
            }
            return code;
        }
        code = x.Let("a", x.Array(literal));
        if (feature == kDeleted && n > 0) {
            int k = Between(0, n - 1);
            code += Num(k) + x.Local("a") + "    pop.v.8 -10.k\n    popz.v\n";
            m.cells[k] = Cell::Of(Cell::kUndefined);
        }
        if (feature == kGetter && n > 0) {
            int k = Between(0, n - 1);
            std::string descriptor = x.Object({{"get", Ref(0)}});
            code += x.Static("Object", "defineProperty", {x.Local("a"), Str(std::to_string(k)), descriptor}) +
                    "    popz.v\n";
            m.cells[k] = Cell::Of(Cell::kGetter);
            m.cells[k].enumerable = m.cells[k].writable = true;
        }
        if (feature == kNoExtensions) {
            code += x.Static("Object", "preventExtensions", {x.Local("a")}) + "    popz.v\n";
            m.extensible = false;
        }
        if (feature == kOwnLength) {
            std::string descriptor = x.Object({{"value", Num(n)}, {"writable", Num(1)}});
            code += x.Static("Object", "defineProperty", {x.Local("a"), Str("length"), descriptor}) + "    popz.v\n";
            m.dataLength = n;
        }
        return code;
    }

    void Check(const std::string& scripts, const std::string& main, const std::string& expected) {
        ASSERT_TRUE(Start(Game(scripts, x.Locals() + main)));
        Frames(1);
        std::string log = Take();
        // The first difference, with some of what led to it.
        size_t at = 0;
        while (at < log.size() && at < expected.size() && log[at] == expected[at]) ++at;
        size_t from = at > 300 ? at - 300 : 0;
        EXPECT_EQ(log.size(), expected.size());
        EXPECT_EQ(log.substr(from, 400), expected.substr(from, 400)) << "at " << at;
    }

    // One random call on a: its code (which logs) and what the model says it
    // logs. With ends, only the calls at the ends (shift, pop, push,
    // unshift); the array is described unless quiet.
    std::pair<std::string, std::string> Step(Model& m, bool ends = false, bool quiet = false) {
        auto logged = [&](const std::string& call, const Answer& answer) {
            std::string code, expected;
            if (answer.array) {
                code = x.Let("r", call) + Describe(x, x.Local("r"), *answer.array);
                expected = Expected(*answer.array);
            } else if (answer.value) {
                code = Log(x.Text(call));
                expected = answer.value->Show() + ";";
            } else {
                code = call + "    popz.v\n";
            }
            if (quiet) return std::make_pair(code, expected);
            return std::make_pair(code + Describe(x, x.Local("a"), m), expected + Expected(m));
        };
        std::vector<std::string> args;
        switch (ends ? Between(0, 3) : Between(0, 9)) {
        case 0: return logged(Call(m, "shift", {}), Shift(m));
        case 1: return logged(Call(m, "pop", {}), Pop(m));
        case 2: {
            std::vector<Value> items = Items(1, 2);
            Args(items, &args);
            std::string call = Call(m, "push", args);
            return logged(call, Push(m, items));
        }
        case 3: {
            std::vector<Value> items = Items(1, 3);
            Args(items, &args);
            std::string call = Call(m, "unshift", args);
            return logged(call, Unshift(m, items));
        }
        case 4: return logged(Call(m, "reverse", {}), Reverse(m));
        case 5: {
            int start = Between(-11, 11);
            std::optional<int> end;
            args.push_back(Num(start));
            if (Between(0, 1)) {
                end = Between(-11, 11);
                args.push_back(Num(*end));
            }
            std::string call = Call(m, "slice", args);
            return logged(call, Slice(m, start, end));
        }
        case 6: {
            int start = Between(-11, 11), count = Between(-1, 5);
            std::vector<Value> items = Items(0, 3);
            args = {Num(start), Num(count)};
            Args(items, &args);
            std::string call = Call(m, "splice", args);
            return logged(call, Splice(m, start, count, items));
        }
        case 7: {
            // concat(a plain array of two, a number)
            Value one = AnyValue(), two = AnyValue(), three{Value::kNumber, Between(0, 20), ""};
            Model pair;
            pair.cells = {Cell::Stored(one), Cell::Stored(two)};
            std::string call = Call(m, "concat", {x.Array({Literal(one), Literal(two)}), Literal(three)});
            return logged(call, Concat(m, {pair, std::nullopt}, {Value{}, three}));
        }
        case 8: return logged(Call(m, "join", {Str("-")}), Join(m));
        default: {
            Value wanted = AnyValue();
            std::string call = Call(m, "indexOf", {Literal(wanted)});
            return logged(call, IndexOf(m, wanted));
        }
        }
    }
};

TEST_F(ArraySteps, MethodsGiveWhatTheirStepsGiveOnEveryKindOfArray) {
    // The getter of the arrays with one: function () { return 77; }
    const std::string scripts = ".script getter\n    push.i 77\n    conv.i.v\n    ret.v\n";
    std::string main, expected;
    for (int sequence = 0; sequence < 160; ++sequence) {
        Feature feature = static_cast<Feature>(sequence % kFeatures);
        std::map<int, Value> prototypeIndices;
        Model m;
        m.prototype = &prototypeIndices;
        main += Build(m, feature, prototypeIndices);
        for (int call = 0; call < 5; ++call) {
            auto [code, logged] = Step(m);
            main += code;
            expected += logged;
        }
        for (const auto& [k, v] : prototypeIndices)
            main += Num(k) + x.Member(x.Global("Array"), "prototype") + "    pop.v.8 -10.k\n    popz.v\n";
    }
    Check(scripts, main, expected);
}

// A queue and a deque of a plain array: elements go in and out at both ends
// many times over, so that the room kept at either end runs out and is
// made again, with splices in the middle between.
TEST_F(ArraySteps, ElementsGoingInAndOutAtBothEndsStayInOrder) {
    std::string main, expected;
    for (int sequence = 0; sequence < 6; ++sequence) {
        std::map<int, Value> none;
        Model m;
        m.prototype = &none;
        main += Build(m, kPlain, none);
        for (int call = 0; call < 300; ++call) {
            auto [code, logged] = Step(m, call % 10 != 9, call % 50 != 49);
            main += code;
            expected += logged;
        }
    }
    Check("", main, expected);
}
}  // namespace
}  // namespace gamerun
