// Every kind of script container keeps the objects it holds through a
// collection, and stops keeping those it gave back.
#include <gmock/gmock.h>

#include "Files/Code/VMGarbage.h"
#include "Files/Support/DS_Grid.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Priority.h"
#include "Files/Support/DS_Queue.h"
#include "Files/Support/DS_Services.h"
#include "Files/Support/DS_Stack.h"
#include "Files/Support/DS_Tables.h"
#include "support/WorldFixture.h"

namespace {

using worldtest::WorldTest;

class GarbageContainers : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ASSERT_TRUE(LoadGame("[header]\nversion = 16\noption_flags = 0x8000\n"));
        // With the runtime off a collection frees nothing, and the counts below would mean little.
        ASSERT_TRUE(g_ObjectRuntimeMode);
    }
    void TearDown() override {
        // The containers go first, so that the collection after them can reclaim what they held,
        // even when a test stopped early.
        DsTables_FreeAll();
        VM_CollectGarbage();
        WorldTest::TearDown();
    }
    static RValue NewObject() {
        RValue v;
        // Nothing holds the new object yet, so it must be in a container before the next
        // collection.
        RValue_InitObject(&v, QBObjectBase_Alloc(0, VALUE_UNDEFINED));
        return v;
    }
};

TEST_F(GarbageContainers, EachKindKeepsWhatItHoldsAndNotWhatItGaveBack) {
    int32_t registered = g_ObjectSlotTable.count;
    RValue key = NewObject(), value = NewObject();
    DsMap_Lookup(DsMap_Create())->Add(&key, &value);

    CDS_Stack* stack = DsStack_Lookup(DsTable_Add(DS_KIND_STACK, MEM_NEW(CDS_Stack)));
    RValue kept = NewObject(), popped = NewObject();
    stack->Push(&kept);
    // Pushed last, so it is the one Pop hands out, while the queue gives back its first.
    stack->Push(&popped);

    CDS_Queue* queue = DsQueue_Lookup(DsTable_Add(DS_KIND_QUEUE, MEM_NEW(CDS_Queue)));
    RValue dequeued = NewObject(), waiting = NewObject();
    queue->Enqueue(&dequeued);
    queue->Enqueue(&waiting);

    auto* priority = MEM_NEW(CDS_Priority);
    DsTable_Add(DS_KIND_PRIORITY, priority);
    RValue item = NewObject(), rank = NewObject();
    priority->Add(&item, &rank);

    CDS_Grid* grid = DsGrid_Lookup(DsTable_Add(DS_KIND_GRID, MEM_NEW(CDS_Grid, 3, 2)));
    RValue cell = NewObject();
    // The last cell of the 3 by 2 grid, so marking has to cover the whole grid.
    grid->SetCell(2, 1, &cell);

    // Two each from the map, stack, queue and priority queue, and one from the grid.
    ASSERT_EQ(g_ObjectSlotTable.count, registered + 9);
    VM_CollectGarbage();
    EXPECT_EQ(VM_GarbageLastFreed(), 0);

    // What the popper and the dequeuer took is theirs; here nobody keeps it.
    ASSERT_NE(stack->Pop(), nullptr);
    ASSERT_NE(queue->Dequeue(), nullptr);
    VM_CollectGarbage();
    // The local values still point at both objects, but the collector does not look at locals of
    // the test.
    EXPECT_EQ(VM_GarbageLastFreed(), 2);
    EXPECT_EQ(g_ObjectSlotTable.count, registered + 7);

    DsTables_FreeAll();
    VM_CollectGarbage();
    EXPECT_EQ(VM_GarbageLastFreed(), 7);
    EXPECT_EQ(g_ObjectSlotTable.count, registered);
}

}  // namespace
