#include "Files/Object/InstanceSlab.h"

#include <cstddef>
#include <cstdint>
#include <new>

#include "Files/Object/Instance.h"
#include "Platform/MemoryManager.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define INSTANCE_SLAB_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(INSTANCE_SLAB_ASAN)
#define INSTANCE_SLAB_ASAN 1
#endif
#ifdef INSTANCE_SLAB_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

struct Slab;

// In front of each instance: its slab, and while the slot is free the
// slab's next free slot. It stays readable when the slot is poisoned.
struct alignas(16) SlotHeader {
    Slab* slab;
    SlotHeader* nextFree;
};

constexpr size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }
static_assert(alignof(CInstance) <= alignof(SlotHeader), "a slot keeps its instance aligned");
// Slots start on cache lines, whole lines apart, so the fields the room
// drawer reads of every instance take the same lines in each (one, for the
// instance's layout; a test holds it to that).
constexpr size_t kLine = 64;
constexpr size_t kSlotSize = RoundUp(sizeof(SlotHeader) + sizeof(CInstance), kLine);
// About 60 KB a slab: few slabs for a large room, and below the size from
// which the C library maps each block on its own.
constexpr int32_t kSlotsPerSlab = 64;

struct Slab {
    void* block;  // the manager block the slab was aligned in
    Slab* previous;  // among the slabs with a free slot, while listed
    Slab* next;
    SlotHeader* freeSlots;  // given back, to be reused first
    int32_t live;
    int32_t untouched;  // the slots from here on were never handed out
    bool listed;
    alignas(kLine) unsigned char slots[kSlotsPerSlab * kSlotSize];
};

// The slabs with a free slot, the latest to get one first.
Slab* g_OpenSlabs = nullptr;
int32_t g_SlabCount = 0;

// A free slot reads as freed memory to the address checker, so that a
// pointer kept to a deleted instance is still caught there.
void Poison(void* p, size_t size) {
#ifdef INSTANCE_SLAB_ASAN
    ASAN_POISON_MEMORY_REGION(p, size);
#else
    (void)p, (void)size;
#endif
}
void Unpoison(void* p, size_t size) {
#ifdef INSTANCE_SLAB_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, size);
#else
    (void)p, (void)size;
#endif
}

void List(Slab* slab) {
    slab->previous = nullptr;
    slab->next = g_OpenSlabs;
    if (g_OpenSlabs) g_OpenSlabs->previous = slab;
    g_OpenSlabs = slab;
    slab->listed = true;
}

void Unlist(Slab* slab) {
    if (slab->previous) slab->previous->next = slab->next;
    else g_OpenSlabs = slab->next;
    if (slab->next) slab->next->previous = slab->previous;
    slab->previous = slab->next = nullptr;
    slab->listed = false;
}

// Not cleared: the constructor sets every field, and the pages of a fresh
// slab are first touched by the instances that use them.
Slab* NewSlab() {
    void* block = MEM_ALLOC(sizeof(Slab) + kLine);
    auto* slab = reinterpret_cast<Slab*>(RoundUp(reinterpret_cast<uintptr_t>(block), kLine));
    slab->block = block;
    slab->freeSlots = nullptr;
    slab->live = 0;
    slab->untouched = 0;
    Poison(slab->slots, sizeof(slab->slots));
    List(slab);
    ++g_SlabCount;
    return slab;
}

SlotHeader* TakeSlot() {
    Slab* slab = g_OpenSlabs ? g_OpenSlabs : NewSlab();
    SlotHeader* slot = slab->freeSlots;
    if (slot) {
        slab->freeSlots = slot->nextFree;
    } else {
        slot = reinterpret_cast<SlotHeader*>(slab->slots + size_t(slab->untouched++) * kSlotSize);
        Unpoison(slot, sizeof(SlotHeader));
        slot->slab = slab;
    }
    slot->nextFree = nullptr;
    if (++slab->live == kSlotsPerSlab) Unlist(slab);
    Unpoison(slot + 1, sizeof(CInstance));
    return slot;
}

}  // namespace

CInstance* InstanceSlab_New(float x, float y, int32_t id, int32_t objectIndex, bool link) {
    SlotHeader* slot = TakeSlot();
    CInstance* instance = new (slot + 1) CInstance(x, y, id, objectIndex, link);
    instance->inSlab = true;
    return instance;
}

void InstanceSlab_Delete(CInstance* instance) {
    if (!instance) return;
    if (!instance->inSlab) {
        MEM_DELETE(instance);
        return;
    }
    SlotHeader* slot = reinterpret_cast<SlotHeader*>(instance) - 1;
    Slab* slab = slot->slab;
    instance->~CInstance();
    Poison(instance, sizeof(CInstance));
    slot->nextFree = slab->freeSlots;
    slab->freeSlots = slot;
    if (--slab->live == 0) {
        // Nothing is kept for later: a game that ends, or a room that
        // empties, gives all of it back.
        if (slab->listed) Unlist(slab);
        Unpoison(slab->slots, sizeof(slab->slots));
        MEM_FREE(slab->block);
        --g_SlabCount;
        return;
    }
    if (!slab->listed) List(slab);
}

int32_t InstanceSlab_Count() { return g_SlabCount; }
