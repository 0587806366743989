// The runner's own entry to the containers for values of each kind: every
// service that adds a value keeps it exactly once, so destroying the
// container gives all of its memory back.
#include <cstdint>

#include "Files/Support/DS_Grid.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Services.h"
#include "Platform/MemoryManager.h"
#include "tests/Files/Function/DsBuiltinHarness.h"

using dstest::DsBuiltinTest;
using dstest::kNoIndex;
using dstest::Text;

namespace {

class DsServicesValues : public DsBuiltinTest {};

TEST_F(DsServicesValues, ListServicesKeepEachValueOnce) {
    int32_t list = DsList_Create();
    DsList_AddReal(list, 0);  // the list's own storage, kept when cleared
    DsList_Clear(list);
    int64_t before = MemoryManager::BlocksInUse();
    DsList_AddString(list, "text");
    DsList_AddReal(list, 2.5);
    DsList_AddInt(list, 7);
    DsList_AddInt64(list, int64_t(1) << 40);
    CDS_List* l = DsList_Lookup(list);
    ASSERT_EQ(l->Size(), 4);
    EXPECT_EQ(Text(l->GetValue(0)), "text");
    EXPECT_EQ(l->GetValue(1)->val.real, 2.5);
    EXPECT_EQ(l->GetValue(2)->val.real, 7.0) << "an int is stored as a real";
    EXPECT_EQ(l->GetValue(3)->Kind(), uint32_t(VALUE_INT64));
    EXPECT_EQ(l->GetValue(3)->val.v64, int64_t(1) << 40);
    DsList_Clear(list);
    EXPECT_EQ(MemoryManager::BlocksInUse(), before) << "the cleared list holds nothing more";
    DsList_AddReal(list + 5, 1);
    EXPECT_TRUE(Reported(kNoIndex));
}
TEST_F(DsServicesValues, MapServicesAddOnlyAbsentKeys) {
    int32_t m = DsMap_Create();
    int marker = 0;
    DsMap_AddInt(m, "int", 3);
    DsMap_AddPtr(m, "ptr", &marker);
    EXPECT_TRUE(DsMap_TryAddString(m, "s", "first"));
    EXPECT_FALSE(DsMap_TryAddString(m, "s", "second"));
    EXPECT_TRUE(DsMap_TryAddRealAtNumber(m, 2, 20));
    EXPECT_FALSE(DsMap_TryAddRealAtNumber(m, 2, 30));
    EXPECT_FALSE(DsMap_TryAddString(m + 3, "s", "x")) << "no map there";
    CDS_Map* map = DsMap_Get(m);
    ASSERT_NE(map, nullptr);
    V intKey("int"), ptrKey("ptr"), textKey("s"), numberKey(2);
    EXPECT_EQ(map->Find(intKey.p())->value.val.real, 3.0);
    EXPECT_EQ(map->Find(ptrKey.p())->value.Kind(), uint32_t(VALUE_PTR));
    EXPECT_EQ(map->Find(ptrKey.p())->value.val.ptr, &marker);
    EXPECT_EQ(Text(&map->Find(textKey.p())->value), "first");
    EXPECT_EQ(map->Find(numberKey.p())->value.val.real, 20.0);
    EXPECT_EQ(TakeLastError(), "");
    DsMap_AddInt(m + 3, "int", 1);
    EXPECT_TRUE(Reported(kNoIndex));
}

TEST_F(DsServicesValues, GridCellsOutsideAreNotWritten) {
    int32_t g = DsGrid_Create(2, 3);
    CDS_Grid* grid = DsGrid_Lookup(g);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->Width(), 2);
    EXPECT_EQ(grid->Height(), 3);
    V five(5), text("cell");
    DsGrid_SetCell(g, 1, 2, text.p());
    EXPECT_EQ(Text(DsGrid_GetCellPtr(g, 1, 2)), "cell");
    for (int32_t xy : {-1, 2, 3}) DsGrid_SetCell(g, xy, xy == 2 ? 0 : xy, five.p());
    DsGrid_SetCell(g, 0, 3, five.p());
    for (int32_t x = 0; x < 2; ++x)
        for (int32_t y = 0; y < 3; ++y)
            EXPECT_NE(grid->Cell(x, y)->val.real, 5.0) << x << "," << y << ": written from outside";
    DsGrid_SetCell(g + 1, 0, 0, five.p());
    EXPECT_TRUE(Reported(kNoIndex));
}

}  // namespace
