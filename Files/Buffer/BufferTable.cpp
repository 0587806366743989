// The growable table of buffer pointers.
#include "Files/Buffer/BufferTable.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ScriptError.h"
#include "Platform/MemoryManager.h"

namespace {

// A null buffer marks a free slot, and its serial is then 0.
struct BufferSlot {
    IBuffer* buffer;
    int64_t serial;
};

BufferSlot* g_Slots = nullptr;
int32_t g_Count = 0;
// Runs on through deletions, Buffer_DeleteAll included, so a number is not handed out twice.
int64_t g_NextSerial = 1;

}  // namespace

IBuffer* Buffer_Get(int32_t index) {
    if (index < 0 || index >= g_Count) return nullptr;
    return g_Slots[index].buffer;
}

// Finds a slot without reserving it: two calls with no store between them give the same index.
int32_t Buffer_FindFreeSlot() {
    for (int32_t i = 0; i < g_Count; ++i) {
        if (g_Slots[i].buffer == nullptr) return i;
    }
    // The first new slot is the old count: a full table of 32 grows to 64 and returns 32.
    int32_t first = g_Count;
    int32_t grown = g_Count == 0 ? 32 : g_Count * 2;
    g_Slots = static_cast<BufferSlot*>(MEM_REALLOC(g_Slots, sizeof(BufferSlot) * static_cast<size_t>(grown)));
    // The added slots hold no meaningful bytes until they are set, and a search or Buffer_Get
    // would take them for buffers.
    for (int32_t i = first; i < grown; ++i) g_Slots[i] = BufferSlot{nullptr, 0};
    g_Count = grown;
    return first;
}

int32_t Buffer_Store(IBuffer* buffer) {
    // Must come before g_Slots is indexed, because growing can move the array.
    int32_t index = Buffer_FindFreeSlot();
    g_Slots[index] = BufferSlot{buffer, g_NextSerial++};
    return index;
}

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment) {
    if (kind < buffer_fixed || kind > buffer_vbuffer) {
        ReportScriptError(
            "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer",
            false);
        return -1;
    }
    IBuffer* buffer = kind == buffer_fast ? static_cast<IBuffer*>(MEM_NEW(Buffer_Fast, size, kind, alignment))
                                          : static_cast<IBuffer*>(MEM_NEW(Buffer_Standard, size, kind, alignment));
    return Buffer_Store(buffer);
}

int32_t Buffer_CreateWrapped(void* memory, int32_t size, bool owns) {
    return Buffer_Store(MEM_NEW(Buffer_Standard, memory, size, buffer_fixed, 1, owns));
}

void Buffer_Delete(int32_t index) {
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) return;
    // The slot is emptied first, so a lookup during destruction finds no buffer.
    g_Slots[index] = BufferSlot{nullptr, 0};
    MEM_DELETE(buffer);
}

int64_t Buffer_GetSerial(int32_t index) {
    if (index < 0 || index >= g_Count) return 0;
    return g_Slots[index].serial;
}

void Buffer_DeleteAll() {
    for (int32_t i = 0; i < g_Count; ++i) {
        if (g_Slots[i].buffer != nullptr) MEM_DELETE(g_Slots[i].buffer);
    }
    MEM_FREE(g_Slots);
    g_Slots = nullptr;
    g_Count = 0;
}
