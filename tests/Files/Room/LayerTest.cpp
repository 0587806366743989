// Live layers: depth order, instances joining and leaving, emptying at room
// end, and tile storage that does not grow with every room entry.
#include "Files/Room/Layer.h"
#include "RoomFixture.h"

namespace roomtest {
namespace {

TEST_F(RoomTest, LayersSortByDepthAndInstancesJoinByLayerId) {
    ASSERT_TRUE(LoadGame("[object o]\n[room r]\nflags = 0x20000\n"
                         "layer = 1 instances 2 9\nlayer = 2 instances 0 100001\nlayer = 3 instances 1 9\n"
                         "layer = 4 instances 1 9\nlayer = 8 instances 0\nlayer = 5 tiles 9\nlayer = 6 7 0\n"
                         "instance = o 0 0\ninstance = o 1 1\n"))
        << Loader_Error();
    CRoom* play = Enter(0);
    Layer_BuildFromRoom(play);
    // Depths 300, 100, 200, 200; the layers without elements (an empty
    // instance list, a tile layer without tiles, another kind) make none.
    std::vector<int32_t> ids;
    for (CLayer* l = g_Layers.head; l; l = l->next) ids.push_back(l->id);
    EXPECT_EQ(ids, (std::vector<int32_t>{2, 3, 4, 1}));
    CInstance* listed = InstanceTable_FindById(100001);
    CInstance* other = InstanceTable_FindById(100002);
    EXPECT_EQ(listed->layerId, 2);
    EXPECT_EQ(other->layerId, 2);  // -1: the lowest-depth layer's
    EXPECT_EQ(g_Layers.head->elements.count, 2);
    Layer_AddInstance(listed);  // already on a layer
    EXPECT_EQ(g_Layers.head->elements.count, 2);

    // An instance whose layer is not there joins none.
    CInstance* stray = play->CreateInstance(5, 5, 0);
    Layer_RemoveInstance(stray);
    stray->layerId = 77;
    Layer_AddInstance(stray);
    EXPECT_FALSE(stray->inLayer);
    EXPECT_EQ(stray->layerId, 77);
    // One made in the running room joins the first layer.
    CInstance* made = play->CreateInstance(5, 5, 0);
    EXPECT_TRUE(made->inLayer);
    EXPECT_EQ(g_Layers.head->elements.count, 3);
    play->RemoveMarkedInstances();
    EXPECT_EQ(play->active.count, 4);
    Instance_Mark(made);
    play->RemoveMarkedInstances();
    EXPECT_EQ(play->active.count, 3);
    EXPECT_EQ(g_Layers.head->elements.count, 2);

    Layer_RemoveAll();
    EXPECT_EQ(g_Layers.count, 0);
    EXPECT_EQ(g_Layers.head, nullptr);
    EXPECT_FALSE(listed->inLayer);
    EXPECT_FALSE(other->inLayer);
}

TEST_F(RoomTest, RepeatedRoomEntryReusesTileStorage) {
    std::string text = "[room r]\nflags = 0x20000\nlayer = 1 tiles 0\n";
    for (int i = 0; i < 600; ++i) text += "layer_tile = 0 0 0 0 0 4 4 10\n";
    ASSERT_TRUE(LoadGame(text)) << Loader_Error();
    int64_t blocks = 0;
    for (int visit = 0; visit < 5; ++visit) {
        CRoom* play = MEM_NEW(CRoom);
        play->CopyFrom(Room_Data(0), true);
        Layer_BuildFromRoom(play);
        EXPECT_EQ(Layer_TileStorageUsed(), 600);
        EXPECT_EQ(Layer_TileStorageCapacity(), 1024);
        ASSERT_EQ(g_Layers.head->elements.head->tileCount, 600);
        EXPECT_EQ(Layer_Tiles(g_Layers.head->elements.head)[599].id, 10000600);
        Layer_RemoveAll();
        MEM_DELETE(play);
        if (visit == 1) blocks = MemoryManager::BlocksInUse();
        if (visit > 1) {
            EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
        }
    }
    // Two rooms' worth at once moves into a larger storage, tiles intact.
    CRoom* first = Enter(0);
    CRoom* second = Enter(0);
    Layer_BuildFromRoom(first);
    Layer_BuildFromRoom(second);
    EXPECT_EQ(Layer_TileStorageUsed(), 1200);
    EXPECT_EQ(Layer_TileStorageCapacity(), 2048);
    EXPECT_FLOAT_EQ(Layer_Tiles(g_Layers.head->elements.head)[0].depth, 10);
    EXPECT_EQ(Layer_Tiles(g_Layers.tail->elements.head)[599].id, 10000600);
}

TEST_F(RoomTest, ManyLayersComeFromGrowingPools) {
    std::string text = "[room r]\nflags = 0x20000\n";
    for (int i = 0; i < 40; ++i) text += "layer = " + std::to_string(i) + " background " + std::to_string(40 - i) +
                                         " 1 0 -1 0 0 1 1 0 0 0 0xFF000000\n";
    ASSERT_TRUE(LoadGame(text)) << Loader_Error();
    CRoom* play = Enter(0);
    Layer_BuildFromRoom(play);
    ASSERT_EQ(g_Layers.count, 40);
    EXPECT_EQ(g_Layers.head->id, 39);
    EXPECT_EQ(g_Layers.head->depth, 200);
    EXPECT_EQ(g_Layers.head->elements.head->background, play->layerDefs.tail->head->background);
    Layer_RemoveAll();
    Layer_BuildFromRoom(play);
    EXPECT_EQ(g_Layers.count, 40);
}

}  // namespace
}  // namespace roomtest
