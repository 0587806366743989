// The priority queue against the scan it must agree with (DsOrderModels.h).
// Random runs of every operation, with priorities full of ties, values
// within the tolerance of each other, NaN and infinities, under several
// tolerances (changed in the middle of a run), must give the same value from
// every query and leave the same pairs in the same places.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Support/DS_Priority.h"
#include "Files/Support/DS_Value.h"
#include "tests/Files/Support/DsOrderModels.h"
#include "tests/Files/Support/DsTestValues.h"

using dstest::Describe;
using dstest::DsTest;
using dsmodel::Bits;

namespace {

class DsPriorityOrderTest : public DsTest {
protected:
    void TearDown() override {
        Ds_SetPrecision(1e-8);
        DsTest::TearDown();
    }
};

// Priorities with many ties, neighbours within 1e-8 of each other near 0,
// doubles that round to one single, and now and then NaN, the infinities,
// -0, a boolean or (rarely) a text, which makes the queue scan. Or runs
// that fall or rise as they are added, by steps within the tolerance or
// wider than it.
V DrawPriority(uint32_t r, bool texts, int pattern = 0, int serial = 0) {
    if (pattern != 0) {
        const double step = pattern % 2 ? 3e-9 : 0.7;
        return V((pattern < 3 ? -serial : serial) * step);
    }
    switch (r % 23) {
    case 0: return V(std::nan(""));
    case 1: return V(HUGE_VAL);
    case 2: return V(-HUGE_VAL);
    case 3: return V(-0.0);
    case 4: return V::Bool(r & 64);
    case 5: return texts ? V("p" + std::to_string(r % 5)) : V(1e300);
    case 6: case 7: case 8: return V(double(r / 23 % 12) * 3e-9);
    case 9: case 10: return V(1.0 + double(r / 23 % 4) * 1e-9);
    default: return V(double(r / 23 % 9) * 0.25);
    }
}

// Values: mostly numbers that identify their pair, some repeated numbers,
// texts, and (rarely) an int64, which makes searches scan.
V DrawValue(uint32_t r, int serial, bool integers) {
    switch (r % 13) {
    case 0: return V(double(r / 13 % 6));
    case 1: return V("v" + std::to_string(r / 13 % 7));
    case 2: return integers ? V::Int64(r / 13 % 5) : V(serial + 0.5);
    default: return V(double(1000 + serial));
    }
}

TEST_F(DsPriorityOrderTest, QueriesPickWhatTheScanPicks) {
    for (double precision : {1e-8, 0.0, 0.3, 2.5}) {
        for (int run = 0; run < 10; ++run) {
            const bool texts = run % 3 == 2, integers = run % 2 == 1;
            const int pattern = run < 6 ? 0 : run - 5;
            Ds_SetPrecision(precision);
            CDS_Priority queue;
            dsmodel::PriorityQueue model;
            uint32_t seed = 1000u * run + 17u;
            auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
            const int target = run < 3 ? 60 : 400;  // around the size where the indexes are built, and well past it
            for (int step = 0; step < 6000; ++step) {
                const uint32_t r = next();
                const std::string where = "tolerance " + std::to_string(precision) + ", run " + std::to_string(run) +
                                          ", step " + std::to_string(step);
                if (step % 1500 == 750) {
                    Ds_SetPrecision(precision == 0.3 ? 1e-8 : 0.3);  // the tolerance changes under a built index
                } else if (step % 1500 == 0) {
                    Ds_SetPrecision(precision);
                }
                const double tolerance = g_DsPrecision;
                const bool grow = int(model.values.size()) < target;
                const uint32_t op = r % 16;
                if (op < (grow ? 8u : 4u)) {
                    V value = DrawValue(next(), step, integers), priority = DrawPriority(next(), texts, pattern, step);
                    queue.Add(value.p(), priority.p());
                    model.values.push_back(value);
                    model.priorities.push_back(priority);
                } else if (op < 10) {
                    const bool lowest = op % 2 == 0;
                    const std::string want = model.values.empty() ? "0:0000000000000000"
                                                                  : Bits(model.Take(model.Scan(lowest, tolerance)).p());
                    V out;
                    if (lowest) queue.DeleteMin(out.p()); else queue.DeleteMax(out.p());
                    ASSERT_EQ(Bits(out.p()), want) << where << (lowest ? " delete_min" : " delete_max");
                } else if (op < 12) {
                    const bool lowest = op % 2 == 0;
                    const std::string want =
                        model.values.empty() ? "null" : Bits(model.values[size_t(model.Scan(lowest, tolerance))].p());
                    ASSERT_EQ(Bits(lowest ? queue.FindMin() : queue.FindMax()), want) << where << " find";
                } else {
                    V value = r % 3 == 0 || model.values.empty() ? DrawValue(next(), step, integers)
                                                                 : model.values[next() % model.values.size()];
                    const int32_t at = model.Search(value.p(), tolerance);
                    if (op == 12) {
                        ASSERT_EQ(Bits(queue.FindPriority(value.p())),
                                  at < 0 ? "null" : Bits(model.priorities[size_t(at)].p()))
                            << where << " find_priority " << Describe(value.p());
                    } else if (op == 13) {
                        V priority = DrawPriority(next(), texts);
                        queue.ChangePriority(value.p(), priority.p());
                        if (at >= 0) model.priorities[size_t(at)] = priority;
                    } else if (at >= 0) {
                        queue.DeleteValue(value.p());
                        model.Take(at);
                    } else {
                        queue.DeleteValue(value.p());
                    }
                }
                ASSERT_EQ(queue.Size(), int32_t(model.values.size())) << where;
                if (step % 97 == 0) {
                    for (int32_t i = 0; i < queue.Size(); ++i) {
                        ASSERT_EQ(Bits(queue.ValueAt(i)), Bits(model.values[size_t(i)].p())) << where << " pair " << i;
                        ASSERT_EQ(Bits(queue.PriorityAt(i)), Bits(model.priorities[size_t(i)].p())) << where << " pair " << i;
                    }
                }
            }
        }
    }
}

// Runs added in falling or rising order, each priority within the
// tolerance of the last (so the scan moves in short steps, or walks back a
// long way), or wider apart, then drained from both ends.
TEST_F(DsPriorityOrderTest, RunsOfJoinedPrioritiesDrainAsTheScanDrains) {
    for (double precision : {1e-8, 0.3, 2.5}) {
        for (int pattern = 1; pattern <= 4; ++pattern) {
            Ds_SetPrecision(precision);
            CDS_Priority queue;
            dsmodel::PriorityQueue model;
            for (int i = 0; i < 1000; ++i) {
                V value{double(i)}, priority = DrawPriority(0, false, pattern, i % 700);
                queue.Add(value.p(), priority.p());
                model.values.push_back(value);
                model.priorities.push_back(priority);
            }
            for (int step = 0; !model.values.empty(); ++step) {
                const bool lowest = step % 3 != 1;
                const std::string want = Bits(model.Take(model.Scan(lowest, precision)).p());
                V out;
                if (lowest) queue.DeleteMin(out.p()); else queue.DeleteMax(out.p());
                ASSERT_EQ(Bits(out.p()), want) << "tolerance " << precision << ", pattern " << pattern << ", step " << step;
            }
        }
    }
}

// Ties and the tolerance decide which pair comes out, and the scan's choice
// is no minimum: under a tolerance of 0.5, 0.6 and 1.0 are equal, so the
// scan from 1.0 passes 0.6 by and moves only on 0.2 ahead of it; with 0.7
// in place of 0.2 it never moves; from 0.6 it passes 0.2 by and moves on
// 0.05.
TEST_F(DsPriorityOrderTest, TheToleranceDecidesWhichPairComesOut) {
    Ds_SetPrecision(0.5);
    for (const auto& c : std::vector<std::pair<std::vector<double>, std::string>>{
             {{1.0, 0.6, 0.2}, "2"}, {{1.0, 0.6, 0.7}, "0"}, {{0.6, 1.0, 0.2, 0.05}, "3"}}) {
        CDS_Priority queue;
        for (int pad = 0; pad < 40; ++pad) queue.Add(V("pad").p(), V(100.0 + pad).p());
        for (size_t i = 0; i < c.first.size(); ++i) queue.Add(V(double(i)).p(), V(c.first[i]).p());
        V out;
        queue.DeleteMin(out.p());
        EXPECT_EQ(Describe(out.p()), Describe(V(std::stod(c.second)).p())) << c.first[0] << "," << c.first[1];
    }
}

}  // namespace
