#include "Files/Support/DS_ListSort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Support/DS_Value.h"

namespace {

// Lists (and runs) this short are placed by the insertion sort itself.
constexpr int32_t kInsertionSortUpTo = 16;

bool Stops(int32_t c, bool ascending) { return ascending ? c <= 0 : c > 0; }

// The slot records in the given order.
void Permute(RValue* values, const std::vector<int32_t>& order) {
    std::vector<RValue> moved(order.size());
    for (size_t i = 0; i < order.size(); ++i) moved[i] = values[order[i]];
    std::memcpy(static_cast<void*>(values), moved.data(), sizeof(RValue) * moved.size());
}

const char* TextOf(const RValue* v) { return v->val.str->text != nullptr ? v->val.str->text : ""; }

// What the comparison tells apart.
enum SortClass : uint8_t {
    kReal, kNaN, kBool, kInt32, kInt64, kText, kNoText, kPointer, kUndefined, kOther, kClassCount
};

SortClass ClassOf(const RValue* v) {
    switch (v->Kind()) {
    case VALUE_REAL: return std::isnan(v->val.real) ? kNaN : kReal;
    case VALUE_BOOL: return kBool;
    case VALUE_INT32: return kInt32;
    case VALUE_INT64: return kInt64;
    case VALUE_STRING: return v->val.str != nullptr ? kText : kNoText;
    case VALUE_PTR: return kPointer;
    case VALUE_UNDEFINED: return kUndefined;
    default: return kOther;
    }
}

// ---- the insertion sort's places, found in a tree ----

// For a value x, every stored value y of one channel compares with x
// (DsValue_Compare(y, x)) in an order that grows with the channel's key, so
// the value with the channel's least key decides whether any y compares
// equal to or before x, and the one with the greatest whether any compares
// after. Which channels serve depends on x's kind: a real y is read by its
// number against a real, boolean or int32 x, but by its truncation against
// an int64.
enum Channel : uint8_t {
    kChRealNumber, kChRealNaN, kChRealTruncated, kChBoolNumber, kChBoolInt32, kChBoolInt64,
    kChInt32, kChInt64, kChText, kChNoText, kChPointer, kChUndefined, kChOther, kChannelCount
};

constexpr uint32_t Bit(Channel c) { return 1u << c; }

constexpr uint32_t kMembership[kClassCount] = {
    Bit(kChRealNumber) | Bit(kChRealTruncated),                 // kReal
    Bit(kChRealNaN) | Bit(kChRealTruncated),                    // kNaN
    Bit(kChBoolNumber) | Bit(kChBoolInt32) | Bit(kChBoolInt64), // kBool
    Bit(kChInt32), Bit(kChInt64), Bit(kChText), Bit(kChNoText), Bit(kChPointer), Bit(kChUndefined), Bit(kChOther),
};

// The channels that read every stored value for an x of each kind.
enum XGroup : uint8_t { kXNumber, kXInt32, kXInt64, kXOther, kXGroupCount };
constexpr uint32_t kAlwaysRead = Bit(kChInt32) | Bit(kChInt64) | Bit(kChText) | Bit(kChNoText) | Bit(kChPointer) |
                                 Bit(kChUndefined) | Bit(kChOther);
constexpr uint32_t kReadBy[kXGroupCount] = {
    kAlwaysRead | Bit(kChRealNumber) | Bit(kChRealNaN) | Bit(kChBoolNumber),
    kAlwaysRead | Bit(kChRealNumber) | Bit(kChRealNaN) | Bit(kChBoolInt32),
    kAlwaysRead | Bit(kChRealTruncated) | Bit(kChBoolInt64),
    kAlwaysRead | Bit(kChRealNumber) | Bit(kChRealNaN) | Bit(kChBoolNumber),
};

XGroup GroupOf(SortClass c) {
    switch (c) {
    case kReal: case kNaN: case kBool: return kXNumber;
    case kInt32: return kXInt32;
    case kInt64: return kXInt64;
    default: return kXOther;
    }
}

bool KeyBelow(Channel channel, const RValue* a, const RValue* b) {
    switch (channel) {
    case kChRealNumber:
    case kChBoolNumber: return a->val.real < b->val.real;
    case kChRealTruncated:
    case kChBoolInt64: return Ds_TruncateToInt64(a->val.real) < Ds_TruncateToInt64(b->val.real);
    case kChBoolInt32: return Ds_TruncateToInt32(a->val.real) < Ds_TruncateToInt32(b->val.real);
    case kChInt32: return a->val.v32 < b->val.v32;
    case kChInt64: return a->val.v64 < b->val.v64;
    case kChText: return std::strcmp(TextOf(a), TextOf(b)) < 0;
    // A pointer compares after those at higher addresses.
    case kChPointer: return reinterpret_cast<uintptr_t>(a->val.ptr) > reinterpret_cast<uintptr_t>(b->val.ptr);
    default: return false;  // every value of the channel compares alike
    }
}

// A treap over the values placed so far, in list order; node i holds value
// i. Each node keeps, per channel in use, the value of its subtree with the
// least key (ascending) or the greatest (descending).
class PlacingTree {
public:
    PlacingTree(const RValue* values, int32_t n, bool ascending, double precision)
        : m_values(values), m_ascending(ascending), m_precision(precision),
          m_left(size_t(n), -1), m_right(size_t(n), -1), m_priority(size_t(n)), m_members(size_t(n)) {
        uint32_t present = 0, groups = 0;
        std::vector<SortClass> classes(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            classes[size_t(i)] = ClassOf(&values[i]);
            present |= kMembership[classes[size_t(i)]];
            groups |= 1u << GroupOf(classes[size_t(i)]);
        }
        uint32_t read = 0;
        for (int g = 0; g < kXGroupCount; ++g)
            if (groups & (1u << g)) read |= kReadBy[g];
        for (int c = 0; c < kChannelCount; ++c)
            if ((present & read) & Bit(Channel(c))) m_channels.push_back(Channel(c));
        for (int g = 0; g < kXGroupCount; ++g)
            for (size_t k = 0; k < m_channels.size(); ++k)
                if (kReadBy[g] & Bit(m_channels[k])) m_read[g].push_back(static_cast<uint8_t>(k));
        for (int32_t i = 0; i < n; ++i) {
            uint32_t own = 0;
            for (size_t k = 0; k < m_channels.size(); ++k)
                if (kMembership[classes[size_t(i)]] & Bit(m_channels[k])) own |= 1u << k;
            m_members[size_t(i)] = static_cast<uint16_t>(own);
            m_group.push_back(GroupOf(classes[size_t(i)]));
        }
        m_best.assign(size_t(n) * m_channels.size(), -1);
        uint32_t state = 0x9E3779B9u;  // a fixed seed: the tree's shape does not change the outcome
        for (int32_t i = 0; i < n; ++i) {
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            m_priority[size_t(i)] = state;
        }
    }

    // Places value i after the last placed value that stops it.
    void Place(int32_t i) {
        m_placing = &m_values[i];
        m_placingGroup = m_group[size_t(i)];
        m_root = Insert(m_root, i, false);
    }

    std::vector<int32_t> Order() const {
        std::vector<int32_t> order, path;
        order.reserve(m_left.size());
        for (int32_t t = m_root; t >= 0 || !path.empty();) {
            if (t >= 0) {
                path.push_back(t);
                t = m_left[size_t(t)];
            } else {
                t = path.back();
                path.pop_back();
                order.push_back(t);
                t = m_right[size_t(t)];
            }
        }
        return order;
    }

private:
    int32_t& Best(int32_t node, size_t k) { return m_best[size_t(node) * m_channels.size() + k]; }

    int32_t Better(size_t k, int32_t a, int32_t b) const {
        if (a < 0) return b;
        if (b < 0) return a;
        const bool bBelow = KeyBelow(m_channels[k], &m_values[b], &m_values[a]);
        const bool aBelow = KeyBelow(m_channels[k], &m_values[a], &m_values[b]);
        return (m_ascending ? bBelow : aBelow) ? b : a;
    }

    void Pull(int32_t t) {
        const int32_t l = m_left[size_t(t)], r = m_right[size_t(t)];
        for (size_t k = 0; k < m_channels.size(); ++k) {
            int32_t best = (m_members[size_t(t)] >> k) & 1u ? t : -1;
            if (l >= 0) best = Better(k, Best(l, k), best);
            if (r >= 0) best = Better(k, best, Best(r, k));
            Best(t, k) = best;
        }
    }

    bool StopsAt(int32_t y) const { return Stops(DsValue_Compare(&m_values[y], m_placing, m_precision), m_ascending); }

    bool SubtreeStops(int32_t t) {
        for (uint8_t k : m_read[m_placingGroup]) {
            const int32_t y = Best(t, k);
            if (y >= 0 && StopsAt(y)) return true;
        }
        return false;
    }

    // Lifts t's child on one side above t.
    int32_t Lift(int32_t t, bool right) {
        std::vector<int32_t>& down = right ? m_right : m_left;
        std::vector<int32_t>& back = right ? m_left : m_right;
        const int32_t child = down[size_t(t)];
        down[size_t(t)] = back[size_t(child)];
        back[size_t(child)] = t;
        Pull(t);
        Pull(child);
        return child;
    }

    // front: the value goes before everything in the subtree.
    int32_t Insert(int32_t t, int32_t i, bool front) {
        if (t < 0) {
            Pull(i);
            return i;
        }
        bool right;
        if (front) {
            right = false;
        } else if (m_right[size_t(t)] >= 0 && SubtreeStops(m_right[size_t(t)])) {
            right = true;
        } else if (StopsAt(t)) {
            right = true;
            front = true;
        } else {
            right = false;
        }
        std::vector<int32_t>& side = right ? m_right : m_left;
        const int32_t child = Insert(side[size_t(t)], i, front);
        side[size_t(t)] = child;
        if (m_priority[size_t(child)] > m_priority[size_t(t)]) return Lift(t, right);
        Pull(t);
        return t;
    }

    const RValue* m_values;
    bool m_ascending;
    double m_precision;
    std::vector<int32_t> m_left, m_right;
    std::vector<uint32_t> m_priority;
    std::vector<uint16_t> m_members;  // per value: the channels in use it belongs to
    std::vector<XGroup> m_group;
    std::vector<Channel> m_channels;  // the channels in use
    std::vector<uint8_t> m_read[kXGroupCount];
    std::vector<int32_t> m_best;  // per node and channel in use
    int32_t m_root = -1;
    const RValue* m_placing = nullptr;
    XGroup m_placingGroup = kXNumber;
};

// The positions of the values in the order the insertion sort leaves them.
std::vector<int32_t> SortedOrder(const RValue* values, int32_t n, bool ascending, double precision) {
    if (n <= kInsertionSortUpTo) {
        std::vector<int32_t> order;
        for (int32_t i = 0; i < n; ++i) {
            size_t j = order.size();
            while (j > 0 && !Stops(DsValue_Compare(&values[order[j - 1]], &values[i], precision), ascending)) --j;
            order.insert(order.begin() + std::ptrdiff_t(j), i);
        }
        return order;
    }
    PlacingTree tree(values, n, ascending, precision);
    for (int32_t i = 0; i < n; ++i) tree.Place(i);
    return tree.Order();
}

// ---- lists that sort by runs ----

// Where the values are reals and booleans whose singles are finite, with a
// tolerance above 0 (and texts, which come after every real, where there
// are no booleans, since a boolean and a text each compare after the other),
// or integers alone, or texts alone, the comparison orders "runs": sorted
// by number (text), a run is a stretch in which each value is equal to the
// one before it or within the tolerance of it. Each value of a run compares
// before each value of every later run. The insertion sort never moves a
// value past one of a run before its own (ascending; after, descending), so
// it leaves the runs in order, each run's values where an insertion sort of
// that run alone, in the list's order, leaves them; and that is the run in
// list order (ascending) or reversed (descending) when all its values are
// equal. False, with the values untouched, for other lists.
bool SortByRuns(RValue* values, int32_t n, bool ascending, double precision, const int32_t* counts) {
    const int32_t numbers = counts[kReal] + counts[kBool], texts = counts[kText];
    const bool integers = counts[kInt32] + counts[kInt64] == n;
    if (!integers && (numbers + texts != n || (counts[kBool] > 0 && texts > 0))) return false;
    if (numbers > 0 && !(precision > 0)) return false;  // with no tolerance a value is not equal to itself
    // The values by key, the list's order within one key: numbers by their
    // single (and texts after them, by their bytes), or integers.
    std::vector<int32_t> order;
    order.reserve(size_t(n));
    std::vector<uint64_t> keyed;  // a key and a position in one word
    if (integers) {
        std::vector<std::pair<int64_t, int32_t>> pairs;
        pairs.reserve(size_t(n));
        for (int32_t i = 0; i < n; ++i)
            pairs.push_back({values[i].Kind() == VALUE_INT32 ? int64_t(values[i].val.v32) : values[i].val.v64, i});
        std::sort(pairs.begin(), pairs.end());
        for (const auto& p : pairs) order.push_back(p.second);
    } else {
        keyed.reserve(size_t(numbers));
        for (int32_t i = 0; i < n; ++i) {
            if (values[i].Kind() == VALUE_STRING) continue;
            if (!std::isfinite(static_cast<float>(values[i].val.real))) return false;
            keyed.push_back(uint64_t(DsValue_SingleKey(values[i].val.real)) << 32 | uint32_t(i));
        }
        std::sort(keyed.begin(), keyed.end());
        for (uint64_t k : keyed) order.push_back(int32_t(k & 0xFFFFFFFFu));
        const size_t firstText = order.size();
        for (int32_t i = 0; i < n; ++i)
            if (values[i].Kind() == VALUE_STRING) order.push_back(i);
        std::stable_sort(order.begin() + std::ptrdiff_t(firstText), order.end(), [values](int32_t a, int32_t b) {
            return std::strcmp(TextOf(&values[a]), TextOf(&values[b])) < 0;
        });
    }
    // Whether the value at order[i] has the key of the one before it, and
    // whether it is joined to it by the tolerance.
    auto sameKey = [&](size_t i) {
        const RValue* a = &values[order[i - 1]];
        const RValue* b = &values[order[i]];
        if (integers) return (a->Kind() == VALUE_INT32 ? int64_t(a->val.v32) : a->val.v64) ==
                             (b->Kind() == VALUE_INT32 ? int64_t(b->val.v32) : b->val.v64);
        if (i < keyed.size()) return (keyed[i - 1] >> 32) == (keyed[i] >> 32);
        return i > keyed.size() && std::strcmp(TextOf(a), TextOf(b)) == 0;
    };
    auto joined = [&](size_t i) {
        return !integers && i < keyed.size() &&
               DsValue_Compare(&values[order[i - 1]], &values[order[i]], precision) == 0;
    };
    struct Run {
        size_t first, end;
        bool equal;
    };
    std::vector<Run> runs;
    for (size_t i = 0; i < order.size(); ++i) {
        const bool same = i > 0 && sameKey(i);
        if (same || (i > 0 && joined(i))) {
            runs.back().end = i + 1;
            runs.back().equal = runs.back().equal && same;
        } else {
            runs.push_back({i, i + 1, true});
        }
    }
    std::vector<int32_t> sorted;
    sorted.reserve(order.size());
    std::vector<RValue> run;
    for (size_t r = 0; r < runs.size(); ++r) {
        const Run& at = runs[ascending ? r : runs.size() - 1 - r];
        auto from = order.begin() + std::ptrdiff_t(at.first), to = order.begin() + std::ptrdiff_t(at.end);
        if (at.equal) {
            if (ascending) sorted.insert(sorted.end(), from, to);
            else sorted.insert(sorted.end(), std::make_reverse_iterator(to), std::make_reverse_iterator(from));
            continue;
        }
        std::vector<int32_t> members(from, to);
        std::sort(members.begin(), members.end());
        run.clear();
        for (int32_t i : members) run.push_back(values[i]);
        for (int32_t i : SortedOrder(run.data(), int32_t(run.size()), ascending, precision)) sorted.push_back(members[size_t(i)]);
    }
    Permute(values, sorted);
    return true;
}

}  // namespace

void DsList_SortValues(RValue* values, int32_t n, bool ascending, double precision) {
    if (n < 2) return;
    int32_t counts[kClassCount] = {};
    for (int32_t i = 0; i < n; ++i) ++counts[ClassOf(&values[i])];
    if (SortByRuns(values, n, ascending, precision, counts)) return;
    Permute(values, SortedOrder(values, n, ascending, precision));
}
