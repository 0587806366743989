/*
 * Maps 32-bit numbers to non-null pointers in one power-of-two array of slots, where a null target
 * marks a slot as empty. Lookups go through Locate, while FindOrInsert and Exchange share Place,
 * which finds or makes room in a single probe. Grow rebuilds the table through Insert, and Remove
 * closes the gaps it makes, so a probe may stop at the first empty slot.
 */
#include "Files/Support/DS_MapIndex.h"

#include "Platform/MemoryManager.h"

int32_t DsHashIndex::Locate(uint32_t hash) const {
    if (m_slots == nullptr) return -1;
    for (uint32_t i = Home(hash);; i = (i + 1) & m_mask) {
        if (m_slots[i].target == nullptr) return -1;
        if (m_slots[i].hash == hash) return static_cast<int32_t>(i);
    }
}

void* DsHashIndex::Find(uint32_t hash) const {
    int32_t i = Locate(hash);
    return i < 0 ? nullptr : m_slots[i].target;
}

void DsHashIndex::Grow() {
    Slot* old = m_slots;
    uint32_t oldSize = m_slots != nullptr ? m_mask + 1 : 0;
    uint32_t size = oldSize != 0 ? oldSize * 2 : 16;
    m_slots = static_cast<Slot*>(MEM_ALLOC_CLEAR(sizeof(Slot) * size));
    m_mask = size - 1;
    // The shift keeps as many top bits of the product as the mask has: 16 slots halve four times,
    // giving 28, so Home yields 0 to 15.
    m_shift = 32;
    for (uint32_t s = size; s > 1; s >>= 1) --m_shift;
    // Insert counts each entry again. The doubled table has room for them all, so these calls
    // never grow it in turn.
    m_count = 0;
    for (uint32_t i = 0; i < oldSize; ++i) {
        if (old[i].target != nullptr) Insert(old[i].hash, old[i].target);
    }
    MEM_FREE(old);
}

// Does not look for the hash first: a duplicate would take a second slot.
void DsHashIndex::Insert(uint32_t hash, void* target) {
    // At most half full, so every probe sequence meets an empty slot.
    if (m_slots == nullptr || static_cast<uint32_t>(m_count + 1) * 2 > m_mask + 1) Grow();
    uint32_t i = Home(hash);
    while (m_slots[i].target != nullptr) i = (i + 1) & m_mask;
    m_slots[i] = Slot{hash, target};
    ++m_count;
}

DsHashIndex::Slot* DsHashIndex::Place(uint32_t hash) {
    // Sixteen slots hold eight entries; a ninth gives 18 > 16 and doubles them.
    if (m_slots == nullptr || static_cast<uint32_t>(m_count + 1) * 2 > m_mask + 1) Grow();
    uint32_t i = Home(hash);
    while (m_slots[i].target != nullptr && m_slots[i].hash != hash) i = (i + 1) & m_mask;
    return &m_slots[i];
}

void* DsHashIndex::FindOrInsert(uint32_t hash, void* target) {
    Slot* slot = Place(hash);
    if (slot->target != nullptr) return slot->target;
    *slot = Slot{hash, target};
    ++m_count;
    return nullptr;
}

void* DsHashIndex::Exchange(uint32_t hash, void* target) {
    Slot* slot = Place(hash);
    void* previous = slot->target;
    if (previous == nullptr) ++m_count;
    *slot = Slot{hash, target};
    return previous;
}

void DsHashIndex::Replace(uint32_t hash, void* target) {
    int32_t i = Locate(hash);
    if (i >= 0) m_slots[i].target = target;
}

void DsHashIndex::Remove(uint32_t hash) {
    int32_t found = Locate(hash);
    if (found < 0) return;
    // Backward shift: later members of the probe run move into the hole
    // when the hole lies between their home and their slot.
    uint32_t hole = static_cast<uint32_t>(found);
    for (uint32_t i = (hole + 1) & m_mask; m_slots[i].target != nullptr; i = (i + 1) & m_mask) {
        uint32_t home = Home(m_slots[i].hash);
        // With 16 slots, hole 15 and an entry at 0 whose home is 14, 2 >= 1 moves it; with home 0,
        // 0 >= 1 fails and it stays reachable where it is.
        if (((i - home) & m_mask) >= ((i - hole) & m_mask)) {
            m_slots[hole] = m_slots[i];
            hole = i;
        }
    }
    m_slots[hole] = Slot{0, nullptr};
    --m_count;
}

void DsHashIndex::Clear() {
    MEM_FREE(m_slots);
    m_slots = nullptr;
    m_mask = 0;
    // A shift by 32 is undefined for 32 bits, so Home may run only after the null check on the
    // slots.
    m_shift = 32;
    m_count = 0;
}

void DsHashIndex::Swap(DsHashIndex& other) {
    Slot* s = m_slots;
    m_slots = other.m_slots;
    other.m_slots = s;
    uint32_t mask = m_mask, shift = m_shift;
    int32_t count = m_count;
    m_mask = other.m_mask;
    m_shift = other.m_shift;
    m_count = other.m_count;
    other.m_mask = mask;
    other.m_shift = shift;
    other.m_count = count;
}
