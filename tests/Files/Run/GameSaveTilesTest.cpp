// A saved game played in this process: the current room's tiles, changed
// after the save, are back exactly from the step the load is applied in.
#include "support/GameRunFixture.h"

#include <vector>

#include "Files/Room/Room.h"
#include "Files/Room/RoomRecords.h"
#include "Files/Run/GameSave.h"

namespace gamerun {
namespace {

// Returns copies, so later edits to the room's own array leave the result alone. Without a current
// room the list is empty.
std::vector<RoomTile> Tiles() {
    if (!g_CurrentRoom) return {};
    return std::vector<RoomTile>(g_CurrentRoom->tiles, g_CurrentRoom->tiles + g_CurrentRoom->tileCount);
}

// Compares field by field so that a failure names the field, with the trace giving the tile's
// index. The size check returns from this helper at once, which keeps the loop from reading past
// the end of b.
void ExpectSameTiles(const std::vector<RoomTile>& a, const std::vector<RoomTile>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i].id, b[i].id);
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].y, b[i].y);
        EXPECT_EQ(a[i].background, b[i].background);
        EXPECT_EQ(a[i].left, b[i].left);
        EXPECT_EQ(a[i].top, b[i].top);
        EXPECT_EQ(a[i].width, b[i].width);
        EXPECT_EQ(a[i].height, b[i].height);
        EXPECT_EQ(a[i].depth, b[i].depth);
        EXPECT_EQ(a[i].xscale, b[i].xscale);
        EXPECT_EQ(a[i].yscale, b[i].yscale);
        EXPECT_EQ(a[i].blend, b[i].blend);
        EXPECT_EQ(a[i].alpha, b[i].alpha);
        EXPECT_EQ(a[i].visible, b[i].visible);
    }
}

TEST_F(GameRunTest, TilesChangedAfterASaveAreBackFromTheStepTheLoadIsAppliedIn) {
    // The second tile is given its own scale and colour, so a load that merely filled in defaults
    // would be caught. The step event does nothing, leaving the load as the only thing that
    // changes tiles.
    ASSERT_TRUE(Start("[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code nothing\n    exit.i\n"
                      "[object obj_a]\nevent step 0 = nothing\n[background bg_tiles]\n"
                      "[room room_one]\nspeed = 60\ninstance = obj_a 0 0\n"
                      "tile = 0 0 0 0 0 16 16 1000\ntile = 16 8 0 16 0 16 16 900 xscale = 2 colour = 0x80FFFFFF\n"));
    ASSERT_EQ(Frames(1), 1);
    std::vector<RoomTile> saved = Tiles();
    ASSERT_EQ(saved.size(), 2u);
    Game_Save("tiles.dat");
    // Edits the live array in place, touching different fields in each tile.
    g_CurrentRoom->tiles[0].x = 40;
    g_CurrentRoom->tiles[0].visible = false;
    g_CurrentRoom->tiles[1].alpha = 1;
    g_CurrentRoom->tiles[1].depth = 5;
    Game_RequestLoad("tiles.dat");
    // Only queued: nothing changes before the next step.
    EXPECT_EQ(g_CurrentRoom->tiles[0].x, 40);
    // This one frame must apply the queued load, as the tiles are compared straight after it.
    ASSERT_EQ(Frames(1), 1);
    ExpectSameTiles(Tiles(), saved);
}

}  // namespace
}  // namespace gamerun
