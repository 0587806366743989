// Surface pixels through the renderer's host.
#include "Files/Buffer/BufferSurface.h"

#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"

namespace {

const BufferSurfaceHost* g_Host = nullptr;

bool SurfaceSize(int32_t surface, int64_t* width, int64_t* height) {
    if (!Buffer_SurfaceExists(surface) || g_Host->size == nullptr) return false;
    int32_t w = 0;
    int32_t h = 0;
    g_Host->size(surface, &w, &h);
    *width = w;
    *height = h;
    return w > 0 && h > 0;
}

}  // namespace

void Buffer_SetSurfaceHost(const BufferSurfaceHost* host) { g_Host = host; }

bool Buffer_SurfaceExists(int32_t surface) {
    return g_Host != nullptr && g_Host->exists != nullptr && g_Host->exists(surface);
}

void IBuffer::GetSurface(int32_t surface, int32_t, int32_t offset, int32_t rowGap) {
    int64_t width;
    int64_t height;
    if (!SurfaceSize(surface, &width, &height) || g_Host->readPixels == nullptr) return;
    if (offset < 0 || rowGap < 0) return;
    // Every row but the last is followed by its gap; all of it must fit.
    // The rows after the first are counted against the room they have by
    // division: a surface's size is a game's number, and its product with
    // a row can pass 64 bits.
    int64_t row = width * 4, step = row + rowGap;
    int64_t room = int64_t(m_Size) - offset - row;
    if (room < 0 || height - 1 > room / step) return;
    int64_t end = offset + step * (height - 1) + row;
    uint32_t* pixels = g_Host->readPixels(surface);
    if (pixels == nullptr) return;
    for (int64_t y = 0; y < height; ++y) {
        memcpy(m_Data + offset + y * (row + rowGap), reinterpret_cast<uint8_t*>(pixels) + y * row,
               static_cast<size_t>(row));
    }
    MEM_FREE(pixels);
    RaiseUsedSize(end);
}

void IBuffer::SetSurface(int32_t surface, int32_t offset, int32_t) {
    int64_t width;
    int64_t height;
    if (!SurfaceSize(surface, &width, &height) || g_Host->writePixels == nullptr) return;
    // By division, as above: width x height x 4 can pass 64 bits.
    if (offset < 0 || height > (int64_t(m_Size) - offset) / (width * 4)) return;
    // The pixels may not be 4-byte aligned in the buffer: hand over a copy.
    size_t bytes = static_cast<size_t>(width * height * 4);
    uint32_t* pixels = static_cast<uint32_t*>(MEM_ALLOC(bytes));
    memcpy(pixels, m_Data + offset, bytes);
    g_Host->writePixels(surface, pixels);
    MEM_FREE(pixels);
}
