// Who owns a room's definition lists: adding to a room makes it the owner of
// both its lists, never of one only; another room's lists are copied, never
// freed; duplicates and clears leave the package room's lists alone.
#include "RoomFixture.h"

namespace {

using roomtest::RoomTest;

const char* const kGame = R"(
[header]
[object obj_a]
[room rm_placed]
instance = obj_a 3 4
instance = obj_a 5 6
tile = 1 2 0 0 0 4 4 9
)";

class RoomDefOwnership : public RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        ASSERT_TRUE(LoadGame(kGame)) << Loader_Error();
        m_owner = Room_Data(0);
        ASSERT_NE(m_owner, nullptr);
        ASSERT_EQ(m_owner->instanceDefCount, 2);
        ASSERT_EQ(m_owner->tileDefCount, 1);
    }
    // The package room's lists are as it read them.
    void ExpectOwnerUntouched() const {
        ASSERT_EQ(m_owner->instanceDefCount, 2);
        EXPECT_EQ(m_owner->instanceDefs[1].x, 5);
        ASSERT_EQ(m_owner->tileDefCount, 1);
        EXPECT_EQ(m_owner->tileDefs[0].depth, 9);
    }
    CRoom* m_owner = nullptr;
};

TEST_F(RoomDefOwnership, AddingToARoomThatHoldsAnotherRoomsListsCopiesBothOfThem) {
    for (bool addTile : {false, true}) {
        SCOPED_TRACE(addTile ? "tile added" : "instance added");
        CRoom* holder = Keep(MEM_NEW(CRoom));
        holder->hasDefinition = true;
        holder->instanceDefs = m_owner->instanceDefs;
        holder->instanceDefCount = m_owner->instanceDefCount;
        holder->tileDefs = m_owner->tileDefs;
        holder->tileDefCount = m_owner->tileDefCount;
        if (addTile) holder->AddTileDef(0, 0, 0, 4, 4, 7, 8, 3, 1, 1, 0xFFFFFFFF);
        else holder->AddInstanceDef(7, 8, 0);
        EXPECT_TRUE(holder->ownsDefinition);
        EXPECT_NE(holder->instanceDefs, m_owner->instanceDefs);
        EXPECT_NE(holder->tileDefs, m_owner->tileDefs);
        EXPECT_EQ(holder->instanceDefCount, addTile ? 2 : 3);
        EXPECT_EQ(holder->tileDefCount, addTile ? 2 : 1);
        EXPECT_EQ(holder->instanceDefs[1].x, 5);
        EXPECT_EQ(holder->tileDefs[0].depth, 9);
        CRoom* play = Keep(MEM_NEW(CRoom));
        play->CopyFrom(holder, true);
        EXPECT_EQ(play->active.count, addTile ? 2 : 3);
        EXPECT_EQ(play->tileCount, addTile ? 2 : 1);
        ExpectOwnerUntouched();
        // Its own copies go with it; the package room's stay.
        holder->ClearInstanceDefs();
        holder->ClearTileDefs();
        ExpectOwnerUntouched();
    }
}

TEST_F(RoomDefOwnership, AddedDuplicatedAndClearedDefinitionsStayWithTheirRooms) {
    int32_t added = m_owner->AddInstanceDef(9, 9, 0);
    int32_t copy = Room_Duplicate(0);
    CRoom* dup = Room_Data(copy);
    ASSERT_NE(dup, nullptr);
    ASSERT_EQ(dup->instanceDefCount, 3);
    EXPECT_EQ(dup->instanceDefs[2].id, added);
    EXPECT_NE(dup->instanceDefs, m_owner->instanceDefs);
    dup->ClearInstanceDefs();
    dup->ClearTileDefs();
    dup->AddTileDef(0, 0, 0, 2, 2, 1, 1, 5, 1, 1, 0xFFFFFFFF);
    EXPECT_EQ(m_owner->instanceDefCount, 3);
    EXPECT_EQ(m_owner->tileDefCount, 1);
    CRoom* play = Enter(0);
    EXPECT_EQ(play->active.count, 3);
    EXPECT_EQ(play->tileCount, 1);
    CRoom* dupPlay = Enter(copy);
    EXPECT_EQ(dupPlay->active.count, 0);
    EXPECT_EQ(dupPlay->tileCount, 1);

    // A room made from another's live instances holds no lists of its own;
    // the first addition gives it lists it owns, the source's untouched.
    ASSERT_TRUE(Room_Assign(copy, 0));
    CRoom* assigned = Room_Data(copy);
    EXPECT_FALSE(assigned->ownsDefinition);
    assigned->AddTileDef(0, 0, 0, 2, 2, 1, 1, 5, 1, 1, 0xFFFFFFFF);
    assigned->AddInstanceDef(1, 1, 0);
    EXPECT_TRUE(assigned->ownsDefinition);
    EXPECT_EQ(assigned->instanceDefCount, 1);
    EXPECT_EQ(assigned->tileDefCount, 1);
    EXPECT_EQ(m_owner->instanceDefCount, 3);
    // The fixture frees the game, every table room with its lists.
}

}  // namespace
