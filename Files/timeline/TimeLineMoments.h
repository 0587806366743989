// The moments of one timeline in the order the game sees them: by index,
// from the earliest time to the latest. Underneath, a counted B+tree:
// leaves hold up to 64 moments in order, and every inner node keeps the
// moment count and the last moment's time of each child. Reading moment i,
// finding the first moment at or after a time, and inserting or removing
// at an index each visit one node per level (three levels at 100,000
// moments), in whatever order the game adds its moments. Memory is the
// moments' own 16 bytes each and up to as much again in nodes not yet full.
//
// A package may list a timeline's moments out of time order. While any
// moment comes before one with a smaller time, the searches walk the
// moments from the first (or the last), as they always have, and answer
// what that walk finds; a timeline whose moments are in order again is
// searched through the tree again.
#pragma once

#include <cstdint>

class CEvent;

struct TimeLineMoment {
    int32_t time;
    // 0 or more: the moment runs this script; otherwise it runs event.
    int32_t script;
    CEvent* event;  // owned by the timeline; null when the moment has no event code
};

class TimeLineMoments {
public:
    TimeLineMoments() = default;
    TimeLineMoments(const TimeLineMoments&) = delete;
    TimeLineMoments& operator=(const TimeLineMoments&) = delete;
    // The moments' events are the owner's to release first.
    ~TimeLineMoments() { Clear(); }

    int32_t Count() const { return m_count; }
    // 0 <= index < Count().
    TimeLineMoment& At(int32_t index);
    const TimeLineMoment& At(int32_t index) const;
    // 0 <= index <= Count(): the moments from index on move up one place.
    void Insert(int32_t index, const TimeLineMoment& moment);
    // 0 <= index < Count(): the later moments move down one place.
    TimeLineMoment Erase(int32_t index);
    // Removes every moment (their events are the owner's).
    void Clear();

    // The first index whose time is x; -1 when none.
    int32_t FindTime(int32_t x) const;
    // The first index whose time is at or above x; Count() when none (a
    // NaN x: none).
    int32_t FirstAtOrAbove(double x) const;
    // The first index whose time is not at or below x; Count() when none
    // (a NaN x: the first moment).
    int32_t FirstNotAtOrBelow(double x) const;
    // The last index whose time is at or below x; -1 when none.
    int32_t LastAtOrBelow(double x) const;

    // Every moment in index order.
    template <typename F>
    void ForEach(F visit) {
        for (int32_t i = 0, n = m_count; i < n; ++i) visit(At(i));
    }

    // No moment comes before one with a smaller time.
    bool InTimeOrder() const { return m_descents == 0; }

private:
    struct Node;
    struct Leaf;
    struct Inner;
    struct Tree;

    // The first index at which above(time) holds, for a test that holds
    // from some index on (the moments in time order); Count() when none.
    template <typename Above>
    int32_t FirstWhere(Above above) const;
    // The same, walking from the first moment, for moments out of order.
    template <typename Match>
    int32_t FirstMatch(Match match) const;
    // Counts a descent for each neighbouring pair whose times fall.
    int32_t DescentsAround(int32_t before, int32_t after) const;

    Node* m_root = nullptr;
    int32_t m_count = 0;
    // Neighbouring pairs whose second time is below the first.
    int32_t m_descents = 0;
};
