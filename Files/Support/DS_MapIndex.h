// A lookup index for big maps: from a key's 32-bit hash to the first entry
// with that hash in iteration order. A map's buckets are fixed at creation
// and keep the iteration order; once its chains grow long, lookups go
// through this index instead of walking a whole bucket. Open addressing
// with linear probing and backward-shift deletion; no tombstones.
#pragma once

#include <cstdint>

class DsHashIndex {
public:
    DsHashIndex() = default;
    DsHashIndex(const DsHashIndex&) = delete;
    DsHashIndex& operator=(const DsHashIndex&) = delete;
    ~DsHashIndex() { Clear(); }

    bool Active() const { return m_slots != nullptr; }
    int32_t Count() const { return m_count; }
    // The target stored for the hash, or null.
    void* Find(uint32_t hash) const;
    // Stores the target for a hash that has none yet.
    void Insert(uint32_t hash, void* target);
    // Replaces the target of a hash that has one.
    void Replace(uint32_t hash, void* target);
    void Remove(uint32_t hash);
    // Frees the slots; the index is inactive until the next Insert.
    void Clear();
    void Swap(DsHashIndex& other);

private:
    struct Slot {
        uint32_t hash;
        void* target;  // null: empty
    };
    uint32_t Home(uint32_t hash) const { return (hash * 2654435761u) >> m_shift; }
    int32_t Locate(uint32_t hash) const;  // the slot holding the hash, or -1
    void Grow();

    Slot* m_slots = nullptr;
    uint32_t m_mask = 0;
    uint32_t m_shift = 32;
    int32_t m_count = 0;
};
