// The runner's own entry to the containers for values of each kind: every
// service that adds a value keeps it exactly once, so destroying the
// container gives all of its memory back.
#include <cstdint>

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
    DsList_AddReal(list, 7);
    DsList_AddInt64(list, int64_t(1) << 40);
    CDS_List* l = DsList_Lookup(list);
    ASSERT_EQ(l->Size(), 4);
    EXPECT_EQ(Text(l->GetValue(0)), "text");
    EXPECT_EQ(l->GetValue(1)->val.real, 2.5);
    EXPECT_EQ(l->GetValue(2)->val.real, 7.0);
    EXPECT_EQ(l->GetValue(3)->Kind(), uint32_t(VALUE_INT64));
    EXPECT_EQ(l->GetValue(3)->val.v64, int64_t(1) << 40);
    DsList_Clear(list);
    EXPECT_EQ(MemoryManager::BlocksInUse(), before) << "the cleared list holds nothing more";
    DsList_AddReal(list + 5, 1);
    EXPECT_TRUE(Reported(kNoIndex));
}
}  // namespace
