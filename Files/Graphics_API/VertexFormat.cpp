/*
 * Builds vertex formats element by element and gives them out as handles, a table slot combined
 * with kVertexFormatHandleBit. Formats are reference counted: VertexFormat_New starts at one,
 * which the table takes over in VertexFormat_Register and gives up in VertexFormat_Delete, while
 * vertex buffers hold their own. A deleted format can therefore outlive its handle as a retired
 * record. VertexFormat_Lookup has the signature the batcher expects for turning a handle into a
 * stride and device layout.
 */
#include "Files/Graphics_API/VertexFormat.h"

#include "Files/Graphics_API/VertexBatcher.h"
#include "Platform/MemoryManager.h"

VertexFormat* g_BuildingFormat = nullptr;
uint32_t g_NextUsageBit = 0;

namespace {

VertexFormat** g_VertexFormats = nullptr;
int32_t g_VertexFormatCount = 0;

int32_t TypeBytes(int32_t type) {
    switch (type) {
        case kVertexTypeFloat1: return 4;
        case kVertexTypeFloat2: return 8;
        case kVertexTypeFloat3: return 12;
        case kVertexTypeFloat4: return 16;
        case kVertexTypeColour: return 4;
        case kVertexTypeUByte4: return 4;
        default: return 0;
    }
}

void FreeRecord(VertexFormat* f) {
    ReleaseVertexDeclaration(f->declaration);
    MEM_FREE(f->elements);
    MEM_FREE(f);
}

}  // namespace

int32_t VertexFormat_TypeSize(int32_t type) { return TypeBytes(type); }

// The stride so far is the new element's offset. Adding a float3, a colour and a float2 gives
// offsets 0, 12 and 16 and a stride of 24; an unknown type is recorded but adds no bytes.
int32_t VertexFormat::AddElement(int32_t type, int32_t usage, uint32_t bit) {
    elements = static_cast<VertexFormatElement*>(
        MemoryManager::ReAllocGeometric(elements, sizeof(VertexFormatElement) * size_t(elementCount + 1), __FILE__, __LINE__));
    elements[elementCount++] = {stride, type, usage, bit};
    usageMask |= bit;
    stride += VertexFormat_TypeSize(type);
    return stride;
}

VertexFormat* VertexFormat_New() {
    auto* f = static_cast<VertexFormat*>(MEM_ALLOC_CLEAR(sizeof(VertexFormat)));
    f->references = 1;
    return f;
}

void VertexFormat_Retain(VertexFormat* f) {
    if (f) ++f->references;
}

void VertexFormat_Release(VertexFormat* f) {
    if (f && --f->references <= 0) FreeRecord(f);
}

int32_t VertexFormat_Register(VertexFormat* f) {
    int32_t slot = 0;
    while (slot < g_VertexFormatCount && g_VertexFormats[slot]) ++slot;
    if (slot == g_VertexFormatCount) {
        g_VertexFormats = static_cast<VertexFormat**>(
            MEM_REALLOC(g_VertexFormats, sizeof(VertexFormat*) * size_t(g_VertexFormatCount + 1)));
        ++g_VertexFormatCount;
    }
    g_VertexFormats[slot] = f;
    // Slot 3 becomes 0x1000003. The bit keeps handles apart from the plain vertex sizes AllocVerts
    // also accepts.
    f->handle = int32_t(uint32_t(slot) | kVertexFormatHandleBit);
    f->retired = false;
    return f->handle;
}

VertexFormat* VertexFormat_Get(int32_t handle) {
    if (handle < 0 || !(uint32_t(handle) & kVertexFormatHandleBit)) return nullptr;
    int32_t slot = int32_t(uint32_t(handle) & ~kVertexFormatHandleBit);
    return slot < g_VertexFormatCount ? g_VertexFormats[slot] : nullptr;
}

void VertexFormat_Delete(VertexFormat* f) {
    if (!f) return;
    // Vertices already batched in this format are drawn while it is known.
    FlushBatch();
    bool held = false;
    for (int32_t i = 0; i < g_VertexFormatCount; ++i)
        if (g_VertexFormats[i] == f) g_VertexFormats[i] = nullptr, held = true;
    // The table holds no reference on a format it does not list, so releasing one here would take
    // another holder's.
    if (!held) return;
    // A retired format is never drawn: its device layout goes now, while
    // the device that made it is certainly the current one.
    ReleaseVertexDeclaration(f->declaration);
    // Zero keeps FreeRecord from releasing the same layout again when the last reference goes.
    f->declaration = 0;
    f->retired = true;
    VertexFormat_Release(f);
}

void VertexFormat_CreateDeclaration(VertexFormat* f) {
    // An existing declaration is kept; a failed attempt leaves 0, so a later call tries again.
    if (!f || f->declaration || f->elementCount < 1) return;
    VertexElementDesc desc[kMaxFormatElements];
    int32_t n = f->elementCount < kMaxFormatElements ? f->elementCount : kMaxFormatElements;
    for (int32_t i = 0; i < n; ++i) desc[i] = {f->elements[i].type, f->elements[i].usage, f->elements[i].offset};
    f->declaration = CreateVertexDeclaration(desc, n, f->stride);
}

void VertexFormat_FreeAll() {
    FlushBatch();
    for (int32_t i = 0; i < g_VertexFormatCount; ++i)
        if (VertexFormat* f = g_VertexFormats[i]) VertexFormat_Delete(f);
    MEM_FREE(g_VertexFormats);
    g_VertexFormats = nullptr;
    g_VertexFormatCount = 0;
}

void VertexFormat_Reset() {
    VertexFormat_FreeAll();
    // VertexFormat_FreeAll covers only the table, so the reference held through g_BuildingFormat
    // is released separately.
    VertexFormat_Release(g_BuildingFormat);
    g_BuildingFormat = nullptr;
    g_NextUsageBit = 0;
}

// Succeeds with layout 0 while no declaration exists; the batcher then draws nothing for a pending
// batch in that format.
bool VertexFormat_Lookup(uint32_t handle, int32_t* stride, uint32_t* layout) {
    const VertexFormat* f = VertexFormat_Get(int32_t(handle));
    if (!f || f->stride <= 0) return false;
    if (stride) *stride = f->stride;
    if (layout) *layout = f->declaration;
    return true;
}
