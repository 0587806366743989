// The runner's own entry to the containers, and map publication from a
// worker thread.
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Services.h"
#include "tests/Files/Function/DsBuiltinHarness.h"

using dstest::DsBuiltinTest;
using dstest::kNoIndex;
using dstest::Text;

namespace {

class DsServices : public DsBuiltinTest {};

TEST_F(DsServices, MapsAndListsThroughTheServices) {
    int32_t m = DsMap_Create();
    DsMap_AddReal(m, "r", 1.5);
    DsMap_AddInt64(m, "i", 1LL << 40);
    DsMap_AddString(m, "s", "text");
    // Adding under a key already present makes no new entry, hence the size of 3 after four adds.
    DsMap_AddReal(m, "r", 9);
    CDS_Map* map = DsMap_Get(m);
    EXPECT_EQ(map->Size(), 3);
    DsMap_ReplaceReal(m, "r", 2);
    V r("r");
    EXPECT_EQ(map->Find(r.p())->value.val.real, 2);

    int32_t list = DsList_Create();
    // No list has this id, so the add is reported and the map stays unowned, free to be given to
    // the real list next.
    DsList_AddMap(list + 7, m);
    EXPECT_TRUE(Reported(kNoIndex));
    DsList_AddMap(list, m);
    DsList_AddString(list, "s");
    EXPECT_EQ(DsList_Lookup(list)->Size(), 2);
    DsList_Clear(list);
    EXPECT_EQ(DsMap_Get(m), nullptr) << "the list owned the map";
    EXPECT_EQ(DsMap_Create(), m) << "the destroyed id is handed out again";
    DsMap_Destroy(m);
    // The second destroy meets an id that is already gone and must stay silent.
    DsMap_Destroy(m);
    EXPECT_EQ(TakeLastError(), "");
}

// A worker publishes header maps while the main thread creates and
// destroys maps: every id handed out names exactly one map.
TEST_F(DsServices, MapsPublishedFromAWorkerGetTheirOwnIds) {
    constexpr int kMaps = 2000;
    std::vector<int32_t> workerIds(kMaps);
    // Holds the worker back until the main thread is about to start its own loop, so that the two
    // overlap.
    std::atomic<bool> go{false};
    std::thread worker([&] {
        while (!go) {
        }
        for (int i = 0; i < kMaps; ++i) {
            // The 2 counts the entries, each a key, a number and a text. With a null text the
            // number becomes the value, which the check at the end reads back.
            workerIds[i] = CreateDsMap(2, "content-type", 0.0, "text/plain", "index", double(i), nullptr);
        }
    });
    go = true;
    for (int i = 0; i < kMaps; ++i) {
        int32_t mine = DsMap_Create();
        // Destroying every other map frees ids while the worker is asking for new ones, so reuse
        // is tested along with creation.
        if (i % 2 == 0) DsMap_Destroy(mine);
    }
    // The worker writes workerIds without a lock, so the ids may be read only after the join.
    worker.join();
    std::set<int32_t> unique(workerIds.begin(), workerIds.end());
    // A set drops duplicates: two worker maps under one id would leave fewer than 2000.
    EXPECT_EQ(unique.size(), size_t(kMaps));
    V index("index");
    for (int i = 0; i < kMaps; ++i) {
        CDS_Map* m = DsMap_Get(workerIds[i]);
        ASSERT_NE(m, nullptr);
        ASSERT_NE(m->Find(index.p()), nullptr);
        // Each map must still hold its own loop number, which shows that no other map took over
        // its id.
        EXPECT_EQ(m->Find(index.p())->value.val.real, double(i));
    }
}

}  // namespace
