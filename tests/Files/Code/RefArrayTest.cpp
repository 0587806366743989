// Element reads and writes, growth, and copy-on-write of script arrays.
#include <gtest/gtest.h>

#include "Files/Code/RValue.h"
#include "Files/Code/ScriptError.h"
#include "NonFatalErrorsTest.h"
#include "support/RawValue.h"

namespace {

// Packs a row and a column into the single index that the array calls take. With the stride of
// 32000, Index(3, 0) is 96000.
constexpr int32_t Index(int32_t row, int32_t column) { return row * ARRAY_ROW_STRIDE + column; }

// The element is read into a value of its own, which is released after the number has been taken
// out. Use it only for elements that exist and are reals, since both are checked here.
double ReadReal(RValue* array, int32_t index) {
    RValue out = Undefined();
    EXPECT_TRUE(RValue_ArrayGet(&out, array, index));
    EXPECT_EQ(out.Kind(), VALUE_REAL);
    double d = out.val.real;
    RValue_Free(&out);
    return d;
}

class ArrayTest : public NonFatalErrorsTest {
protected:
    void SetUp() override {
        NonFatalErrorsTest::SetUp();
        // The error record is global and would otherwise carry a failed access from one test into
        // the next.
        g_ArrayIndexError = {};
    }
};

TEST_F(ArrayTest, WritingAnElementOfUndefinedMakesOneRowWithZeroes) {
    RValue a = Undefined();
    RValue seven = Real(7);
    // Index 5 means row 0, column 5, so the row grows to 6 elements and the five skipped ones
    // become real zeroes, not undefined.
    RValue_ArraySet(&a, &seven, 5);
    ASSERT_EQ(a.Kind(), VALUE_ARRAY);
    ASSERT_NE(a.val.arr, nullptr);
    EXPECT_EQ(a.val.arr->owner, &a);
    EXPECT_EQ(a.val.arr->rowCount, 1);
    EXPECT_EQ(a.val.arr->rows[0].length, 6);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(ReadReal(&a, i), 0.0) << i;
    EXPECT_EQ(ReadReal(&a, 5), 7.0);
    RValue_Free(&a);
}

TEST_F(ArrayTest, IndexCarriesRowAndColumn) {
    RValue a = Undefined();
    RValue one = Real(1);
    // Writing to row 1 also creates row 0, which stays empty.
    RValue_ArraySet(&a, &one, Index(1, 0));
    EXPECT_EQ(a.val.arr->rowCount, 2);
    EXPECT_EQ(a.val.arr->rows[0].length, 0);
    EXPECT_EQ(a.val.arr->rows[1].length, 1);

    RValue b = Undefined();
    RValue_ArraySet(&b, &one, 9);
    RValue out = Undefined();
    // 31999 is the last column that still belongs to row 0. The read fails because the row has
    // only 10 elements, and it leaves a real 0 in the result.
    EXPECT_FALSE(RValue_ArrayGet(&out, &b, 31999));
    EXPECT_EQ(out.Kind(), VALUE_REAL);
    EXPECT_EQ(out.val.real, 0.0);
    EXPECT_TRUE(g_ArrayIndexError.flag);
    EXPECT_EQ(g_ArrayIndexError.row, 0);
    EXPECT_EQ(g_ArrayIndexError.column, 31999);
    EXPECT_EQ(g_ArrayIndexError.rowCount, 1);
    EXPECT_EQ(g_ArrayIndexError.rowLength, 10);

    // A missing row records length -1.
    EXPECT_FALSE(RValue_ArrayGet(&out, &b, Index(3, 0)));
    EXPECT_EQ(g_ArrayIndexError.rowLength, -1);
    RValue_Free(&a);
    RValue_Free(&b);
}

TEST_F(ArrayTest, NegativeIndicesStoreNothing) {
    struct Case {
        int32_t index;
        int32_t row;
        int32_t column;
    };
    // Row and column come from division that cuts toward zero: -1 gives row 0 with column -1, and
    // -32001 gives row -1 with column -1. Checking the row alone would therefore let -1 through.
    const Case cases[] = {{-1, 0, -1}, {-32000, -1, 0}, {-64000, -2, 0}, {-32001, -1, -1}};
    for (const Case& c : cases) {
        RValue a = Undefined();
        RValue one = Real(1);
        RValue_ArraySet(&a, &one, 0);
        // Cleared again for each case, since the flag set by the previous one would make the check
        // below pass by itself.
        g_ArrayIndexError = {};
        RValue_ArraySet(&a, &one, c.index);
        EXPECT_TRUE(g_ArrayIndexError.flag) << c.index;
        EXPECT_EQ(g_ArrayIndexError.row, c.row) << c.index;
        EXPECT_EQ(g_ArrayIndexError.column, c.column) << c.index;
        // Index -1 names row 0, which exists and has one element, so its true length is recorded.
        // A negative row has no length and records -1.
        EXPECT_EQ(g_ArrayIndexError.rowLength, c.row < 0 ? -1 : 1) << c.index;
        EXPECT_EQ(a.val.arr->rows[0].length, 1) << c.index;
        RValue out = Undefined();
        EXPECT_FALSE(RValue_ArrayGet(&out, &a, c.index)) << c.index;
        RValue_Free(&a);
    }
}

TEST_F(ArrayTest, WholeValueCopySharesStorage) {
    RValue b = Undefined();
    RValue one = Real(1);
    RValue_ArraySet(&b, &one, 0);
    RValue a = Undefined();
    // ARRAY_INDEX_NONE addresses the value as a whole and not an element. The two values then
    // share one storage, counted twice, and b remains its owner.
    RValue_ArraySet(&a, &b, ARRAY_INDEX_NONE);
    EXPECT_EQ(a.val.arr, b.val.arr);
    EXPECT_EQ(b.val.arr->count, 2);
    EXPECT_EQ(b.val.arr->owner, &b);
    RValue_Free(&a);
    RValue_Free(&b);
}

TEST_F(ArrayTest, WriteThroughANonOwnerCopiesFirst) {
    RValue b = Undefined();
    RValue one = Real(1);
    RValue two = Real(2);
    RValue_ArraySet(&b, &one, 0);
    RValue a = Undefined();
    RValue_ArraySet(&a, &b, ARRAY_INDEX_NONE);
    // a shares the storage without owning it, so this write gives a its own copy first. Each
    // storage ends with a count of 1, and b still reads 1.
    RValue_ArraySet(&a, &two, 0);
    EXPECT_NE(a.val.arr, b.val.arr);
    EXPECT_EQ(a.val.arr->owner, &a);
    EXPECT_EQ(a.val.arr->count, 1);
    EXPECT_EQ(b.val.arr->count, 1);
    EXPECT_EQ(ReadReal(&a, 0), 2.0);
    EXPECT_EQ(ReadReal(&b, 0), 1.0);
    RValue_Free(&a);
    RValue_Free(&b);
}

TEST_F(ArrayTest, WriteThroughTheOwnerWhileSharedChangesBoth) {
    RValue b = Undefined();
    RValue one = Real(1);
    RValue two = Real(2);
    RValue_ArraySet(&b, &one, 0);
    RValue a = Undefined();
    RValue_ArraySet(&a, &b, ARRAY_INDEX_NONE);
    // b is the owner, so it writes in place even though the count is 2, and the change shows
    // through a as well.
    RValue_ArraySet(&b, &two, 0);
    EXPECT_EQ(a.val.arr, b.val.arr);
    EXPECT_EQ(ReadReal(&a, 0), 2.0);
    RValue_Free(&b);
    // The owner let go: the remaining holder may claim the storage.
    EXPECT_EQ(a.val.arr->owner, nullptr);
    // With no owner recorded and no other holder left, a becomes the owner by writing.
    RValue_ArraySet(&a, &one, 1);
    EXPECT_EQ(a.val.arr->owner, &a);
    RValue_Free(&a);
}

TEST_F(ArrayTest, SharedStorageWithoutOwnerIsCopiedOnWrite) {
    RValue b = Undefined();
    RValue one = Real(1);
    RValue two = Real(2);
    RValue_ArraySet(&b, &one, 0);
    RValue a = Undefined();
    RValue c = Undefined();
    RValue_ArraySet(&a, &b, ARRAY_INDEX_NONE);
    RValue_ArraySet(&c, &b, ARRAY_INDEX_NONE);
    // The owner's release leaves two holders and no owner. Neither may write in place, or the
    // other would see the change.
    RValue_Free(&b);
    RValue_ArraySet(&a, &two, 0);
    EXPECT_EQ(ReadReal(&a, 0), 2.0);
    EXPECT_EQ(ReadReal(&c, 0), 1.0);
    RValue_Free(&a);
    RValue_Free(&c);
}

TEST_F(ArrayTest, CloneSharesNestedArraysAndStrings) {
    RValue inner = Undefined();
    RValue one = Real(1);
    RValue_ArraySet(&inner, &one, 0);
    RValue text;
    RValue_InitString(&text, "t");
    RValue outer = Undefined();
    RValue_ArraySet(&outer, &inner, 0);
    RValue_ArraySet(&outer, &text, 1);
    // Only the rows are copied. Nested arrays and strings gain a reference, so each count becomes
    // 3: the local value, the element in outer and the element in the clone.
    RefArray* clone = RefArray_Clone(outer.val.arr, nullptr);
    EXPECT_EQ(clone->count, 1);
    EXPECT_EQ(clone->rows[0].items[0].val.arr, inner.val.arr);
    EXPECT_EQ(inner.val.arr->count, 3);
    EXPECT_EQ(text.val.str->count, 3);
    EXPECT_EQ(RefArray_Clone(nullptr, nullptr), nullptr);
    // The clone is bare storage with a count of 1, so it is put into a value by hand to be
    // released the usual way. That also drops the clone's references, which is why the inner count
    // falls to 2.
    RValue holder;
    holder.val.arr = clone;
    holder.flags = 0;
    holder.kind = VALUE_ARRAY;
    RValue_Free(&holder);
    EXPECT_EQ(inner.val.arr->count, 2);
    RValue_Free(&outer);
    RValue_Free(&inner);
    RValue_Free(&text);
}

TEST_F(ArrayTest, StoresWhoseSourceTheStoreDisturbs) {
    // a[40] = a[0]: the source lives in the row that the store grows.
    RValue a = Undefined();
    RValue s;
    RValue_InitString(&s, "x");
    RValue_ArraySet(&a, &s, 0);
    RValue_ArraySet(&a, &a.val.arr->rows[0].items[0], 40);  // source moves as the row grows
    EXPECT_STREQ(RValue_GetString(&a.val.arr->rows[0].items[40]), "x");
    // v[1] = v where v is a string: v becomes an array holding the old string.
    RValue_ArraySet(&s, &s, 1);
    ASSERT_EQ(s.Kind(), VALUE_ARRAY);
    EXPECT_STREQ(RValue_GetString(&s.val.arr->rows[0].items[1]), "x");
    // Reading an element into the array value that holds it.
    RValue_ArrayGet(&a, &a, 40);
    EXPECT_STREQ(RValue_GetString(&a), "x");
    RValue_Free(&a);
    RValue_Free(&s);
}

TEST_F(ArrayTest, ArraysStoredAsElementsAreCounted) {
    // a[1] = a holds itself (no count frees it); the fuzz targets' leak
    // check leaves out runs that stored an array as an element.
    RValue a = Undefined();
    RValue one = Real(1);
    // The counter is global and is not reset by the fixture, so only its change is compared.
    const int64_t before = g_ArrayElementArrays;
    RValue_ArraySet(&a, &one, 0);
    EXPECT_EQ(g_ArrayElementArrays, before);
    RValue_ArraySet(&a, &a, 1);
    EXPECT_EQ(g_ArrayElementArrays, before + 1);
    EXPECT_EQ(a.val.arr->rows[0].items[1].val.arr, a.val.arr);
    // Break the cycle so that everything is released.
    RValue_Free(&a.val.arr->rows[0].items[1]);
    RValue_Free(&a);
}

TEST_F(ArrayTest, IndexingANonArrayReportsAndCopies) {
    RValue five = Real(5);
    RValue out = Undefined();
    // Indexing a real raises the error but still returns true and yields the whole value. Asking
    // for the whole value with ARRAY_INDEX_NONE is an ordinary copy and raises nothing.
    EXPECT_TRUE(RValue_ArrayGet(&out, &five, 3));
    EXPECT_TRUE(g_ErrorOccurred);
    EXPECT_EQ(out.val.real, 5.0);
    // The flag stays set once raised, so it is cleared to show that the next read does not raise
    // it.
    g_ErrorOccurred = false;
    EXPECT_TRUE(RValue_ArrayGet(&out, &five, ARRAY_INDEX_NONE));
    EXPECT_FALSE(g_ErrorOccurred);
}

TEST_F(ArrayTest, ReadingTheWholeValueClaimsAnOwnerlessArray) {
    RValue b = Undefined();
    RValue one = Real(1);
    RValue_ArraySet(&b, &one, 0);
    RValue a = Undefined();
    RValue_ArrayGet(&a, &b, ARRAY_INDEX_NONE);
    RValue_Free(&b);
    EXPECT_EQ(a.val.arr->owner, nullptr);
    RValue c = Undefined();
    // The read has a side effect on its source: a, the value being read, becomes the owner, and
    // not c, which receives the copy. A later write through c would therefore copy the storage
    // first.
    RValue_ArrayGet(&c, &a, ARRAY_INDEX_NONE);
    EXPECT_EQ(a.val.arr->owner, &a);
    RValue_Free(&a);
    RValue_Free(&c);
}

}  // namespace
