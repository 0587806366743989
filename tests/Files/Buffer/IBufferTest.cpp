// Buffers: construction, typed and raw access, seeking, range copies, fill.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"
#include "Platform/MemoryManagerStats.h"
#include "support/RawValue.h"

namespace {

// A string value released with the test.
struct Text {
    // The destructor releases the value, so a test that leaves early through an ASSERT does not
    // leak it.
    explicit Text(const char* text) { RValue_InitString(&value, text); }
    ~Text() { RValue_Free(&value); }
    RValue value;
};

// Copies the whole storage of m_Size bytes, not just the used part, so a comparison also covers
// bytes that should have stayed untouched.
std::vector<uint8_t> Bytes(const IBuffer& buffer) {
    return std::vector<uint8_t>(buffer.GetDataPtr(), buffer.GetDataPtr() + buffer.m_Size);
}

// Hands back whatever number Read left in the value, even when Read failed. Tests of failures
// therefore look at both this number and the code in result.
double ReadNumber(IBuffer& buffer, int32_t type, int32_t* result = nullptr) {
    RValue out = Real(0);
    int32_t r = buffer.Read(type, &out);
    if (result != nullptr) *result = r;
    double d = out.val.real;
    RValue_Free(&out);
    return d;
}

TEST(IBuffer, AlignmentAndConstruction) {
    struct Case {
        int32_t asked;
        int32_t alignment;
    };
    // The rows fit one rule: take the request modulo 512, then round up to a power of two, with 0
    // giving 1. So 100 becomes 128, 1000 leaves 488 and becomes 512, 512 and 1024 leave 0 and
    // become 1, and 514 leaves 2.
    const Case cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {100, 128}, {1000, 512},
                          {512, 1}, {1024, 1}, {513, 1}, {514, 2}};
    for (const Case& c : cases) {
        Buffer_Standard buffer(10, buffer_fixed, c.asked);
        EXPECT_EQ(buffer.m_Alignment, c.alignment) << c.asked;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.GetDataPtr()) % c.alignment, 0u) << c.asked;
        // The block is larger than the buffer by one alignment, so the data can start at an
        // aligned address inside it and still have its 10 bytes.
        EXPECT_EQ(buffer.m_AllocatedSize, 10 + c.alignment);
        // A new buffer counts as fully used. Tests that watch the used size rise set it to 0
        // first.
        EXPECT_EQ(buffer.GetUsedSize(), 10);
        EXPECT_EQ(buffer.m_Position, 0);
        EXPECT_EQ(Bytes(buffer), std::vector<uint8_t>(10, 0));
    }
    Buffer_Standard empty;
    EXPECT_EQ(empty.m_Size, 0);
    EXPECT_EQ(empty.m_Type, buffer_grow);
    EXPECT_EQ(empty.m_Alignment, 1);
    EXPECT_TRUE(empty.m_OwnsBlock);
    EXPECT_EQ(empty.m_Value.Kind(), VALUE_REAL);

    uint8_t memory[6] = {1, 2, 3, 4, 5, 6};
    // The last argument false leaves the memory with the caller. The data pointer is the caller's
    // own address, while the alignment is still rounded from 3 to 4.
    Buffer_Standard wrapped(memory, 6, buffer_fixed, 3, false);
    EXPECT_EQ(wrapped.GetDataPtr(), memory);
    EXPECT_EQ(wrapped.m_Alignment, 4);
    EXPECT_EQ(ReadNumber(wrapped, buffer_u16), 0x0201);
}

TEST(IBuffer, GrowDoublesAndKeepsContent) {
    Buffer_Standard buffer(1, buffer_grow, 1);
    RValue seven = Real(7);
    ASSERT_EQ(buffer.Write(buffer_u8, &seven), BUFFER_OK);
    RValue big = Real(0x01020304);
    // The s32 at position 1 needs 5 bytes, so the size goes 1, 2, 4, 8. The used size then stops
    // at 5 and the last three bytes are zeros.
    ASSERT_EQ(buffer.Write(buffer_s32, &big), BUFFER_OK);
    EXPECT_EQ(buffer.m_Size, 8);
    EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{7, 4, 3, 2, 1, 0, 0, 0}));
    EXPECT_EQ(buffer.m_Position, 5);
    EXPECT_EQ(buffer.GetUsedSize(), 5);

    // An empty grow buffer starts from a first size and doubles from there.
    Buffer_Standard empty;
    ASSERT_EQ(empty.Write(buffer_f64, &seven), BUFFER_OK);
    EXPECT_EQ(empty.m_Size, 16);
    Text long_text(std::string(40, 'x').c_str());
    // The text takes 40 bytes and a zero byte after the 8 bytes of the f64, 49 in all, so the size
    // doubles from 16 to 32 to 64.
    ASSERT_EQ(empty.Write(buffer_string, &long_text.value), BUFFER_OK);
    EXPECT_EQ(empty.m_Size, 64);
    EXPECT_EQ(empty.GetUsedSize(), 49);
}

TEST(IBuffer, WrapKeepsValuesAlignedToTheStream) {
    Buffer_Standard buffer(10, buffer_wrap, 4);
    // Stream offsets 0, 4, 8, 12, 16 land at ring offsets 0, 4, 8, 2, 6:
    // the third value wraps, and the fifth ends exactly at the end.
    const int32_t expectedStarts[] = {0, 4, 8, 2, 6};
    // The phase is the stream offset where the current lap began, modulo the alignment. Lap two
    // begins at stream offset 10, and 10 % 4 = 2; lap three begins at 20, which gives 0. Ring
    // position plus phase is what gets aligned: the fifth value goes to 6 because 6 + 2 is a
    // multiple of 4.
    const int32_t expectedPhase[] = {0, 0, 2, 2, 0};
    for (int32_t i = 0; i < 5; ++i) {
        // Each value repeats one byte, so any byte in the ring shows which write put it there.
        RValue v = Real(0x11111111 * (i + 1));
        ASSERT_EQ(buffer.Write(buffer_s32, &v), BUFFER_OK);
        // Works back from the end position to the start: after the third write the position is 2,
        // and (2 - 4 + 10) % 10 = 8.
        EXPECT_EQ((buffer.m_Position - 4 + 10) % 10, expectedStarts[i]) << i;
        EXPECT_EQ(buffer.m_WrapOffset, expectedPhase[i]) << i;
    }
    EXPECT_EQ(buffer.m_Position, 0);
    EXPECT_EQ(buffer.m_WrapOffset, 0);
    // The last two values sit at ring offsets 2 and 6.
    RValue out = Real(0);
    buffer.Peek(2, buffer_s32, &out);
    EXPECT_EQ(out.val.real, 0x44444444);
    buffer.Peek(6, buffer_s32, &out);
    EXPECT_EQ(out.val.real, 0x55555555);
    // Peek wraps too: offset 8 reads bytes 8, 9, 0, 1.
    buffer.Peek(8, buffer_u16, &out);
    EXPECT_EQ(out.val.real, 0x5555);
    // Offset 18 is taken round the ring of 10 to 8, so it reads the same two bytes.
    buffer.Peek(18, buffer_u16, &out);
    EXPECT_EQ(out.val.real, 0x5555);
}

TEST(IBuffer, ReadPastTheEnd) {
    Buffer_Standard buffer(8, buffer_fixed, 1);
    buffer.Seek(0, 6);
    int32_t result = 0;
    // Two bytes are left for a four-byte type. The codes differ by place: the value read holds
    // BUFFER_PAST_END, while Read itself returns BUFFER_UNSUPPORTED. The position does not move.
    EXPECT_EQ(ReadNumber(buffer, buffer_s32, &result), BUFFER_PAST_END);
    EXPECT_EQ(result, BUFFER_UNSUPPORTED);
    EXPECT_EQ(buffer.m_Position, 6);
    buffer.Seek(0, 8);
    EXPECT_EQ(ReadNumber(buffer, buffer_u8, &result), BUFFER_PAST_END);
    EXPECT_EQ(result, BUFFER_UNSUPPORTED);

    // From base 0 a fixed buffer accepts a position beyond its end. The write that follows is what
    // fails.
    EXPECT_EQ(buffer.Seek(0, 18), 18);
    RValue one = Real(1);
    EXPECT_EQ(buffer.Write(buffer_u8, &one), BUFFER_NO_ROOM);
}

TEST(IBuffer, TypesRoundTrip) {
    struct Case {
        int32_t type;
        double written;
        double read;
        int32_t size;
    };
    // Integers drop their fraction toward zero and keep the low bits: 300 becomes 44, 200 as s8
    // becomes 200 - 256 = -56, and 70000 as u16 becomes 70000 - 65536 = 4464.
    const Case cases[] = {
        {buffer_u8, 300, 44, 1},
        {buffer_u8, -1, 255, 1},
        {buffer_s8, -1, -1, 1},
        {buffer_s8, 200, -56, 1},
        {buffer_u16, 70000, 4464, 2},
        {buffer_s16, -2.9, -2, 2},
        {buffer_u32, -1, 4294967295.0, 4},
        {buffer_u32, 4294967296.0 + 5, 5, 4},
        {buffer_s32, -123456.7, -123456, 4},
        {buffer_s32, 3e9, -2147483648.0, 4},  // out of range: the most negative value, not undefined behaviour
        {buffer_s32, std::nan(""), 0, 4},
        {buffer_f32, 0.1, static_cast<double>(0.1f), 4},
        {buffer_f64, -1.0 / 3.0, -1.0 / 3.0, 8},
        {buffer_bool, 0.6, 1, 1},
        {buffer_bool, 0.5, 0, 1},
    };
    for (const Case& c : cases) {
        Buffer_Standard buffer(16, buffer_fixed, 1);
        RValue v = Real(c.written);
        ASSERT_EQ(buffer.Write(c.type, &v), BUFFER_OK) << c.type;
        // The write starts at 0 with alignment 1, so the position afterwards is the size of the
        // type.
        EXPECT_EQ(buffer.m_Position, c.size);
        EXPECT_EQ(Buffer_SizeOfType(c.type), c.size);
        buffer.Seek(0, 0);
        EXPECT_EQ(ReadNumber(buffer, c.type), c.read) << c.type << " " << c.written;
        RValue out = Real(0);
        buffer.Peek(0, c.type, &out);
        EXPECT_EQ(out.val.real, c.read) << c.type;
    }
    // The bool type reads back the stored byte.
    Buffer_Standard buffer(4, buffer_fixed, 1);
    RValue five = Real(5);
    buffer.Poke(0, buffer_u8, &five);
    EXPECT_EQ(ReadNumber(buffer, buffer_bool), 5);
    // Texts have no fixed size and answer 0, the same as an unknown type number.
    EXPECT_EQ(Buffer_SizeOfType(buffer_string), 0);
    EXPECT_EQ(Buffer_SizeOfType(buffer_text), 0);
    EXPECT_EQ(Buffer_SizeOfType(99), 0);
}

TEST(IBuffer, RawPayloadRoundTripsBitForBit) {
    Buffer_Standard buffer(8, buffer_fixed, 1);
    RValue v = Real(1.5);
    ASSERT_EQ(buffer.Write(buffer_u64, &v), BUFFER_OK);
    uint64_t bits;
    double d = 1.5;
    // Takes the bit pattern of the double unchanged; the loop then expects its lowest byte at
    // offset 0.
    memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(buffer.GetDataPtr()[i], static_cast<uint8_t>(bits >> (8 * i)));
    buffer.Seek(0, 0);
    EXPECT_EQ(ReadNumber(buffer, buffer_u64), 1.5);
    // Peek and Poke do not take it.
    RValue out = Real(9);
    buffer.Peek(0, buffer_u64, &out);
    // The 9 that was in the value is replaced by 0, so a refused Peek does not leave the caller's
    // old number standing.
    EXPECT_EQ(out.val.real, 0);
    RValue two = Real(2);
    buffer.Poke(0, buffer_u64, &two);
    buffer.Seek(0, 0);
    EXPECT_EQ(ReadNumber(buffer, buffer_u64), 1.5);
}

TEST(IBuffer, UnsupportedTypes) {
    Buffer_Standard buffer(8, buffer_fixed, 1);
    RValue one = Real(1);
    EXPECT_EQ(buffer.Write(buffer_f16, &one), BUFFER_UNSUPPORTED);
    EXPECT_EQ(buffer.Write(99, &one), BUFFER_UNSUPPORTED);
    EXPECT_EQ(buffer.Write(buffer_string, &one), BUFFER_UNSUPPORTED);  // not a text
    EXPECT_EQ(buffer.m_Position, 0);
    int32_t result;
    ReadNumber(buffer, buffer_f16, &result);
    EXPECT_EQ(result, BUFFER_UNSUPPORTED);
    // A refused read of the f16 type still moves on by two bytes, whereas the refused writes above
    // left the position at 0.
    EXPECT_EQ(buffer.m_Position, 2);
}

TEST(IBuffer, Texts) {
    Buffer_Standard buffer(16, buffer_fixed, 1);
    Text hello("hello");
    ASSERT_EQ(buffer.Write(buffer_string, &hello.value), BUFFER_OK);
    EXPECT_EQ(buffer.m_Position, 6);
    ASSERT_EQ(buffer.Write(buffer_text, &hello.value), BUFFER_OK);
    // Five bytes, not six: buffer_text stores no zero byte, buffer_string does.
    EXPECT_EQ(buffer.m_Position, 11);
    buffer.Seek(0, 0);
    // ReadString returns a block that the caller must release with MEM_FREE.
    char* first = buffer.ReadString();
    EXPECT_STREQ(first, "hello");
    MEM_FREE(first);
    // Without a terminator the text runs to the used size.
    buffer.m_UsedSize = 11;
    char* second = buffer.ReadString();
    EXPECT_STREQ(second, "hello");
    MEM_FREE(second);
    // The text ended at 11 without a zero byte, yet the position steps one further, as if it had
    // been there.
    EXPECT_EQ(buffer.m_Position, 12);
    char* empty = buffer.ReadString();  // at or past the used size: empty
    EXPECT_STREQ(empty, "");
    MEM_FREE(empty);
    // Goes to the full size, 16. There ReadString returns null, while at position 12, past the
    // used size but inside the storage, it returned an empty text.
    buffer.Seek(2, 0);
    EXPECT_EQ(buffer.ReadString(), nullptr);
    EXPECT_EQ(buffer.m_Value.Kind(), VALUE_UNDEFINED);

    // A missing text is written as the one-byte marker text "\x04".
    Buffer_Standard grow;
    EXPECT_EQ(grow.WriteString(nullptr), BUFFER_OK);
    EXPECT_EQ(grow.WriteString("ab"), BUFFER_OK);
    grow.Seek(0, 0);
    char* none = grow.ReadString();
    char* ab = grow.ReadString();
    EXPECT_STREQ(none, "\x04");
    EXPECT_STREQ(ab, "ab");
    MEM_FREE(none);
    MEM_FREE(ab);
}

TEST(IBuffer, SeekBases) {
    Buffer_Standard buffer(10, buffer_fixed, 1);
    // Base 0 counts from the start, base 1 from the position and base 2 backwards from the end, so
    // (2, 3) gives 10 - 3 = 7. Results are held between 0 and 10 here, and the unknown base 7
    // leaves the position alone.
    EXPECT_EQ(buffer.Seek(0, -5), 0);
    EXPECT_EQ(buffer.Seek(1, 7), 7);
    EXPECT_EQ(buffer.Seek(1, -20), 0);
    EXPECT_EQ(buffer.Seek(2, 3), 7);
    EXPECT_EQ(buffer.Seek(2, 30), 0);
    EXPECT_EQ(buffer.Seek(2, -4), 10);
    EXPECT_EQ(buffer.Seek(7, 3), 10);

    Buffer_Standard ring(10, buffer_wrap, 4);
    // 23 is two laps of 10 and 3 more, so the phase is 20 % 4 = 0. Going back 5 from 3 crosses the
    // start once and lands on 8 with phase 2. A seek from base 0 starts the stream afresh with
    // phase 0.
    EXPECT_EQ(ring.Seek(1, 23), 3);
    EXPECT_EQ(ring.m_WrapOffset, (2 * 10) % 4);
    EXPECT_EQ(ring.Seek(1, -5), 8);
    EXPECT_EQ(ring.m_WrapOffset, (0 + 4 - 10 % 4) % 4);
    EXPECT_EQ(ring.Seek(0, 1), 1);
    EXPECT_EQ(ring.m_WrapOffset, 0);
}

TEST(IBuffer, PeekAndPokeBounds) {
    Buffer_Standard buffer(8, buffer_fixed, 4);
    // Set to 0 so that the pokes below can be seen to raise it; it would start at 8.
    buffer.m_UsedSize = 0;
    RValue v = Real(0x1234);
    buffer.Poke(-1, buffer_u16, &v);
    buffer.Poke(7, buffer_u16, &v);  // passes the end
    EXPECT_EQ(Bytes(buffer), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(buffer.GetUsedSize(), 0);
    buffer.Poke(1, buffer_u16, &v);  // Poke does not align
    EXPECT_EQ(buffer.GetDataPtr()[1], 0x34);
    // The u16 at offset 1 ends at 3. Poke raises the used size to the end of what it wrote but
    // leaves the position at 0.
    EXPECT_EQ(buffer.GetUsedSize(), 3);
    EXPECT_EQ(buffer.m_Position, 0);
    Text hi("hi");
    buffer.Poke(4, buffer_string, &hi.value);
    // "hi" and its zero byte fill 4 to 6.
    EXPECT_EQ(buffer.GetUsedSize(), 7);
    RValue out = Real(5);
    buffer.Peek(1, buffer_u16, &out);
    EXPECT_EQ(out.val.real, 0x1234);
    buffer.Peek(7, buffer_u16, &out);
    EXPECT_EQ(out.val.real, 0);
    buffer.Peek(-3, buffer_u8, &out);
    EXPECT_EQ(out.val.real, 0);
    buffer.Peek(4, buffer_string, &out);
    // Poke stores a text, but Peek does not read one back: it answers the number 0.
    EXPECT_EQ(out.Kind(), VALUE_REAL);
    EXPECT_EQ(out.val.real, 0);

    Buffer_Standard ring(4, buffer_wrap, 1);
    RValue big = Real(0x0A0B0C0D);
    ring.Poke(6, buffer_s32, &big);  // offset 2, wrapping
    EXPECT_EQ(Bytes(ring), (std::vector<uint8_t>{0x0B, 0x0A, 0x0D, 0x0C}));
}

TEST(IBuffer, Resize) {
    Buffer_Standard buffer(4, buffer_fixed, 8);
    RValue v = Real(0x04030201);
    buffer.Write(buffer_s32, &v);
    buffer.Resize(6);
    EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0}));
    // The content may have moved to a new block, which has to be aligned to 8 again.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.GetDataPtr()) % 8, 0u);
    EXPECT_EQ(buffer.m_Position, 4);
    buffer.Resize(2);
    EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{1, 2}));
    // The old position 4 lies outside the two bytes that are left, so it goes back to 0.
    EXPECT_EQ(buffer.m_Position, 0);
    EXPECT_EQ(buffer.GetUsedSize(), 2);

    // Memory the buffer did not own is left to its owner.
    uint8_t memory[3] = {9, 8, 7};
    Buffer_Standard wrapped(memory, 3, buffer_fixed, 1, false);
    // Growing borrowed memory copies it into a block of the buffer's own. From then on the buffer
    // owns its storage, and the caller's array stays as it was.
    wrapped.Resize(5);
    EXPECT_TRUE(wrapped.m_OwnsBlock);
    EXPECT_EQ(Bytes(wrapped), (std::vector<uint8_t>{9, 8, 7, 0, 0}));
    EXPECT_EQ(memory[0], 9);
}

TEST(IBuffer, RawBytes) {
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    uint8_t back[8] = {};

    Buffer_Standard grow(2, buffer_grow, 1);
    grow.Seek(0, 1);
    // Writing five bytes from position 1 needs 6, and the reported size is exactly that, not the
    // next doubling as with typed writes.
    EXPECT_EQ(grow.WriteBytes(data, 1, 5), 5);
    EXPECT_EQ(grow.m_Size, 6);  // exactly what is needed
    EXPECT_EQ(grow.m_Position, 6);

    Buffer_Standard fixed(4, buffer_fixed, 8);
    fixed.Seek(0, 2);
    // With an alignment of 8 a typed write would have moved past the end; raw bytes go in at
    // position 2 as it is.
    EXPECT_EQ(fixed.WriteBytes(data, 1, 5), 2);  // cut at the end, no alignment
    EXPECT_EQ(fixed.WriteBytes(data, 1, 5), 0);
    EXPECT_EQ(fixed.WriteBytes(data, 0, 5), 0);
    EXPECT_EQ(fixed.WriteBytes(data, -1, 5), 0);
    fixed.Seek(0, 1);
    // Four elements of two bytes are asked for, but only three bytes remain after position 1. The
    // answer 3 shows that bytes are counted, not elements.
    EXPECT_EQ(fixed.ReadBytes(back, 2, 4), 3);
    EXPECT_EQ(back[1], 1);

    Buffer_Standard ring(4, buffer_wrap, 1);
    ring.Seek(0, 3);
    EXPECT_EQ(ring.WriteBytes(data, 1, 5), 5);
    EXPECT_EQ(Bytes(ring), (std::vector<uint8_t>{2, 3, 4, 5}));  // 1 was overwritten by 5
    EXPECT_EQ(ring.m_Position, 0);
    // Six bytes from a ring of 4 run round the end and deliver the first two again.
    EXPECT_EQ(ring.ReadBytes(back, 1, 6), 6);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 6), (std::vector<uint8_t>{2, 3, 4, 5, 2, 3}));

    // A ring without bytes has no position to wrap to, so both directions must answer 0.
    Buffer_Standard none(0, buffer_wrap, 1);
    EXPECT_EQ(none.WriteBytes(data, 1, 5), 0);
    EXPECT_EQ(none.ReadBytes(back, 1, 5), 0);
}

// A file record written a byte at a time: the size is exactly what was
// written after every byte, while the block beneath grows by doubling (a
// copy at every byte made writing a file cost its size squared).
TEST(IBuffer, RawWritesOneByteAtATimeKeepTheExactSize) {
    Buffer_Standard file(0, buffer_grow, 4);
    // Taken after the buffer is made, so that the difference below counts only blocks handed out
    // during the writes.
    const int64_t handedOut = MemoryManager::BlocksHandedOut();
    for (int32_t i = 0; i < 100000; ++i) {
        const uint8_t byte = uint8_t(i * 7);
        ASSERT_EQ(file.WriteBytes(&byte, 1, 1), 1);
        if (i % 9973 == 0) {
            ASSERT_EQ(file.m_Size, i + 1);
            ASSERT_EQ(file.GetUsedSize(), i + 1);
        }
    }
    // Doubling reaches 100000 bytes after about 17 blocks. A new block for every write would hand
    // out 100000 and fail here.
    EXPECT_LT(MemoryManager::BlocksHandedOut() - handedOut, 64);
    EXPECT_EQ(file.m_Size, 100000);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(file.GetDataPtr()) % 4, 0u);
    for (int32_t i = 0; i < 100000; i += 997) ASSERT_EQ(file.GetDataPtr()[i], uint8_t(i * 7));
    // Past the end after a seek: the gap reads as zeros.
    file.Seek(0, 100010);
    const uint8_t last = 9;
    EXPECT_EQ(file.WriteBytes(&last, 1, 1), 1);
    EXPECT_EQ(file.m_Size, 100011);
    for (int32_t i = 100000; i < 100010; ++i) EXPECT_EQ(file.GetDataPtr()[i], 0);
    EXPECT_EQ(file.GetDataPtr()[100010], 9);
}

TEST(IBuffer, CopyRangeOut) {
    Buffer_Standard buffer(6, buffer_fixed, 1);
    for (int i = 0; i < 6; ++i) buffer.GetDataPtr()[i] = static_cast<uint8_t>(i + 1);
    struct Case {
        int32_t offset;
        int32_t size;
        std::vector<uint8_t> expected;
    };
    // A negative offset becomes 0 and one past the end becomes the last byte, so {9, 4} gives {6}.
    // A size of -1 runs to the end, and a size that is too large is cut.
    const Case cases[] = {
        {2, 3, {3, 4, 5}}, {4, 10, {5, 6}}, {-3, 2, {1, 2}}, {9, 4, {6}}, {1, -1, {2, 3, 4, 5, 6}}, {2, 0, {}},
    };
    for (const Case& c : cases) {
        // CopyRangeOut allocates the block and the caller frees it.
        uint8_t* block = nullptr;
        int32_t length = -1;
        ASSERT_TRUE(buffer.CopyRangeOut(&block, &length, c.offset, c.size));
        EXPECT_EQ(std::vector<uint8_t>(block, block + length), c.expected) << c.offset << " " << c.size;
        MEM_FREE(block);
    }
    int32_t length;
    EXPECT_FALSE(buffer.CopyRangeOut(nullptr, &length, 0, 1));
}

TEST(IBuffer, CopyFromMemory) {
    const uint8_t source[6] = {1, 2, 3, 4, 5, 6};
    {
        Buffer_Standard buffer(4, buffer_fixed, 1);
        buffer.m_UsedSize = 0;
        // The answer is the destination offset just after the last byte: two bytes at 1 give 3. A
        // refused copy gives -1.
        EXPECT_EQ(Buffer_CopyFromMemory(&buffer, source, 6, 1, 2, 1, false, false, false), 3);
        EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{0, 2, 3, 0}));
        EXPECT_EQ(buffer.GetUsedSize(), 3);
        EXPECT_EQ(Buffer_CopyFromMemory(&buffer, source, 6, 0, -1, 2, false, false, false), 4);  // cut
        EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{0, 2, 1, 2}));
        EXPECT_EQ(Buffer_CopyFromMemory(&buffer, source, 6, 0, 1, 4, false, false, false), -1);
        EXPECT_EQ(Buffer_CopyFromMemory(&buffer, nullptr, 6, 0, 1, 0, false, false, false), -1);
        EXPECT_EQ(Buffer_CopyFromMemory(&buffer, source, 0, 0, 1, 0, false, false, false), -1);
        EXPECT_EQ(Buffer_CopyFromMemory(nullptr, source, 6, 0, 1, 0, false, false, false), -1);
    }
    {
        Buffer_Standard buffer(2, buffer_grow, 1);
        // Source bytes 5 and 6 go to offset 3 of a two-byte buffer. It grows to 5, and offset 2,
        // which nothing wrote, is zero.
        EXPECT_EQ(Buffer_CopyFromMemory(&buffer, source, 6, 4, -1, 3, true, false, false), 5);
        EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{0, 0, 0, 5, 6}));
    }
    {
        // Both sides wrap: pieces bounded by either end.
        Buffer_Standard ring(4, buffer_wrap, 1);
        EXPECT_EQ(Buffer_CopyFromMemory(&ring, source, 6, 4, 5, 3, false, true, true), 0);
        EXPECT_EQ(Bytes(ring), (std::vector<uint8_t>{6, 1, 2, 3}));  // 5 at 3, 6 at 0, then 1 2 3
        EXPECT_EQ(ring.GetUsedSize(), 4);
    }
    uint8_t plain[4] = {};
    // Source offset -2 counts back from the end to 4, so the bytes are 5, 6 and 1. They go to 2, 3
    // and, past the end, 0, which makes the next offset 1.
    EXPECT_EQ(Buffer_CopyMemoryRange(plain, 4, source, 6, -2, 3, 2, true, true), 1);
    EXPECT_EQ(std::vector<uint8_t>(plain, plain + 4), (std::vector<uint8_t>{1, 0, 5, 6}));
    EXPECT_EQ(Buffer_CopyMemoryRange(plain, 0, source, 6, 0, 3, 0, false, false), -1);
}

TEST(IBuffer, CopyBetweenBuffers) {
    Buffer_Standard from(4, buffer_fixed, 1);
    for (int i = 0; i < 4; ++i) from.GetDataPtr()[i] = static_cast<uint8_t>(10 + i);
    Buffer_Standard to(0, buffer_fixed, 1);  // size 0 grows
    from.Copy(1, 2, &to, 1);
    EXPECT_EQ(Bytes(to), (std::vector<uint8_t>{0, 11, 12}));
    from.Copy(0, -1, nullptr, 0);

    // A grow buffer copied into itself keeps its bytes while its block moves.
    Buffer_Standard self(3, buffer_grow, 1);
    for (int i = 0; i < 3; ++i) self.GetDataPtr()[i] = static_cast<uint8_t>(i + 1);
    // Growing from 3 to 5 bytes can replace the block that is also the source, so the bytes to be
    // copied must outlive it.
    self.Copy(0, 3, &self, 2);
    EXPECT_EQ(Bytes(self), (std::vector<uint8_t>{1, 2, 1, 2, 3}));
    // The same danger with a raw pointer into the buffer's own block: five bytes from 0 go to
    // offset 4, and the size grows from 5 to 9.
    EXPECT_TRUE(self.CopyRangeIn(self.GetDataPtr(), 5, 0, 5, 4));
    EXPECT_EQ(Bytes(self), (std::vector<uint8_t>{1, 2, 1, 2, 1, 2, 1, 2, 3}));
}

TEST(IBuffer, Fill) {
    Buffer_Standard buffer(10, buffer_fixed, 4);
    // 0xEE tells bytes the fill cleared from bytes it never touched.
    std::memset(buffer.GetDataPtr(), 0xEE, 10);
    RValue seven = Real(7);
    buffer.Fill(0, -1, buffer_u8, &seven, -1, true);
    EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{7, 0, 0, 0, 7, 0, 0, 0, 7, 0}));
    EXPECT_EQ(buffer.m_Position, 0);

    // Elements only where they fit whole; the tail is cleared.
    std::memset(buffer.GetDataPtr(), 0xEE, 10);
    RValue v = Real(0x0201);
    // The range is 1 to 8. An s32 fits at 4 to 7; the next one, at 8, would pass the end, so byte
    // 8 is only cleared. Bytes 0 and 9 lie outside and keep 0xEE.
    buffer.Fill(1, 8, buffer_s32, &v, -1, true);
    EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{0xEE, 0, 0, 0, 1, 2, 0, 0, 0, 0xEE}));

    Buffer_Standard ring(6, buffer_wrap, 1);
    Text ab("ab");
    // Starts at 4 and goes once round the ring of 6: "ab" at 4, then at 0 and at 2.
    ring.Fill(4, 6, buffer_text, &ab.value, -1, true);
    EXPECT_EQ(Bytes(ring), (std::vector<uint8_t>{'a', 'b', 'a', 'b', 'a', 'b'}));

    // Nothing for unsupported types, empty elements or an offset outside.
    Buffer_Standard plain(4, buffer_fixed, 1);
    RValue one = Real(1);
    plain.Fill(0, -1, buffer_f16, &one, -1, true);
    plain.Fill(0, -1, buffer_u64, &one, -1, true);
    plain.Fill(4, -1, buffer_u8, &one, -1, true);
    plain.Fill(-1, -1, buffer_u8, &one, -1, true);
    Text empty("");
    plain.Fill(0, -1, buffer_text, &empty.value, -1, true);
    EXPECT_EQ(Bytes(plain), std::vector<uint8_t>(4, 0));
    Buffer_Standard zero(0, buffer_grow, 1);
    // Fill does not grow a grow buffer: with size 0 there is nothing to fill.
    zero.Fill(0, -1, buffer_u8, &one, -1, true);
    EXPECT_EQ(zero.m_Size, 0);
}

TEST(BufferFast, BytesOnly) {
    Buffer_Fast buffer(2, buffer_fast, 8);
    RValue v = Real(300);
    // The fast buffer takes buffer_u8 and has its own code for other types, which is returned
    // before anything is stored.
    EXPECT_EQ(buffer.Write(buffer_s32, &v), BUFFER_FAST_TYPE);
    EXPECT_EQ(buffer.Write(buffer_u8, &v), BUFFER_OK);
    EXPECT_EQ(buffer.Write(buffer_u8, &v), BUFFER_OK);
    EXPECT_EQ(buffer.Write(buffer_u8, &v), BUFFER_NO_ROOM);
    // 300 is stored as 44, and the two bytes lie side by side although an alignment of 8 was asked
    // for.
    EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{44, 44}));
    buffer.Seek(0, 1);
    int32_t result;
    EXPECT_EQ(ReadNumber(buffer, buffer_u8, &result), 44);
    EXPECT_EQ(result, BUFFER_OK);
    ReadNumber(buffer, buffer_u8, &result);
    // Reading past the end returns BUFFER_NO_ROOM here, where Buffer_Standard returns
    // BUFFER_UNSUPPORTED.
    EXPECT_EQ(result, BUFFER_NO_ROOM);
    ReadNumber(buffer, buffer_s8, &result);
    EXPECT_EQ(result, BUFFER_FAST_TYPE);
    RValue nine = Real(9);
    buffer.Poke(1, buffer_u8, &nine);
    // Offset 2 is one past the end and, on the next line, u16 is a type the fast buffer does not
    // take. Both pokes are dropped without a code.
    buffer.Poke(2, buffer_u8, &nine);
    buffer.Poke(0, buffer_u16, &nine);
    EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{44, 9}));
    RValue out = Real(1);
    buffer.Peek(1, buffer_u8, &out);
    EXPECT_EQ(out.val.real, 9);
    buffer.Peek(2, buffer_u8, &out);
    EXPECT_EQ(out.val.real, 0);
    buffer.Peek(0, buffer_u16, &out);
    EXPECT_EQ(out.val.real, 0);
}

}  // namespace
