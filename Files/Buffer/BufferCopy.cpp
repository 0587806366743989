// Range copies between buffers and plain memory, with the grow and wrap
// rules of the buffer kinds.
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"

namespace {

// The remainder takes the sign of value, so a negative offset is lifted by size: -3 in a ring of
// 10 first gives -3, then 7. The result lies in 0 to size - 1 only for a positive size, which the
// callers test first.
int32_t Modulo(int32_t value, int32_t size) {
    int32_t m = value % size;
    return m < 0 ? m + size : m;
}

// Where the bytes come from, after the source rules: a wrapping source runs
// on from its start; any other is clamped to its end.
struct SourceRange {
    const uint8_t* bytes;
    int32_t length;
    int32_t offset;
    int32_t count;
    // Stays set only when the run really passes the source's end, so a clear flag promises one
    // contiguous piece.
    bool wrap;
};

SourceRange ResolveSource(const void* source, int32_t length, int32_t offset, int32_t count, bool wrap) {
    SourceRange range{static_cast<const uint8_t*>(source), length, offset, count < 0 ? length : count, wrap};
    if (range.wrap) {
        range.offset = Modulo(range.offset, length);
        // A wrapping range that ends in time is treated as plain, which lets CopyInto use one
        // memmove when the destination is plain too. With length 10 and offset 7, count 3 ends at
        // 10 and is plain, while count 5 goes on with bytes 0 and 1. The sum is 64-bit because
        // count can be near the int32_t limit.
        if (static_cast<int64_t>(range.offset) + range.count <= length) range.wrap = false;
    } else {
        if (range.offset < 0) range.offset = 0;
        // An offset past the end lands on the last byte: offset 20 in 10 bytes becomes 9, and the
        // count is then cut to at most 1.
        if (range.offset > length - 1) range.offset = length - 1;
        if (range.count > length - range.offset) range.count = length - range.offset;
    }
    return range;
}

// Copies into a destination of size bytes that already has room (or wraps);
// returns the end offset or -1. used, when given, follows every piece.
int32_t CopyInto(uint8_t* destination, int32_t size, int32_t* used, SourceRange source, int32_t offset,
                 bool destinationWrap) {
    if (size < 1) return -1;
    if (destinationWrap) {
        offset = Modulo(offset, size);
    } else {
        if (offset < 0) offset = 0;
        // Unlike the source offset, a plain destination offset past the end is refused, not
        // clamped.
        if (offset >= size) return -1;
        if (source.count > size - offset) source.count = size - offset;
    }
    if (!destinationWrap && !source.wrap) {
        // memmove, since both ranges may lie in the same memory.
        if (source.count > 0) memmove(destination + offset, source.bytes + source.offset, static_cast<size_t>(source.count));
        int32_t end = offset + source.count;
        if (used != nullptr && end > *used) *used = end;
        return end;
    }
    int32_t remaining = source.count;
    int32_t from = source.offset;
    int32_t to = offset;
    // Each piece ends at whichever edge comes first, the destination's or the source's, and a ring
    // that reached its edge starts again at 0. Writing 5 plain bytes at offset 6 of a ring of 8
    // makes pieces of 2 and 3; used reaches 8 and the returned offset is 3.
    while (remaining > 0) {
        int32_t piece = remaining;
        if (piece > size - to) piece = size - to;
        if (piece > source.length - from) piece = source.length - from;
        memmove(destination + to, source.bytes + from, static_cast<size_t>(piece));
        remaining -= piece;
        from += piece;
        to += piece;
        if (used != nullptr && to > *used) *used = to;
        if (from >= source.length) from = 0;
        if (to >= size) to = destinationWrap ? 0 : size;
        if (to >= size) break;  // a plain destination is full
    }
    return destinationWrap ? Modulo(to, size) : to;
}

}  // namespace

int32_t Buffer_CopyFromMemory(IBuffer* buffer, const void* source, int32_t sourceLength, int32_t sourceOffset,
                              int32_t count, int32_t destinationOffset, bool grow, bool destinationWrap,
                              bool sourceWrap) {
    if (buffer == nullptr || source == nullptr || sourceLength < 1) return -1;
    SourceRange range = ResolveSource(source, sourceLength, sourceOffset, count, sourceWrap);
    if (grow) {
        if (destinationOffset < 0) destinationOffset = 0;
        int64_t end = static_cast<int64_t>(destinationOffset) + range.count;
        if (end > BUFFER_MAX_SIZE) return -1;
        if (end > buffer->m_Size) {
            // The source may be this buffer's own bytes: keep them while the
            // block moves.
            const uint8_t* data = buffer->GetDataPtr();
            bool inside = range.bytes >= data && range.bytes < data + buffer->m_Size;
            uint8_t* held = nullptr;
            if (inside) {
                // The whole source is held, not just the range, because range.offset still counts
                // from the source's start and a wrapping source returns there.
                held = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(sourceLength)));
                memcpy(held, range.bytes, static_cast<size_t>(sourceLength));
                range.bytes = held;
            }
            buffer->GrowTo(static_cast<int32_t>(end));
            int32_t result = CopyInto(buffer->GetDataPtr(), buffer->m_Size, &buffer->m_UsedSize, range,
                                      destinationOffset, destinationWrap);
            MEM_FREE(held);
            return result;
        }
    }
    return CopyInto(buffer->GetDataPtr(), buffer->m_Size, &buffer->m_UsedSize, range, destinationOffset,
                    destinationWrap);
}

int32_t Buffer_CopyMemoryRange(void* destination, int32_t destinationLength, const void* source,
                               int32_t sourceLength, int32_t sourceOffset, int32_t count,
                               int32_t destinationOffset, bool destinationWrap, bool sourceWrap) {
    if (destination == nullptr || source == nullptr || sourceLength < 1) return -1;
    SourceRange range = ResolveSource(source, sourceLength, sourceOffset, count, sourceWrap);
    return CopyInto(static_cast<uint8_t*>(destination), destinationLength, nullptr, range, destinationOffset,
                    destinationWrap);
}

// Gives the caller a new block to release with MEM_FREE, or null and length 0 when the range is
// empty. The range is clamped and does not wrap, even in a wrap buffer: offset 12 and size 10 in
// 16 bytes yield 4 bytes.
bool IBuffer::CopyRangeOut(uint8_t** block, int32_t* length, int32_t offset, int32_t size) const {
    if (block == nullptr || length == nullptr) return false;
    // The upper clamp comes first: in an empty buffer it gives -1, which the next line lifts to 0.
    if (offset > m_Size - 1) offset = m_Size - 1;
    if (offset < 0) offset = 0;
    if (size < 0) size = m_Size;
    if (size > m_Size - offset) size = m_Size - offset;
    *length = size;
    *block = size > 0 ? static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(size))) : nullptr;
    if (size > 0) memcpy(*block, m_Data + offset, static_cast<size_t>(size));
    return true;
}

bool IBuffer::CopyRangeIn(const void* bytes, int32_t length, int32_t sourceOffset, int32_t count,
                          int32_t destinationOffset) {
    // An empty buffer grows whatever its kind, since it has no room to clamp to or wrap in.
    return Buffer_CopyFromMemory(this, bytes, length, sourceOffset, count, destinationOffset,
                                 m_Type == buffer_grow || m_Size == 0, m_Type == buffer_wrap, false) >= 0;
}

void IBuffer::Copy(int32_t sourceOffset, int32_t count, IBuffer* destination, int32_t destinationOffset) {
    if (destination == nullptr) return;
    Buffer_CopyFromMemory(destination, m_Data, m_Size, sourceOffset, count, destinationOffset,
                          destination->m_Type == buffer_grow || destination->m_Size == 0,
                          destination->m_Type == buffer_wrap, m_Type == buffer_wrap);
}
