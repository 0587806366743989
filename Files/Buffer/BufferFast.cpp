// The fast buffer: unsigned bytes only, no alignment.
#include "Files/Buffer/BufferCodec.h"
#include "Files/Buffer/IBuffer.h"

Buffer_Fast::~Buffer_Fast() = default;

int32_t Buffer_Fast::Write(int32_t type, const RValue* value) {
    // Both checks come before any change, so a refused write leaves the position, the bytes and
    // the used size as they were.
    if (type != buffer_u8) return BUFFER_FAST_TYPE;
    if (m_Position < 0 || m_Position >= m_Size) return BUFFER_NO_ROOM;
    BufferEncoded encoded;
    Buffer_Encode(buffer_u8, value, false, &encoded);
    m_Data[m_Position] = encoded.bytes[0];
    ++m_Position;
    RaiseUsedSize(m_Position);
    return BUFFER_OK;
}

int32_t Buffer_Fast::Read(int32_t type, RValue* out) {
    // out must already be a valid value, since it is freed first. It becomes a real 0 before the
    // checks, so it holds 0 after a failure.
    RValue_Free(out);
    RValue_InitReal(out, 0.0);
    if (type != buffer_u8) return BUFFER_FAST_TYPE;
    if (m_Position < 0 || m_Position >= m_Size) return BUFFER_NO_ROOM;
    out->val.real = m_Data[m_Position];
    ++m_Position;
    return BUFFER_OK;
}

void Buffer_Fast::Peek(int32_t offset, int32_t type, RValue* out) {
    RValue_Free(out);
    RValue_InitReal(out, 0.0);
    if (type != buffer_u8 || offset < 0 || offset >= m_Size) return;
    out->val.real = m_Data[offset];
}

void Buffer_Fast::Poke(int32_t offset, int32_t type, const RValue* value) {
    if (type != buffer_u8 || offset < 0 || offset >= m_Size) return;
    BufferEncoded encoded;
    Buffer_Encode(buffer_u8, value, false, &encoded);
    m_Data[offset] = encoded.bytes[0];
    // Unlike in Write, the position stays. The used size must cover the byte just poked, so offset
    // 9 needs 10.
    RaiseUsedSize(static_cast<int64_t>(offset) + 1);
}
