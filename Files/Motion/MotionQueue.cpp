/*
 * A first-in, first-out ring of integers held in one file-wide buffer, so two searches must not
 * interleave their use of it. Clear empties the ring and makes the buffer if there is none, Push
 * grows it when the next write position would meet the read position, and Pop takes the oldest
 * item.
 */
#include "Files/Motion/MotionQueue.h"

#include "Platform/MemoryManager.h"

namespace {

struct MotionQueue {
    int32_t* items = nullptr;
    uint32_t capacity = 0;
    uint32_t write = 0;
    uint32_t read = 0;
    uint32_t count = 0;
};
MotionQueue g_MotionQueue;

// The unread items move to the front of a buffer twice the size, in order.
void Grow() {
    uint32_t capacity = g_MotionQueue.capacity ? g_MotionQueue.capacity * 2 : 4096;
    int32_t* items = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * capacity));
    // With capacity 4096 and read at 4000, item 100 comes from slot 4100 & 4095 = 4, so wrapped
    // items keep their order.
    for (uint32_t k = 0; k < g_MotionQueue.count; ++k)
        items[k] = g_MotionQueue.items[(g_MotionQueue.read + k) & (g_MotionQueue.capacity - 1)];
    MEM_FREE(g_MotionQueue.items);
    g_MotionQueue.items = items;
    g_MotionQueue.capacity = capacity;
    g_MotionQueue.read = 0;
    g_MotionQueue.write = g_MotionQueue.count;
}

}  // namespace

void MotionQueue_Clear() {
    if (!g_MotionQueue.items) Grow();
    g_MotionQueue.read = g_MotionQueue.write = g_MotionQueue.count = 0;
}

void MotionQueue_Push(int32_t cell) {
    // One slot always stays empty, so a full ring never looks empty.
    if (!g_MotionQueue.items || ((g_MotionQueue.write + 1) & (g_MotionQueue.capacity - 1)) == g_MotionQueue.read)
        Grow();
    g_MotionQueue.items[g_MotionQueue.write] = cell;
    g_MotionQueue.write = (g_MotionQueue.write + 1) & (g_MotionQueue.capacity - 1);
    ++g_MotionQueue.count;
}

bool MotionQueue_Pop(int32_t& cell) {
    if (g_MotionQueue.count == 0) return false;
    cell = g_MotionQueue.items[g_MotionQueue.read];
    g_MotionQueue.read = (g_MotionQueue.read + 1) & (g_MotionQueue.capacity - 1);
    --g_MotionQueue.count;
    return true;
}

// Resetting every field leaves a null buffer, which the next Clear or Push allocates again.
void MotionQueue_Free() {
    MEM_FREE(g_MotionQueue.items);
    g_MotionQueue = MotionQueue{};
}
