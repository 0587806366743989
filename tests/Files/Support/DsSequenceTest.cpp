// Stack, queue and list.
#include "Files/Base/Common.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Queue.h"
#include "Files/Support/DS_Stack.h"
#include "Files/Support/DS_Value.h"
#include "tests/Files/Support/DsTestValues.h"

using dstest::Describe;
using dstest::DsTest;
using dstest::Text;

namespace {

class DsStackQueue : public DsTest {};

TEST_F(DsStackQueue, StackGrowsAndReusesPoppedSlots) {
    CDS_Stack s;
    EXPECT_EQ(s.Pop(), nullptr);
    EXPECT_EQ(s.Top(), nullptr);
    for (int i = 0; i < 17; ++i) s.Push(V(i).p());
    EXPECT_EQ(s.Capacity(), 32);
    // Pop returns a pointer into the stack's own storage. It must be read before the next push,
    // which writes to that same slot.
    RValue* popped = s.Pop();
    EXPECT_EQ(popped->val.real, 16.0) << "the popped value stays in its slot";
    V text("x");
    s.Push(text.p());
    EXPECT_EQ(Text(s.Top()), "x");
    EXPECT_EQ(s.Size(), 17);
}

TEST_F(DsStackQueue, StackClearReleasesPoppedStrings) {
    CDS_Stack s;
    s.Push(V("kept alive only by the popped slot").p());
    // The string stays in the slot above the top, so Clear has to release slots past the current
    // size too.
    s.Pop();
    s.Clear();  // the leak check of the test main would catch a held string
    EXPECT_TRUE(s.Empty());
}

TEST_F(DsStackQueue, QueueCompactsOnlyWhenMostSlotsLieBeforeTheHead) {
    CDS_Queue q;
    for (int i = 0; i < 17; ++i) q.Enqueue(V(i).p());
    // Sixteen dequeues only advance the head. The seventeenth empties the queue, and both indexes
    // return to 0.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(q.Dequeue()->val.real, i);
    EXPECT_EQ(q.HeadIndex(), 16);
    EXPECT_EQ(q.Dequeue()->val.real, 16.0);
    EXPECT_EQ(q.HeadIndex(), 0);
    EXPECT_EQ(q.EndIndex(), 0);

    CDS_Queue r;
    for (int i = 0; i < 40; ++i) r.Enqueue(V(i).p());
    for (int i = 0; i < 20; ++i) r.Dequeue();
    EXPECT_EQ(r.HeadIndex(), 20);
    // This dequeue moves the 19 remaining values to the front, yet the value it returns must still
    // read 20 and not whatever was moved into its place.
    EXPECT_EQ(r.Dequeue()->val.real, 20.0) << "the 21st dequeue still hands out its own value";
    EXPECT_EQ(r.HeadIndex(), 0);
    EXPECT_EQ(r.EndIndex(), 19);
    EXPECT_EQ(r.Head()->val.real, 21.0);
    EXPECT_EQ(r.Tail()->val.real, 39.0);
}

TEST_F(DsStackQueue, ClearedQueueReusesItsStorage) {
    CDS_Queue q;
    for (int i = 0; i < 3; ++i) q.Enqueue(V("s").p());
    q.Clear();
    EXPECT_EQ(q.Size(), 0);
    // The storage of 16 stays after the clear, but the old strings do not: slot 1 reads undefined
    // although it once held "s".
    q.Enqueue(V(7).p());
    EXPECT_EQ(q.Capacity(), 16);
    EXPECT_EQ(q.Slot(1)->Kind(), uint32_t(VALUE_UNDEFINED));
}

TEST_F(DsStackQueue, CopyOfAFullQueueTakesItsLastValue) {
    CDS_Queue q, copy;
    // Sixteen values fill the storage exactly, so the end index equals the capacity. A copy that
    // stopped one slot early would lose the 15.
    for (int i = 0; i < 16; ++i) q.Enqueue(V(i).p());
    copy.Copy(&q);
    EXPECT_EQ(copy.Size(), 16);
    EXPECT_EQ(copy.Tail()->val.real, 15.0);
}

class DsListTest : public DsTest {};

TEST_F(DsListTest, GrowsBySixteenThenByAnEighth) {
    CDS_List l;
    // The 129th value takes the capacity from 128 to 144, and the 145th adds an eighth of 144,
    // which is 18, to make 162.
    for (int i = 0; i < 129; ++i) l.Add(V(i).p());
    EXPECT_EQ(l.Capacity(), 144);
    for (int i = 129; i < 145; ++i) l.Add(V(i).p());
    EXPECT_EQ(l.Capacity(), 162);

    CDS_List full;
    for (int i = 0; i < 16; ++i) full.Add(V(i).p());
    full.Set(15, V(0).p());
    EXPECT_EQ(full.Capacity(), 32) << "a set grows on the storage's last slot too";
    EXPECT_EQ(full.Size(), 16);
}

TEST_F(DsListTest, SetBeyondTheEndLengthensTheList) {
    CDS_List l;
    // The slots skipped over count as values and read as real 0.
    l.Set(5, V("v").p());
    EXPECT_EQ(l.Size(), 6);
    EXPECT_EQ(l.GetValue(0)->Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(Text(l.GetValue(5)), "v");

    CDS_List cleared;
    for (int i = 0; i < 3; ++i) cleared.Add(V(i).p());
    cleared.Clear();
    // After a clear, the skipped slots read undefined instead of 0, because they were in use
    // before.
    cleared.Set(2, V(9).p());
    EXPECT_EQ(cleared.Size(), 3);
    EXPECT_EQ(cleared.GetValue(0)->Kind(), uint32_t(VALUE_UNDEFINED));

    CDS_List deleted;
    deleted.Add(V(1).p());
    deleted.Add(V(2.5).p());
    // The delete shifts 2.5 down to index 0. Index 1, vacated by the shift, must read 0 and not a
    // leftover 2.5.
    deleted.Delete(0);
    deleted.Set(2, V(7).p());
    EXPECT_EQ(deleted.GetValue(0)->val.real, 2.5);
    EXPECT_EQ(deleted.GetValue(1)->val.real, 0.0);
    EXPECT_EQ(deleted.GetValue(2)->val.real, 7.0);
}

TEST_F(DsListTest, InsertAtTheEndAppendsBeyondItDoesNothing) {
    CDS_List l;
    l.Add(V(1).p());
    // Index 1 equals the size and appends. Index 3 is beyond the size of 2, so that insert is
    // dropped and the list ends as "first", 1, 2.
    l.Insert(1, V(2).p());
    l.Insert(3, V(3).p());
    l.Insert(0, V("first").p());
    ASSERT_EQ(l.Size(), 3);
    EXPECT_EQ(Text(l.GetValue(0)), "first");
    EXPECT_EQ(l.GetValue(2)->val.real, 2.0);
    // Inserting a value that lives in the list itself.
    l.Insert(1, l.GetValue(0));
    // The argument points into the storage that the insert shifts, so the value has to survive the
    // move.
    EXPECT_EQ(Text(l.GetValue(1)), "first");
}

TEST_F(DsListTest, FindUsesTheContainerComparison) {
    CDS_List l;
    l.Add(V("a").p());
    l.Add(V(2.0).p());
    V arr = V::Array({1});
    l.Add(arr.p());
    EXPECT_EQ(l.FindIndex(V::Int32(2).p()), 1);
    EXPECT_EQ(l.FindIndex(V(2.00000001).p()), 1);
    // An array is not found even when searched for by itself.
    EXPECT_EQ(l.FindIndex(arr.p()), -1) << "arrays never compare equal";
}

std::string Order(CDS_List& l) {
    std::string s;
    for (int i = 0; i < l.Size(); ++i) s += (i ? "," : "") + Describe(l.GetValue(i));
    return s;
}

TEST_F(DsListTest, SortsMixedKindsByTheComparison) {
    CDS_List l;
    l.Add(V(3).p());
    l.Add(V("s").p());
    l.Add(V(1).p());
    l.Add(V::Undefined().p());
    // Numbers come first, then undefined, then texts.
    l.Sort(true);
    EXPECT_EQ(Order(l), "1.000000,3.000000,undefined,\"s\"");

    CDS_List nearlyEqual;
    nearlyEqual.Add(V(1.0).p());
    nearlyEqual.Add(V(1.000000001).p());
    // The two values tie, and in a descending sort a tie still lets the later value move left past
    // the earlier one.
    nearlyEqual.Sort(false);
    EXPECT_EQ(nearlyEqual.GetValue(0)->val.real, 1.000000001) << "descending reverses equal runs";

    CDS_List stable;
    // Ties keep the order in which they were added when ascending, so 1.0 stays ahead of
    // 1.000000001, and 2.0 ahead of 2.000000001.
    for (double d : {2.0, 1.0, 2.000000001, 1.000000001}) stable.Add(V(d).p());
    stable.Sort(true);
    EXPECT_EQ(stable.GetValue(0)->val.real, 1.0);
    EXPECT_EQ(stable.GetValue(1)->val.real, 1.000000001);
    EXPECT_EQ(stable.GetValue(2)->val.real, 2.0);
}

TEST_F(DsListTest, ShuffleFollowsTheSeed) {
    auto shuffled = [] {
        CDS_List l;
        for (int i = 0; i < 10; ++i) l.Add(V(i).p());
        // The seed is set right before the shuffle, so both runs draw the same numbers. The check
        // against the sorted order catches a shuffle that moves nothing.
        Random_SetSeed(1234);
        l.Shuffle();
        return Order(l);
    };
    std::string first = shuffled();
    EXPECT_EQ(first, shuffled());
    EXPECT_NE(first, "0.000000,1.000000,2.000000,3.000000,4.000000,5.000000,6.000000,7.000000,8.000000,9.000000");
    CDS_List one;
    one.Add(V(5).p());
    one.Shuffle();
    EXPECT_EQ(one.GetValue(0)->val.real, 5.0);
}

}  // namespace
