// What the buffers need of the renderer's surfaces. The renderer installs
// the host; with none installed no surface exists.
#pragma once

#include <cstdint>

struct BufferSurfaceHost {
    bool (*exists)(int32_t surface);
    void (*size)(int32_t surface, int32_t* width, int32_t* height);
    // A new manager block of width x height pixels, rows from the top, or null.
    uint32_t* (*readPixels)(int32_t surface);
    // Width x height pixels, row after row, into the whole surface.
    void (*writePixels)(int32_t surface, const uint32_t* pixels);
};
void Buffer_SetSurfaceHost(const BufferSurfaceHost* host);
bool Buffer_SurfaceExists(int32_t surface);
