// Vertex formats: the layouts games describe element by element, the
// registry that turns their handles into records, and the device layout
// (declaration) each finished format yields. Handles carry the tag
// kVertexFormatHandleBit so that a layout argument tells them from the
// batcher's fixed vertex sizes.
//
// A format record is shared: the registry holds one reference and every
// user vertex buffer written with it holds another, so deleting a format or
// ending the game never leaves a buffer pointing at freed memory. A record
// that has left the registry is "retired": still readable, never drawn.
#pragma once

#include <cstdint>

// Element types: 1..4 float1..float4, 5 an ARGB colour word, 6 four bytes.
constexpr int32_t kVertexTypeFloat1 = 1;
constexpr int32_t kVertexTypeFloat2 = 2;
constexpr int32_t kVertexTypeFloat3 = 3;
constexpr int32_t kVertexTypeFloat4 = 4;
constexpr int32_t kVertexTypeColour = 5;
constexpr int32_t kVertexTypeUByte4 = 6;
// Usages 1..14: 1 position, 2 colour, 3 normal, 4 texture coordinate, the
// rest further attributes.
constexpr int32_t kVertexUsagePosition = 1;
constexpr int32_t kVertexUsageColour = 2;
constexpr int32_t kVertexUsageNormal = 3;
constexpr int32_t kVertexUsageTexCoord = 4;
constexpr int32_t kVertexUsageLast = 14;
constexpr int32_t kMaxFormatElements = 32;

int32_t VertexFormat_TypeSize(int32_t type);

struct VertexFormatElement {
    int32_t offset;
    int32_t type;
    int32_t usage;
    uint32_t bit;
};

struct VertexFormat {
    int32_t handle;
    int32_t elementCount;
    VertexFormatElement* elements;
    uint32_t declaration;  // device layout; 0 until ended or when refused
    uint32_t usageMask;
    int32_t stride;
    int32_t references;
    bool retired;

    // Appends an element at the current stride; answers the new stride.
    int32_t AddElement(int32_t type, int32_t usage, uint32_t bit);
};

// A new empty record with one reference (the caller's).
VertexFormat* VertexFormat_New();
void VertexFormat_Retain(VertexFormat* format);
// Frees the record (and its declaration) when the last reference goes.
void VertexFormat_Release(VertexFormat* format);

// Puts a finished format into the first empty slot; answers its handle.
// The registry takes over the caller's reference.
int32_t VertexFormat_Register(VertexFormat* format);
VertexFormat* VertexFormat_Get(int32_t handle);
// Takes the format out of the registry and drops the registry's reference.
void VertexFormat_Delete(VertexFormat* format);
// Builds the device layout of an ended format (0 when the device refuses).
void VertexFormat_CreateDeclaration(VertexFormat* format);
// Shutdown: every registered format leaves the registry.
void VertexFormat_FreeAll();
// Game end: as FreeAll, and the format under construction is discarded.
void VertexFormat_Reset();

// The batcher's view of a handle: the stride and the device layout of a
// format in the registry.
bool VertexFormat_Lookup(uint32_t handle, int32_t* stride, uint32_t* layout);

// The builder of the vertex_format_* builtins.
extern VertexFormat* g_BuildingFormat;
extern uint32_t g_NextUsageBit;
