// The script-visible object base: pooling, the slot table, marking, and
// the property writers.
#include <gtest/gtest.h>

#include "Files/Object/QBObjectBase.h"
#include "Files/Runner/PackageHeader.h"
#include "Files/Variable/VariableList.h"
#include "Files/Variable/VariableNames.h"
#include "Platform/MemoryManager.h"

namespace {

class ObjectBase : public testing::Test {
protected:
    // The pool is shared between tests, so it must be emptied here: the pooling test expects a
    // count of exactly 1 after its first release. The bytecode flag and the name tables are global
    // too and would carry over in the same way.
    void TearDown() override {
        QBObjectBase_DrainPool();
        VariableList_FreeNodePool();
        Variable_FreePackageNames();
        g_SharedBytecode = false;
    }
};

TEST_F(ObjectBase, PooledObjectsGrowAndKeepReleasedCellsUndefined) {
    QBObjectBase* o = QBObjectBase_Alloc(0, VALUE_UNSET);
    EXPECT_EQ(o->cells, nullptr);
    EXPECT_EQ(o->count, 0);
    QBObjectBase_Free(o);
    EXPECT_EQ(QBObjectBase_PoolCount(), 1);
    QBObjectBase* again = QBObjectBase_Alloc(3, VALUE_UNSET);
    EXPECT_EQ(again, o);
    EXPECT_EQ(again->count, 3);
    EXPECT_EQ(again->Cell(2)->Kind(), VALUE_UNSET);
    // A string gives the release something to drop; cell 0 is checked below to come back
    // undefined.
    RValue_InitString(again->Cell(0), "held");
    QBObjectBase_Free(again);
    // Kind 5 keeps what the cells hold: released ones are undefined, grown ones real 0.
    QBObjectBase* third = QBObjectBase_Alloc(5, VALUE_UNDEFINED);
    // The object had 3 cells and now has 5, so cells 0 to 2 are released ones and cells 3 and 4
    // are grown.
    EXPECT_EQ(third->Cell(0)->Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(third->Cell(4)->Kind(), VALUE_REAL);
    EXPECT_EQ(third->Cell(4)->val.real, 0);
    QBObjectBase_Free(third);
}

TEST_F(ObjectBase, SlotTableReusesTheFreedSlotAndGrowsByHalf) {
    SlotTable table = {static_cast<QBObjectBase**>(MEM_ALLOC_CLEAR(sizeof(QBObjectBase*) * 128)), 128, 0, 0};
    // Only a non-null address to fill slots with, not an object, so it must never be dereferenced.
    QBObjectBase* marker = reinterpret_cast<QBObjectBase*>(&table);
    for (int i = 0; i < 128; ++i) EXPECT_EQ(table.Add(marker), i);
    table.Remove(40);
    // Slot 40 is the only gap among 128, so it is handed out first. The table is then full again,
    // and the next addition grows it to 128 + 64 = 192 and lands at index 128.
    EXPECT_EQ(table.Add(marker), 40);
    EXPECT_EQ(table.Add(marker), 128);
    EXPECT_EQ(table.capacity, 192);
    MEM_FREE(table.entries);
}

TEST_F(ObjectBase, MarkingVisitsEachObjectOnceThroughCycles) {
    QBObjectBase* a = QBObjectBase_Alloc(1, VALUE_UNSET);
    QBObjectBase* b = QBObjectBase_Alloc(1, VALUE_UNSET);
    RValue_InitObject(a->Cell(0), b);
    RValue_InitObject(b->Cell(0), a);
    // A second cycle, from a to itself, that runs through the property list instead of the cells.
    a->AddPropertyObject("self", a, 0);
    // Marks are indexed by slot, so the array needs one byte for each slot of the table.
    int32_t length = g_ObjectSlotTable.capacity;
    char* marks = static_cast<char*>(MEM_ALLOC_CLEAR(size_t(length)));
    ++g_GCMarkGeneration;
    a->Mark(marks, length);
    EXPECT_EQ(marks[a->slotIndex], 1);
    EXPECT_EQ(marks[b->slotIndex], 1);
    EXPECT_EQ(a->markGeneration, g_GCMarkGeneration);
    EXPECT_EQ(b->markGeneration, g_GCMarkGeneration);
    MEM_FREE(marks);
    // Object values hold no reference: clear them before the objects go.
    RValue_InitUndefined(a->Cell(0));
    RValue_InitUndefined(b->Cell(0));
    a->properties->Clear();
    QBObjectBase_Free(a);
    QBObjectBase_Free(b);
}

TEST_F(ObjectBase, PropertyWritersFillSlotsFirstAndRespectExtensible) {
    g_SharedBytecode = true;
    Variable_AllocNameTables(0, 2);
    // Ties "hp" to slot 1, which is why the object below needs two cells.
    Variable_SetName("hp", -1, 1);
    QBObjectBase* o = QBObjectBase_Alloc(2, VALUE_UNSET);
    o->AddPropertyReal("hp", 2.5, 7);
    EXPECT_EQ(o->Cell(1)->val.real, 2.5);
    EXPECT_EQ(o->Cell(1)->flags, 7u);
    EXPECT_EQ(o->properties->Count(), 0);
    // This name was given no slot, so it goes to the property list.
    o->AddPropertyString("name", "n", 1);
    ASSERT_NE(o->properties->FindByName("name"), nullptr);
    EXPECT_STREQ(o->properties->FindByName("name")->value.val.str->text, "n");
    // Writing 0 here closes the object to new properties, so "late" is dropped.
    o->AddPropertyReal("[[Extensible]]", 0.0, 0);
    o->AddPropertyString("late", "x", 1);
    EXPECT_EQ(o->properties->FindByName("late"), nullptr);
    QBObjectBase_Free(o);
}

}  // namespace
