// The "Buffers.." builtin group.
#pragma once

#include <cstdint>

void RegisterBufferFunctions();

// What the vertex-buffer conversions need of the renderer's user vertex
// buffers; the renderer installs it. With none installed no vertex buffer
// exists.
struct BufferVertexSource {
    const uint8_t* data;
    int32_t vertexCount;
    int32_t vertexSize;  // bytes; 0 when the buffer has no format
    bool frozen;
};
using BufferVertexLookup = bool (*)(int32_t index, BufferVertexSource* out);
void Buffer_SetVertexLookup(BufferVertexLookup lookup);
