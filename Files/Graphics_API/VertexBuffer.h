// User vertex buffers: byte blocks games fill vertex by vertex against a
// vertex format, drawn through the batch or, once frozen, straight from a
// static device buffer. The table owns the buffers; an index is a slot.
#pragma once

#include <cstdint>

#include "Files/Graphics_API/VertexBatcher.h"

struct VertexFormat;

// Sizes a script may ask for, and the most a buffer may grow to: far above
// any real model, low enough that size arithmetic never overflows.
constexpr uint32_t kVertexBufferMinBytes = 256;
constexpr uint32_t kVertexBufferMaxBytes = 0x10000000;

struct VertexBuffer {
    uint8_t* data;            // null once frozen
    uint32_t capacity;        // bytes of data
    uint32_t writeOffset;
    int32_t elementIndex;     // next element of the vertex (fast writers)
    int32_t elementsPerVertex;
    uint32_t writtenMask;     // elements of the vertex written (validating writers)
    int32_t vertexCount;
    uint8_t frozen;
    VertexFormat* writing;    // set by vertex_begin; holds a reference
    VertexFormat* dataFormat; // what the data is in; holds a reference
    VertexBatchBuffer device; // after freezing

    // Room for one more vertex of the format being written; false when the
    // buffer would pass kVertexBufferMaxBytes.
    bool EnsureRoom();
    // Room for bytes more at the write offset, growing as the fast writers do.
    bool EnsureBytes(uint32_t bytes);
    void SetWriting(VertexFormat* format);
    void SetDataFormat(VertexFormat* format);
};

// -1 when the size is above kVertexBufferMaxBytes.
int32_t VertexBuffer_Create(uint32_t bytes);
VertexBuffer* VertexBuffer_Get(int32_t index);
void VertexBuffer_Delete(int32_t index);
// Uploads the written vertices to a static device buffer and frees the
// data; a buffer without a data format stays as it is.
void VertexBuffer_Freeze(VertexBuffer* buffer);
// Graphics shutdown: every device buffer goes, the buffers stay.
void VertexBuffer_FreeAllDevice();
// Program end: every buffer goes.
void VertexBuffer_FreeAll();
// The lookup the buffer builtins' vertex conversions use.
struct BufferVertexSource;
bool VertexBuffer_Source(int32_t index, BufferVertexSource* out);
