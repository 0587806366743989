/*
 * Exercises a table from integer keys to pointers, whose buckets are doubly linked chains chosen
 * by the low bits of the key. New entries go to the end of their chain, so Find and Remove meet
 * the oldest entry of a repeated key first. The table stores pointers and leaves the values alone
 * unless Delete is given a mode that disposes of them. Nodes come from the memory manager, so
 * several tests compare its block count before and after to prove that nodes are released or
 * reused.
 */
#include <gtest/gtest.h>

#include "Platform/Hash.h"

namespace {

// Shared by all Tracked objects, so a test must reset it before counting.
int g_destroyed = 0;
struct Tracked {
    int value;
    explicit Tracked(int v) : value(v) {}
    ~Tracked() { ++g_destroyed; }
};

TEST(Hash, InitSetsMaskAndCount) {
    Hash<int> h(512);
    EXPECT_EQ(h.BucketCount(), 512);
    // The mask is the bucket count less one, which picks out the low bits only if the count is a
    // power of two; hence 100 becomes 128.
    EXPECT_EQ(h.Mask(), 511);
    EXPECT_EQ(h.Count(), 0);
    Hash<int> odd(100);  // rounded up to a power of two
    EXPECT_EQ(odd.BucketCount(), 128);
}

TEST(Hash, DuplicateKeysKeepInsertionOrder) {
    Hash<int> h(512);
    int a = 1, b = 2;
    h.Insert(5, &a);
    h.Insert(5, &b);
    EXPECT_EQ(h.Count(), 2);
    // A second insert under the same key adds an entry and does not replace the first.
    EXPECT_EQ(h.Find(5), &a);
    EXPECT_TRUE(h.Remove(5));
    EXPECT_EQ(h.Count(), 1);
    EXPECT_EQ(h.Find(5), &b);
    EXPECT_TRUE(h.Remove(5));
    EXPECT_FALSE(h.Remove(5));
    EXPECT_EQ(h.Find(5), nullptr);
    EXPECT_EQ(h.Count(), 0);
}

TEST(Hash, RemoveValueTakesExactlyThatValuesNodeOfAKey) {
    // With four buckets the mask is 3, so keys 5 and 1 share bucket 1. Its chain becomes 5:a, 1:b,
    // 5:b, 5:c.
    Hash<int> h(4);
    int a = 1, b = 2, c = 3, other = 4;
    h.Insert(5, &a);
    h.Insert(1, &b);  // same bucket, another key, same value later
    h.Insert(5, &b);
    h.Insert(5, &c);
    EXPECT_FALSE(h.RemoveValue(5, &other));
    // 9 & 3 is 1 as well, so the search walks the same chain and must compare keys, not just
    // values.
    EXPECT_FALSE(h.RemoveValue(9, &a));  // the value under another key
    EXPECT_TRUE(h.RemoveValue(5, &b));   // the middle one of key 5, not key 1's
    EXPECT_EQ(h.Find(1), &b);
    EXPECT_TRUE(h.RemoveValue(5, &c));   // the newest
    EXPECT_EQ(h.Find(5), &a);
    EXPECT_FALSE(h.RemoveValue(5, &c));
    EXPECT_TRUE(h.RemoveValue(5, &a));
    EXPECT_EQ(h.Find(5), nullptr);
    EXPECT_EQ(h.Count(), 1);
    Hash<int> empty;
    EXPECT_FALSE(empty.RemoveValue(5, &a));
}

TEST(Hash, KeysSharingABucketAreBothFound) {
    Hash<int> h(512);
    int a = 1, b = 2;
    h.Insert(1, &a);
    // 513 & 511 is 1, the bucket of key 1. So is 1025 & 511, but that key was not inserted and
    // must not be found.
    h.Insert(513, &b);
    EXPECT_EQ(h.BucketFirst(1)->key, 1);
    EXPECT_EQ(h.BucketFirst(1)->next->key, 513);
    EXPECT_EQ(h.Find(1), &a);
    EXPECT_EQ(h.Find(513), &b);
    EXPECT_EQ(h.Find(1025), nullptr);
}

TEST(Hash, NegativeKeysUseTheLowBits) {
    Hash<int> h(16);
    int a = 1;
    h.Insert(-1, &a);
    // -1 & 15 is 15. Key 15 belongs to the same bucket, yet must not match the entry of -1.
    EXPECT_EQ(h.BucketFirst(15)->key, -1);
    EXPECT_EQ(h.Find(-1), &a);
    EXPECT_EQ(h.Find(15), nullptr);
}

TEST(Hash, RemovingFromTheMiddleFirstAndLastRelinks) {
    Hash<int> h(4);
    int v[5] = {0, 1, 2, 3, 4};
    for (int i = 0; i < 5; ++i) h.Insert(i * 4, &v[i]);  // all in bucket 0
    EXPECT_TRUE(h.Remove(8));   // middle
    EXPECT_TRUE(h.Remove(0));   // first
    EXPECT_TRUE(h.Remove(16));  // last
    EXPECT_EQ(h.Count(), 2);
    // Keys 4 and 12 are left, and their links must have closed over the removed nodes on both
    // sides.
    auto* n = h.BucketFirst(0);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->key, 4);
    EXPECT_EQ(n->prev, nullptr);
    ASSERT_NE(n->next, nullptr);
    EXPECT_EQ(n->next->key, 12);
    EXPECT_EQ(n->next->next, nullptr);
    // Fails if removing 16 did not move the chain's end back to 12.
    h.Insert(20, &v[0]);  // appended after the new last
    EXPECT_EQ(n->next->next->key, 20);
}

TEST(Hash, DeleteModesDisposeOfTheValue) {
    // The mode must fit how the value was made: plain new goes with 1, MEM_NEW with 3, and raw
    // MEM_ALLOC with 2, since no object was constructed there.
    Hash<Tracked> h(8);
    g_destroyed = 0;
    h.Insert(1, new Tracked(1));
    h.Insert(2, MEM_NEW(Tracked, 2));
    h.Insert(3, static_cast<Tracked*>(MEM_ALLOC(sizeof(Tracked))));
    Tracked kept(4);
    h.Insert(4, &kept);
    // Taken after the inserts, so the difference at the end counts releases only. The value from
    // plain new is not among the manager's blocks.
    int64_t blocks = MemoryManager::BlocksInUse();
    EXPECT_TRUE(h.Delete(1, 1));  // deleting destructor
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_TRUE(h.Delete(2, 3));  // destructor, then manager release
    EXPECT_EQ(g_destroyed, 2);
    EXPECT_TRUE(h.Delete(3, 2));  // manager release only
    EXPECT_EQ(g_destroyed, 2);
    EXPECT_TRUE(h.Delete(4, 0));  // left alone
    EXPECT_EQ(g_destroyed, 2);
    // Mode 0 spared the value but still removed the entry, so a second Delete finds nothing.
    EXPECT_FALSE(h.Delete(4, 1));
    EXPECT_EQ(h.Count(), 0);
    // Two values and four nodes went back to the manager.
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks - 6);
}

TEST(Hash, RehashSpreadsEntriesAndKeepsTheOrderOfAKey) {
    Hash<int> h(4);
    int values[40];
    // Keys run from -5 to 14, and values[k] and values[k + 20] share the key k - 5.
    for (int k = 0; k < 40; ++k) h.Insert(k % 20 - 5, &values[k]);  // each key twice, some negative
    int64_t blocks = MemoryManager::BlocksInUse();
    h.Rehash(64);
    EXPECT_EQ(h.BucketCount(), 64);
    EXPECT_EQ(h.Count(), 40);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);  // the nodes moved, none made
    int longest = 0;
    for (int b = 0; b < h.BucketCount(); ++b) {
        int length = 0;
        for (auto* n = h.BucketFirst(b); n; n = n->next) ++length;
        longest = length > longest ? length : longest;
    }
    // Under the mask 63 the twenty keys fall into twenty different buckets (-5 into 59, 14 into
    // 14), so the longest chain is the two entries of one key.
    EXPECT_EQ(longest, 2);
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(h.Find(k - 5), &values[k]) << k - 5;  // the older of the two
        EXPECT_TRUE(h.Remove(k - 5));
        EXPECT_EQ(h.Find(k - 5), &values[k + 20]);
    }
    Hash<int> fresh;
    fresh.Rehash(8);  // an empty table only takes its buckets
    EXPECT_EQ(fresh.BucketCount(), 8);
}

TEST(Hash, ClearAndDestructorReleaseEveryNode) {
    int64_t blocks = MemoryManager::BlocksInUse();
    {
        Hash<int> h(64);
        // All entries share one static object, so neither Clear nor the destructor may try to
        // dispose of values.
        static int v;
        for (int i = 0; i < 1000; ++i) h.Insert(i * 37, &v);
        EXPECT_EQ(h.Count(), 1000);
        int seen = 0;
        h.ForEach([&](int32_t, int*) { ++seen; });
        EXPECT_EQ(seen, 1000);
        h.Clear();
        EXPECT_EQ(h.Count(), 0);
        // Refilled after Clear so that the destructor has nodes to release too.
        for (int i = 0; i < 10; ++i) h.Insert(i, &v);
    }
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

TEST(Hash, AnUninitialisedHashFindsNothingAndInitsOnInsert) {
    Hash<int> h;
    // No buckets exist yet, so lookups must cope without them; the first insert makes them.
    EXPECT_EQ(h.Find(3), nullptr);
    EXPECT_FALSE(h.Remove(3));
    int a = 0;
    h.Insert(3, &a);
    EXPECT_EQ(h.Find(3), &a);
}

}  // namespace
