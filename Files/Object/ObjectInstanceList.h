// ObjectInstanceList: an object's list of its instances (its own, or its
// own and every descendant's), in the order they joined it: each new one is
// appended at the tail, and a walk goes from First() along the nodes' next
// links.
//
// Cost: appending O(1); removing an instance O(k) for the k lists it is in
// (its object's two and each ancestor's), because every instance keeps a
// chain of its own nodes; the live members (neither marked nor deactivated)
// are counted as they come, go and change; the n-th live member is found in
// O(log n) by a counted sequence (CountedSequence.h) made on the first such
// question and kept from then on, which holds each member's id (told when
// it changes). Removal takes the first node holding the instance, as a walk
// from the head would find it.
#pragma once

#include <cstdint>

class CInstance;
class NodeOrder;
class ObjectInstanceList;
struct CountedChunk;

struct ObjectListNode {
    ObjectListNode* next;
    ObjectListNode* prev;
    CInstance* item;
    ObjectInstanceList* list;
    ObjectListNode* nextOfItem;  // the item's next node, in any list
    uint64_t sequence;           // grows along the list
    CountedChunk* orderChunk;    // its place in the list's counted order
};

class ObjectInstanceList {
public:
    using Node = ObjectListNode;

    ObjectInstanceList() = default;
    ~ObjectInstanceList() { Clear(); }
    ObjectInstanceList(const ObjectInstanceList&) = delete;
    ObjectInstanceList& operator=(const ObjectInstanceList&) = delete;

    Node* Add(CInstance* item);
    // Unlinks the first node holding item; false when none does.
    bool Remove(const CInstance* item);
    // Releases every node; the items stay.
    void Clear();

    Node* First() const { return m_head; }
    Node* Last() const { return m_tail; }
    int32_t Count() const { return m_count; }
    // Whether a node of this list holds item: O(k), by the item's own nodes.
    bool Holds(const CInstance* item) const;
    int32_t LiveCount() const { return m_liveCount; }
    // The id of the n-th live member (from 0) in list order into id; false
    // when there is none.
    bool NthLive(int32_t n, int32_t& id);

    // An instance's marked or deactivated flag changed: every list that
    // holds it counts again (Instance.cpp's setters call this).
    static void LivenessChanged(CInstance* item, bool live);
    // An instance's id changed: every list that holds it takes the new one.
    static void IdChanged(CInstance* item);

private:
    void Unlink(Node* node);

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int32_t m_count = 0;
    int32_t m_liveCount = 0;
    NodeOrder* m_order = nullptr;
};
