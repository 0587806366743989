// CInstanceList: a room's list of instances, linked through the instances'
// next and previous links. The active list is kept in ascending depth, each
// instance placed after every member of equal or smaller recorded depth;
// the deactivated list is in arrival order (appended).
//
// Cost: a walk follows the links. Beside them the list keeps the first and
// last member of each depth, so a placement by depth costs O(log d) for the
// d depths present, and a removal O(1) plus that; each instance knows the
// list that holds it. While the list holds a member out of depth order (an
// appended one, a depth that is not a number) that index is given up and a
// placement walks, with the same result. The live members (neither marked
// nor deactivated) are counted as they come, go and change, and the n-th of
// them in list order is found in O(log n) by a counted sequence
// (CountedSequence.h) made on the first such question and kept from then on;
// it holds each member's id, so a member's new id is told to the list.
#pragma once

#include <cstdint>

class CInstance;
class InstanceOrder;
struct DepthIndex;

struct CInstanceList {
    CInstance* head = nullptr;
    CInstance* tail = nullptr;
    int32_t count = 0;

    CInstanceList() = default;
    ~CInstanceList();
    // A copy takes the links and the count of live members, not the indexes,
    // which are made again when next needed.
    CInstanceList(const CInstanceList& other)
        : head(other.head), tail(other.tail), count(other.count), m_liveCount(other.m_liveCount) {}
    CInstanceList& operator=(const CInstanceList& other);

    // After every member of equal or smaller recorded depth.
    void InsertByDepth(CInstance* instance);
    void Append(CInstance* instance);
    // Whether the instance was a member (and is now unlinked).
    bool Remove(CInstance* instance);
    bool Contains(const CInstance* instance) const;
    // Unlinks every member among items, then places each again by its
    // depth with InsertByDepth, in the items' order. Items that are not
    // members are left alone.
    void Reinsert(CInstance* const* items, int32_t n);

    int32_t LiveCount() const { return m_liveCount; }
    // The id of the n-th live member (from 0) in list order into id; false
    // when there is none.
    bool NthLive(int32_t n, int32_t& id);
    // A member's marked or deactivated flag changed (Instance.cpp's setters).
    void LivenessChanged(CInstance* member, bool live);
    // A member's id changed (CInstance::SetId).
    void IdChanged(CInstance* member);

private:
    DepthIndex* m_index = nullptr;
    InstanceOrder* m_order = nullptr;
    int32_t m_liveCount = 0;

    bool BuildIndex();
    void BuildOrder();
    void DropIndex();
    void Link(CInstance* at, CInstance* instance);
    void Unlink(CInstance* instance);
};
