#include "Files/Support/DS_PriorityIndex.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <string_view>

#include "Files/Support/DS_Value.h"

namespace {

const uint32_t kKeyMinusInfinity = DsValue_SingleKey(-HUGE_VAL);
const uint32_t kKeyInfinity = DsValue_SingleKey(HUGE_VAL);
constexpr uint32_t kKeyNaN = 0xFFFFFFFFu;

// Past this many pairs the tree grows by doubling.
constexpr int32_t kLeastLeaves = 16;

}  // namespace

bool DsPriority_IsNumber(const RValue* v) { return v->Kind() == VALUE_REAL || v->Kind() == VALUE_BOOL; }

bool DsPriority_ValueNeedsScan(const RValue* v) { return v->Kind() == VALUE_INT32 || v->Kind() == VALUE_INT64; }

// ---- the order of the priorities ----

void DsPriorityOrder::Build(const RValue* priorities, int32_t count) {
    m_size = kLeastLeaves;
    while (m_size <= count) m_size *= 2;
    m_key.assign(size_t(m_size), 0);
    for (int32_t i = 0; i < count; ++i) m_key[size_t(i)] = DsValue_SingleKey(priorities[i].val.real);
    Rebuild(count);
}

void DsPriorityOrder::Rebuild(int32_t count) {
    m_spans.assign(size_t(m_size) * 2, Span{-1, -1});
    for (int32_t i = 0; i < count; ++i) m_spans[size_t(m_size + i)] = Span{i, i};
    for (int32_t node = m_size - 1; node >= 1; --node) Combine(node);
}

void DsPriorityOrder::Drop() {
    m_size = 0;
    m_key = {};
    m_spans = {};
}

// a holds lower positions than b: of equal priorities the first wins.
int32_t DsPriorityOrder::Pick(int32_t a, int32_t b, bool lowest) const {
    if (a < 0) return b;
    if (b < 0) return a;
    const uint32_t ka = m_key[size_t(a)], kb = m_key[size_t(b)];
    return (lowest ? kb < ka : kb > ka) ? b : a;
}

void DsPriorityOrder::Combine(int32_t node) {
    const Span& l = m_spans[size_t(2 * node)];
    const Span& r = m_spans[size_t(2 * node + 1)];
    m_spans[size_t(node)] = Span{Pick(l.least, r.least, true), Pick(l.most, r.most, false)};
}

void DsPriorityOrder::Set(int32_t position, const RValue* priority, int32_t count) {
    if (position >= m_size) {
        m_size *= 2;  // the keys stay; the nodes are made again
        m_key.resize(size_t(m_size), 0);
        Rebuild(count - 1);
    }
    m_key[size_t(position)] = DsValue_SingleKey(priority->val.real);
    Place(position, position);
}

void DsPriorityOrder::RemoveLast(int32_t count) { Place(count, -1); }

void DsPriorityOrder::Place(int32_t position, int32_t held) {
    m_spans[size_t(m_size + position)] = Span{held, held};
    for (int32_t node = (m_size + position) / 2; node >= 1; node /= 2) Combine(node);
}

// The first position of the least (greatest) priority in [lo, hi).
int32_t DsPriorityOrder::Extreme(int32_t lo, int32_t hi, bool lowest) const {
    int32_t left = -1, right = -1;
    for (int32_t l = lo + m_size, r = hi + m_size; l < r; l /= 2, r /= 2) {
        if (l & 1) left = Pick(left, At(l++, lowest), lowest);
        if (r & 1) right = Pick(At(--r, lowest), right, lowest);
    }
    return Pick(left, right, lowest);
}

// The first (or last) position in [lo, hi) of a subtree for which holds(node)
// is true, holds being true of a node when it is of either child.
template <typename Holds>
int32_t DsPriorityOrder::FirstWhere(int32_t lo, int32_t hi, bool last, const Holds& holds) const {
    int32_t nodes[64], tail[32];
    int32_t n = 0, t = 0;
    for (int32_t l = lo + m_size, r = hi + m_size; l < r; l /= 2, r /= 2) {
        if (l & 1) nodes[n++] = l++;
        if (r & 1) tail[t++] = --r;
    }
    while (t > 0) nodes[n++] = tail[--t];
    for (int32_t k = 0; k < n; ++k) {
        int32_t node = nodes[last ? n - 1 - k : k];
        if (!holds(node)) continue;
        while (node < m_size) {
            const int32_t near = last ? 2 * node + 1 : 2 * node;
            node = holds(near) ? near : (last ? 2 * node : 2 * node + 1);
        }
        return node - m_size;
    }
    return -1;
}

// The scan from start over finite priorities (and, for the minimum, NaN
// ones, which never compare before anything, and +infinity). The positions
// the scan passes through are among those of new least priorities
// ("records"), and it moves to every record whose priority compares before
// the previous record's, as that is at most the best one's then. Two walks
// find the scan's last move, a step of each in turn: one follows the scan
// from the start, each step the first later position that compares before
// the best one (a descent of the tree); the other goes back over the
// records from the last one (the first position of the least priority)
// while each is joined to the one before it by the tolerance, and the
// record it stops at is surely reached, so the scan is followed on from
// there. The first walk is short where the tolerance joins the priorities,
// the second where it does not. Where both are long (many priorities,
// spread wider than the tolerance, each joined to the next) the plain scan
// costs less, and answers.
int32_t DsPriorityOrder::FollowScan(const RValue* priorities, int32_t start, int32_t count, bool lowest,
                                    double precision) const {
    auto beats = [&](int32_t y, int32_t x) {
        const int32_t c = DsValue_Compare(&priorities[y], &priorities[x], precision);
        return lowest ? c < 0 : c > 0;
    };
    // A priority that compares before (after) another has a lower (higher)
    // single here: the keys rule out most subtrees before a comparison.
    auto following = [&](int32_t best) {
        const uint32_t bound = m_key[size_t(best)];
        return FirstWhere(best + 1, count, false, [&](int32_t node) {
            const int32_t i = At(node, lowest);
            return i >= 0 && (lowest ? m_key[size_t(i)] < bound : m_key[size_t(i)] > bound) && beats(i, best);
        });
    };
    // The plain scan, on from a position it moves to.
    auto scanFrom = [&](int32_t best) {
        for (int32_t i = best + 1; i < count; ++i)
            if (beats(i, best)) best = i;
        return best;
    };
    int32_t budget = 32 + count / 256;
    int32_t record = Extreme(start, count, lowest);
    int32_t best = start;
    while (record != start) {
        const int32_t before = Extreme(start, record, lowest);
        if (beats(record, before)) break;
        record = before;
        const int32_t next = following(best);
        if (next < 0) return best;
        best = next;
        if (--budget < 0) return scanFrom(best);
    }
    for (best = std::max(best, record);;) {
        const int32_t next = following(best);
        if (next < 0) return best;
        best = next;
        if (--budget < 0) return scanFrom(best);
    }
}

// The scan's choices that need no tolerance: for the minimum, a NaN first
// priority is never left (nothing compares before it); with no tolerance the
// minimum is the first least priority and the maximum the last greatest
// (each pair compares after one equal to it). For the maximum, everything
// compares after a NaN or -infinity best and a NaN compares after
// everything, so the scan starts afresh after the last NaN and after a run
// of -infinity; +infinity compares after every finite priority and after
// itself, so the last +infinity wins.
int32_t DsPriorityOrder::Best(const RValue* priorities, int32_t count, bool lowest, double precision) const {
    const bool tolerance = precision > 0;
    if (lowest) {
        if (m_key[0] == kKeyNaN) return 0;
        return tolerance ? FollowScan(priorities, 0, count, true, precision) : Extreme(0, count, true);
    }
    auto mostAtLeast = [this](uint32_t key) {
        return [this, key](int32_t node) {
            const int32_t i = At(node, false);
            return i >= 0 && m_key[size_t(i)] >= key;
        };
    };
    int32_t start = 0;
    const int32_t nan = FirstWhere(0, count, true, mostAtLeast(kKeyNaN));
    if (nan == count - 1) return nan;
    if (nan >= 0) start = nan + 1;
    if (!tolerance) return FirstWhere(start, count, true, mostAtLeast(m_key[size_t(Extreme(start, count, false))]));
    const int32_t finite = FirstWhere(start, count, false, mostAtLeast(kKeyMinusInfinity + 1));
    if (finite < 0) return count - 1;
    const int32_t infinity = FirstWhere(finite, count, true, mostAtLeast(kKeyInfinity));
    if (infinity >= 0) return infinity;
    return FollowScan(priorities, finite, count, false, precision);
}

// ---- where the values are ----

namespace {

constexpr uint64_t kPositionBits = 0xFFFFFFFFu;

std::string_view TextOf(const RValue* v) {
    const char* text = v->val.str->text;
    return text != nullptr ? std::string_view(text, std::strlen(text)) : std::string_view();
}

uint64_t Entry(uint32_t key, int32_t position) { return uint64_t(key) << 32 | uint32_t(position); }

// The set a stored value is found in, with its key; null for values no
// search matches by ordering (or at all).
std::set<uint64_t>* SetOf(const RValue* v, std::set<uint64_t>& numbers, std::set<uint64_t>& texts, uint32_t* key) {
    if (DsPriority_IsNumber(v)) {
        if (!std::isfinite(static_cast<float>(v->val.real))) return nullptr;  // compares equal to nothing
        *key = DsValue_SingleKey(v->val.real);
        return &numbers;
    }
    if (v->Kind() == VALUE_STRING && v->val.str != nullptr) {
        *key = static_cast<uint32_t>(std::hash<std::string_view>()(TextOf(v)));
        return &texts;
    }
    return nullptr;
}

}  // namespace

void DsPriorityValues::Build(const RValue* values, int32_t count) {
    Drop();
    m_built = true;
    for (int32_t i = 0; i < count; ++i) Insert(i, &values[i]);
}

void DsPriorityValues::Drop() {
    m_built = false;
    m_numbers.clear();
    m_texts.clear();
}

void DsPriorityValues::Insert(int32_t position, const RValue* value) {
    uint32_t key = 0;
    if (std::set<uint64_t>* set = SetOf(value, m_numbers, m_texts, &key)) set->insert(Entry(key, position));
}

void DsPriorityValues::Erase(int32_t position, const RValue* value) {
    uint32_t key = 0;
    if (std::set<uint64_t>* set = SetOf(value, m_numbers, m_texts, &key)) set->erase(Entry(key, position));
}

// A real or boolean compares equal to the values whose singles lie in one
// run of the single's order around its own (one single, unless the
// tolerance spans several); each single's first position stands for all of
// its values. A text compares equal to the same bytes.
bool DsPriorityValues::Find(const RValue* values, const RValue* value, double precision, int32_t* position) const {
    *position = -1;
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: {
        if (!std::isfinite(static_cast<float>(value->val.real))) return true;
        auto equal = [&](std::set<uint64_t>::const_iterator at) {
            return DsValue_Compare(&values[*at & kPositionBits], value, precision) == 0;
        };
        auto take = [&](std::set<uint64_t>::const_iterator at) {
            const int32_t p = int32_t(*at & kPositionBits);
            if (*position < 0 || p < *position) *position = p;
        };
        const auto from = m_numbers.lower_bound(Entry(DsValue_SingleKey(value->val.real), 0));
        for (auto at = from; at != m_numbers.end() && equal(at);) {
            take(at);
            at = m_numbers.lower_bound(Entry(uint32_t(*at >> 32) + 1, 0));
        }
        for (auto at = from; at != m_numbers.begin();) {
            at = m_numbers.lower_bound(Entry(uint32_t(*std::prev(at) >> 32), 0));
            if (!equal(at)) break;
            take(at);
        }
        return true;
    }
    case VALUE_STRING: {
        if (value->val.str == nullptr) return true;
        const std::string_view text = TextOf(value);
        const uint32_t hash = static_cast<uint32_t>(std::hash<std::string_view>()(text));
        for (auto at = m_texts.lower_bound(Entry(hash, 0)); at != m_texts.end() && uint32_t(*at >> 32) == hash; ++at) {
            if (TextOf(&values[*at & kPositionBits]) == text) {
                *position = int32_t(*at & kPositionBits);
                return true;
            }
        }
        return true;
    }
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
        return false;  // these compare equal to integers, pointers and undefined values: the scan finds them
    default:
        return true;  // arrays, objects and the rest compare equal to nothing
    }
}
