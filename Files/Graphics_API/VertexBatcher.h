// Every drawing path writes its vertices into one pending batch of one
// primitive kind, texture page and vertex layout, handed to the device in a
// single draw when any of these changes, when a queued state differs from
// the device, when a caller changes device state directly, or at frame end.
// Pending vertices are staged in one growing block of memory; the device
// uploads each batch into a fresh (orphaned) buffer.
#pragma once

#include <cstdint>

struct TexturePage;

// Vertex layouts by their size in bytes.
struct VertexPosColour {
    float x, y, z;
    uint32_t colour;  // ARGB
};
struct VertexPosColourTex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
struct VertexPosNormalColourTex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(VertexPosColour) == 16 && sizeof(VertexPosColourTex) == 24 &&
              sizeof(VertexPosNormalColourTex) == 36);

// The most vertices one allocation may ask for.
constexpr int32_t MaxBatchVertices = 65536;
// A size argument with this bit is a vertex-format handle.
constexpr uint32_t kVertexFormatHandleBit = 0x1000000;

// Reserves count vertices; the pointer stays valid until the next call into
// the batcher or anything that flushes. Every reserved vertex is drawn.
// Null when count is not 1..MaxBatchVertices or the layout is unknown. A
// format handle's batch is drawn with the format's device layout.
void* AllocVerts(int32_t kind, TexturePage* page, uint32_t vertexSize, int32_t count);
void UnallocVerts(int32_t count);
void FlushBatch();
// The stage the batch's page is bound to: 0 without a shader, the shader's
// base-texture sampler with one (-1 binds nothing).
extern int32_t g_BaseTextureStage;
void RecycleBatchBuffers();
void FreeBatchPool();
int32_t VertexFormatStride(uint32_t code);

// Draw calls of the current frame (reset at frame begin).
extern int32_t g_DrawCallCount;
// 0 ring buffer, 1 buffer pool, 2 system memory: all stage in memory here.
// Set by "-multivb"/"-novb", options.ini's "VertexBufferMethod" and
// display_set_windows_vertex_buffer_method; every command-line parse starts at 0.
extern int32_t g_VertexBufferMethod;
// The page of the open batch, for pages that are freed while it is open.
void Batch_ForgetPage(TexturePage* page);

// A device vertex buffer behind a frozen user vertex buffer.
struct VertexBatchBuffer {
    uint32_t flags;       // kBufferLocked, kBufferDynamic, kBufferUsed, kBufferBytes
    uint32_t handle;      // the device buffer (0: none)
    uint32_t format;      // layout code or vertex-format handle
    int32_t stride;
    int64_t lockStart;
    int64_t writePosition;
    int64_t capacity;     // vertices, or bytes with kBufferBytes
};
constexpr uint32_t kBufferLocked = 0x1;
constexpr uint32_t kBufferDynamic = 0x2;
constexpr uint32_t kBufferUsed = 0x4;
constexpr uint32_t kBufferBytes = 0x8;

// Vertex-format handles are resolved by the vertex formats: their stride
// and the device layout they were described as. Installed by them.
using VertexFormatLookup = bool (*)(uint32_t handle, int32_t* stride, uint32_t* layout);
void VertexBatch_SetFormatLookup(VertexFormatLookup lookup);

// flags: kBufferDynamic, kBufferBytes. A buffer that cannot be made is fatal.
void CreateD3DVertexBuffer(VertexBatchBuffer* buffer, uint32_t format, int64_t size, uint32_t flags);
void UploadVertexBuffer(VertexBatchBuffer* buffer, const void* data, int64_t bytes);
void ReleaseVertexBufferObject(VertexBatchBuffer* buffer);
inline bool VertexBatchBuffer_IsValid(const VertexBatchBuffer*) { return true; }
void SubmitVertexBuffer(int32_t kind, int32_t vertexCount, TexturePage* page, VertexBatchBuffer* buffer);

// A vertex format's elements as the device layout: element type (1..4
// float1..float4, 5 colour, 6 ubyte4, other float1), usage (1 position,
// 2 colour, 3 normal, 4 texture coordinate, others extra) and byte offset.
struct VertexElementDesc {
    int32_t type, usage, offset;
};
uint32_t CreateVertexDeclaration(const VertexElementDesc* elements, int32_t count, int32_t stride);
void ReleaseVertexDeclaration(uint32_t declaration);
