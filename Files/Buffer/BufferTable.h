// The buffer table: scripts address buffers by small indices. A deleted
// buffer leaves its index free for the next one; slots never move.
#pragma once

#include <cstdint>

class IBuffer;

// The buffer at the index, or null (outside the table or a free slot).
IBuffer* Buffer_Get(int32_t index);
// The first free index; the table doubles (32 slots at first) when full.
int32_t Buffer_FindFreeSlot();
// A new buffer in the first free slot; -1 when the kind is unknown (the
// error is reported).
int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment);
// Stores a buffer made elsewhere in the first free slot; the table owns it.
int32_t Buffer_Store(IBuffer* buffer);
// A fixed buffer with alignment 1 over existing memory (freed with it when
// owns is set; it must then be manager memory).
int32_t Buffer_CreateWrapped(void* memory, int32_t size, bool owns);
// Deletes the buffer of the index and frees its slot; nothing for a free or
// invalid index.
void Buffer_Delete(int32_t index);
// A number no other buffer of the run has: it tells a buffer apart from a
// later one in the same slot. 0 for a free slot.
int64_t Buffer_GetSerial(int32_t index);
// Deletes every buffer and frees the table (shutdown and tests).
void Buffer_DeleteAll();
