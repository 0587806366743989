// ds_list_sort against the insertion sort it must agree with
// (DsOrderModels.h): random lists of mixed kinds, NaN, infinities, ties and
// values within the tolerance of each other, sorted both ways under several
// tolerances, must come out value for value (each value told apart by its
// bits, so that the order of equal values counts) as the insertion sort
// leaves them.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Value.h"
#include "tests/Files/Support/DsOrderModels.h"
#include "tests/Files/Support/DsTestValues.h"

using dstest::Describe;
using dstest::DsTest;

namespace {

class DsListSortTest : public DsTest {
protected:
    void TearDown() override {
        Ds_SetPrecision(1e-8);
        DsTest::TearDown();
    }
};

// A value by kind and bits, a text by its record: equal texts drawn apart
// are told apart, so that their order counts.
std::string Record(const RValue* v) {
    char text[48];
    snprintf(text, sizeof text, "%u:%016llx", v->Kind(), static_cast<unsigned long long>(v->val.v64));
    return text;
}

// Values to draw lists from. Strings are made afresh for each draw, so two
// equal texts are told apart by their records.
struct Pool {
    const char* name;
    std::vector<V> values;
};

std::vector<Pool> Pools() {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = HUGE_VAL;
    std::vector<Pool> pools;
    Pool ties{"reals with ties", {}};
    for (int k = -6; k <= 6; ++k) ties.values.emplace_back(k * 0.25);
    pools.push_back(ties);
    Pool close{"reals within the tolerance", {}};
    for (int k = 0; k < 12; ++k) close.values.emplace_back(k * 4e-9);  // neighbours 4e-9 apart chain under 1e-8
    for (int k = 0; k < 6; ++k) close.values.emplace_back(1.0 + k * 1e-9);  // one single: equal
    for (int k = 0; k < 6; ++k) close.values.emplace_back(0.3 * k);
    close.values.emplace_back(-0.0);
    pools.push_back(close);
    Pool wild{"reals, NaN and infinities", {}};
    for (double d : {nan, inf, -inf, 1e300, -1e300, 0.0, -0.0, 1.0, 2.0, 1e-9, 16777216.0, 16777217.0})
        wild.values.emplace_back(d);
    wild.values.push_back(V::Bool(true));
    wild.values.push_back(V::Bool(false));
    pools.push_back(wild);
    Pool kinds{"every kind", {}};
    static int anchors[2];
    for (double d : {nan, 0.0, 1.0, 2.5, -3.0, 3e9, 1e19, inf}) kinds.values.emplace_back(d);
    for (int32_t i : {1, 3, 2147483647, -1, 0}) kinds.values.push_back(V::Int32(i));
    for (int64_t i : {int64_t(1), int64_t(2), int64_t(-5), INT64_MIN, INT64_MAX, int64_t(3000000000)})
        kinds.values.push_back(V::Int64(i));
    kinds.values.push_back(V::Bool(true));
    for (const char* s : {"a", "b", "", "ab", "\xc3\xa9"}) kinds.values.emplace_back(s);
    kinds.values.push_back(V::Undefined());
    kinds.values.push_back(V::Ptr(&anchors[0]));
    kinds.values.push_back(V::Ptr(&anchors[1]));
    kinds.values.push_back(V::Array({1.0}));
    V noText;
    noText.v.kind = VALUE_STRING;
    noText.v.val.str = nullptr;
    kinds.values.push_back(noText);
    pools.push_back(kinds);
    Pool texts{"texts and reals", {}};
    for (const char* s : {"b", "a", "c", "", "ba"}) texts.values.emplace_back(s);
    for (double d : {0.5, 2.0}) texts.values.emplace_back(d);
    pools.push_back(texts);
    Pool integers{"integers", {}};
    for (int32_t i : {5, -2, 7, 2147483647}) integers.values.push_back(V::Int32(i));
    for (int64_t i : {int64_t(5), int64_t(-9000000000), INT64_MIN}) integers.values.push_back(V::Int64(i));
    pools.push_back(integers);
    return pools;
}

TEST_F(DsListSortTest, MatchesTheInsertionSortOnRandomLists) {
    uint32_t seed = 7;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    const std::vector<Pool> pools = Pools();
    const int32_t lengths[] = {0, 1, 2, 15, 16, 17, 40, 100, 300, 1200};
    for (const Pool& pool : pools) {
        for (double precision : {1e-8, 0.0, 0.3, 1.5}) {
            for (bool ascending : {true, false}) {
                for (int32_t n : lengths) {
                    Ds_SetPrecision(precision);
                    CDS_List list;
                    std::vector<V> held;  // keeps the drawn strings' records alive
                    for (int32_t i = 0; i < n; ++i) {
                        V v = pool.values[next() % pool.values.size()];
                        if (v.v.Kind() == VALUE_STRING && v.v.val.str != nullptr) v = V(dstest::Text(&v.v));
                        held.push_back(v);
                        list.Add(&held.back().v);
                    }
                    std::vector<RValue> model;
                    for (int32_t i = 0; i < n; ++i) model.push_back(*list.GetValue(i));
                    model = dsmodel::InsertionSorted(model, ascending, precision);
                    list.Sort(ascending);
                    for (int32_t i = 0; i < n; ++i) {
                        ASSERT_EQ(Record(list.GetValue(i)), Record(&model[size_t(i)]))
                            << pool.name << ", tolerance " << precision << (ascending ? ", ascending" : ", descending")
                            << ", " << n << " values, position " << i << ": " << Describe(list.GetValue(i)) << " for "
                            << Describe(&model[size_t(i)]);
                    }
                }
            }
        }
    }
}

// Values within the tolerance of each other make the insertion sort's
// outcome no sorted order: under 1e-8, 1.5e-8 is equal to 0.8e-8 and 0.8e-8
// to 0, while 0 is before 1.5e-8, which therefore stops it. Nothing moves;
// a stable sort by number would put every 0 first.
TEST_F(DsListSortTest, ValuesWithinTheToleranceChain) {
    CDS_List list;
    std::vector<double> given;
    for (int i = 0; i < 30; ++i) {
        for (double d : {1.5e-8, 0.8e-8, 0.0}) {
            list.Add(V(d).p());
            given.push_back(d);
        }
    }
    list.Sort(true);
    for (int i = 0; i < list.Size(); ++i) ASSERT_EQ(list.GetValue(i)->val.real, given[size_t(i)]) << i;
}

}  // namespace
