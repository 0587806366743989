/*
 * Checks the list's order, links and count as items come and go, and what each Clear mode does to
 * the items. Values follows next from the head while the tests look at prev separately, so a break
 * in either direction shows. Item counts its destructor calls in g_deleted, which tells deleted
 * items from released ones.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Platform/SLinkedList.h"

namespace {

int g_deleted = 0;
struct Item {
    int value;
    explicit Item(int v) : value(v) {}
    ~Item() { ++g_deleted; }
};

std::vector<int> Values(const SLinkedList<Item>& list) {
    std::vector<int> out;
    for (auto* n = list.First(); n != nullptr; n = n->next) out.push_back(n->item->value);
    return out;
}

TEST(SLinkedList, AddAppendsAtTheTail) {
    SLinkedList<Item> list;
    Item a(1), b(2), c(3);
    list.Add(&a);
    list.Add(&b);
    list.Add(&c);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.Last()->item, &c);
    EXPECT_EQ(list.Last()->prev->item, &b);
    EXPECT_EQ(list.First()->prev, nullptr);
    list.Clear();
}

TEST(SLinkedList, RemoveRelinksBothNeighbours) {
    SLinkedList<Item> list;
    Item a(1), b(2), c(3);
    list.Add(&a);
    list.Add(&b);
    list.Add(&c);
    EXPECT_TRUE(list.Remove(&b));
    EXPECT_EQ(Values(list), (std::vector<int>{1, 3}));
    EXPECT_EQ(list.Last()->prev->item, &a);
    EXPECT_TRUE(list.Remove(&c));
    EXPECT_EQ(list.Last()->item, &a);
    EXPECT_TRUE(list.Remove(&a));
    EXPECT_FALSE(list.Remove(&a));
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Last(), nullptr);
    EXPECT_EQ(list.Count(), 0);
}

TEST(SLinkedList, ClearModes) {
    int64_t blocks = MemoryManager::BlocksInUse();
    // Destructors of the locals in earlier tests count too, so the counter starts afresh here.
    g_deleted = 0;
    {
        SLinkedList<Item> list;
        list.Add(new Item(1));
        list.Add(new Item(2));
        list.Add(nullptr);
        list.Clear(1);
        EXPECT_EQ(g_deleted, 2);
        EXPECT_EQ(list.Count(), 0);

        Item kept(3);
        list.Add(&kept);
        list.Clear(0);
        // Still 2: kept is a local, destroyed only at the closing brace, after this check.
        EXPECT_EQ(g_deleted, 2);

        SLinkedList<char> blocksList;
        blocksList.Add(static_cast<char*>(MEM_ALLOC(10)));
        blocksList.Add(static_cast<char*>(MEM_ALLOC(20)));
        blocksList.Clear(2);
    }
    // Compared outside the scope, once both lists are destroyed, so nodes they still held would
    // not count.
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

}  // namespace
