// The room table and the room order: slots, names, added, duplicated and
// assigned rooms, and the walks of the order, from written packages.
#include <cstdlib>

#include "Files/Code/Constants.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "RoomFixture.h"

namespace roomtest {
namespace {

// Builds a description of n rooms without settings, rm0 up to rm(n-1), so each room's index is the
// number in its name. The order text goes in unchecked: it may leave rooms out or name an index
// that has no room.
std::string Rooms(int n, const std::string& order) {
    std::string text = "[header]\nroom_order = " + order + "\n";
    for (int i = 0; i < n; ++i) text += "[room rm" + std::to_string(i) + "]\n";
    return text;
}

TEST_F(RoomTest, OrderWalks) {
    ASSERT_TRUE(LoadGame(Rooms(4, "3 1 2"))) << Loader_Error();
    EXPECT_EQ(Room_First(), 3);
    EXPECT_EQ(Room_Last(), 2);
    // In the order 3 1 2, room 1 has neighbours on both sides, while 2 and 3 each lack one. Room 0
    // exists but is not in the order, so both walks give -1 for it, just as they do past an end.
    struct Case {
        int32_t room, previous, next;
    } cases[] = {{1, 3, 2}, {2, 1, -1}, {3, -1, 1}, {0, -1, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(Room_Previous(c.room), c.previous) << c.room;
        EXPECT_EQ(Room_Next(c.room), c.next) << c.room;
    }
    EXPECT_EQ(Room_StartError(), nullptr);
}

TEST_F(RoomTest, OneRoomOrderHasNoNeighbours) {
    ASSERT_TRUE(LoadGame(Rooms(2, "1"))) << Loader_Error();
    EXPECT_EQ(Room_Previous(1), -1);
    EXPECT_EQ(Room_Next(1), -1);
    EXPECT_EQ(Room_First(), 1);
    EXPECT_EQ(Room_Last(), 1);
}

TEST_F(RoomTest, AnEmptyOrderIsAStartUpErrorNotARead) {
    // A package without rooms has an empty order.
    ASSERT_TRUE(LoadGame("[header]\nversion = 9\n")) << Loader_Error();
    EXPECT_EQ(Room_First(), -1);
    EXPECT_EQ(Room_Last(), -1);
    EXPECT_EQ(Room_Next(0), -1);
    ASSERT_NE(Room_StartError(), nullptr);
    EXPECT_STREQ(Room_StartError(), "The game has no rooms to play: its room order is empty.");
    // An order whose first room does not exist cannot start either.
    ASSERT_TRUE(LoadGame(Rooms(1, "4 0"))) << Loader_Error();
    // The load accepts the order 4 0 although only room 0 exists. The fault shows when the start
    // is checked, and the valid second entry does not stand in for the first.
    EXPECT_STREQ(Room_StartError(), "The first room of the game's room order does not exist.");
}

TEST_F(RoomTest, OrderIsReadAtEveryHeaderLayout) {
    // The order 1 0 runs against the slot order, so a reader that missed it and fell back to
    // counting slots would fail here.
    for (int version : {7, 9, 10, 11, 12, 13, 14, 15}) {
        ASSERT_TRUE(LoadGame("[header]\nversion = " + std::to_string(version) + "\nroom_order = 1 0\n[room a]\n[room b]\n"))
            << version << " " << Loader_Error();
        EXPECT_EQ(Room_First(), 1) << version;
        EXPECT_EQ(Room_Last(), 0) << version;
    }
}

TEST_F(RoomTest, SlotsNamesAndLookups) {
    // The empty entry still takes slot 0, which puts Hall at index 1.
    ASSERT_TRUE(LoadGame("[room gone]\nempty = true\n[room Hall]\n")) << Loader_Error();
    EXPECT_EQ(Room_Count(), 2);
    EXPECT_FALSE(Room_Exists(0));
    EXPECT_EQ(Room_Data(0), nullptr);
    EXPECT_STREQ(Room_GetName(0), "<undefined>");
    EXPECT_STREQ(Room_GetName(1), "Hall");
    EXPECT_STREQ(Room_GetName(7), "<undefined>");
    EXPECT_EQ(Room_Data(-1), nullptr);
    EXPECT_EQ(Room_Find("Hall"), 1);
    // Lookup by name is case-sensitive.
    EXPECT_EQ(Room_Find("hall"), -1);
    EXPECT_EQ(Room_Find("gone"), -1);
    EXPECT_EQ(Room_Duplicate(0), -1);
    // Room names resolve as constants.
    RValue value;
    RValue_InitUndefined(&value);
    ASSERT_TRUE(Code_Constant_Resolve("Hall", value));
    EXPECT_EQ(value.val.real, 1);
}

TEST_F(RoomTest, AddedAndDuplicatedRoomsStayOutOfTheOrder) {
    // The numbers below follow from this setup: five rooms make 5 the first added slot, and the
    // placed tile takes id 41, the one after last_tile_id. The flags give the room format 2,
    // without which its layer would not be read.
    ASSERT_TRUE(LoadGame("[header]\nlast_tile_id = 40\n[object o]\n[room a]\nspeed = 45\ninstance = o 3 4\n"
                         "tile = 1 1 0 0 0 4 4 9\nflags = 0x20000\nlayer = 5 instances 0 100001\n"
                         "[room b]\n[room c]\n[room d]\n[room e]\n"))
        << Loader_Error();
    EXPECT_EQ(Room_Add(), 5);
    EXPECT_EQ(Room_Add(), 6);
    EXPECT_STREQ(Room_GetName(6), "__newroom6");
    EXPECT_EQ(g_Rooms.orderCount, 5);
    CRoom* added = Room_Data(5);
    EXPECT_EQ(added->speed, 30);
    EXPECT_TRUE(added->hasDefinition);
    EXPECT_EQ(added->AddTileDef(0, 1, 2, 3, 4, 5.5f, 6, 7, 1, 1, 0xFF000000), 42);  // past the placed tile
    // Entering makes live tiles from the definitions, so the tile added to the table room appears
    // here under the id it was given.
    CRoom* entered = Enter(5);
    ASSERT_EQ(entered->tileCount, 1);
    EXPECT_EQ(entered->tiles[0].id, 42);
    added->ClearTileDefs();
    EXPECT_EQ(added->tileDefCount, 0);

    int32_t copy = Room_Duplicate(0);
    EXPECT_EQ(copy, 7);
    EXPECT_STREQ(Room_GetName(7), "__newroom7");
    CRoom* dup = Room_Data(7);
    EXPECT_EQ(dup->speed, 45);
    // The duplicate is a template too: it carries definitions but no live instances until it is
    // entered.
    EXPECT_EQ(dup->active.count, 0);
    ASSERT_EQ(dup->instanceDefCount, 1);
    EXPECT_EQ(dup->instanceDefs[0].x, 3);
    ASSERT_EQ(dup->tileDefCount, 1);
    EXPECT_EQ(dup->layerDefs.count, 1);
    // The duplicate's definitions are its own: editing it leaves the source alone.
    dup->AddInstanceDef(0, 0, 0);
    EXPECT_EQ(Room_Data(0)->instanceDefCount, 1);
    // One instance comes from the copied definition and one from the definition just added.
    EXPECT_EQ(Enter(7)->active.count, 2);
    EXPECT_EQ(g_Rooms.orderCount, 5);
}

TEST_F(RoomTest, TheWritersRoomExampleLoadsAndStartsInItsFirstRoom) {
    const char* source = std::getenv("RUNNER_SOURCE_DIR");
    // Stops the test before a null pointer could be made into a string below.
    ASSERT_NE(source, nullptr);
    packagewriter::PackageDesc desc;
    std::string error;
    ASSERT_TRUE(packagewriter::ParseDescriptionFile(std::string(source) + "/tools/PackageWriter/examples/rooms.txt",
                                                    desc, error))
        << error;
    ASSERT_TRUE(packagewriter::WritePackage(desc, m_bytes, error)) << error;
    ASSERT_TRUE(Runner_LoadPackageFromMemory(m_bytes.data(), m_bytes.size())) << Loader_Error();
    EXPECT_EQ(Room_StartError(), nullptr);
    EXPECT_EQ(Room_First(), Room_Find("rm_title"));
    EXPECT_EQ(Room_Next(Room_First()), Room_Find("rm_hall"));
    CRoom* hall = Enter(Room_Find("rm_hall"));
    // Entering alone puts no instance on a layer; the layers must be built before the checks that
    // follow.
    Layer_BuildFromRoom(hall);
    EXPECT_EQ(g_Layers.count, 3);
    EXPECT_EQ(hall->tileCount, 2);
    ASSERT_EQ(hall->active.count, 1);
    EXPECT_TRUE(hall->active.head->inLayer);
    EXPECT_EQ(hall->active.head->layerId, 2);
    EXPECT_NE(Room_Data(Room_First())->creationCode, nullptr);
}

TEST_F(RoomTest, TheCurrentRoomDrivesTheWindowSizeAndTheInstanceLists) {
    ASSERT_TRUE(LoadGame("[room r]\nsize = 300 200\nflags = 1\n"
                         "view = 0 0 0 10 10 0 0 900 900 0 0 -1 -1 -1\n"
                         "view = 1 0 0 10 10 50 20 100 400 0 0 -1 -1 -1\n"
                         "view = 1 0 0 10 10 300 0 10 10 0 0 -1 -1 -1\n"))
        << Loader_Error();
    // The back buffer size outlives the room, so it is kept here and put back at the end.
    int32_t oldW = 0, oldH = 0;
    GR_GetBackbufferSize(oldW, oldH);
    CRoom* play = Enter(0);
    Room_SetCurrent(play);
    EXPECT_EQ(Instance_ActiveList(), &play->active);
    // With views on, the size reaches from the origin to the furthest port edges of the visible
    // views: the larger of 50 + 100 and 300 + 10 is 310 wide, and the larger of 20 + 400 and 0 +
    // 10 is 420 high. With no view visible it is 8 by 8, and with views off it is the room's own
    // 300 by 200.
    struct Case {
        bool views;
        bool visible;
        int32_t w, h;
    } cases[] = {{true, true, 310, 420}, {true, false, 8, 8}, {false, true, 300, 200}};
    for (const Case& c : cases) {
        play->viewsEnabled = c.views;
        // View 0 stays hidden in every case, so its 900 by 900 port must never count.
        for (int i = 1; i < 3; ++i) play->views[i]->visible = c.visible;
        Room_ResizeWindow();
        int32_t w = 0, h = 0;
        GR_GetBackbufferSize(w, h);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
    GR_SetBackbufferSize(oldW, oldH);
    // The active list points into the room, so the current room is cleared before the fixture
    // deletes it.
    Room_SetCurrent(nullptr);
    EXPECT_EQ(Instance_ActiveList(), nullptr);
}

}  // namespace
}  // namespace roomtest
