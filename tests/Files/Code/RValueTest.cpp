// Strings, copy and release of values, and owned pointers.
#include <gtest/gtest.h>

#include <cstring>

#include "Files/Code/RValue.h"
#include "Platform/MemoryManager.h"

namespace {

TEST(RefString, CountsReferencesAndFreesAtZero) {
    // Block counts are compared with this starting value, so whatever is already allocated does
    // not matter.
    int64_t blocks = MemoryManager::BlocksInUse();
    RefString* s = RefString_New("hello");
    EXPECT_EQ(s->count, 1);
    EXPECT_EQ(s->length, 5);
    EXPECT_STREQ(s->text, "hello");
    EXPECT_EQ(RefString_AddRef(s), s);
    EXPECT_EQ(s->count, 2);
    RefString_Release(s);
    // The record and its text are one block.
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks + 1);
    // This drops the last reference, and the null result lets a caller clear its pointer in the
    // same statement.
    EXPECT_EQ(RefString_ReleaseOrNull(s), nullptr);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
    EXPECT_EQ(RefString_AddRef(nullptr), nullptr);
    EXPECT_EQ(RefString_ReleaseOrNull(nullptr), nullptr);

    // A null text still gives a record, which has to be released like one that holds text.
    RefString* empty = RefString_New(nullptr);
    EXPECT_EQ(empty->text, nullptr);
    EXPECT_EQ(empty->length, 0);
    RefString_Release(empty);

    RefString built;
    // The record itself is on the stack and only its text is allocated, so the text alone is freed
    // below. The block has room for the length plus a terminator, hence the zero at text[3].
    RefString_Init(&built, 3);
    EXPECT_EQ(built.length, 3);
    EXPECT_EQ(built.text[3], '\0');
    MEM_FREE(built.text);
}

TEST(RefString, BoundedLength) {
    EXPECT_EQ(String_BoundedLength("abc", 10), 3);
    // The result is the smaller of the text's length and the limit. Null text counts as empty.
    EXPECT_EQ(String_BoundedLength("abcdef", 4), 4);
    EXPECT_EQ(String_BoundedLength("", 4), 0);
    EXPECT_EQ(String_BoundedLength(nullptr, 4), 0);
    EXPECT_EQ(String_BoundedLength("abc", 0), 0);
}

TEST(RValueString, SetStringFromItsOwnText) {
    RValue v;
    RValue_InitString(&v, "abc");
    // The source text belongs to the record being replaced, so the new record has to be made
    // before the old one is let go.
    RValue_SetString(&v, RValue_GetString(&v));
    EXPECT_STREQ(RValue_GetString(&v), "abc");
    RValue_Free(&v);
    EXPECT_EQ(v.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(v.val.v64, 0);
    EXPECT_EQ(RValue_GetString(&v), nullptr);

    RValue real;
    RValue_InitReal(&real, 3);
    EXPECT_EQ(RValue_GetString(&real), nullptr);
}

TEST(RValueString, RecordCopyOutlivesTheHolder) {
    RefString* caption = RefString_New("caption");
    RValue v;
    RValue_InitReal(&v, 1);
    // The value must not depend on the holder's own reference, which is released on the next line.
    RValue_SetStringRecordCopy(&v, caption);
    RefString_Release(caption);  // the holder replaces its record
    EXPECT_STREQ(RValue_GetString(&v), "caption");
    EXPECT_EQ(v.val.str->length, 7);
    // A null record still makes the value a string, one without text, and not undefined.
    RValue_SetStringRecordCopy(&v, nullptr);
    EXPECT_EQ(v.Kind(), VALUE_STRING);
    EXPECT_EQ(RValue_GetString(&v), nullptr);
    RValue_Free(&v);
}

TEST(RValueCopy, StringsShareTheRecordAndKindWordTravels) {
    RValue a, b;
    RValue_InitString(&a, "x");
    a.kind |= 0x80000000u;  // high bits are carried, never read
    a.flags = VALUE_FLAG_WRITABLE;
    // b has never been initialised here, so RValue_Copy must overwrite its destination without
    // trying to release an old value.
    RValue_Copy(&b, &a);
    EXPECT_EQ(b.val.str, a.val.str);
    EXPECT_EQ(a.val.str->count, 2);
    EXPECT_EQ(b.kind, a.kind);
    EXPECT_EQ(b.flags, static_cast<uint32_t>(VALUE_FLAG_WRITABLE));
    EXPECT_EQ(b.Kind(), VALUE_STRING);
    // The count falls from 2 to 1, and b keeps the record alive on its own.
    RValue_Free(&a);
    EXPECT_EQ(b.val.str->count, 1);
    RValue_Free(&b);
}

TEST(RValueCopy, PayloadByKind) {
    RValue dst;
    RValue src;
    // Kinds without payload leave the destination's payload as it was.
    src.val.v64 = 0x1234;
    src.flags = 0;
    src.kind = VALUE_NULL;
    // 77 is a marker that differs from the source's 0x1234, so the check shows which payload
    // survived.
    dst.val.v64 = 77;
    RValue_Copy(&dst, &src);
    EXPECT_EQ(dst.val.v64, 77);
    EXPECT_EQ(dst.Kind(), VALUE_NULL);

    // Pointers are copied whole.
    int target = 0;
    RValue_InitPtr(&src, &target);
    RValue_Copy(&dst, &src);
    EXPECT_EQ(dst.val.ptr, &target);

    // The number needs more than 32 bits, so a copy of only the low half would be noticed.
    RValue_InitInt64(&src, INT64_C(0x123456789ABC));
    RValue_Copy(&dst, &src);
    EXPECT_EQ(dst.val.v64, INT64_C(0x123456789ABC));
}

TEST(RValueAssign, SelfAndNestedSourcesSurvive) {
    RValue v;
    RValue_InitString(&v, "only");
    // v holds the only reference. Releasing the old value before taking the new one would free the
    // very string being assigned.
    RValue_Assign(&v, &v);
    EXPECT_STREQ(RValue_GetString(&v), "only");
    EXPECT_EQ(v.val.str->count, 1);
    RValue_Free(&v);

    // v = v[0], where the array is held only by v.
    RValue arr;
    RValue_InitUndefined(&arr);
    RValue s;
    RValue_InitString(&s, "inner");
    RValue_ArraySet(&arr, &s, 0);
    RValue_Free(&s);
    // The source lies inside storage that only arr keeps alive, so it must be taken before the
    // array is released. The string's count goes from 1 to 2 when it is taken and back to 1 when
    // the array drops its element.
    RValue_Assign(&arr, &arr.val.arr->rows[0].items[0]);
    EXPECT_STREQ(RValue_GetString(&arr), "inner");
    EXPECT_EQ(arr.val.str->count, 1);
    RValue_Free(&arr);
}

// The counter lives outside the object so that it can still be read after the object is deleted.
struct Tracked : OwnedPayload {
    explicit Tracked(int* deletions) : m_deletions(deletions) {}
    ~Tracked() override { ++*m_deletions; }
    int* m_deletions;
};

// A payload whose OwnedPayload base does not start the block.
struct Padding {
    // The virtual destructor and three doubles give this base storage of its own, which pushes the
    // second base away from the start of the object.
    virtual ~Padding() = default;
    double pad[3] = {};
};
struct OffsetTracked : Padding, OwnedPayload {
    explicit OffsetTracked(int* deletions) : m_deletions(deletions) {}
    ~OffsetTracked() override { ++*m_deletions; }
    int* m_deletions;
};

TEST(RValueOwned, DeletedOnceByTheOwnerNotByCopies) {
    int deletions = 0;
    RValue owner;
    // The value keeps only an untyped address, so the cast to OwnedPayload must happen before
    // storing. RValue_Free can then treat the address as that base.
    RValue_InitPtr(&owner, static_cast<OwnedPayload*>(MEM_NEW(Tracked, &deletions)));
    owner.flags = VALUE_FLAG_OWNED | VALUE_FLAG_ENUMERABLE;
    RValue copy;
    RValue_Copy(&copy, &owner);
    // The copy loses the owned flag but keeps the others. If both values carried it, the payload
    // would be deleted twice.
    EXPECT_EQ(copy.flags, static_cast<uint32_t>(VALUE_FLAG_ENUMERABLE));
    RValue_Free(&copy);
    EXPECT_EQ(deletions, 0);
    RValue_Free(&owner);
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(owner.flags, 0u);

    OwnedPayload* offset = MEM_NEW(OffsetTracked, &deletions);
    // dynamic_cast to void* gives the start of the whole object. This proves that the stored
    // address differs from it, so the release below has to find the real start of the block.
    EXPECT_NE(static_cast<void*>(offset), dynamic_cast<void*>(offset));
    RValue_InitPtr(&owner, offset);
    owner.flags = VALUE_FLAG_OWNED;
    RValue_Free(&owner);
    EXPECT_EQ(deletions, 2);

    // An unowned pointer is left alone.
    int plain = 0;
    RValue_InitPtr(&owner, &plain);
    RValue_Free(&owner);
}

}  // namespace
