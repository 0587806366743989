// The named-variable store of one script-visible object: a map from a key
// (a variable id, a name, or any value) to a value, walked in two orders.
// The object runtime lists properties in the order they were added; saved
// games, copies and dumps walk the 64 buckets of a chained hash (bucket =
// hash & 63, bucket 0 first, each bucket newest first). Both orders follow
// from the order of addition alone, so the list keeps only that one, doubly
// linked, and derives the bucket order when it is walked. A list of more
// than a few entries also keeps an index by hash, so that finding, adding
// and removing an entry cost the same at ten entries and at a million.
// Nodes are recycled through one free list shared by every list. Most
// objects (instances above all) never hold a named variable and pay for
// nothing but the list's own fields.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class IBuffer;
struct CVariableListIndex;

struct CVariableListNode {
    // In a list: the node added before this one; on the free list: the next free node.
    CVariableListNode* link;
    CVariableListNode* newer;  // the node added after this one; null for the newest
    RValue key;
    RValue value;
    int32_t hash;  // bucket = hash & 63
};

class CVariableList {
public:
    static constexpr int32_t kBuckets = 64;

    CVariableList();
    virtual ~CVariableList();
    CVariableList(const CVariableList&) = delete;
    CVariableList& operator=(const CVariableList&) = delete;

    void Clear();

    // Fresh nodes (from the free list when it has one), not yet linked.
    static CVariableListNode* AllocNodeById(int32_t id);
    static CVariableListNode* AllocNodeByName(const char* name);
    static CVariableListNode* AllocNodeByValue(const RValue* key);
    // The node becomes the newest. A key already present is not looked for:
    // finds then meet the newer of the two.
    void LinkNode(CVariableListNode* node);

    CVariableListNode* FindById(int32_t id) const;
    bool ContainsId(int32_t id) const { return FindById(id) != nullptr; }
    CVariableListNode* FindByName(const char* name) const;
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
    // bucket order; each bucket's order comes out reversed.
    void CopyFrom(const CVariableList& other);

    // Saved games: count, then per node (bucket order) its name and its value.
    void Save(IBuffer* buffer) const;
    // False on a truncated or malformed record; what was read stays.
    bool Load(IBuffer* buffer);

    // One line per node (bucket order): its name (or key) and value.
    void Dump(struct tagIConsole* console) const;

    int32_t Count() const { return m_count; }
    // The order of addition, newest first (follow link); order does not
    // matter to the collector's walks, which take this one.
    CVariableListNode* LastAdded() const { return m_lastAdded; }

private:
    void FreeNodes();
    void IndexNode(CVariableListNode* node);
    void RebuildIndex(uint32_t slots);

    CVariableListNode* m_lastAdded;
    CVariableListIndex* m_index;  // null while the list is small
    int32_t m_count;
};

// Walks a list in bucket order: bucket 0 to 63, each bucket newest first.
// The order is taken when the walk starts; the list must not change during it.
class CVariableListIterator {
public:
    explicit CVariableListIterator(const CVariableList& list);
    ~CVariableListIterator();
    CVariableListIterator(const CVariableListIterator&) = delete;
    CVariableListIterator& operator=(const CVariableListIterator&) = delete;
    CVariableListNode* Current() const { return m_position < m_count ? m_order[m_position] : nullptr; }
    CVariableListNode* Next() {
        if (m_position < m_count) ++m_position;
        return Current();
    }

private:
    static constexpr int32_t kInline = 16;
    CVariableListNode** m_order;
    int32_t m_count;
    int32_t m_position;
    CVariableListNode* m_inline[kInline];
};

// Gives the shared free list's nodes, and the key strings names share, back
// to the heap (game end, tests).
void VariableList_FreeNodePool();
