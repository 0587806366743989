// The named-variable store of one script-visible object: a map from a key
// (a variable id, a name, or any value) to a value, in one order that every
// walk takes: for-in, Object.keys and JSON.stringify of the object runtime,
// saved games, copies and dumps. That order is a 64-bucket chained hash's
// (bucket = hash & 63, bucket 0 first, each bucket newest first), after, in
// a list of the object runtime's own objects, the names that stand for a
// cell of the object (a name with an instance slot of 2 or more), by slot:
// such an object keeps only its two fixed cells, and its other would-be
// cells sit here where a walk over cells would have met them.
//
// The list keeps its nodes in that order, doubly linked, so a walk steps
// from node to node. A list of eight nodes or more also keeps an index by
// hash, and one of 64 or more the first node of each bucket, so that
// finding, adding and removing a node cost the same at ten nodes and at a
// million; a walk costs a step a node. Names that are whole numbers ("0",
// "1", ...: the integer keys of a script's objects) sit, while the numbers
// stay dense (below twice the list's count), in a table by number instead
// of the index: finding one reads the entry at its number, where the index
// reads a slot at a random place of a table as big as the list, and adding
// one grows no index, so a million such keys cost what a thousand do. A walk
// that the list's owner may change meanwhile holds a CVariableListCursor:
// a node removed under it moves it on to the node after.
//
// What a list costs: its fields (24 bytes, kept in its object) and 56
// bytes a node (nodes come from shared slabs and go back to one free list,
// not to the heap, while the game runs); from eight nodes on an index of 11
// to 21 bytes a node (a table at most three quarters full), and once the
// index is made for 64 nodes or more (at about a hundred) 528 bytes of
// bucket heads; keys 0 to n - 1 that are whole numbers cost 8 to 16 bytes
// a key in place of the index's (their table's entries, up to a power of
// two). A name that recurs shares one key string; a distinct name costs
// its string besides (about 48 bytes for a short one), except the name of
// a whole number below 16,777,216, whose string every list shares (40
// bytes once per number, made 256 numbers at a time).
//
// An object of the object runtime with n properties whose names recur
// (QBObjectBase.h has its record) therefore costs 133 + 56 n bytes up to
// seven properties and about 133 + 72 n + 528 from a hundred on: an empty
// object 133 bytes, {a: 1} 190, four properties 361, as a game that keeps
// 300,000 of them measures it.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class IBuffer;
struct CVariableListIndex;

struct CVariableListNode {
    // In a list: the next node in the list's order; on the free list: the next free node.
    CVariableListNode* next;
    CVariableListNode* prev;  // the node before, null for the first
    RValue key;
    RValue value;
    int32_t hash;  // bucket = hash & 63
    int32_t slot;  // the cell slot a name stands for (first in the order), -1 for none
};

class CVariableList {
public:
    static constexpr int32_t kBuckets = 64;

    CVariableList();
    ~CVariableList();
    CVariableList(const CVariableList&) = delete;
    CVariableList& operator=(const CVariableList&) = delete;

    void Clear();
    // An empty list of one of the object runtime's objects, which keep no
    // cell for a name with an instance slot: such names come first, by slot.
    void PutSlotNamesFirst(bool on) { m_slotNamesFirst = on; }

    // Fresh nodes (from the free list when it has one), not yet linked.
    static CVariableListNode* AllocNodeById(int32_t id);
    static CVariableListNode* AllocNodeByName(const char* name);
    static CVariableListNode* AllocNodeByValue(const RValue* key);
    // The node becomes the newest of its bucket. A key already present is
    // not looked for: finds then meet the newer of the two.
    void LinkNode(CVariableListNode* node);
    // The node becomes the oldest of its bucket, as though it had been
    // linked before every node the list holds (entries an object is made
    // with, made later).
    void LinkNodeAsOldest(CVariableListNode* node);

    CVariableListNode* FindById(int32_t id) const;
    bool ContainsId(int32_t id) const { return FindById(id) != nullptr; }
    CVariableListNode* FindByName(const char* name) const;
    // The same, with the name's hash (NameHash) already known.
    CVariableListNode* FindByName(const char* name, int32_t hash) const;
    static int32_t NameHash(const char* name);
    CVariableListNode* FindByKey(const RValue* key) const;

    // False when the id has no node and unset variables read as the marker
    // 12345678.9 (a game option); otherwise out is the value, or real 0.
    bool GetById(int32_t id, int32_t arrayIndex, RValue* out);
    void SetById(int32_t id, int32_t arrayIndex, const RValue* value);

    // Takes the node out of the list (key and value kept); the caller links
    // it again or releases it.
    void UnlinkNode(CVariableListNode* node);
    void RemoveNode(CVariableListNode* node);
    // Clears this list and links a copy of each node of other in other's
    // order; each bucket's order comes out reversed.
    void CopyFrom(const CVariableList& other);

    // Saved games: count, then per node (in order) its name and its value.
    void Save(IBuffer* buffer) const;
    // False on a truncated or malformed record; what was read stays.
    bool Load(IBuffer* buffer);

    // One line per node (in order): its name (or key) and value.
    void Dump(struct tagIConsole* console) const;

    int32_t Count() const { return m_count; }
    // The first node of the order; follow next.
    CVariableListNode* First() const { return m_first; }
    // The first node after the names that stand for cells (null for none).
    CVariableListNode* FirstInBuckets() const;
    // The first node of one bucket (its newest), null when it has none.
    CVariableListNode* FirstInBucket(int32_t bucket) const;
    // The first node of a bucket after `bucket` (null for none).
    CVariableListNode* FirstAfterBucket(int32_t bucket) const;

private:
    void FreeNodes();
    void RebuildIndex(uint32_t size);
    void MakeBuckets();
    void PlaceNode(CVariableListNode* node, bool oldest);
    void Linked(CVariableListNode* node, bool oldest);
    void SetSlot(CVariableListNode* node) const;
    void InsertBefore(CVariableListNode* node, CVariableListNode* at, CVariableListNode* last);

    CVariableListNode* m_first;
    CVariableListIndex* m_index;  // null while the list is small
    int32_t m_count;
    bool m_slotNamesFirst;
};

// A position in a list that survives changes to it: the next node a walk
// gives. Removing that node moves the cursor on as leaving it would;
// clearing or destroying the list ends the walk. Cursors are few (one per
// walk going on), so a removal asks each of them.
//
// Its owner may say that some buckets end in entries the list does not
// hold (tails: bit b for bucket b), which a walk over the real object meets
// after the bucket's nodes; the cursor then rests in such a tail, and the
// owner gives its entries and moves on with LeaveTail.
class CVariableListCursor {
public:
    CVariableListCursor() = default;
    ~CVariableListCursor() { Stop(); }
    CVariableListCursor(const CVariableListCursor&) = delete;
    CVariableListCursor& operator=(const CVariableListCursor&) = delete;

    void Start(const CVariableList* list, CVariableListNode* at);
    // At the first node after the names that stand for cells, or at a tail
    // before it (set the tails first).
    void StartInBuckets(const CVariableList* list, uint64_t tails);
    void Stop();
    CVariableListNode* Node() const { return m_node; }
    // The node it was at, moving on to what comes after it.
    CVariableListNode* Take();
    void SetTails(uint64_t tails) { m_tails = tails; }
    // The bucket whose tail it rests in (its entry TailAt), -1 at a node or the end.
    int32_t TailBucket() const { return m_tailBucket; }
    int32_t TailAt() const { return m_tailAt; }
    void NextInTail() { ++m_tailAt; }
    // From the end of the tail it rests in to what comes after it.
    void LeaveTail();
    // Rests at a node, or at an entry of a bucket's tail, after all.
    void MoveTo(CVariableListNode* node) {
        m_node = node;
        m_tailBucket = -1;
    }
    void MoveToTail(int32_t bucket, int32_t at) {
        m_node = nullptr;
        m_tailBucket = bucket;
        m_tailAt = at;
    }

private:
    friend class CVariableList;
    void MoveOnFrom(const CVariableListNode* node);
    void GoAfterBucket(int32_t bucket);
    const CVariableList* m_list = nullptr;
    CVariableListNode* m_node = nullptr;
    CVariableListCursor* m_older = nullptr;
    CVariableListCursor* m_newer = nullptr;
    uint64_t m_tails = 0;
    int32_t m_tailBucket = -1;
    int32_t m_tailAt = 0;
    bool m_started = false;
};

// Gives the free list's slabs, and the key strings names share, back to the
// heap (game end, tests): every slab whose nodes are all free.
void VariableList_FreeNodePool();
