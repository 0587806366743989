// The tiles of a running room: depth order, lookup by id, growth, and the
// operations on one depth.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Room/Room.h"

namespace {

// Exercises the tile array of CRoom, first with small hand-worked cases and then with long random
// runs. Tile builds a zeroed record whose id is filled in when the room adds it, counting up from
// g_LastTileId. The fixture holds the room and resets that global counter, so the hand-worked
// tests can name ids from 501. TileModel repeats the room's operations on a plain vector, and the
// last test drives both with the same edits and compares them through SameTile. Deleting by index
// can leave a hole in the room's array until PackTiles runs, so slots there and indices in the
// model may differ in between.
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
    // The counter is global and outlives the fixture's room, so without this reset the ids would
    // depend on which tests ran before.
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
    // The ids 501 to 505 were added with depths 10, 20, 10, -3 and 20. The two at 20 come first,
    // then the two at 10, then -3, and within one depth the lower id stays ahead because it was
    // added first.
    EXPECT_EQ(Ids(), (std::vector<int32_t>{502, 505, 501, 503, 504}));
    room.SortTiles();  // already in order: nothing moves
    EXPECT_EQ(Ids(), (std::vector<int32_t>{502, 505, 501, 503, 504}));
    // A new depth leaves the array as it was until the next sort.
    room.SetTileLayerDepth(-3, 50);
    EXPECT_EQ(room.tiles[4].depth, 50);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{502, 505, 501, 503, 504}));
    room.SortTiles();
    // Tile 504 now has depth 50 and goes to the front, while the other four keep their order.
    EXPECT_EQ(Ids(), (std::vector<int32_t>{504, 502, 505, 501, 503}));
}

TEST_F(RoomTiles, AddingGrowsByTenAndDeletingTheLastFrees) {
    for (int i = 0; i < 3; ++i) room.AddTile(Tile(0, 0, 0));
    EXPECT_EQ(room.tileCapacity, 10);
    for (int i = 0; i < 7; ++i) room.AddTile(Tile(0, 0, 0));
    EXPECT_EQ(room.tileCapacity, 10);
    // The eleventh tile gets index 10, the first slot past the capacity of ten, so this add has to
    // grow the array.
    EXPECT_EQ(room.AddTile(Tile(0, 0, 0)), 10);
    EXPECT_EQ(room.tileCapacity, 20);
    EXPECT_EQ(g_LastTileId, 511);
    // Valid indices here are 0 to 10, so -1 and 11 lie just outside either end and must change
    // nothing.
    room.DeleteTile(-1);
    room.DeleteTile(11);
    EXPECT_EQ(room.tileCount, 11);
    room.DeleteTile(0);
    EXPECT_EQ(room.LiveTileCount(), 10);
    room.PackTiles();  // the hole goes: the next tile is first
    EXPECT_EQ(room.tiles[0].id, 502);
    // Each id is looked up afresh because an earlier delete may have left a hole or moved tiles.
    // Deleting 511, the last live tile, is what releases the array.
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
    // A failed search returns -1 but leaves the remembered hit at 0, where the search for 502 put
    // it.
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
    // Unlike DeleteTile, this closes the gaps itself: the two tiles of depth 5 go and 502 is at
    // index 0 with no PackTiles call.
    room.DeleteTileLayer(5);
    ASSERT_EQ(room.tileCount, 1);
    EXPECT_EQ(room.tiles[0].id, 502);
    room.DeleteTileLayer(7);
    EXPECT_EQ(room.tiles, nullptr);
}

TEST_F(RoomTiles, PointsOnTheFarEdgesAreOutside) {
    room.AddTile(Tile(10, 10, 1, 8, 4, 2));  // covers x 10..26, y 10..18, both open at the far end
    struct Case {
        // The cases are the near corner, a point just inside the far corner, the exact right edge,
        // the exact bottom edge and a point just left of the tile. The width is 8 * 2 = 16 and the
        // height 4 * 2 = 8.
        float x, y;
        int32_t found;
    } cases[] = {{10, 10, 0}, {25.9f, 17.9f, 0}, {26, 12, -1}, {12, 18, -1}, {9.9f, 12, -1}};
    for (const Case& c : cases) EXPECT_EQ(room.FindTileInLayer(1, c.x, c.y), c.found) << c.x << "," << c.y;
    EXPECT_EQ(room.FindTileInLayer(2, 12, 12), -1);
    // Deletion uses the same open far edge as the search: x 26 misses the tile and x 25 hits it.
    room.DeleteTilesAt(1, 26, 12);
    EXPECT_EQ(room.tileCount, 1);
    room.DeleteTilesAt(1, 25, 12);
    EXPECT_EQ(room.tileCount, 0);
}

TEST_F(RoomTiles, NearestCentreWinsAndTiesGoToTheEarlierTile) {
    room.AddTile(Tile(0, 0, 3, 20, 20));   // centre 10,10
    room.AddTile(Tile(10, 0, 3, 20, 20));  // centre 20,10
    room.AddTile(Tile(0, 0, 4, 40, 40));   // another depth
    // Both centres are 5 away, so the squared distances are 25 and 25 and the lower index is kept.
    // At x 17 they are 49 and 9, and tile 1 wins.
    EXPECT_EQ(room.FindTileInLayer(3, 15, 10), 0);  // equally near
    EXPECT_EQ(room.lastTileHit, 0);
    EXPECT_EQ(room.FindTileInLayer(3, 17, 10), 1);
    EXPECT_EQ(room.lastTileHit, 1);
    // Every tile of the depth that covers the point goes, not just the nearest. The tile at depth
    // 4 covers it too but stays.
    room.DeleteTilesAt(3, 15, 5);  // both cover the point
    ASSERT_EQ(room.tileCount, 1);
    EXPECT_EQ(room.tiles[0].depth, 4);
}

// The room's tiles against a model of the array as the rules keep it: the
// last hit, deletion by moving the rest down, the insertion sort, the layer
// operations that pack, and the nearest-centre search, all by plain walks.
// Random edits and searches (ids repeating now and then, which the room
// answers by the walk itself) must leave the same tiles in the same order and
// find the same ones.
class TileModel {
public:
    std::vector<RoomTile> tiles;
    int32_t lastHit = -1;

    // The near edges belong to the tile and the far ones do not, so tiles laid side by side never
    // both cover a point on their shared edge. A width or scale of zero or less covers nothing.
    static bool Covers(const RoomTile& t, float x, float y) {
        float right = t.x + float(t.width) * t.xscale;
        float bottom = t.y + float(t.height) * t.yscale;
        return t.x <= x && x < right && t.y <= y && y < bottom;
    }
    // The remembered index is tried before the walk, which decides the answer when ids repeat:
    // with the same id at 2 and 7 and the last hit at 7, the result is 7. The bounds check is
    // needed because deleting and packing leave lastHit as it was.
    int32_t Find(int32_t id) {
        if (lastHit >= 0 && lastHit < int32_t(tiles.size()) && tiles[size_t(lastHit)].id == id) return lastHit;
        for (size_t i = 0; i < tiles.size(); ++i)
            if (tiles[i].id == id) return lastHit = int32_t(i);
        return -1;
    }
    // The new tile becomes the last hit, so a search for its id finds it even if an earlier tile
    // holds the same id.
    int32_t Add(RoomTile t, int32_t id) {
        t.id = id;
        tiles.push_back(t);
        return lastHit = int32_t(tiles.size()) - 1;
    }
    // An index out of range is ignored, so the -1 of a failed Find can be passed straight in.
    // lastHit may afterwards name a different tile, which Find detects by comparing the id.
    void Delete(int32_t index) {
        if (index >= 0 && index < int32_t(tiles.size())) tiles.erase(tiles.begin() + index);
    }
    void Sort() {
        for (size_t i = 1; i < tiles.size(); ++i) {
            RoomTile moving = tiles[i];
            size_t j = i;
            // The strict comparison stops at an equal depth, which keeps the sort stable. It also
            // treats 0 and -0.0 as one depth.
            while (j > 0 && moving.depth > tiles[j - 1].depth) {
                tiles[j] = tiles[j - 1];
                --j;
            }
            tiles[j] = moving;
        }
    }
    int32_t FindInLayer(float depth, float x, float y) {
        int32_t found = -1;
        float best = 3.4028235e38f;
        for (size_t i = 0; i < tiles.size(); ++i) {
            const RoomTile& t = tiles[i];
            if (t.depth != depth || !Covers(t, x, y)) continue;
            float dx = t.x + float(t.width) * t.xscale * 0.5f - x;
            float dy = t.y + float(t.height) * t.yscale * 0.5f - y;
            float d = dx * dx + dy * dy;
            // Strictly less, so a later tile at the same distance does not replace an earlier one.
            if (d < best) {
                best = d;
                found = int32_t(i);
            }
        }
        if (found >= 0) lastHit = found;
        return found;
    }
    // Keeps the tiles for which keep returns true, in their old order, and leaves lastHit alone.
    template <typename Keep>
    void Pack(Keep keep) {
        std::vector<RoomTile> kept;
        for (const RoomTile& t : tiles)
            if (keep(t)) kept.push_back(t);
        tiles = kept;
    }
};

// Floats are compared by their bits because 0 == -0.0 is true: a depth that ended up with the
// wrong sign of zero would otherwise pass unnoticed.
bool SameTile(const RoomTile& a, const RoomTile& b) {
    return a.id == b.id && std::memcmp(&a.x, &b.x, sizeof a.x) == 0 && std::memcmp(&a.y, &b.y, sizeof a.y) == 0 &&
           std::memcmp(&a.depth, &b.depth, sizeof a.depth) == 0 && a.width == b.width && a.height == b.height &&
           std::memcmp(&a.xscale, &b.xscale, sizeof a.xscale) == 0 &&
           std::memcmp(&a.yscale, &b.yscale, sizeof a.yscale) == 0 && a.visible == b.visible;
}

TEST_F(RoomTiles, RandomEditsAndSearchesMatchThePlainArray) {
    for (uint32_t seed : {3u, 4u, 5u, 6u}) {
        // A fresh room for each seed, hiding the fixture's, so that it starts empty together with
        // the model.
        CRoom room;
        TileModel model;
        g_LastTileId = 500;
        uint32_t state = seed;
        auto next = [&state](uint32_t n) {
            state = state * 1103515245u + 12345u;
            // The upper bits are used because the low bits of such a generator repeat after short
            // cycles. n must not be zero.
            return (state >> 16) % n;
        };
        // 0 and -0.0 are equal as depths but differ in their bits, and 20 is listed twice so that
        // it is drawn more often and its layer fills up.
        const float depths[] = {10, 20, -5, 0, -0.0f, 20};
        // The range runs two past the counter: at 510 it gives 501 to 512, so some searches ask
        // for ids not yet handed out.
        auto randomId = [&] { return int32_t(501 + next(uint32_t(g_LastTileId - 500 + 2))); };
        for (int op = 0; op < 2500; ++op) {
            // Out of 100: below 30 adds, below 50 finds by id and then deletes or edits, below 75
            // searches by point, below 80 sorts, below 84 shifts or re-depths a layer, below 87
            // deletes at a point, and 87 deletes a layer. The rest edit nothing and only run the
            // checks below.
            const uint32_t what = next(100);
            if (what < 30) {
                // Now and then the counter runs back: a new tile takes an id another holds.
                if (seed >= 5 && next(40) == 0) g_LastTileId -= int32_t(next(5));
                // Positions are multiples of 8 and sizes are 4, 10 or 16, so overlaps and equal
                // distances come up often.
                RoomTile t = Tile(float(int(next(20)) * 8 - 16), float(int(next(12)) * 8), depths[next(6)],
                                  int32_t(4 + next(3) * 6), int32_t(4 + next(3) * 6), next(5) == 0 ? 2.5f : 1);
                // The room must add first: that moves g_LastTileId on to the new tile's id, which
                // the model then copies.
                const int32_t slot = room.AddTile(t);
                const int32_t index = model.Add(t, g_LastTileId);
                ASSERT_TRUE(SameTile(room.tiles[slot], model.tiles[size_t(index)])) << "op " << op;
            } else if (what < 50) {
                const int32_t id = randomId();
                const int32_t slot = room.FindTile(id);
                const int32_t index = model.Find(id);
                // Only found or not found is compared, since holes can make the slot and the index
                // differ. The tiles themselves are compared next.
                ASSERT_EQ(slot < 0, index < 0) << "op " << op << " id " << id;
                if (slot >= 0) ASSERT_TRUE(SameTile(room.tiles[slot], model.tiles[size_t(index)])) << "op " << op;
                if (what < 42) {
                    room.DeleteTile(slot);
                    model.Delete(index);
                } else if (slot >= 0) {
                    // Moved, resized or sunk, as the tile builtins do it.
                    room.TileMoving(slot);
                    // The fields are written directly in the array, so the room is told before the
                    // write with TileMoving and after it with TileMoved.
                    RoomTile& t = room.tiles[slot];
                    RoomTile& m = model.tiles[size_t(index)];
                    // Both sides take the value computed from the room's tile, so they cannot
                    // drift apart through separate arithmetic.
                    if (what < 45) t.x = m.x = t.x + 8, t.y = m.y = t.y - 8;
                    else if (what < 47) t.depth = m.depth = depths[next(6)];
                    else if (what < 49) t.xscale = m.xscale = 0.5f, t.height = m.height = 30;
                    else t.visible = m.visible = !t.visible;
                    room.TileMoved(slot);
                }
            } else if (what < 75) {
                // Whole-number points can land exactly on tile edges, and x from -20 also falls
                // left of where tiles are placed.
                const float depth = depths[next(6)], x = float(next(170)) - 20, y = float(next(110));
                const int32_t slot = room.FindTileInLayer(depth, x, y);
                const int32_t index = model.FindInLayer(depth, x, y);
                ASSERT_EQ(slot < 0, index < 0) << "op " << op;
                if (slot >= 0) ASSERT_TRUE(SameTile(room.tiles[slot], model.tiles[size_t(index)])) << "op " << op;
            } else if (what < 80) {
                room.SortTiles();
                model.Sort();
            } else if (what < 84) {
                const float depth = depths[next(6)];
                if (what < 82) {
                    room.ShiftTileLayer(depth, 3, -2);
                    for (RoomTile& t : model.tiles)
                        if (t.depth == depth) t.x += 3, t.y -= 2;
                } else {
                    const float to = depths[next(6)];
                    // A layer named by 0 also takes in tiles at -0.0, and the new depth is written
                    // with its own sign, which SameTile checks.
                    room.SetTileLayerDepth(depth, to);
                    for (RoomTile& t : model.tiles)
                        if (t.depth == depth) t.depth = to;
                }
            } else if (what < 87) {
                const float depth = depths[next(6)], x = float(next(170)) - 20, y = float(next(110));
                room.DeleteTilesAt(depth, x, y);
                model.Pack([&](const RoomTile& t) { return t.depth != depth || !TileModel::Covers(t, x, y); });
            } else if (what < 88) {
                const float depth = depths[next(6)];
                room.DeleteTileLayer(depth);
                model.Pack([&](const RoomTile& t) { return t.depth != depth; });
            }
            // The tiles in the array's order, once its holes are packed away.
            ASSERT_EQ(room.LiveTileCount(), int32_t(model.tiles.size())) << "op " << op;
            // Packing only at times leaves holes in place for the operations in between, so
            // searches and deletes are tested across them too.
            if (op % 10 == 0 || what >= 75) {
                room.PackTiles();
                ASSERT_EQ(room.tileCount, int32_t(model.tiles.size()));
                for (size_t i = 0; i < model.tiles.size(); ++i)
                    ASSERT_TRUE(SameTile(room.tiles[i], model.tiles[i])) << "op " << op << " tile " << i;
            }
        }
    }
}

}  // namespace
