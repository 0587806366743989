// Value records: round trips, and records from outside that must be refused
// without crashing, leaking or allocating what the bytes cannot pay for.
#include <gtest/gtest.h>

#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/RValue.h"
#include "Platform/MemoryManager.h"
#include "support/RawValue.h"

namespace {

// Writes the value, then reads it back from the start of the buffer.
bool RoundTrip(const RValue& value, RValue* out) {
    Buffer_Standard buffer(0, buffer_grow, 1);
    RValue_Serialise(&value, &buffer);
    buffer.Seek(0, 0);
    return RValue_Deserialise(out, &buffer);
}

TEST(RValueSerialise, ScalarsRoundTrip) {
    RValue out;
    RValue_InitUndefined(&out);
    ASSERT_TRUE(RoundTrip(Real(-2.75), &out));
    EXPECT_EQ(out.Kind(), VALUE_REAL);
    EXPECT_EQ(out.val.real, -2.75);

    RValue s;
    RValue_InitString(&s, "caf\xC3\xA9");
    ASSERT_TRUE(RoundTrip(s, &out));  // out's old value is released
    EXPECT_STREQ(RValue_GetString(&out), "caf\xC3\xA9");
    RValue_Free(&s);

    RValue none;
    none.val.v64 = 0;
    none.flags = 0;
    none.kind = VALUE_STRING;
    ASSERT_TRUE(RoundTrip(none, &out));
    EXPECT_STREQ(RValue_GetString(&out), "");

    // int32, int64 and bool have no payload of their own in the record:
    // they keep their number as reals.
    RValue numbers[4];
    RValue_InitInt32(&numbers[0], -99);
    RValue_InitInt64(&numbers[1], (int64_t(1) << 52) + 3);
    RValue_InitBool(&numbers[2], true);
    RValue_InitBool(&numbers[3], false);
    const double expected[] = {-99, double((int64_t(1) << 52) + 3), 1, 0};
    for (int k = 0; k < 4; ++k) {
        ASSERT_TRUE(RoundTrip(numbers[k], &out)) << k;
        EXPECT_EQ(out.Kind(), VALUE_REAL) << k;
        EXPECT_EQ(out.val.real, expected[k]) << k;
    }
    // A record written without the number reads as the bare kind.
    Buffer_Standard bare(0, buffer_grow, 1);
    RValue kindWord = Real(VALUE_INT32);
    bare.Write(buffer_s32, &kindWord);
    bare.Seek(0, 0);
    ASSERT_TRUE(RValue_Deserialise(&out, &bare));
    EXPECT_EQ(out.Kind(), VALUE_INT32);
    EXPECT_EQ(out.val.v64, 0);

    // The kind word travels whole; flags do not.
    RValue marked = Real(1);
    marked.kind |= 0x80000000u;
    marked.flags = VALUE_FLAG_WRITABLE;
    ASSERT_TRUE(RoundTrip(marked, &out));
    EXPECT_EQ(out.kind, 0x80000000u);
    EXPECT_EQ(out.flags, 0u);
    RValue_Free(&out);
}

TEST(RValueSerialise, ArraysKeepTheirShape) {
    RValue a;
    RValue_InitUndefined(&a);
    RValue one = Real(1);
    RValue text;
    RValue_InitString(&text, "t");
    RValue_ArraySet(&a, &one, 2);                          // row 0: 0, 0, 1
    RValue_ArraySet(&a, &text, 2 * ARRAY_ROW_STRIDE + 0);  // row 1 empty, row 2: "t"
    RValue inner;
    RValue_InitUndefined(&inner);
    RValue_ArraySet(&inner, &one, 1);
    RValue_ArraySet(&a, &inner, 2 * ARRAY_ROW_STRIDE + 1);

    RValue out;
    RValue_InitUndefined(&out);
    ASSERT_TRUE(RoundTrip(a, &out));
    ASSERT_EQ(out.Kind(), VALUE_ARRAY);
    RefArray* read = out.val.arr;
    EXPECT_EQ(read->owner, &out);
    ASSERT_EQ(read->rowCount, 3);
    EXPECT_EQ(read->rows[0].length, 3);
    EXPECT_EQ(read->rows[1].length, 0);
    ASSERT_EQ(read->rows[2].length, 2);
    EXPECT_EQ(read->rows[0].items[2].val.real, 1.0);
    EXPECT_STREQ(RValue_GetString(&read->rows[2].items[0]), "t");
    const RValue& nested = read->rows[2].items[1];
    ASSERT_EQ(nested.Kind(), VALUE_ARRAY);
    EXPECT_EQ(nested.val.arr->owner, &nested);
    EXPECT_EQ(nested.val.arr->rows[0].length, 2);
    EXPECT_TRUE(RValue_Equals(&a, &a));
    RValue_Free(&out);
    RValue_Free(&inner);
    RValue_Free(&text);
    RValue_Free(&a);
}

TEST(RValueSerialise, DeepAndSelfContainingArraysStopAtTheNestingLimit) {
    // An array that holds itself is written 64 levels deep, then empty.
    RValue a;
    RValue_InitUndefined(&a);
    RValue zero = Real(0);
    RValue_ArraySet(&a, &zero, 0);
    RValue_ArraySet(&a, &a, 0);
    RValue out;
    RValue_InitUndefined(&out);
    ASSERT_TRUE(RoundTrip(a, &out));
    int32_t depth = 0;
    const RValue* level = &out;
    while (level->Kind() == VALUE_ARRAY && level->val.arr->rowCount > 0) {
        level = &level->val.arr->rows[0].items[0];
        ++depth;
    }
    EXPECT_EQ(depth, 63);
    RValue_Free(&out);
    RValue_Free(&a.val.arr->rows[0].items[0]);
    RValue_Free(&a);
}

// A fixed buffer holding exactly these s32 words (f64 and text where noted).
struct Record {
    std::vector<int32_t> words;
};

bool ReadRecord(const std::vector<int32_t>& words, RValue* out) {
    Buffer_Standard buffer(static_cast<int32_t>(words.size() * 4), buffer_fixed, 1);
    for (int32_t w : words) {
        RValue v = Real(w);
        buffer.Write(buffer_s32, &v);
    }
    buffer.Seek(0, 0);
    return RValue_Deserialise(out, &buffer);
}

TEST(RValueSerialise, HostileRecordsAreRefused) {
    struct Case {
        const char* what;
        std::vector<int32_t> words;
    };
    const int32_t huge = 0x7FFFFFFF;
    const Case cases[] = {
        {"empty", {}},
        {"array without row count", {VALUE_ARRAY}},
        {"negative row count", {VALUE_ARRAY, -1}},
        {"row count beyond the bytes", {VALUE_ARRAY, huge}},
        {"row count one beyond the bytes", {VALUE_ARRAY, 2, 0}},
        {"negative row length", {VALUE_ARRAY, 1, -5}},
        {"row length beyond the bytes", {VALUE_ARRAY, 1, huge}},
        {"elements cut short", {VALUE_ARRAY, 1, 3, VALUE_UNDEFINED, VALUE_ARRAY, 1, 1}},
        {"real without payload", {VALUE_REAL}},
        {"real cut short", {VALUE_REAL, 0}},
        {"string without text", {VALUE_STRING}},
        {"unknown kind", {99}},
        {"unknown kind with high bits", {static_cast<int32_t>(0x80000063u)}},
        {"nested unknown kind", {VALUE_ARRAY, 1, 2, VALUE_UNDEFINED, 15}},
    };
    for (const Case& c : cases) {
        RValue out;
        RValue_InitString(&out, "old");
        int64_t blocks = MemoryManager::BlocksInUse() - 1;  // "old" (one block) is released
        int64_t bytes = MemoryManager::BytesInUse();
        EXPECT_FALSE(ReadRecord(c.words, &out)) << c.what;
        EXPECT_EQ(out.Kind(), VALUE_UNDEFINED) << c.what;
        EXPECT_EQ(MemoryManager::BlocksInUse(), blocks) << c.what;
        EXPECT_LE(MemoryManager::BytesInUse(), bytes) << c.what;
    }
}

TEST(RValueSerialise, NestingDeeperThanTheLimitIsRefused) {
    for (int32_t levels : {64, 65, 100000}) {
        std::vector<int32_t> words;
        for (int32_t i = 0; i < levels; ++i) words.insert(words.end(), {VALUE_ARRAY, 1, 1});
        words.push_back(VALUE_UNDEFINED);
        RValue out;
        RValue_InitUndefined(&out);
        EXPECT_EQ(ReadRecord(words, &out), levels <= 64) << levels;
        EXPECT_EQ(out.Kind(), levels <= 64 ? VALUE_ARRAY : VALUE_UNDEFINED) << levels;
        RValue_Free(&out);
    }
}

TEST(RValueSerialise, WrapBuffersReadRecordsAcrossTheEndButNotForever) {
    Buffer_Standard ring(16, buffer_wrap, 1);
    ring.Seek(0, 12);
    RValue half = Real(0.5);
    RValue_Serialise(&half, &ring);
    ring.Seek(0, 12);
    RValue out;
    RValue_InitUndefined(&out);
    ASSERT_TRUE(RValue_Deserialise(&out, &ring));
    EXPECT_EQ(out.val.real, 0.5);

    // A ring that describes an array of two arrays, each read again from the
    // ring's start, would nest without end and double at every level: the
    // record may not consume more than the ring holds.
    Buffer_Standard loop(12, buffer_wrap, 1);
    for (int32_t word : {static_cast<int32_t>(VALUE_ARRAY), 1, 2}) {
        RValue v = Real(word);
        loop.Write(buffer_s32, &v);
    }
    EXPECT_FALSE(RValue_Deserialise(&out, &loop));
    EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);
}

TEST(RValueSerialise, PointerKindsReadAsUndefined) {
    for (uint32_t kind : {VALUE_PTR, VALUE_OBJECT, VALUE_ACCESSOR, VALUE_ITERATOR}) {
        // A record made by hand: the kind word followed by an address-like word.
        RValue out;
        RValue_InitUndefined(&out);
        EXPECT_TRUE(ReadRecord({static_cast<int32_t>(kind), 0x41414141}, &out)) << kind;
        EXPECT_EQ(out.Kind(), VALUE_UNDEFINED) << kind;
        EXPECT_EQ(out.val.v64, 0) << kind;

        // Written from a live value, the pointer is not in the record.
        int target = 0;
        RValue live;
        RValue_InitPtr(&live, &target);
        live.kind = kind;
        Buffer_Standard buffer(0, buffer_grow, 1);
        RValue_Serialise(&live, &buffer);
        EXPECT_EQ(buffer.m_Position, 4) << kind;
    }
}

}  // namespace
