// Construction, the sequential typed operations, seeking and resizing of
// buffers.
#include "Files/Buffer/IBuffer.h"

#include <algorithm>
#include <cstring>

#include "Files/Buffer/BufferCodec.h"
#include "Platform/MemoryManager.h"

namespace {

// The smallest power of two not below (alignment modulo 512): 512 and 1024
// give 1, 3 gives 4, 1000 gives 512.
int32_t EffectiveAlignment(int32_t alignment) {
    int32_t wanted = alignment % 512;
    // Starting from 1 means a zero or negative remainder also gives 1, so the result is a power of
    // two from 1 to 512. The masks in AlignUp and AlignPosition work only with such a value.
    int32_t power = 1;
    while (power < wanted) power <<= 1;
    return power;
}

// Rounds up by adding alignment - 1 and clearing the low bits: 0x1005 at alignment 16 gives
// 0x1014, then 0x1010. Up to alignment - 1 bytes are skipped, which is why owned blocks are
// allocated with the alignment added to the size.
uint8_t* AlignUp(uint8_t* block, int32_t alignment) {
    uintptr_t address = reinterpret_cast<uintptr_t>(block);
    uintptr_t mask = static_cast<uintptr_t>(alignment) - 1;
    return reinterpret_cast<uint8_t*>((address + mask) & ~mask);
}

// Takes 64 bits so that a caller can pass a doubled size without overflowing first.
int32_t ClampSize(int64_t size) {
    if (size < 0) return 0;
    return size > BUFFER_MAX_SIZE ? BUFFER_MAX_SIZE : static_cast<int32_t>(size);
}

// A grow buffer of size 0 has nothing to double: it starts from this size.
constexpr int32_t kFirstGrowSize = 16;

}  // namespace

IBuffer::IBuffer(int32_t size, int32_t kind, int32_t alignment)
    : m_Alignment(EffectiveAlignment(alignment)), m_Type(kind), m_Position(0), m_WrapOffset(0), m_UseCount(0),
      m_OwnsBlock(true) {
    // The clamp has to come before the alignment is added: the largest size plus 512 still fits in
    // 32 bits.
    m_Size = ClampSize(size);
    m_AllocatedSize = m_Size + m_Alignment;
    m_Block = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(static_cast<size_t>(m_AllocatedSize)));
    m_Data = AlignUp(m_Block, m_Alignment);
    m_UsedSize = m_Size;
    RValue_InitReal(&m_Value, 0.0);
}

IBuffer::IBuffer(void* memory, int32_t size, int32_t kind, int32_t alignment, bool owns)
    : m_Block(static_cast<uint8_t*>(memory)), m_Data(static_cast<uint8_t*>(memory)),
      m_Alignment(EffectiveAlignment(alignment)), m_Type(kind), m_Position(0), m_WrapOffset(0), m_UseCount(0),
      m_OwnsBlock(owns) {
    // Null memory forces the size to 0, so no later bounds check lets an access through to the
    // null data pointer. The alignment given here affects positions only, as the data pointer
    // stays at the start of the memory.
    m_Size = memory == nullptr ? 0 : ClampSize(size);
    m_AllocatedSize = m_Size;
    m_UsedSize = m_Size;
    RValue_InitReal(&m_Value, 0.0);
}

IBuffer::IBuffer() : IBuffer(0, buffer_grow, 1) {}

IBuffer::~IBuffer() {
    RValue_Free(&m_Value);
    // Wrapped memory that the buffer does not own is left to its owner. MoveToNewBlock can turn
    // such a buffer into an owning one, so the flag has to be tested here and not assumed from the
    // constructor used.
    if (m_OwnsBlock) MEM_FREE(m_Block);
}

Buffer_Standard::~Buffer_Standard() = default;

// ---- position bookkeeping ----

void IBuffer::WrapPosition() {
    // An empty ring has no lap to take off, and the size test also keeps the division below from
    // dividing by zero.
    if (m_Type != buffer_wrap || m_Size <= 0) return;
    if (m_Position >= m_Size) {
        int32_t laps = m_Position / m_Size;
        m_Position -= laps * m_Size;
        // The phase remembers how far the laps shifted the alignment grid. With size 6, alignment
        // 4 and position 7, one lap leaves position 1 and phase 6 % 4 = 2.
        m_WrapOffset = static_cast<int32_t>((m_WrapOffset + static_cast<int64_t>(laps) * m_Size) % m_Alignment);
    }
}

void IBuffer::AlignPosition() {
    if (m_Position < 0) m_Position = 0;
    int64_t mask = m_Alignment - 1;
    // Aligns the distance travelled, not the place in the ring. Position 1 with phase 2 and
    // alignment 4 gives 3, rounded up to 4, less the phase: position 2, which is byte 8 of the
    // unwrapped stream.
    int64_t aligned = ((static_cast<int64_t>(m_Position) + m_WrapOffset + mask) & ~mask) - m_WrapOffset;
    m_Position = aligned > BUFFER_MAX_SIZE ? BUFFER_MAX_SIZE : static_cast<int32_t>(aligned);
    // Rounding up can step onto or over the end of a ring, so the position is folded again.
    WrapPosition();
}

// The mark only rises here. An end past the size is cut to the size, so a ring write that runs
// over the end marks the whole ring as used.
void IBuffer::RaiseUsedSize(int64_t end) {
    if (end > m_Size) end = m_Size;
    if (end > m_UsedSize) m_UsedSize = static_cast<int32_t>(end);
}

// ---- typed sequential operations ----

int32_t IBuffer::Write(int32_t type, const RValue* value) {
    AlignPosition();
    // A grow buffer may stand at or past its end, since it makes room below. The position has
    // already been aligned, and stays so even when the write is refused.
    if (m_Position >= m_Size && m_Type != buffer_grow) return BUFFER_NO_ROOM;
    BufferEncoded encoded;
    if (!Buffer_Encode(type, value, true, &encoded)) return BUFFER_UNSUPPORTED;
    int64_t end = static_cast<int64_t>(m_Position) + encoded.length;
    if (end > m_Size) {
        if (m_Type == buffer_grow) {
            if (end > BUFFER_MAX_SIZE) return BUFFER_NO_ROOM;
            // Doubles until the value fits: an empty buffer that needs 20 bytes goes 16, then 32.
            // The count is 64-bit, and when ClampSize cuts it the result still covers end, which
            // was checked against the maximum just above.
            int64_t grown = m_Size > 0 ? m_Size : kFirstGrowSize;
            while (grown < end) grown *= 2;
            Resize(ClampSize(grown));
        } else if (m_Type == buffer_wrap) {
            Buffer_WriteRing(m_Data, m_Size, m_Position, encoded.bytes, encoded.length);
            // The position is first set past the end on purpose: WrapPosition then takes off the
            // lap and records it in the alignment phase.
            m_Position = static_cast<int32_t>(end > BUFFER_MAX_SIZE ? BUFFER_MAX_SIZE : end);
            RaiseUsedSize(end);
            WrapPosition();
            return BUFFER_OK;
        } else {
            return BUFFER_NO_ROOM;
        }
    }
    // m_Data has to be read after the growth above, because Resize moves the content to another
    // block.
    memcpy(m_Data + m_Position, encoded.bytes, static_cast<size_t>(encoded.length));
    m_Position = static_cast<int32_t>(end);
    RaiseUsedSize(end);
    WrapPosition();
    return BUFFER_OK;
}

int32_t IBuffer::Read(int32_t type, RValue* out) {
    // The result is made a valid real 0 before any check, so each early return leaves the caller a
    // value it can use.
    RValue_Free(out);
    RValue_InitReal(out, 0.0);
    AlignPosition();
    if (m_Position >= m_Size) {
        out->val.real = BUFFER_PAST_END;
        return BUFFER_UNSUPPORTED;
    }
    if (type == buffer_string || type == buffer_text) {
        int32_t length = 0;
        // Text is searched only up to the high-water mark, so a text with no zero byte ends there
        // and unused bytes are never taken for text. At or past the mark the text is empty.
        if (m_Position < m_UsedSize) length = String_BoundedLength(reinterpret_cast<const char*>(m_Data + m_Position), m_UsedSize - m_Position);
        RefString* record = static_cast<RefString*>(MEM_ALLOC(sizeof(RefString)));
        RefString_Init(record, length);
        if (length > 0) memcpy(record->text, m_Data + m_Position, static_cast<size_t>(length));
        out->val.str = record;
        out->kind = VALUE_STRING;
        // The extra 1 steps over the zero byte: a 3-byte text at position 4 leaves the position at
        // 8.
        int64_t end = static_cast<int64_t>(m_Position) + length + 1;
        m_Position = static_cast<int32_t>(end > BUFFER_MAX_SIZE ? BUFFER_MAX_SIZE : end);
        WrapPosition();
        return BUFFER_OK;
    }
    int32_t size = Buffer_SizeOfType(type);
    if (size == 0) return BUFFER_UNSUPPORTED;
    // A value that would run over the end is refused whole and the position stays at its aligned
    // place. Only a ring may join bytes from its end and its start.
    if (static_cast<int64_t>(m_Position) + size > m_Size && m_Type != buffer_wrap) {
        out->val.real = BUFFER_PAST_END;
        return BUFFER_UNSUPPORTED;
    }
    uint8_t bytes[8];
    Buffer_ReadRing(m_Data, m_Size, m_Position, bytes, size);
    m_Position += size;
    WrapPosition();
    // The position has already moved past the bytes, so a script that skips such a value stays in
    // step with the data, though the value it gets is 0.
    if (type == buffer_f16) return BUFFER_UNSUPPORTED;
    // The bytes go into the payload unconverted, since a double cannot hold every integer above 2
    // to the power 53.
    if (type == buffer_u64) {
        memcpy(&out->val.v64, bytes, 8);
    } else {
        out->val.real = Buffer_Decode(type, bytes);
    }
    return BUFFER_OK;
}

// Base 0 counts from the start, 1 from the current position and 2 backwards from the end. Another
// base moves nothing, so the call just returns the position. Bases 0 and 2 also drop the alignment
// phase.
int32_t IBuffer::Seek(int32_t base, int32_t offset) {
    switch (base) {
    case 0:
        m_WrapOffset = 0;
        m_Position = offset < 0 ? 0 : offset;
        break;
    case 1: {
        int64_t position = static_cast<int64_t>(m_Position) + offset;
        if (m_Type == buffer_wrap && m_Size > 0) {
            // Each lap over the end moves the alignment phase by the size.
            int64_t laps = position >= 0 ? position / m_Size : -((-position + m_Size - 1) / m_Size);
            // Laps are rounded towards minus infinity so that the result lands inside the ring.
            // With size 10, position 3 and offset -5, the position is -2, laps is -1 and the
            // result is 8.
            position -= laps * m_Size;
            int64_t phase = (static_cast<int64_t>(m_WrapOffset) + laps * m_Size) % m_Alignment;
            // The remainder of a negative number is negative in C++, so it is lifted into range:
            // -10 % 4 is -2 and becomes 2.
            m_WrapOffset = static_cast<int32_t>(phase < 0 ? phase + m_Alignment : phase);
        } else if (position < 0) {
            position = 0;
        }
        m_Position = static_cast<int32_t>(position > BUFFER_MAX_SIZE ? BUFFER_MAX_SIZE : position);
        break;
    }
    case 2:
        m_WrapOffset = 0;
        if (offset < 0) offset = 0;
        if (offset > m_Size) offset = m_Size;
        // The offset was clamped to 0 up to the size, so the result cannot leave the buffer: size
        // 10 and offset 3 give 7.
        m_Position = m_Size - offset;
        break;
    default:
        break;
    }
    return m_Position;
}

// ---- random access ----

void IBuffer::Peek(int32_t offset, int32_t type, RValue* out) {
    RValue_Free(out);
    RValue_InitReal(out, 0.0);
    if (offset < 0) return;
    // Leaves out f16, the texts and u64. The types that remain fit the 8 bytes below and decode to
    // a real; the others yield 0.
    bool supported = (type >= buffer_u8 && type <= buffer_s32) || (type >= buffer_f32 && type <= buffer_bool);
    if (!supported) return;
    int32_t size = Buffer_SizeOfType(type);
    uint8_t bytes[8];
    if (m_Type == buffer_wrap) {
        if (m_Size <= 0) return;
        Buffer_ReadRing(m_Data, m_Size, offset, bytes, size);
    } else {
        if (static_cast<int64_t>(offset) + size > m_Size) return;
        memcpy(bytes, m_Data + offset, static_cast<size_t>(size));
    }
    out->val.real = Buffer_Decode(type, bytes);
}

// Neither aligns the offset nor moves the position, and gives no sign when the value is dropped.
void IBuffer::Poke(int32_t offset, int32_t type, const RValue* value) {
    if (offset < 0) return;
    BufferEncoded encoded;
    if (!Buffer_Encode(type, value, false, &encoded)) return;
    if (m_Type == buffer_wrap) {
        if (m_Size <= 0) return;
        // Folded here so that the used size is raised from the place in the ring: offset 23 in a
        // ring of 10 counts as 3.
        offset %= m_Size;
        Buffer_WriteRing(m_Data, m_Size, offset, encoded.bytes, encoded.length);
    } else {
        if (static_cast<int64_t>(offset) + encoded.length > m_Size) return;
        memcpy(m_Data + offset, encoded.bytes, static_cast<size_t>(encoded.length));
    }
    RaiseUsedSize(static_cast<int64_t>(offset) + encoded.length);
}

void IBuffer::MoveToNewBlock(int32_t reserve, int32_t keep) {
    const int32_t allocated = reserve + m_Alignment;
    uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(static_cast<size_t>(allocated)));
    uint8_t* data = AlignUp(block, m_Alignment);
    // The copy has to precede the free, as m_Data points into the old block.
    if (keep > 0) memcpy(data, m_Data, static_cast<size_t>(keep));
    // Memory that was only borrowed stays with its owner; from here on the buffer works on a block
    // of its own.
    if (m_OwnsBlock) MEM_FREE(m_Block);
    m_Block = block;
    m_AllocatedSize = allocated;
    m_Data = data;
    m_OwnsBlock = true;
}

void IBuffer::SettleSize(int32_t newSize) {
    m_Size = newSize;
    // A position that no longer lies inside the content goes back to the start, and the phase with
    // it.
    if (m_Position >= newSize) {
        m_Position = 0;
        m_WrapOffset = 0;
    }
    // A position beyond the mark counts as used: position 6, mark 4 and new size 10 give a used
    // size of 6.
    int32_t used = m_Position > m_UsedSize ? m_Position : m_UsedSize;
    m_UsedSize = used > newSize ? newSize : used;
}

// Moves to a new block even when the size is unchanged, so pointers taken from GetDataPtr are
// stale afterwards. Bytes beyond the old content read as zero because the new block is cleared.
void IBuffer::Resize(int32_t newSize) {
    newSize = ClampSize(newSize);
    MoveToNewBlock(newSize, m_Size < newSize ? m_Size : newSize);
    SettleSize(newSize);
}

void IBuffer::GrowTo(int32_t newSize) {
    newSize = ClampSize(newSize);
    if (newSize <= m_Size) return;
    // Borrowed memory counts as having no room, so growing it always moves to an owned block
    // instead of writing behind the caller's memory.
    const int64_t room = m_OwnsBlock ? (m_Block + m_AllocatedSize) - m_Data : 0;
    // Going from 100 to 101 bytes reserves 200, so growth up to 200 then stays in the same block.
    if (newSize > room) MoveToNewBlock(ClampSize(std::max<int64_t>(newSize, 2 * int64_t(m_Size))), m_Size);
    // Also clears the gap left when a write starts beyond the old end.
    memset(m_Data + m_Size, 0, static_cast<size_t>(newSize - m_Size));
    SettleSize(newSize);
}

// ---- raw bytes and texts ----

int32_t IBuffer::WriteBytes(const void* bytes, int32_t elementSize, int32_t count) {
    int64_t n64 = static_cast<int64_t>(elementSize) * count;
    if (n64 <= 0 || bytes == nullptr) return 0;
    if (n64 > BUFFER_MAX_SIZE) n64 = BUFFER_MAX_SIZE;
    int32_t n = static_cast<int32_t>(n64);
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    if (m_Type == buffer_grow) {
        if (m_Position < 0) m_Position = 0;
        int64_t end = static_cast<int64_t>(m_Position) + n;
        if (end > BUFFER_MAX_SIZE) return 0;
        // The new size is at least one more than the position, so SettleSize does not send the
        // position back to the start.
        if (end > m_Size) GrowTo(static_cast<int32_t>(end));
        memcpy(m_Data + m_Position, from, static_cast<size_t>(n));
        m_Position = static_cast<int32_t>(end);
        RaiseUsedSize(end);
    } else if (m_Type == buffer_wrap) {
        if (m_Size < 1) return 0;
        // Seek can leave a position beyond the ring, so it is folded first; a negative remainder
        // is lifted by one size.
        int32_t at = m_Position % m_Size;
        if (at < 0) at += m_Size;
        Buffer_WriteRing(m_Data, m_Size, at, from, n);
        // With size 10, at 8 and 5 bytes, end is 13: the whole ring counts as used and the
        // position becomes 3.
        int64_t end = static_cast<int64_t>(at) + n;
        RaiseUsedSize(end);
        m_Position = static_cast<int32_t>(end % m_Size);
    } else {
        if (m_Size < 1 || m_Position < 0 || m_Position >= m_Size) return 0;
        // Writes what fits: 5 bytes at position 8 of 10 store 2 and return 2.
        if (n > m_Size - m_Position) n = m_Size - m_Position;
        memcpy(m_Data + m_Position, from, static_cast<size_t>(n));
        m_Position += n;
        RaiseUsedSize(m_Position);
    }
    return n;
}

int32_t IBuffer::ReadBytes(void* bytes, int32_t elementSize, int32_t count) {
    int64_t n64 = static_cast<int64_t>(elementSize) * count;
    if (n64 <= 0 || bytes == nullptr) return 0;
    if (n64 > BUFFER_MAX_SIZE) n64 = BUFFER_MAX_SIZE;
    int32_t n = static_cast<int32_t>(n64);
    uint8_t* to = static_cast<uint8_t*>(bytes);
    if (m_Type == buffer_wrap) {
        if (m_Size < 1) return 0;
        int32_t at = m_Position % m_Size;
        if (at < 0) at += m_Size;
        Buffer_ReadRing(m_Data, m_Size, at, to, n);
        m_Position = static_cast<int32_t>((static_cast<int64_t>(at) + n) % m_Size);
        return n;
    }
    if (m_Type == buffer_grow && m_Position < 0) m_Position = 0;
    if (m_Size < 1 || m_Position < 0 || m_Position >= m_Size) return 0;
    // The limit is the size and not the used size, so bytes beyond the high-water mark can be read
    // too.
    if (n > m_Size - m_Position) n = m_Size - m_Position;
    memcpy(to, m_Data + m_Position, static_cast<size_t>(n));
    m_Position += n;
    return n;
}

int32_t IBuffer::WriteString(const char* text) {
    // A missing text is stored as the one-byte text "\x04", the marker that
    // readers of saved records tell apart from an empty text.
    static const char kMissingText[] = {4, 0};
    RValue_SetString(&m_Value, text == nullptr ? kMissingText : text);
    int32_t result = Write(buffer_string, &m_Value);
    // m_Value is only a carrier for the call; releasing it here keeps a long text from staying in
    // memory with the buffer.
    RValue_Free(&m_Value);
    return result;
}

// The caller owns the returned text. The copy is made before m_Value is released, since that value
// holds the text just read.
char* IBuffer::ReadString() {
    int32_t result = Read(buffer_string, &m_Value);
    char* text = nullptr;
    if (result == BUFFER_OK) {
        const char* read = RValue_GetString(&m_Value);
        text = String_DuplicateWithLength(read != nullptr ? read : "", nullptr);
    }
    RValue_Free(&m_Value);
    return text;
}
