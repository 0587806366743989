// The lookup tables of a map's bigger entry lists: from a 32-bit number (a
// key's hash, or a bucket's number) to an entry. Open addressing with
// linear probing and backward-shift deletion; no tombstones.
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
    // One probe each: the target stored for the hash, storing the given one
    // when there is none (and answering null); or the given target stored
    // in any case, answering the one it replaced (null when none).
    void* FindOrInsert(uint32_t hash, void* target);
    void* Exchange(uint32_t hash, void* target);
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
    // The slot holding the hash, or the empty slot where it would go (the
    // index grown first so that one is left).
    Slot* Place(uint32_t hash);
    void Grow();

    Slot* m_slots = nullptr;
    uint32_t m_mask = 0;
    uint32_t m_shift = 32;
    int32_t m_count = 0;
};
