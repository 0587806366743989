// The one map network events share: a map the game destroys and makes again
// in the same slot is the game's, not the next event's.
#include <gtest/gtest.h>

#include "Files/Networking/NetEvents.h"
#include "Files/Networking/Networking.h"
#include "Files/IO/AsyncRequest.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Services.h"
#include "Files/Support/DS_Tables.h"
#include "tests/Files/Support/DsMapModel.h"

namespace {

int32_t g_GameMap = -1;
std::vector<int32_t> g_EventMaps;

void DestroyAsyncLoadAndMakeAMap(bool) {
    g_EventMaps.push_back(g_AsyncLoadMap);
    if (g_GameMap >= 0) return;
    DsMap_Destroy(g_AsyncLoadMap);
    g_GameMap = DsMap_Create();
    DsMap_AddReal(g_GameMap, "kept", 1);
}

TEST(NetEvents, AMapTheGameMadeInTheEventMapsSlotIsNotCleared) {
    NetEvent_Reset();
    Network_SetEventDispatch(DestroyAsyncLoadAndMakeAMap);
    NetEvent_PostConnect(0, 1, 6510, "127.0.0.1", true);
    NetEvent_PostConnect(0, 1, 6510, "127.0.0.1", false);
    Network_SetEventDispatch(nullptr);

    ASSERT_EQ(g_EventMaps.size(), 2u);
    EXPECT_EQ(g_GameMap, g_EventMaps[0]);  // the game's map took the freed slot
    EXPECT_NE(g_EventMaps[1], g_GameMap);
    CDS_Map* game = DsMap_Get(g_GameMap);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->Size(), 1);
    DsTables_FreeAll();
    NetEvent_Reset();
}

std::vector<std::string> g_WalkedKeys;

void WalkAsyncLoad(bool) {
    CDS_Map* map = DsMap_Get(g_AsyncLoadMap);
    for (DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->Next(e))
        g_WalkedKeys.push_back(RValue_GetString(&e->key));
}

// The event map is made as ds_map_create(8) makes one: its keys walk in
// the order of eight buckets, not of a default map's 4,096.
TEST(NetEvents, AsyncLoadWalksInTheOrderOfEightBuckets) {
    NetEvent_Reset();
    Network_SetEventDispatch(WalkAsyncLoad);
    NetEvent_PostConnect(0, 1, 6510, "127.0.0.1", true);
    Network_SetEventDispatch(nullptr);

    std::vector<dsmodel::Entry> inserted;
    for (const char* key : {"type", "id", "socket", "port", "ip"}) {
        RValue k;
        RValue_SetString(&k, key);
        inserted.push_back({key, dsmodel::Bucket(&k, 8)});
        RValue_Free(&k);
    }
    EXPECT_EQ(g_WalkedKeys, dsmodel::IterationOrder(inserted));
    DsTables_FreeAll();
    NetEvent_Reset();
}

}  // namespace
