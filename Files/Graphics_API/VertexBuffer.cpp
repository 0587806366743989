/*
 * Keeps a slot table of growable byte blocks that are filled as vertices and can later be frozen.
 * Writers make room with EnsureRoom or EnsureBytes before storing at writeOffset, and
 * VertexBuffer_Freeze uploads the result and frees the memory. A buffer holds counted references
 * on up to two vertex formats, which Destroy gives back along with the memory.
 */
#include "Files/Graphics_API/VertexBuffer.h"

#include <cstring>

#include "Files/Buffer/BufferBuiltins.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/VertexFormat.h"
#include "Platform/MemoryManager.h"

namespace {

VertexBuffer** g_VertexBuffers = nullptr;
int32_t g_VertexBufferSlots = 0;

// Refusal leaves the buffer untouched. Success may move data, so pointers into it must be fetched
// again.
bool Grow(VertexBuffer* b, uint64_t capacity) {
    if (capacity > kVertexBufferMaxBytes) return false;
    b->data = static_cast<uint8_t*>(MEM_REALLOC(b->data, size_t(capacity)));
    b->capacity = uint32_t(capacity);
    return true;
}

void Destroy(VertexBuffer* b) {
    ReleaseVertexBufferObject(&b->device);
    VertexFormat_Release(b->writing);
    VertexFormat_Release(b->dataFormat);
    MEM_FREE(b->data);
    MEM_FREE(b);
}

}  // namespace

bool VertexBuffer::EnsureRoom() {
    if (!writing) return true;
    uint64_t stride = uint64_t(writing->stride);
    if (uint64_t(capacity) >= uint64_t(writeOffset) + stride) return true;
    // With capacity 256, writeOffset 252 and stride 36, the next vertex needs 288 bytes, so the
    // block grows to 256 + 128 + 36 = 420.
    return Grow(this, uint64_t(capacity) + capacity / 2 + stride);
}

bool VertexBuffer::EnsureBytes(uint32_t bytes) {
    if (uint64_t(writeOffset) + bytes <= capacity) return true;
    uint64_t stride = writing ? uint64_t(writing->stride) : 0;
    uint64_t grown = uint64_t(capacity) + capacity / 2 + stride;
    // A format narrower than what is written still makes room for it.
    if (grown < uint64_t(writeOffset) + bytes) grown = uint64_t(writeOffset) + bytes;
    return Grow(this, grown);
}

// Retains before releasing, so setting the format already held cannot drop its last reference and
// free it.
void VertexBuffer::SetWriting(VertexFormat* f) {
    VertexFormat_Retain(f);
    VertexFormat_Release(writing);
    writing = f;
}

void VertexBuffer::SetDataFormat(VertexFormat* f) {
    VertexFormat_Retain(f);
    VertexFormat_Release(dataFormat);
    dataFormat = f;
}

int32_t VertexBuffer_Create(uint32_t bytes) {
    if (bytes > kVertexBufferMaxBytes) return -1;
    // The lowest empty slot is reused, so an index kept after VertexBuffer_Delete may come to name
    // another buffer.
    int32_t slot = 0;
    while (slot < g_VertexBufferSlots && g_VertexBuffers[slot]) ++slot;
    if (slot == g_VertexBufferSlots) {
        int32_t grown = g_VertexBufferSlots ? g_VertexBufferSlots * 2 : 32;
        g_VertexBuffers = static_cast<VertexBuffer**>(MEM_REALLOC(g_VertexBuffers, sizeof(VertexBuffer*) * size_t(grown)));
        g_VertexBufferSlots = grown;
    }
    auto* b = static_cast<VertexBuffer*>(MEM_ALLOC_CLEAR(sizeof(VertexBuffer)));
    b->data = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(bytes ? bytes : 1));
    b->capacity = bytes;
    g_VertexBuffers[slot] = b;
    return slot;
}

VertexBuffer* VertexBuffer_Get(int32_t index) {
    return index >= 0 && index < g_VertexBufferSlots ? g_VertexBuffers[index] : nullptr;
}

void VertexBuffer_Delete(int32_t index) {
    VertexBuffer* b = VertexBuffer_Get(index);
    if (!b) return;
    Destroy(b);
    g_VertexBuffers[index] = nullptr;
}

void VertexBuffer_Freeze(VertexBuffer* b) {
    if (!b || b->frozen || !b->dataFormat || b->dataFormat->retired || b->dataFormat->stride <= 0) return;
    int64_t stride = b->dataFormat->stride;
    // With 256 bytes held, stride 36 and vertexCount 8, the 288 bytes claimed exceed the data and
    // count drops to 7.
    int64_t count = b->vertexCount;
    // Never more than the bytes the buffer holds.
    if (count * stride > b->capacity) count = b->capacity / stride;
    // Without a device the buffer freezes with nothing to draw from.
    if (count > 0 && g_D3DDevice) {
        CreateD3DVertexBuffer(&b->device, uint32_t(b->dataFormat->handle), count, 0);
        // Leaving before frozen is set keeps the data, so the buffer can still be frozen later.
        if (!b->device.handle) return;
        UploadVertexBuffer(&b->device, b->data, count * stride);
    }
    b->vertexCount = int32_t(count);
    b->frozen = 1;
    MEM_FREE(b->data);
    b->data = nullptr;
}

// Frozen buffers have no data left to upload again and stay marked frozen, so they are left with
// handle 0.
void VertexBuffer_FreeAllDevice() {
    for (int32_t i = 0; i < g_VertexBufferSlots; ++i)
        if (g_VertexBuffers[i]) ReleaseVertexBufferObject(&g_VertexBuffers[i]->device);
}

void VertexBuffer_FreeAll() {
    for (int32_t i = 0; i < g_VertexBufferSlots; ++i)
        if (g_VertexBuffers[i]) Destroy(g_VertexBuffers[i]);
    MEM_FREE(g_VertexBuffers);
    g_VertexBuffers = nullptr;
    g_VertexBufferSlots = 0;
}

// The pointer handed out is borrowed: growing, freezing or deleting the buffer ends its validity.
// For a frozen buffer it is null, while count and stride are still reported.
bool VertexBuffer_Source(int32_t index, BufferVertexSource* out) {
    const VertexBuffer* b = VertexBuffer_Get(index);
    if (!b || !out) return false;
    int32_t stride = b->dataFormat ? b->dataFormat->stride : 0;
    int32_t count = b->vertexCount;
    // The conversions copy count x stride bytes: never more than are held.
    if (stride > 0 && !b->frozen && int64_t(count) * stride > b->capacity) count = int32_t(b->capacity / uint32_t(stride));
    *out = {b->data, count, stride, b->frozen != 0};
    return true;
}
