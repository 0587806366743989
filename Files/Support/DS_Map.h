// ds_map: a hash map from values to values. The bucket count n is fixed at
// creation (never resized) and a key's bucket is its hash AND (n - 1), so
// only a power of two uses every bucket; each bucket keeps its entries in
// insertion order, and iteration walks bucket 0 upwards, so iteration order
// (ds_map_find_first/next, the text form, the JSON writer) depends on the
// key hashes and the bucket count and is part of what games see.
//
// Only that order needs the buckets, so none is kept that holds no entry:
// the entries form one list in iteration order, the entries of one hash a
// second list within it, and a map of more than a few entries indexes the
// last entry of each bucket in use and the first entry of each hash. A map
// costs what it holds whatever its bucket count: finding, adding and
// deleting a key, and each step of a walk (find_next or find_previous of
// the key the last step gave), take the same time at ten entries and at a
// million, in one bucket or in 4,096; making, emptying and destroying it
// take a step per entry.
// A map paged by position (the debugger's pages) keeps the positions of
// its entries from its first such lookup on (DS_MapPositions.h).
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"
#include "Files/Support/DS_MapIndex.h"
#include "Files/Support/DS_MapPositions.h"

struct DsMapEntry {
    RValue key;
    RValue value;  // may carry a mark; a key never does
};

// The bucket count of a map made without one; it decides the order only.
constexpr int32_t DS_MAP_DEFAULT_BUCKETS = 4096;

// The key hash: CRC-32 (start 0xFFFFFFFF, no final inversion) of a string
// key's text, or of the 8 bytes of any other key's value.
uint32_t DsMap_KeyHash(const RValue* key);

class CDS_Map {
public:
    CDS_Map() : CDS_Map(DS_MAP_DEFAULT_BUCKETS) {}
    // That many buckets as given, any count up to the int range (a map
    // keeps none of them); a count below 1 gives one bucket, whose order
    // is insertion order.
    explicit CDS_Map(int32_t buckets);
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;
    // Clear: marked children are destroyed.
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
    // Appends an entry without looking for the key (the text reader, and
    // the JSON reader once it has looked).
    void Append(const RValue* key, const RValue* value);

    // Iteration order. Next and Previous step from the key's own entry: the
    // entry whose key is the same kind with the same bits (strings by
    // text). A real key that is not in the map is matched by its number, so
    // -0 finds the entry of 0 where the map holds no -0 (NaN finds
    // nothing); any other absent key finds nothing. A key stored more than
    // once (one no lookup finds, such as NaN or a boolean, which every add
    // adds again, or one a text form names twice) steps from the entry the
    // last of these four calls gave when that entry holds it, so a walk
    // visits each entry once; else Next steps past its last entry and
    // Previous before its first, so that a walk ends.
    DsMapEntry* FindFirst() const;
    DsMapEntry* FindLast() const;
    DsMapEntry* FindNext(const RValue* key) const;
    DsMapEntry* FindPrevious(const RValue* key) const;
    // The entry after `entry` in iteration order, or null (native walkers).
    DsMapEntry* Next(const DsMapEntry* entry) const;
    // The entry at that position of the iteration order, or null outside
    // it: a step per entry the first time, O(log n) from then on.
    DsMapEntry* EntryAt(int32_t position) const;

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
    uint32_t BucketOf(const Node* node) const;
    Node* HashFirst(uint32_t hash) const;
    Node* FindNode(const RValue* key, uint32_t hash) const;
    Node* OwnEntry(const RValue* key, bool last) const;
    DsMapEntry* Handed(Node* node) const;
    Node* BucketLast(uint32_t bucket) const;
    Node* LastBelow(uint32_t bucket) const;
    void AppendHashed(const RValue* key, const RValue* value, uint32_t hash);
    void Link(Node* node);
    void Unlink(Node* node);
    void BuildIndexes();

    // The entries in iteration order: by bucket, then insertion order.
    Node* m_first = nullptr;
    Node* m_last = nullptr;
    int32_t m_mask = 0;
    int32_t m_count = 0;
    // Built once the map holds more than a few entries, dropped when it is
    // emptied: from a hash to the first entry with it, and from a bucket in
    // use to its last entry. Smaller maps walk their list instead.
    DsHashIndex m_firstOfHash;
    DsHashIndex m_lastOfBucket;
    // Made by the first EntryAt (most maps are never paged, and a small
    // map would cost several times its entries for it), dropped when the
    // map is emptied.
    mutable DsMapPositions* m_positions = nullptr;
    // The entry the last FindFirst, FindLast, FindNext or FindPrevious gave
    // (null once it is removed): where a walk through a repeated key goes on.
    mutable Node* m_walked = nullptr;
};
