// Id tables, and nested lists and maps owned through mark bits.
#include <set>

#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Services.h"
#include "Files/Support/DS_Stack.h"
#include "Files/Support/DS_Tables.h"
#include "Files/Support/DS_Value.h"
#include "tests/Files/Support/DsTestValues.h"

using dstest::DsTest;

namespace {

// Exercises the tables that give containers their ids: which id a new container gets, how a table
// grows, and how destroying a holder reaches what it owns. A child is attached by storing its id
// in a list or map with a mark bit, so the tests build small ownership graphs and then look the
// ids up again, where null means gone. The literal ids rely on the fixture freeing every table
// after each test.
class DsTables : public DsTest {};

TEST_F(DsTables, DestroyedIdsAreReusedLowestFirst) {
    EXPECT_EQ(DsList_Create(), 0);
    EXPECT_EQ(DsList_Create(), 1);
    EXPECT_EQ(DsList_Create(), 2);
    EXPECT_EQ(DsMap_Create(), 0) << "each kind numbers its own ids";
    DsTable_Destroy(DS_KIND_LIST, 1);
    EXPECT_EQ(DsList_Lookup(1), nullptr);
    EXPECT_EQ(DsList_Create(), 1);
    EXPECT_EQ(DsList_Create(), 3);
}

// The lowest free id, whatever the order of the frees, over a table grown
// past several levels of its index of free slots (64, 4,096 and 262,144
// ids), against the set of free ids.
TEST_F(DsTables, CreationTakesTheLowestFreeIdAfterAnyDestroys) {
    std::set<int32_t> free;
    int32_t count = 0;
    uint32_t seed = 5;
    // The seed is fixed, so each run makes the same steps. The low four bits are shifted out
    // because in a generator that wraps at a power of two they repeat after a few draws.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 4; };
    for (int32_t step = 0; step < 500000; ++step) {
        const uint32_t r = next();
        // Testing count first keeps the modulo below from dividing by zero. In each 5000 steps the
        // first 4000 destroy about one time in ten and grow the table; the last 1000 destroy two
        // times in three and punch holes in it.
        const bool destroy = count > 0 && (step % 5000 < 4000 ? r % 10 == 0 : r % 3 != 0);
        if (destroy) {
            const int32_t id = int32_t(next() % uint32_t(count));
            // The id may already be free, and then the destroy has to answer false. The set is
            // consulted before the insert below changes it.
            ASSERT_EQ(DsTable_Destroy(DS_KIND_LIST, id), free.count(id) == 0) << id;
            free.insert(id);
        } else {
            // An ordered set begins with its smallest id: with 1 and 3 free out of 0 to 4, 1 is
            // expected. With no hole left, the next unused number is.
            const int32_t want = free.empty() ? count++ : *free.begin();
            free.erase(want);
            ASSERT_EQ(DsList_Create(), want) << "step " << step;
        }
    }
    EXPECT_GT(count, 262144);
}

TEST_F(DsTables, GrowsSixteenSlotsAtLeastThenDoubles) {
    for (int i = 0; i < 16; ++i) DsTable_Add(DS_KIND_STACK, MEM_NEW(CDS_Stack));
    EXPECT_EQ(g_DsTables[DS_KIND_STACK].capacity, 16);
    EXPECT_EQ(DsTable_Add(DS_KIND_STACK, MEM_NEW(CDS_Stack)), 16);
    EXPECT_EQ(g_DsTables[DS_KIND_STACK].capacity, 32);
    EXPECT_EQ(g_DsTables[DS_KIND_STACK].count, 17);
    // Sixteen more make 33 stacks, one beyond the 32 slots, which forces the second doubling; the
    // last one gets id 32.
    for (int i = 17; i < 33; ++i) DsTable_Add(DS_KIND_STACK, MEM_NEW(CDS_Stack));
    EXPECT_EQ(g_DsTables[DS_KIND_STACK].capacity, 64);
    EXPECT_EQ(DsStack_Lookup(32) != nullptr, true);
}

TEST_F(DsTables, AReservedSlotIsNotTakenTwice) {
    int32_t reserved = DsTable_Reserve(DS_KIND_MAP);
    EXPECT_EQ(DsMap_Get(reserved), nullptr) << "reserved reads as empty";
    int32_t other = DsMap_Create();
    EXPECT_NE(other, reserved);
    CDS_Map* map = MEM_NEW(CDS_Map);
    DsTable_Fill(DS_KIND_MAP, reserved, map);
    EXPECT_EQ(DsMap_Get(reserved), map);
}

void AddMarked(CDS_List* holder, int32_t child, uint32_t mark) {
    V id(child);
    holder->Add(id.p());
    // Mark works by position, so the child just added is the last entry.
    holder->Mark(holder->Size() - 1, mark);
}

TEST_F(DsTables, MarkedChildrenGoWithTheirHolder) {
    int32_t outer = DsList_Create();
    int32_t inner = DsList_Create();
    int32_t map = DsMap_Create();
    int32_t innerMapChild = DsList_Create();
    AddMarked(DsList_Lookup(outer), inner, VALUE_MARK_LIST);
    AddMarked(DsList_Lookup(outer), map, VALUE_MARK_MAP);
    DsMap_AddList(map, "k", innerMapChild);
    DsTable_Destroy(DS_KIND_LIST, outer);
    EXPECT_EQ(DsList_Lookup(inner), nullptr);
    EXPECT_EQ(DsMap_Lookup(map), nullptr);
    EXPECT_EQ(DsList_Lookup(innerMapChild), nullptr);
}

TEST_F(DsTables, ADestroyedChildIsPassedOver) {
    int32_t outer = DsList_Create();
    int32_t child = DsList_Create();
    AddMarked(DsList_Lookup(outer), child, VALUE_MARK_LIST);
    DsTable_Destroy(DS_KIND_LIST, child);
    // A map takes its id from another table. A new list would be given the freed id 1, which outer
    // still holds marked.
    int32_t bystander = DsMap_Create();
    DsTable_Destroy(DS_KIND_LIST, outer);
    EXPECT_NE(DsMap_Lookup(bystander), nullptr);
}

TEST_F(DsTables, SharedAndCyclicOwnershipDestroysEachContainerOnce) {
    // Two lists that own each other, and a copy that shares a child.
    int32_t a = DsList_Create();
    int32_t b = DsList_Create();
    int32_t shared = DsList_Create();
    AddMarked(DsList_Lookup(a), b, VALUE_MARK_LIST);
    AddMarked(DsList_Lookup(b), a, VALUE_MARK_LIST);
    AddMarked(DsList_Lookup(a), shared, VALUE_MARK_LIST);
    int32_t copy = DsList_Create();
    DsList_Lookup(copy)->Copy(DsList_Lookup(a));
    DsList_Lookup(a)->Clear();  // destroys b, which destroys a in turn
    // The destruction comes back to a while its own Clear is still running, so collecting waits
    // until that call has returned.
    Ds_CollectDestroyed();
    EXPECT_EQ(DsList_Lookup(a), nullptr);
    EXPECT_EQ(DsList_Lookup(b), nullptr);
    EXPECT_EQ(DsList_Lookup(shared), nullptr);
    DsTable_Destroy(DS_KIND_LIST, copy);  // finds its children gone
}

TEST_F(DsTables, DeepNestingIsDestroyedWithoutDeepRecursion) {
    int32_t root = DsList_Create();
    int32_t parent = root;
    for (int i = 0; i < 100000; ++i) {
        int32_t child = DsList_Create();
        AddMarked(DsList_Lookup(parent), child, VALUE_MARK_LIST);
        parent = child;
    }
    DsTable_Destroy(DS_KIND_LIST, root);
    // After the loop parent is the innermost list, so this shows that the whole chain was
    // followed.
    EXPECT_EQ(DsList_Lookup(parent), nullptr);
}

}  // namespace
