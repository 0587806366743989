// The runner's own entry to the containers, and map publication from a
// worker thread.
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Queue.h"
#include "Files/Support/DS_Services.h"
#include "tests/Files/Function/DsBuiltinHarness.h"

using dstest::DsBuiltinTest;
using dstest::kNoIndex;
using dstest::Text;

namespace {

class DsServices : public DsBuiltinTest {};

TEST_F(DsServices, QueuesIgnoreNegativeIdsQuietly) {
    V out("untouched");
    DsQueue_Dequeue(-1, out.p());
    EXPECT_EQ(Text(out.p()), "untouched");
    EXPECT_EQ(DsQueue_Size(-1), 0);
    DsQueue_EnqueueValues(-1, 1, 1.0, "x");
    EXPECT_EQ(TakeLastError(), "");

    int32_t q = DsQueue_Create();
    DsQueue_EnqueueValues(q, 2, 1.0, static_cast<const char*>(nullptr), 0.0, "text");
    int marker = 0;
    DsQueue_EnqueueValuesPtr(q, 1, 5.0, static_cast<void*>(&marker));
    EXPECT_EQ(DsQueue_Size(q), 3);
    DsQueue_Dequeue(q, out.p());
    EXPECT_EQ(out.v.val.real, 1.0);
    DsQueue_Dequeue(q, out.p());
    EXPECT_EQ(Text(out.p()), "text");
    DsQueue_Dequeue(q, out.p());
    EXPECT_EQ(out.v.val.ptr, &marker);
    DsQueue_Dequeue(q, out.p());
    EXPECT_EQ(out.v.Kind(), uint32_t(VALUE_UNDEFINED));
    DsQueue_EnqueueValues(q + 5, 2, 1.0, static_cast<const char*>(nullptr), 2.0, static_cast<const char*>(nullptr));
    EXPECT_TRUE(Reported(kNoIndex));
}

TEST_F(DsServices, MapsAndListsThroughTheServices) {
    int32_t m = DsMap_Create();
    DsMap_AddReal(m, "r", 1.5);
    DsMap_AddInt64(m, "i", 1LL << 40);
    DsMap_AddString(m, "s", "text");
    DsMap_AddReal(m, "r", 9);
    CDS_Map* map = DsMap_Get(m);
    EXPECT_EQ(map->Size(), 3);
    EXPECT_FALSE(DsMap_TryAddReal(m, "r", 2));
    EXPECT_TRUE(DsMap_TryAddStringAtNumber(m, 4, "four"));
    V four(4);
    EXPECT_EQ(Text(&map->Find(four.p())->value), "four");
    EXPECT_FALSE(DsMap_TryAddReal(m + 40, "x", 1)) << "no map there: nothing is touched";

    int32_t list = DsList_Create();
    DsList_AddMap(list + 7, m);
    EXPECT_TRUE(Reported(kNoIndex));
    DsList_AddMap(list, m);
    DsList_AddString(list, "s");
    EXPECT_EQ(DsList_Lookup(list)->Size(), 2);
    DsList_Clear(list);
    EXPECT_EQ(DsMap_Get(m), nullptr) << "the list owned the map";
    EXPECT_EQ(DsMap_Create(), m) << "the destroyed id is handed out again";
    DsMap_Destroy(m);
    DsMap_Destroy(m);
    EXPECT_EQ(TakeLastError(), "");
}

TEST_F(DsServices, StacksThroughTheServices) {
    int32_t s = DsStack_Create();
    V id(s), a(1), b("two");
    RValue* values[] = {id.p(), a.p(), b.p()};
    DsStack_PushValues(3, values);
    EXPECT_EQ(Text(DsStack_PopPtr(s)), "two");
    DsStack_PushValues(1, values);
    EXPECT_TRUE(Reported(kNoIndex));
    EXPECT_EQ(DsStack_PopPtr(s + 3), nullptr);
    EXPECT_TRUE(Reported(kNoIndex));
    int32_t count = 0;
    EXPECT_NE(DsStack_GetTable(&count), nullptr);
    EXPECT_EQ(count, s + 1);
}

// A worker publishes header maps while the main thread creates and
// destroys maps: every id handed out names exactly one map.
TEST_F(DsServices, MapsPublishedFromAWorkerGetTheirOwnIds) {
    constexpr int kMaps = 2000;
    std::vector<int32_t> workerIds(kMaps);
    std::atomic<bool> go{false};
    std::thread worker([&] {
        while (!go) {
        }
        for (int i = 0; i < kMaps; ++i) {
            workerIds[i] = CreateDsMap(2, "content-type", 0.0, "text/plain", "index", double(i), nullptr);
        }
    });
    go = true;
    for (int i = 0; i < kMaps; ++i) {
        int32_t mine = DsMap_Create();
        if (i % 2 == 0) DsMap_Destroy(mine);
    }
    worker.join();
    std::set<int32_t> unique(workerIds.begin(), workerIds.end());
    EXPECT_EQ(unique.size(), size_t(kMaps));
    V index("index");
    for (int i = 0; i < kMaps; ++i) {
        CDS_Map* m = DsMap_Get(workerIds[i]);
        ASSERT_NE(m, nullptr);
        ASSERT_NE(m->Find(index.p()), nullptr);
        EXPECT_EQ(m->Find(index.p())->value.val.real, double(i));
    }
}

}  // namespace
