// The named-variable store of one script-visible object: a 64-bucket
// chained hash from a key (a variable id, a name, or any value) to a value.
// Nodes are recycled through one free list shared by every list. Most
// objects (instances above all) never hold a named variable, so the bucket
// array is made with the first node and kept, once made, until the list goes.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class IBuffer;

struct CVariableListNode {
    CVariableListNode* next;  // next node of the same bucket
    // In a list: the node added before this one; on the free list: the next free node.
    CVariableListNode* link;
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
    void LinkNode(CVariableListNode* node);

    CVariableListNode* FindById(int32_t id) const;
    bool ContainsId(int32_t id) const { return FindById(id) != nullptr; }
    CVariableListNode* FindByName(const char* name) const;
    CVariableListNode* FindByKey(const RValue* key) const;

    // False when the id has no node and unset variables read as the marker
    // 12345678.9 (a game option); otherwise out is the value, or real 0.
    bool GetById(int32_t id, int32_t arrayIndex, RValue* out);
    void SetById(int32_t id, int32_t arrayIndex, const RValue* value);

    void RemoveNode(CVariableListNode* node);
    // Clears this list and links a copy of each node of other; each
    // bucket's order comes out reversed.
    void CopyFrom(const CVariableList& other);

    // Saved games: count, then per node its name and its value.
    void Save(IBuffer* buffer) const;
    // False on a truncated or malformed record; what was read stays.
    bool Load(IBuffer* buffer);

    // One line per node: its name (or key) and value.
    void Dump(struct tagIConsole* console) const;

    int32_t Count() const { return m_count; }
    CVariableListNode* Bucket(int32_t i) const { return m_buckets ? m_buckets[i] : nullptr; }
    CVariableListNode* LastAdded() const { return m_lastAdded; }

private:
    void FreeNodes();

    CVariableListNode* BucketFor(int32_t hash) const { return m_buckets ? m_buckets[hash & (kBuckets - 1)] : nullptr; }

    CVariableListNode** m_buckets;  // kBuckets heads, or null before the first node
    CVariableListNode* m_lastAdded;
    int32_t m_count;
};

// Walks a list bucket 0 to 63, each chain from its head (newest first).
class CVariableListIterator {
public:
    explicit CVariableListIterator(const CVariableList& list);
    CVariableListNode* Current() const { return m_node; }
    CVariableListNode* Next();

private:
    const CVariableList& m_list;
    CVariableListNode* m_node;
    int32_t m_bucket;
};

// Gives the shared free list's nodes back to the heap (game end, tests).
void VariableList_FreeNodePool();
