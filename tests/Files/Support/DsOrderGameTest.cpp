// ds_priority and ds_list_sort as a game played by the runner sees them:
// random runs of the builtins, with priorities and list values full of ties,
// values within the tolerance of each other, NaN, infinities, booleans,
// int64 values and texts, under the default tolerance and under one set by
// ds_set_precision, give what the scan and the insertion sort give
// (DsOrderModels.h). The queues and lists are big enough to be indexed.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Files/Support/DS_Value.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"
#include "tests/Files/Support/DsOrderModels.h"

namespace {

using dsmodel::Bits;
using gamescript::Keep;

// t_bits(value) logs the value by kind and bits.
void T_Bits(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // A call without arguments logs "none", so a builtin called with the wrong count shows up as a
    // difference in the log. The semicolon closes each entry, and the expected text is built the
    // same way.
    gamerun::Log() += (argc > 0 ? Bits(&args[0]) : std::string("none")) + ";";
}

// Each test writes one long script and, alongside it, the log that the model predicts, then plays
// the script once and compares the two texts.
class DsOrderGame : public gamerun::LoggedGameTest {
protected:
    void AddTestBuiltins() override { Function_Add("t_bits", T_Bits, 1, false); }
    // The scripts change the tolerance through ds_set_precision, and it outlives the game, so it
    // goes back to 1e-8 before another test runs.
    void TearDown() override {
        gamerun::LoggedGameTest::TearDown();
        Ds_SetPrecision(1e-8);
    }

    // The code becomes the create event of a single object placed in a single room, so it runs
    // once. A refused game returns a message in place of a log, which makes the caller's
    // comparison fail with the cause in sight.
    std::string Play(const std::string& code) {
        if (!Start("[header]\nversion = 15\n[asm]\n.code order_create\n" + code +
                   "    exit.i\n[object obj_order]\nevent create 0 = order_create\n"
                   "[room room_one]\ninstance = obj_order 0 0\n")) {
            return "the writer refused the game";
        }
        Frames(1);
        return Take();
    }
};

// A value as the code pushes it, and the same value for the model.
struct Drawn {
    // Assembler text that leaves one converted value on the stack.
    std::string pushes;
    V value;
};

// Seventeen significant digits bring a double back bit for bit, so the game and the model hold the
// same number. Fewer digits would make the comparison by bits fail on values such as 0.1.
Drawn Real(double d) {
    char text[40];
    snprintf(text, sizeof text, "%.17g", d);
    return {std::string("    push.d ") + text + "\n    conv.d.v\n", V(d)};
}

// The remainder by 19 picks the kind and the quotient picks the value. For r = 44 the remainder is
// 6 and the quotient 2, which gives 6e-9.
Drawn Draw(uint32_t r) {
    switch (r % 19) {
    case 0: return {"    push.d nan\n    conv.d.v\n", V(std::nan(""))};
    case 1: return {"    push.d inf\n    conv.d.v\n", V(HUGE_VAL)};
    case 2: return {"    push.d -inf\n    conv.d.v\n", V(-HUGE_VAL)};
    case 3: return {"    push.b true\n    conv.b.v\n", V::Bool(true)};
    case 4: return {"    push.d 2\n    conv.d.v\n    call.i int64 1\n", V::Int64(2)};
    case 5: return {"    push.s \"t" + std::to_string(r / 19 % 3) + "\"\n    conv.s.v\n", V("t" + std::to_string(r / 19 % 3))};
    // Steps of 3e-9 make equality under 1e-8 intransitive: 0 ties with 6e-9 and 6e-9 ties with
    // 1.2e-8, but 0 does not tie with 1.2e-8. The order of comparisons then decides the result.
    case 6: case 7: case 8: return Real(double(r / 19 % 10) * 3e-9);
    case 9: case 10: return Real(1.0 + double(r / 19 % 3) * 1e-9);
    default: return Real(double(r / 19 % 8) * 0.25);
    }
}

// Arguments are pushed from last to first, so ds_priority_add gets priority, value, queue. Each
// call leaves the stack as it found it: popz drops either the builtin's result or, when that was
// logged, the result of t_bits.
std::string Call(const std::string& builtin, const std::vector<std::string>& lastArgumentFirst, bool logged) {
    std::string code;
    for (const std::string& p : lastArgumentFirst) code += p;
    code += "    call.i " + builtin + " " + std::to_string(lastArgumentFirst.size()) + "\n";
    return code + (logged ? "    call.i t_bits 1\n    popz.v\n" : "    popz.v\n");
}

const std::string kQueue = "    push.v global.q\n";
const std::string kList = "    push.v global.l\n";

TEST_F(DsOrderGame, PriorityQueuesGiveWhatTheScanGives) {
    std::string code, expected;
    uint32_t seed = 31;
    // The low bits of this generator repeat after short periods, so the lowest eight are dropped
    // before the remainders are taken. The fixed seed makes each run the same.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
    for (double precision : {1e-8, 0.3}) {
        code += Call("ds_set_precision", {Real(precision).pushes}, false) + Keep("q", "ds_priority_create");
        dsmodel::PriorityQueue model;
        // First a falling run, 0.1 apart: under 0.3 the scan moves only every
        // third pair and stops short of the least.
        for (int i = 0; i < 60; ++i) {
            const Drawn value = Real(1000 + i), priority = Real((60 - i) * 0.1);
            code += Call("ds_priority_add", {priority.pushes, value.pushes, kQueue}, false);
            model.Add(value.value, priority.value);
        }
        for (int step = 0; step < 700; ++step) {
            const uint32_t r = next();
            // Twenty delete_min calls first eat into the falling run. Below 150 pairs three draws
            // in four add and the fourth deletes the minimum, so the queue grows. From 150 on, all
            // the operations take part.
            const uint32_t op = step < 20 ? 3 : model.values.size() < 150 ? r % 4 : r % 9;
            if (op < 3) {
                // The step number usually serves as the value, so a wrongly chosen pair can be
                // told from the right one.
                const Drawn value = r % 7 == 0 ? Draw(next()) : Real(step), priority = Draw(next());
                code += Call("ds_priority_add", {priority.pushes, value.pushes, kQueue}, false);
                model.Add(value.value, priority.value);
            } else if (op < 5) {
                const bool lowest = op == 3;
                code += Call(lowest ? "ds_priority_delete_min" : "ds_priority_delete_max", {kQueue}, true);
                // The model changes while the script is still being written, so its state here is
                // the one the game will have when it reaches this call. An empty queue is expected
                // to give a real 0 on delete, but undefined on find.
                expected += (model.values.empty() ? Bits(V(0).p()) : Bits(model.Take(model.Scan(lowest, precision)).p())) + ";";
            } else if (op < 7) {
                const bool lowest = op == 5;
                code += Call(lowest ? "ds_priority_find_min" : "ds_priority_find_max", {kQueue}, true);
                expected += (model.values.empty() ? Bits(V::Undefined().p())
                                                  : Bits(model.values[size_t(model.Scan(lowest, precision))].p())) + ";";
            } else {
                const Drawn value = r % 5 == 0 ? Draw(next()) : Real(double(next() % 700));
                // The search comes before either operation, as both act on the first equal value.
                // A missing value leaves the priorities alone in op 7 and reads as undefined in op
                // 8.
                const int32_t at = model.Search(value.value.p(), precision);
                if (op == 7) {
                    const Drawn priority = Draw(next());
                    code += Call("ds_priority_change_priority", {priority.pushes, value.pushes, kQueue}, false);
                    if (at >= 0) model.priorities[size_t(at)] = priority.value;
                } else {
                    code += Call("ds_priority_find_priority", {value.pushes, kQueue}, true);
                    expected += (at < 0 ? Bits(V::Undefined().p()) : Bits(model.priorities[size_t(at)].p())) + ";";
                }
            }
        }
        code += Call("ds_priority_size", {kQueue}, true);
        expected += Bits(V(double(model.values.size())).p()) + ";";
    }
    EXPECT_EQ(Play(code), expected);
}

TEST_F(DsOrderGame, ListsSortAsTheInsertionSortSorts) {
    std::string code, expected;
    uint32_t seed = 77;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
    for (double precision : {1e-8, 0.3}) {
        code += Call("ds_set_precision", {Real(precision).pushes}, false);
        for (int kinds = 0; kinds < 2; ++kinds) {
            for (bool ascending : {true, false}) {
                code += Keep("l", "ds_list_create");
                std::vector<RValue> model;
                std::vector<V> held;
                for (int i = 0; i < 120; ++i) {
                    // Numbers only (sorted by runs), or every kind (placed one by one).
                    const uint32_t r = next();
                    // For r = 9 this gives 0.25 + 1e-9 + 1.2e-8. Values on the same quarter differ
                    // by up to 1.3e-8, so under 1e-8 some tie and some do not, while 0.3 also
                    // joins neighbouring quarters.
                    const Drawn d = kinds == 0 ? Real(double(r % 8) * 0.25 + (r & 8 ? 1e-9 : 0.0) + double(r % 5) * 3e-9)
                                               : Draw(r);
                    code += Call("ds_list_add", {d.pushes, kList}, false);
                    held.push_back(d.value);
                }
                for (const V& v : held) model.push_back(v.v);
                code += Call("ds_list_sort", {ascending ? "    push.d 1\n    conv.d.v\n" : "    push.d 0\n    conv.d.v\n", kList}, false);
                // The list is read back one index at a time, so the log shows the place of each
                // value, even among ties.
                for (int i = 0; i < 120; ++i)
                    code += Call("ds_list_find_value", {"    push.d " + std::to_string(i) + "\n    conv.d.v\n", kList}, true);
                for (const RValue& v : dsmodel::InsertionSorted(model, ascending, precision)) expected += Bits(&v) + ";";
            }
        }
    }
    EXPECT_EQ(Play(code), expected);
}

}  // namespace
