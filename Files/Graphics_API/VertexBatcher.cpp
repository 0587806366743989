/*
 * Gathers vertices from successive draws into one pending batch and hands it to the device as a
 * single draw call. AllocVerts either extends the open batch or flushes it and starts another, and
 * FlushBatch draws and closes it; both work on g_Batch, where a kind of -1 means no batch is open.
 * Script-defined formats are known here only by handle, so their lookup must be installed before
 * one is batched. Ready-made device buffers bypass the batch and are submitted directly, after a
 * flush.
 */
#include "Files/Graphics_API/VertexBatcher.h"

#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/RenderStateCache.h"
#include "Files/Graphics_API/TexturePage.h"
#include "Files/Code/ScriptError.h"
#include "Platform/MemoryManager.h"
#include "Files/Debug/Profiler.h"

int32_t g_DrawCallCount = 0;
int32_t g_VertexBufferMethod = 0;

namespace {

// A value that equals no page, so the first allocation after a flush always
// starts a batch.
TexturePage* const kNoPage = reinterpret_cast<TexturePage*>(~uintptr_t(0));

// The block is kept from one batch to the next, and only its first written * stride bytes belong
// to the open batch. sizeArg holds the caller's argument untranslated, for comparison in
// AllocVerts.
struct BatchState {
    int32_t kind = -1;
    TexturePage* page = kNoPage;
    uint32_t sizeArg = 0;
    uint32_t fvf = 0;
    int32_t stride = 0;
    bool noAppend = true;
    uint8_t* block = nullptr;
    size_t capacity = 294912;
    int32_t written = 0;
} g_Batch;

// Only 16, 24 and 36 are taken as vertex sizes; every other value passes through unchanged as a
// layout code or format handle.
uint32_t FvfOfSize(uint32_t size) {
    switch (size) {
        case 16: return gfx::kFvfPosColour;
        case 24: return gfx::kFvfPosColourTex;
        case 36: return gfx::kFvfPosNormalColourTex;
        default: return size;
    }
}

}  // namespace

namespace {
VertexFormatLookup g_FormatLookup = nullptr;
int32_t g_BuffersCreated = 0;
int64_t g_BufferBytes = 0;
}  // namespace

void VertexBatch_SetFormatLookup(VertexFormatLookup lookup) { g_FormatLookup = lookup; }

int32_t VertexFormatStride(uint32_t code) {
    if (code & kVertexFormatHandleBit) {
        int32_t stride = 0;
        uint32_t layout = 0;
        return g_FormatLookup && g_FormatLookup(code, &stride, &layout) ? stride : 0;
    }
    return gfx::FvfStride(code);
}

void* AllocVerts(int32_t kind, TexturePage* page, uint32_t vertexSize, int32_t count) {
    BatchState& b = g_Batch;
    if (count < 1 || count > MaxBatchVertices) return nullptr;
    // Vertices may join only if they can share the batch's single draw and device state. A dirty
    // state cache rules that out, since the pending vertices were reserved before the queued
    // change. With 36-byte vertices the initial 294912 bytes hold 8192, so asking for 10 more with
    // 8190 written starts a new batch.
    if (page == b.page && kind == b.kind && vertexSize == b.sizeArg && !g_RenderStateCache.IsDirty() &&
        !b.noAppend && size_t(b.written + count) * size_t(b.stride) <= b.capacity) {
        void* at = b.block + size_t(b.written) * size_t(b.stride);
        b.written += count;
        return at;
    }
    // Must come before b is changed or the block reused, because the old vertices are still
    // waiting in it.
    FlushBatch();
    uint32_t fvf = FvfOfSize(vertexSize);
    int32_t stride = VertexFormatStride(fvf);
    if (stride <= 0) return nullptr;
    b.kind = kind;
    b.page = page;
    b.sizeArg = vertexSize;
    b.fvf = fvf;
    b.stride = stride;
    size_t need = size_t(count) * size_t(stride);
    // The flush has emptied the block, so it is replaced without copying. The largest request,
    // 65536 vertices, needs 2359296 bytes at 36 bytes each, which three doublings of 294912 reach
    // exactly.
    if (b.capacity < need) {
        MEM_FREE(b.block);
        b.block = nullptr;
        while (b.capacity < need) b.capacity *= 2;
    }
    if (!b.block) b.block = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(b.capacity));
    // Strips and fans cannot be continued by another allocation.
    b.noAppend = kind == gfx::kLineStrip || kind == gfx::kTriangleStrip || kind == gfx::kTriangleFan;
    b.written = count;
    return b.block;
}

// Gives back vertices from the end of the batch: after reserving 10, returning 4 leaves 6.
// Returning more than is pending leaves the batch open but empty.
void UnallocVerts(int32_t count) {
    if (g_Batch.kind < 0 || count <= 0) return;
    g_Batch.written = count >= g_Batch.written ? 0 : g_Batch.written - count;
}

int32_t g_BaseTextureStage = 0;

namespace {

// Vertices in a game's own format reach the device through one dynamic
// buffer that grows to the largest batch, drawn with the format's layout.
gfx::BufferHandle g_FormatScratch = 0;
int64_t g_FormatScratchBytes = 0;

void DrawFormatBatch(int32_t primitives) {
    BatchState& b = g_Batch;
    int32_t stride = 0;
    uint32_t layout = 0;
    // The lookup is asked again at draw time, and a batch whose stride no longer matches or whose
    // format has no device layout is dropped.
    if (!g_FormatLookup || !g_FormatLookup(b.fvf, &stride, &layout) || stride != b.stride || !layout) return;
    int64_t bytes = int64_t(b.written) * stride;
    if (bytes > g_FormatScratchBytes) {
        if (g_FormatScratch) g_D3DDevice->ReleaseVertexBuffer(g_FormatScratch);
        g_FormatScratch = g_D3DDevice->CreateVertexBuffer(bytes, true);
        g_FormatScratchBytes = g_FormatScratch ? bytes : 0;
    }
    if (!g_FormatScratch || !g_D3DDevice->UploadVertexBuffer(g_FormatScratch, b.block, bytes)) return;
    g_D3DDevice->DrawBuffer(b.kind, primitives, g_FormatScratch, 0, 0, layout);
}

void ForgetFormatScratch() {
    if (g_FormatScratch && g_D3DDevice) g_D3DDevice->ReleaseVertexBuffer(g_FormatScratch);
    g_FormatScratch = 0;
    g_FormatScratchBytes = 0;
}

}  // namespace

void FlushBatch() {
    ProfileScope scope(PROFILE_ENGINE, PROFILE_GraphicsFlush);
    BatchState& b = g_Batch;
    if (b.kind >= 0) {
        if (g_BaseTextureStage >= 0) SetTexture(g_BaseTextureStage, b.page == kNoPage ? nullptr : b.page);
        int32_t primitives = gfx::PrimitiveCount(b.kind, b.written);
        if (primitives >= 1 && g_D3DDevice) {
            if (b.fvf & kVertexFormatHandleBit) DrawFormatBatch(primitives);
            else g_D3DDevice->DrawPrimitives(b.kind, primitives, b.block, b.written, b.fvf);
            ++g_DrawCallCount;
        }
        // The batch is closed even when it held too few vertices for one primitive or there was no
        // device, so leftovers never join a later batch.
        b.written = 0;
        b.kind = -1;
        b.noAppend = true;
        b.page = kNoPage;
        b.sizeArg = 0;
    }
    // Queued states go out after the draw, because the vertices just drawn were reserved before
    // them. This also runs with no batch open, so a flush brings the device up to date either way.
    g_RenderStateCache.Flush();
}

void RecycleBatchBuffers() {
    g_Batch.kind = -1;
    g_Batch.noAppend = true;
    g_Batch.written = 0;
}

void FreeBatchPool() {
    ForgetFormatScratch();
    MEM_FREE(g_Batch.block);
    // A null block makes the next AllocVerts allocate again, at whatever capacity the batch had
    // grown to.
    g_Batch.block = nullptr;
    g_Batch.kind = -1;
    g_Batch.noAppend = true;
    g_Batch.page = kNoPage;
    g_Batch.written = 0;
}

void Batch_ForgetPage(TexturePage* page) {
    if (g_Batch.page == page) {
        // Its vertices would be drawn with a page that no longer exists.
        g_Batch.written = 0;
        g_Batch.kind = -1;
        g_Batch.noAppend = true;
        g_Batch.page = kNoPage;
    }
}

// size counts vertices unless kBufferBytes is set: 100 vertices of 24 bytes ask for 2400 bytes. A
// handle already in b is overwritten, not released, so release it first.
void CreateD3DVertexBuffer(VertexBatchBuffer* b, uint32_t format, int64_t size, uint32_t flags) {
    if (!b) return;
    b->format = format;
    b->stride = VertexFormatStride(format);
    b->capacity = size;
    b->lockStart = b->writePosition = 0;
    b->flags = flags & kBufferBytes;
    int64_t bytes = (flags & kBufferBytes) ? size : size * b->stride;
    b->handle = g_D3DDevice && bytes > 0 ? g_D3DDevice->CreateVertexBuffer(bytes, (flags & kBufferDynamic) != 0) : 0;
    if (!b->handle && bytes > 0) {
        Builtin_Error("Fatal Error: Can not create vertex buffer of size %d bytes\n%d vertex buffers allocated with total size of %d KB\n",
                      int32_t(bytes), g_BuffersCreated, int32_t(g_BufferBytes / 1024));
        return;
    }
    if (flags & kBufferDynamic) b->flags |= kBufferDynamic;
    ++g_BuffersCreated;
    g_BufferBytes += bytes;
}

void UploadVertexBuffer(VertexBatchBuffer* b, const void* data, int64_t bytes) {
    if (!b || !data || (b->flags & kBufferLocked) || !g_D3DDevice) return;
    int64_t capacity = (b->flags & kBufferBytes) ? b->capacity : b->capacity * b->stride;
    if (bytes > capacity) bytes = capacity;
    if (!g_D3DDevice->UploadVertexBuffer(b->handle, data, bytes))
        ReportScriptError("Error: Could not update vertex buffer", false);
}

void ReleaseVertexBufferObject(VertexBatchBuffer* b) {
    if (!b) return;
    if (b->handle && g_D3DDevice) g_D3DDevice->ReleaseVertexBuffer(b->handle);
    b->handle = 0;
}

void SubmitVertexBuffer(int32_t kind, int32_t vertexCount, TexturePage* page, VertexBatchBuffer* b) {
    if (!b || vertexCount <= 0 || !g_D3DDevice) return;
    // Batched vertices were issued earlier, so they are drawn first to keep the order.
    FlushBatch();
    // The texture goes where the shader samples its base texture, as a
    // batch's does.
    if (g_BaseTextureStage >= 0) SetTexture(g_BaseTextureStage, page);
    int32_t primitives = gfx::PrimitiveCount(kind, vertexCount);
    if (primitives < 1) return;
    b->flags &= ~kBufferLocked;
    uint32_t fvf = b->format, layout = 0;
    int32_t stride = b->stride;
    if (b->format & kVertexFormatHandleBit) {
        fvf = 0;
        if (!g_FormatLookup || !g_FormatLookup(b->format, &stride, &layout)) return;
    }
    g_D3DDevice->DrawBuffer(kind, primitives, b->handle, b->lockStart * stride, fvf, layout);
    ++g_DrawCallCount;
}

uint32_t CreateVertexDeclaration(const VertexElementDesc* elements, int32_t count, int32_t stride) {
    if (!g_D3DDevice || !elements || count < 1 || count > gfx::kMaxVertexElements) return 0;
    gfx::VertexElement out[gfx::kMaxVertexElements];
    // Attributes by usage: the first position, colour, texture coordinate
    // and normal feed the built-in program's four; every other element gets
    // the next free attribute.
    int32_t seen[16] = {};
    int32_t next = 4;
    for (int32_t i = 0; i < count; ++i) {
        const VertexElementDesc& e = elements[i];
        int32_t usage = e.usage >= 1 && e.usage <= 14 ? e.usage : 1;
        int32_t index = seen[usage]++;
        int32_t location = -1;
        // Usages 1, 2, 2, 3 get locations 0, 1, 4, 3: the second colour is not the first of its
        // usage, so it takes next.
        if (index == 0) location = usage == 1 ? 0 : usage == 2 ? 1 : usage == 4 ? 2 : usage == 3 ? 3 : -1;
        if (location < 0) location = next++;
        // Running out of attributes makes no layout at all rather than a partial one;
        // DrawFormatBatch refuses to draw with layout 0.
        if (location >= gfx::kMaxVertexElements) return 0;
        out[i] = {e.type >= 1 && e.type <= 6 ? e.type : 1, location, e.offset};
    }
    return g_D3DDevice->CreateLayout(out, count, stride);
}

void ReleaseVertexDeclaration(uint32_t declaration) {
    if (g_D3DDevice && declaration) g_D3DDevice->ReleaseLayout(declaration);
}
