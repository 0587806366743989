#include "Files/Graphics_API/VertexBatcher.h"

#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/RenderStateCache.h"
#include "Files/Graphics_API/TexturePage.h"
#include "Platform/MemoryManager.h"

int32_t g_DrawCallCount = 0;
int32_t g_VertexBufferMethod = 0;

namespace {

// A value that equals no page, so the first allocation after a flush always
// starts a batch.
TexturePage* const kNoPage = reinterpret_cast<TexturePage*>(~uintptr_t(0));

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

uint32_t FvfOfSize(uint32_t size) {
    switch (size) {
        case 16: return gfx::kFvfPosColour;
        case 24: return gfx::kFvfPosColourTex;
        case 36: return gfx::kFvfPosNormalColourTex;
        default: return size;
    }
}

}  // namespace

int32_t VertexFormatStride(uint32_t code) { return gfx::FvfStride(code); }

void* AllocVerts(int32_t kind, TexturePage* page, uint32_t vertexSize, int32_t count) {
    BatchState& b = g_Batch;
    if (count < 1 || count > MaxBatchVertices) return nullptr;
    if (page == b.page && kind == b.kind && vertexSize == b.sizeArg && !g_RenderStateCache.IsDirty() &&
        !b.noAppend && size_t(b.written + count) * size_t(b.stride) <= b.capacity) {
        void* at = b.block + size_t(b.written) * size_t(b.stride);
        b.written += count;
        return at;
    }
    FlushBatch();
    uint32_t fvf = FvfOfSize(vertexSize);
    int32_t stride = VertexFormatStride(fvf);
    if ((fvf & kVertexFormatHandleBit) || stride <= 0) return nullptr;
    b.kind = kind;
    b.page = page;
    b.sizeArg = vertexSize;
    b.fvf = fvf;
    b.stride = stride;
    size_t need = size_t(count) * size_t(stride);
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

void UnallocVerts(int32_t count) {
    if (g_Batch.kind < 0 || count <= 0) return;
    g_Batch.written = count >= g_Batch.written ? 0 : g_Batch.written - count;
}

void FlushBatch() {
    BatchState& b = g_Batch;
    if (b.kind >= 0) {
        SetTexture(0, b.page == kNoPage ? nullptr : b.page);
        int32_t primitives = gfx::PrimitiveCount(b.kind, b.written);
        if (primitives >= 1 && g_D3DDevice) {
            g_D3DDevice->DrawPrimitives(b.kind, primitives, b.block, b.written, b.fvf);
            ++g_DrawCallCount;
        }
        b.written = 0;
        b.kind = -1;
        b.noAppend = true;
        b.page = kNoPage;
        b.sizeArg = 0;
    }
    g_RenderStateCache.Flush();
}

void RecycleBatchBuffers() {
    g_Batch.kind = -1;
    g_Batch.noAppend = true;
    g_Batch.written = 0;
}

void FreeBatchPool() {
    MEM_FREE(g_Batch.block);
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
