/*
 * Checks a growing array of pointers that holds each pointer once and is searched on every add.
 * Room is made before the search, so a full list doubles even if nothing is added, and reads
 * outside the count give null whatever the capacity.
 */
#include <gtest/gtest.h>

#include "Platform/List.h"

namespace {

TEST(List, NewListHasCapacity32) {
    List<int> list;
    EXPECT_EQ(list.Capacity(), 32);
    EXPECT_EQ(list.Count(), 0);
}

TEST(List, AddUniqueReturnsTheOldIndexOfAPresentPointer) {
    List<int> list;
    int a, b;
    EXPECT_EQ(list.AddUnique(&a), 0);
    EXPECT_EQ(list.AddUnique(&b), 1);
    EXPECT_EQ(list.AddUnique(&a), 0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0], &a);
    EXPECT_EQ(list[1], &b);
}

TEST(List, AFullListDoublesEvenWhenThePointerIsPresent) {
    List<int> list;
    int v[32];
    for (int i = 0; i < 32; ++i) EXPECT_EQ(list.AddUnique(&v[i]), i);
    EXPECT_EQ(list.Capacity(), 32);
    // The 33rd call finds its pointer at index 5, yet the capacity has already gone from 32 to 64.
    EXPECT_EQ(list.AddUnique(&v[5]), 5);
    EXPECT_EQ(list.Count(), 32);
    EXPECT_EQ(list.Capacity(), 64);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(list[i], &v[i]);
}

TEST(List, ReadsOutsideTheCountAreNull) {
    List<int> list;
    EXPECT_EQ(list[0], nullptr);
    int a;
    list.AddUnique(&a);
    EXPECT_EQ(list[-1], nullptr);
    EXPECT_EQ(list[1], nullptr);
    // Slot 31 lies within the capacity but beyond the count of 1.
    EXPECT_EQ(list[31], nullptr);
}

TEST(List, ClearKeepsTheCapacity) {
    List<int> list;
    int v[40];
    for (int i = 0; i < 40; ++i) list.AddUnique(&v[i]);
    EXPECT_EQ(list.Capacity(), 64);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 64);
    EXPECT_EQ(list[0], nullptr);
    // The old entries no longer count: this pointer had index 3 before and now gets 0.
    EXPECT_EQ(list.AddUnique(&v[3]), 0);
}

TEST(List, NullIsAnItemLikeAnyOther) {
    List<int> list;
    EXPECT_EQ(list.AddUnique(nullptr), 0);
    // A stored null is found again, though reading it looks the same as reading outside the count.
    EXPECT_EQ(list.AddUnique(nullptr), 0);
    EXPECT_EQ(list.Count(), 1);
}

}  // namespace
