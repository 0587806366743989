// The tiles of a running room: depth order, lookup by id, growth, and the
// operations on one depth.
#include <gtest/gtest.h>

#include <vector>

#include "Files/Room/Room.h"

namespace {

RoomTile Tile(float x, float y, float depth, int32_t w = 10, int32_t h = 10, float scale = 1) {
    RoomTile t{};
    t.x = x;
    t.y = y;
    t.depth = depth;
    t.width = w;
    t.height = h;
    t.xscale = t.yscale = scale;
    t.visible = true;
    return t;
}

class RoomTiles : public testing::Test {
protected:
    void SetUp() override { g_LastTileId = 500; }
    std::vector<int32_t> Ids() const {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < room.tileCount; ++i) out.push_back(room.tiles[i].id);
        return out;
    }
    CRoom room;
};

TEST_F(RoomTiles, SortIsDescendingAndStable) {
    room.AddTile(Tile(0, 0, 10));
    room.AddTile(Tile(0, 0, 20));
    room.AddTile(Tile(0, 0, 10));
    room.AddTile(Tile(0, 0, -3));
    room.AddTile(Tile(0, 0, 20));
    room.SortTiles();
    EXPECT_EQ(Ids(), (std::vector<int32_t>{502, 505, 501, 503, 504}));
    room.SortTiles();  // already in order: nothing moves
    EXPECT_EQ(Ids(), (std::vector<int32_t>{502, 505, 501, 503, 504}));
    // A new depth leaves the array as it was until the next sort.
    room.SetTileLayerDepth(-3, 50);
    EXPECT_EQ(room.tiles[4].depth, 50);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{502, 505, 501, 503, 504}));
    room.SortTiles();
    EXPECT_EQ(Ids(), (std::vector<int32_t>{504, 502, 505, 501, 503}));
}

TEST_F(RoomTiles, AddingGrowsByTenAndDeletingTheLastFrees) {
    for (int i = 0; i < 3; ++i) room.AddTile(Tile(0, 0, 0));
    EXPECT_EQ(room.tileCapacity, 10);
    for (int i = 0; i < 7; ++i) room.AddTile(Tile(0, 0, 0));
    EXPECT_EQ(room.tileCapacity, 10);
    EXPECT_EQ(room.AddTile(Tile(0, 0, 0)), 10);
    EXPECT_EQ(room.tileCapacity, 20);
    EXPECT_EQ(g_LastTileId, 511);
    room.DeleteTile(-1);
    room.DeleteTile(11);
    EXPECT_EQ(room.tileCount, 11);
    room.DeleteTile(0);
    EXPECT_EQ(room.LiveTileCount(), 10);
    room.PackTiles();  // the hole goes: the next tile is first
    EXPECT_EQ(room.tiles[0].id, 502);
    for (int32_t id = 502; id <= 511; ++id) room.DeleteTile(room.FindTile(id));
    EXPECT_EQ(room.tiles, nullptr);
    EXPECT_EQ(room.tileCapacity, 0);
    EXPECT_EQ(room.FindTile(511), -1);  // the remembered hit is checked, not trusted
}

TEST_F(RoomTiles, FindByIdRemembersTheLastHit) {
    room.AddTile(Tile(0, 0, 0));
    room.AddTile(Tile(0, 0, 0));
    room.AddTile(Tile(0, 0, 0));
    EXPECT_EQ(room.FindTile(502), 1);
    EXPECT_EQ(room.lastTileHit, 1);
    room.DeleteTile(0);
    room.PackTiles();  // tile 502 moves to index 0; the old hit now names 503
    EXPECT_EQ(room.FindTile(502), 0);
    EXPECT_EQ(room.FindTile(999), -1);
    EXPECT_EQ(room.lastTileHit, 0);
}

TEST_F(RoomTiles, LayerOperationsTouchOnlyTheirDepth) {
    room.AddTile(Tile(0, 0, 5));
    room.AddTile(Tile(20, 0, 7));
    room.AddTile(Tile(40, 0, 5));
    room.HideTileLayer(5);
    EXPECT_FALSE(room.tiles[0].visible);
    EXPECT_TRUE(room.tiles[1].visible);
    room.ShowTileLayer(5);
    EXPECT_TRUE(room.tiles[2].visible);
    room.ShiftTileLayer(5, 1.5f, -2);
    EXPECT_FLOAT_EQ(room.tiles[2].x, 41.5f);
    EXPECT_FLOAT_EQ(room.tiles[2].y, -2);
    EXPECT_FLOAT_EQ(room.tiles[1].x, 20);
    room.DeleteTileLayer(5);
    ASSERT_EQ(room.tileCount, 1);
    EXPECT_EQ(room.tiles[0].id, 502);
    room.DeleteTileLayer(7);
    EXPECT_EQ(room.tiles, nullptr);
}

TEST_F(RoomTiles, PointsOnTheFarEdgesAreOutside) {
    room.AddTile(Tile(10, 10, 1, 8, 4, 2));  // covers x 10..26, y 10..18, both open at the far end
    struct Case {
        float x, y;
        int32_t found;
    } cases[] = {{10, 10, 0}, {25.9f, 17.9f, 0}, {26, 12, -1}, {12, 18, -1}, {9.9f, 12, -1}};
    for (const Case& c : cases) EXPECT_EQ(room.FindTileInLayer(1, c.x, c.y), c.found) << c.x << "," << c.y;
    EXPECT_EQ(room.FindTileInLayer(2, 12, 12), -1);
    room.DeleteTilesAt(1, 26, 12);
    EXPECT_EQ(room.tileCount, 1);
    room.DeleteTilesAt(1, 25, 12);
    EXPECT_EQ(room.tileCount, 0);
}

TEST_F(RoomTiles, NearestCentreWinsAndTiesGoToTheEarlierTile) {
    room.AddTile(Tile(0, 0, 3, 20, 20));   // centre 10,10
    room.AddTile(Tile(10, 0, 3, 20, 20));  // centre 20,10
    room.AddTile(Tile(0, 0, 4, 40, 40));   // another depth
    EXPECT_EQ(room.FindTileInLayer(3, 15, 10), 0);  // equally near
    EXPECT_EQ(room.lastTileHit, 0);
    EXPECT_EQ(room.FindTileInLayer(3, 17, 10), 1);
    EXPECT_EQ(room.lastTileHit, 1);
    room.DeleteTilesAt(3, 15, 5);  // both cover the point
    ASSERT_EQ(room.tileCount, 1);
    EXPECT_EQ(room.tiles[0].depth, 4);
}

}  // namespace
