// The binary buffer: a block of bytes with a kind, an alignment, a
// read/write position and a high-water mark, read and written as typed
// little-endian values. Files, sockets, saved games and the debugger all
// exchange data through it.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

enum BufferType : int32_t {
    buffer_fixed = 0,
    buffer_grow = 1,
    buffer_wrap = 2,
    buffer_fast = 3,
    buffer_vbuffer = 4,
};

enum BufferDataType : int32_t {
    buffer_u8 = 1,
    buffer_s8 = 2,
    buffer_u16 = 3,
    buffer_s16 = 4,
    buffer_u32 = 5,
    buffer_s32 = 6,
    buffer_f16 = 7,  // never supported
    buffer_f32 = 8,
    buffer_f64 = 9,
    buffer_bool = 10,
    buffer_string = 11,  // text and its zero byte
    buffer_u64 = 12,     // the 8 payload bytes of a value, unconverted
    buffer_text = 13,    // text without terminator
};

// Results of the typed operations.
constexpr int32_t BUFFER_OK = 0;
constexpr int32_t BUFFER_UNSUPPORTED = -1;  // unsupported type, missing text, read past the end
constexpr int32_t BUFFER_NO_ROOM = -2;      // write with no room; fast read at the end
constexpr int32_t BUFFER_PAST_END = -3;     // the value a read past the end yields
constexpr int32_t BUFFER_FAST_TYPE = -4;    // a type other than u8 on a fast buffer

// Largest content a buffer can have: the block (content + alignment) must
// stay within the memory manager's 32-bit block size.
constexpr int32_t BUFFER_MAX_SIZE = 0x7FFFFFFF - 1024;

// Byte size of a data type; 0 for the texts and unknown codes.
int32_t Buffer_SizeOfType(int32_t type);

class IBuffer {
public:
    IBuffer(int32_t size, int32_t kind, int32_t alignment);
    // Wraps existing memory (not realigned); freed with the buffer when owns
    // is set, so owned memory must come from the memory manager.
    IBuffer(void* memory, int32_t size, int32_t kind, int32_t alignment, bool owns);
    // The empty grow buffer that whole-file loads fill.
    IBuffer();
    virtual ~IBuffer();

    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    virtual int32_t Write(int32_t type, const RValue* value);
    // out (and Peek's out) must hold a value: its old contents are released.
    virtual int32_t Read(int32_t type, RValue* out);
    virtual int32_t Seek(int32_t base, int32_t offset);
    virtual void Peek(int32_t offset, int32_t type, RValue* out);
    virtual void Poke(int32_t offset, int32_t type, const RValue* value);
    // Writes the range (size < 0: from the offset to the end) into the save
    // area; true when the file was written.
    virtual bool Save(const char* fileName, int32_t offset, int32_t size);
    // Reads the file (save area first, then the bundle) and copies count
    // bytes of it (-1: all) from sourceOffset to destinationOffset.
    virtual bool Load(const char* fileName, int32_t sourceOffset, int32_t count, int32_t destinationOffset);
    virtual void Base64Encode(RValue* out, int32_t offset, int32_t size);
    virtual bool Base64Decode(const char* text, int32_t destinationOffset, int32_t count);
    // Lower-case hexadecimal digests of a range; a wrap buffer's range runs
    // on from the start as often as needed.
    virtual void MD5(RValue* out, int32_t offset, int32_t size);
    virtual void SHA1(RValue* out, int32_t offset, int32_t size);
    virtual void Resize(int32_t newSize);
    // Resize to a larger size for the raw writes of a grow buffer (a file
    // record written a byte at a time): the size becomes exactly newSize,
    // while the block beneath is reserved by doubling, so that writing n
    // bytes one by one copies the content a logarithmic number of times.
    void GrowTo(int32_t newSize);
    virtual void Copy(int32_t sourceOffset, int32_t count, IBuffer* destination, int32_t destinationOffset);
    // Only element limit -1 with zero padding is the builtin's; a limit of
    // 0 or more stops after that many elements, and without zero padding
    // the bytes between elements are left alone.
    virtual void Fill(int32_t offset, int32_t size, int32_t type, const RValue* value, int32_t elementLimit,
                      bool zeroPadding);
    // Surface pixels (32-bit, rows from the top) to and from the buffer: rows
    // rowGap bytes apart when reading the surface, packed when writing it.
    // Nothing when the surface does not exist or the rows do not fit.
    virtual void GetSurface(int32_t surface, int32_t mode, int32_t offset, int32_t rowGap);
    virtual void SetSurface(int32_t surface, int32_t offset, int32_t rowGap);

    int32_t WriteBytes(const void* bytes, int32_t elementSize, int32_t count);
    int32_t ReadBytes(void* bytes, int32_t elementSize, int32_t count);
    int32_t WriteString(const char* text);
    // A new manager copy of the text read, or null when none could be read.
    char* ReadString();
    uint8_t* GetDataPtr() const { return m_Data; }
    int32_t GetUsedSize() const { return m_UsedSize; }
    // A new manager block holding the range (null for an empty range).
    bool CopyRangeOut(uint8_t** block, int32_t* length, int32_t offset, int32_t size) const;
    bool CopyRangeIn(const void* bytes, int32_t length, int32_t sourceOffset, int32_t count,
                     int32_t destinationOffset);

    uint8_t* m_Block;
    int32_t m_AllocatedSize;
    uint8_t* m_Data;
    int32_t m_Size;
    int32_t m_Alignment;
    int32_t m_Type;  // BufferType
    int32_t m_Position;
    int32_t m_UsedSize;
    int32_t m_WrapOffset;
    int32_t m_UseCount;
    // The value the text operations (and callers that pass doubles) use.
    RValue m_Value;
    bool m_OwnsBlock;

protected:
    void AlignPosition();
    // Brings a wrap buffer's position back into the ring, carrying the
    // alignment phase in the wrap offset.
    void WrapPosition();
    void RaiseUsedSize(int64_t end);

private:
    // Moves the content's first keep bytes to a fresh cleared block with
    // room for reserve bytes at the buffer's alignment.
    void MoveToNewBlock(int32_t reserve, int32_t keep);
    // Takes the new size and brings the position and used size within it.
    void SettleSize(int32_t newSize);
};

// Made for every kind but fast, and for file records.
class Buffer_Standard : public IBuffer {
public:
    using IBuffer::IBuffer;
    ~Buffer_Standard() override;
};

// Byte-only buffer: u8 reads and writes with no alignment.
class Buffer_Fast : public IBuffer {
public:
    using IBuffer::IBuffer;
    ~Buffer_Fast() override;
    int32_t Write(int32_t type, const RValue* value) override;
    int32_t Read(int32_t type, RValue* out) override;
    void Peek(int32_t offset, int32_t type, RValue* out) override;
    void Poke(int32_t offset, int32_t type, const RValue* value) override;
};

// Copies count bytes (negative: the whole source) from source + offset into
// the buffer at destinationOffset, growing or wrapping as asked; the offset
// after the last byte written, or -1.
int32_t Buffer_CopyFromMemory(IBuffer* buffer, const void* source, int32_t sourceLength, int32_t sourceOffset,
                              int32_t count, int32_t destinationOffset, bool grow, bool destinationWrap,
                              bool sourceWrap);
// The same rules between two plain memory blocks.
int32_t Buffer_CopyMemoryRange(void* destination, int32_t destinationLength, const void* source,
                               int32_t sourceLength, int32_t sourceOffset, int32_t count,
                               int32_t destinationOffset, bool destinationWrap, bool sourceWrap);
