// The indexes under a priority queue's pairs, which stay where the queue
// keeps them (positions 0 to count - 1, the last pair moved into a hole):
// answers the queue's linear scans would give, at a logarithmic cost.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "Files/Code/RValue.h"

// Which pair the queue's minimum or maximum scan picks, for priorities that
// are all reals or booleans. The scan keeps a best position and moves it to
// each later pair whose priority compares before (after) the best one's;
// with a tolerance that is not always the least (greatest) priority, nor
// its first position: each move needs a priority the tolerance does not
// join to the best one. A tree over the positions keeps, for every span,
// the position of its least and of its greatest priority (at single
// precision, as the comparison reads them; the first of equal ones); from
// it the scan's path is retraced, not walked: the best positions the scan
// passes through are the positions where a new least priority appears, and
// the scan reaches every such position whose priority compares before the
// least one ahead of it. So the answer takes a few descents of the tree:
// one, plus one for each priority near the least (greatest) that lies
// within the tolerance of the next, which there is seldom more than one of.
class DsPriorityOrder {
public:
    DsPriorityOrder() = default;
    DsPriorityOrder(const DsPriorityOrder&) = delete;
    DsPriorityOrder& operator=(const DsPriorityOrder&) = delete;

    bool Built() const { return m_size > 0; }
    void Build(const RValue* priorities, int32_t count);
    void Drop();
    // The priority at the position changed; a position at the count is a
    // new last pair, which may grow the tree.
    void Set(int32_t position, const RValue* priority, int32_t count);
    // The last pair (at count) is gone.
    void RemoveLast(int32_t count);
    // The position the scan picks; the queue holds count > 0 pairs.
    int32_t Best(const RValue* priorities, int32_t count, bool lowest, double precision) const;

private:
    struct Span {
        int32_t least, most;  // positions, or -1
    };
    int32_t At(int32_t node, bool lowest) const { return lowest ? m_spans[size_t(node)].least : m_spans[size_t(node)].most; }
    int32_t Pick(int32_t a, int32_t b, bool lowest) const;
    void Combine(int32_t node);
    void Rebuild(int32_t count);
    // The leaf of the position holds that position, or -1.
    void Place(int32_t position, int32_t held);
    int32_t Extreme(int32_t lo, int32_t hi, bool lowest) const;
    template <typename Holds>
    int32_t FirstWhere(int32_t lo, int32_t hi, bool last, const Holds& holds) const;
    int32_t FollowScan(const RValue* priorities, int32_t start, int32_t count, bool lowest, double precision) const;

    int32_t m_size = 0;           // leaves; a power of two
    std::vector<uint32_t> m_key;  // per position: DsValue_SingleKey of its priority
    std::vector<Span> m_spans;    // per tree node: where its least and greatest priorities are
};

// Where a value is among the pairs: the first position whose value compares
// equal to a given one, for the kinds a search can find by ordering (reals
// and booleans by their single, texts by their bytes). The caller scans
// instead while the queue holds values of other kinds that a search could
// match (integers, pointers, undefined, strings without a text).
class DsPriorityValues {
public:
    bool Built() const { return m_built; }
    void Build(const RValue* values, int32_t count);
    void Drop();
    void Insert(int32_t position, const RValue* value);
    void Erase(int32_t position, const RValue* value);
    // The first position, -1 when none; false when the value's kind needs
    // the scan.
    bool Find(const RValue* values, const RValue* value, double precision, int32_t* position) const;

private:
    bool m_built = false;
    // (single's ordered bits, position) of values of real and boolean kind
    // whose single is finite; (text hash, position) of texts.
    std::set<uint64_t> m_numbers;
    std::set<uint64_t> m_texts;
};

// Whether a priority can be ordered by its single (real or boolean).
bool DsPriority_IsNumber(const RValue* v);
// Whether a stored value is one the value index cannot answer for.
bool DsPriority_ValueNeedsScan(const RValue* v);
