// ds_map: a hash map from values to values. Buckets are a fixed power of
// two chosen at creation (never resized); each bucket keeps its entries in
// insertion order, and iteration walks bucket 0 upwards, so iteration order
// (ds_map_find_first/next, the text form, the JSON writer) depends on the
// key hashes and the bucket count and is part of what games see.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"
#include "Files/Support/DS_MapIndex.h"

struct DsMapEntry {
    RValue key;
    RValue value;  // may carry a mark; a key never does
};

// Every map allocates its bucket heads at creation; 4,096 by default.
constexpr int32_t DS_MAP_DEFAULT_BUCKETS = 4096;
// ds_map_create(n) asks for n buckets: n is rounded up to a power of two
// (so that every bucket is used) and kept within these bounds.
constexpr int32_t DS_MAP_MAX_BUCKETS = 1 << 20;
int32_t DsMap_BucketCountFor(int32_t requested);

// The key hash: CRC-32 (start 0xFFFFFFFF, no final inversion) of a string
// key's text, or of the 8 bytes of any other key's value.
uint32_t DsMap_KeyHash(const RValue* key);

class CDS_Map {
public:
    CDS_Map() : CDS_Map(DS_MAP_DEFAULT_BUCKETS) {}
    explicit CDS_Map(int32_t buckets);
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;
    // Clear (marked children are destroyed), then the buckets are freed.
    ~CDS_Map();

    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    int32_t BucketCount() const { return m_mask + 1; }

    DsMapEntry* Find(const RValue* key) const;
    bool Exists(const RValue* key) const { return Find(key) != nullptr; }
    // First value wins: an existing key is left as it is.
    bool Add(const RValue* key, const RValue* value);
    // previous (when given) receives the old value of a present key, or a
    // copy of the value given for a new key.
    void Set(const RValue* key, const RValue* value, RValue* previous = nullptr);
    // True when the key was present and its value replaced; else it is added.
    bool Replace(const RValue* key, const RValue* value);
    void Delete(const RValue* key);
    bool AddKeyValue(const char* name, double number, const char* text);
    // Appends an entry without looking for the key (the text reader).
    void Append(const RValue* key, const RValue* value);

    // Iteration order. Next and Previous locate the given key by exact
    // identity (same kind, same bits), stepping past every entry of that key,
    // so a loop over FindNext ends even with repeated keys or 0 and -0.
    DsMapEntry* FindFirst() const;
    DsMapEntry* FindLast() const;
    DsMapEntry* FindNext(const RValue* key) const;
    DsMapEntry* FindPrevious(const RValue* key) const;
    // The entry after `entry` in iteration order, or null (native walkers).
    DsMapEntry* Next(const DsMapEntry* entry) const;

    void Copy(const CDS_Map* source);
    // Destroys marked children, then removes every entry.
    void Clear();
    // Removes every entry; marked children stay alive.
    void RemoveAll();
    // Moves the entries of `other` into this map (which must be empty) when
    // both have the same bucket count; `other` is left empty.
    void TakeEntries(CDS_Map* other);

    char* WriteToString() const;
    // False, with the map untouched, when the text is not a map text form.
    bool ReadFromString(const char* text);

private:
    struct Node;
    struct Bucket {
        Node* first;
        Node* last;
    };
    Node* FindNode(const RValue* key, uint32_t hash) const;
    void Link(Node* node);
    void Unlink(Node* node);
    Node* NodeAfter(const Node* node) const;
    Node* NodeBefore(const Node* node) const;

    void IndexAdded(Node* node);
    void IndexRemoving(Node* node);

    Bucket* m_buckets = nullptr;
    int32_t m_mask = 0;
    int32_t m_count = 0;
    // Built once the chains grow long; lookups start at the first entry of
    // the key's hash instead of the head of its bucket.
    DsHashIndex m_index;
};
