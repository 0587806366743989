// Filling a range of a buffer with one value repeated at aligned offsets.
#include <cstring>

#include "Files/Buffer/BufferCodec.h"
#include "Files/Buffer/IBuffer.h"

void IBuffer::Fill(int32_t offset, int32_t size, int32_t type, const RValue* value, int32_t elementLimit,
                   bool zeroPadding) {
    if (m_Size == 0) return;
    BufferEncoded encoded;
    if (!Buffer_Encode(type, value, false, &encoded)) return;
    // An empty element (type 13 with an empty text) would never advance the walk.
    if (encoded.length == 0) return;
    bool wrap = m_Type == buffer_wrap;
    if (size < 0) size = m_Size;
    if (wrap) {
        offset %= m_Size;
        if (offset < 0) offset += m_Size;
    } else {
        if (offset < 0 || offset >= m_Size) return;
        if (size > m_Size - offset) size = m_Size - offset;
    }
    static const uint8_t kZeros[512] = {};
    int64_t position = offset;
    int64_t end = static_cast<int64_t>(offset) + size;
    int32_t written = 0;
    while (position < end) {
        int64_t gap = (m_Alignment - position % m_Alignment) % m_Alignment;
        if (gap == 0) {
            if (position + encoded.length > end || (elementLimit >= 0 && written >= elementLimit)) {
                // The rest cannot hold a whole element: it is padded like a gap.
                gap = end - position;
            } else {
                Buffer_WriteRing(m_Data, m_Size, static_cast<int32_t>(position % m_Size), encoded.bytes, encoded.length);
                position += encoded.length;
                ++written;
                RaiseUsedSize(wrap ? m_Size : position);
                continue;
            }
        }
        if (gap > end - position) gap = end - position;
        if (zeroPadding) {
            // Gaps are shorter than the alignment (at most 511 bytes), the tail
            // shorter than one element; both are cleared in small pieces.
            while (gap > 0) {
                int32_t piece = gap > 512 ? 512 : static_cast<int32_t>(gap);
                Buffer_WriteRing(m_Data, m_Size, static_cast<int32_t>(position % m_Size), kZeros, piece);
                position += piece;
                gap -= piece;
            }
            RaiseUsedSize(wrap ? m_Size : position);
        } else {
            position += gap;
        }
    }
}
