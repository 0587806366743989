// Game commands over objects and rooms made by the test and a room made
// for play: room requests and their messages, the instance searches and
// placement, moving against walls, and the instance commands' checks. The
// events they run are tested with written packages beside the events.
#include <gmock/gmock.h>

#include "Files/Code/ScriptError.h"
#include "Files/Object/CollisionSprite.h"
#include "Files/Object/InstanceMotion.h"
#include "Files/Object/Object.h"
#include "Files/Object/QBObjectBase.h"
#include "Files/Room/Layer.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/GameCommandsInstances.h"
#include "Files/Run/GameCommandsMove.h"
#include "Files/Run/GameCommandsRooms.h"
#include "Files/Run/GameCommandsSearch.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Variable/VariableList.h"
#include "Platform/MemoryManager.h"

namespace {

using testing::HasSubstr;

// Sprite 0 is a 10 x 10 block, sprite 1 a 10 x 200 wall; origins at 0, 0.
bool Sprites(int32_t sprite, CollisionSpriteInfo* out) {
    // Box edges are inclusive, so 0 to 9 spans ten pixels. An instance placed at x therefore
    // covers x to x + 9, and the positions expected in the tests below are worked out from that.
    if (sprite == 0) *out = {{0, 0, 9, 9}, 0, 0, 10, 10, 1, false};
    else if (sprite == 1) *out = {{0, 0, 9, 199}, 0, 0, 10, 200, 1, false};
    else return false;
    // Reached only for sprites 0 and 1. Any other index leaves out untouched and returns false.
    return true;
}
// Only the sprite lookup is supplied; the other five services stay null.
const CollisionSpriteServices kSprites = {Sprites, nullptr, nullptr, nullptr, nullptr, nullptr};

// What the room host callbacks record and answer. The transition starts at -1 so that the 0
// expected after Command_RoomGoto can only come from a callback.
struct RoomState {
    int32_t pending = PENDING_ROOM_NONE;
    int32_t current = 0;
    int32_t transition = -1;
};
// The callbacks capture nothing, so they reach the state through this function, which builds it on
// first use and returns the same object afterwards.
RoomState& State() {
    static RoomState state;
    return state;
}
// Requests are written down and no room is changed, so a test can read what was asked for. The
// current room index is whatever the test last assigned.
const GameCommandRoomHost kRoomHost = {[](int32_t room) { State().pending = room; },
                                       []() { return State().current; },
                                       [](int32_t kind) { State().transition = kind; }};

// Sets up a small world per test: three objects, three rooms in the table, and a separate room to
// play in. Nearly all of it is reached through globals, so whatever SetUp installs must be taken
// down again or it reaches the next test.
class GameCommands : public testing::Test {
protected:
    void SetUp() override {
        g_Headless = true;
        // With a hook that does nothing, a test carries on after a reported error and can read its
        // text.
        ScriptError_SetExitHook([](int) {});
        ResetErrors();
        Object_InitTable();
        // The table now holds just these three objects, which is why 7 and 42 serve as
        // non-existing objects in the tests.
        AddObject("obj_wall", 1, true);
        AddObject("obj_ball", 0, false);
        AddObject("obj_other", 0, false);
        // Three rooms played in index order.
        for (int k = 0; k < 3; ++k) Room_Add();
        // Instance ids start far above the object indexes, so the single integer a search takes
        // can name an object or one instance without the two overlapping.
        Room_SetLastInstanceId(100000);
        g_Rooms.order = static_cast<int32_t*>(MEM_ALLOC(3 * sizeof(int32_t)));
        for (int32_t k = 0; k < 3; ++k) g_Rooms.order[k] = k;
        g_Rooms.orderCount = 3;
        CollisionSprite_Install(&kSprites);
        // The state is static and outlives a test, so requests from the previous one are wiped
        // here.
        State() = RoomState{};
        GameCommands_SetRoomHost(&kRoomHost);
        // This room is made directly and is not one of the three in the table. Its instances are
        // thus independent of State().current, the index the room commands work from.
        m_room = MEM_NEW(CRoom);
        Room_SetCurrent(m_room);
    }
    // The room stops being the current one before it is deleted, so the global never points at
    // freed memory. Instances go before the objects they were made from, and the pools are emptied
    // after the things that may still hand nodes back to them.
    void TearDown() override {
        Room_SetCurrent(nullptr);
        Layer_RemoveAll();
        MEM_DELETE(m_room);
        Room_FreeAll();
        Instance_DeleteAll();  // the id table itself
        Object_FreeAll();
        GameCommands_SetRoomHost(nullptr);
        CollisionSprite_Install(nullptr);
        VariableList_FreeNodePool();
        QBObjectBase_DrainPool();
        ScriptError_SetExitHook(nullptr);
        ResetErrors();
    }

    // The flags are assigned whole, so every object is visible and only the wall is solid. The
    // sprite index decides the size of the instances: 0 for the block, 1 for the tall wall.
    static void AddObject(const char* name, int32_t sprite, bool solid) {
        CObject* o = ObjectTable_Find(Object_Add());
        o->SetName(name);
        o->spriteIndex = sprite;
        o->flags = OBJECT_FLAG_VISIBLE | (solid ? OBJECT_FLAG_SOLID : 0);
    }
    // The order of these calls matters: searches follow the room's list, so among several matches
    // the instance placed first is found first.
    CInstance* Place(const char* object, float x, float y) {
        return m_room->CreateInstance(x, y, Object_Find(object));
    }
    // Releases the held error text and stores the result back, so the global does not keep a
    // released reference.
    static void ResetErrors() {
        g_ErrorTerminating = false;
        g_ErrorOccurred = false;
        g_LastError = RefString_ReleaseOrNull(g_LastError);
    }
    // Copies the text before ResetErrors releases it. Reading also clears, so each check sees only
    // what was reported since the last one, and an empty result means no error text was held.
    static std::string TakeReport() {
        std::string text = g_LastError && g_LastError->text ? g_LastError->text : "";
        ResetErrors();
        return text;
    }

    CRoom* m_room = nullptr;
};

TEST_F(GameCommands, InstanceCommandsCheckTheirArguments) {
    EXPECT_EQ(Command_InstanceCreate(7, 0, 0), nullptr);
    EXPECT_THAT(TakeReport(), HasSubstr("Creating instance for non-existing object: 7"));
    EXPECT_EQ(m_room->active.count, 0);

    CInstance* ball = Command_InstanceCreate(Object_Find("obj_ball"), 5, 6);
    ASSERT_NE(ball, nullptr);
    EXPECT_TRUE(ball->created);
    EXPECT_EQ(m_room->active.head, ball);
    EXPECT_EQ(InstanceTable_FindById(ball->i_id), ball);

    // A refused change must leave the instance as it was, hence the check of its object after the
    // report. The refused sprite below is checked the same way.
    Command_InstanceChange(ball, 42, true);
    EXPECT_THAT(TakeReport(), HasSubstr("Asking to change into non-existing object: 42"));
    EXPECT_EQ(ball->i_objindex, Object_Find("obj_ball"));

    Command_InstanceSetSprite(ball, 1);
    EXPECT_EQ(ball->i_spriteindex, 1);
    Command_InstanceSetSprite(ball, 5);
    EXPECT_THAT(TakeReport(), HasSubstr("Setting instance to non-existing sprite: 5"));
    EXPECT_EQ(ball->i_spriteindex, 1);

    // Destroying only marks the instance at this point; it is still allocated, so its fields can
    // be read on the next line.
    Command_InstanceDestroy(ball);
    EXPECT_TRUE(ball->destroying && ball->i_marked);
}

TEST_F(GameCommands, PositionDestroyAndChangeTakeWhatHoldsThePoint) {
    CInstance* a = Place("obj_ball", 0, 0);
    CInstance* b = Place("obj_ball", 5, 5);
    CInstance* c = Place("obj_ball", 50, 50);
    // The boxes of a (0 to 9) and b (5 to 14) both hold 7, 7, so both are destroyed, not just the
    // first found. The box of c starts at 50.
    Command_PositionDestroy(7, 7);
    EXPECT_TRUE(a->i_marked && b->i_marked);
    EXPECT_FALSE(c->i_marked);

    Command_PositionChange(55, 55, Object_Find("obj_other"), false);
    EXPECT_EQ(c->i_objindex, Object_Find("obj_other"));
    // Changed in this stage: counted for its new object before it is in its lists.
    EXPECT_EQ(Command_InstanceNumber(Object_Find("obj_other")), 1);
    Command_PositionChange(55, 55, 42, false);
    EXPECT_THAT(TakeReport(), HasSubstr("Asking to change into non-existing object: 42"));
}

TEST_F(GameCommands, RoomRequestsAndTheirMessages) {
    State().current = 1;
    Command_RoomGoto(2);
    EXPECT_EQ(State().pending, 2);
    EXPECT_EQ(State().transition, 0);
    // The host never moves the current room, so each request counts from room 1: next gives 2,
    // previous 0 and restart 1. Each one simply replaces the pending request before it.
    Command_RoomGotoNext();
    EXPECT_EQ(State().pending, 2);
    Command_RoomGotoPrevious();
    EXPECT_EQ(State().pending, 0);
    Command_RoomRestart();
    EXPECT_EQ(State().pending, 1);
    Command_EndGame();
    EXPECT_EQ(State().pending, PENDING_ROOM_END_GAME);
    Command_RestartGame();
    EXPECT_EQ(State().pending, PENDING_ROOM_RESTART);
    EXPECT_EQ(TakeReport(), "");

    struct Case {
        int32_t current;
        void (*request)();
        const char* message;
    };
    const Case cases[] = {
        {2, Command_RoomGotoNext, "Moving to next room after the last room."},
        {0, Command_RoomGotoPrevious, "Moving to previous room before the first room."},
        {9, Command_RoomRestart, "Unexisting room number: 9"},
        {0, [] { Command_RoomGoto(-5); }, "Unexisting room number: -5"},
    };
    for (const Case& c : cases) {
        State().current = c.current;
        // Cleared for each case, so the abort found afterwards comes from this request and not
        // from the one before.
        State().pending = PENDING_ROOM_NONE;
        c.request();
        EXPECT_EQ(State().pending, PENDING_ROOM_ABORT) << c.message;
        EXPECT_THAT(TakeReport(), HasSubstr(c.message));
    }

    Command_SaveScreenshot("");
    EXPECT_THAT(TakeReport(), HasSubstr("Trying to save screen to empty image file name."));
}

TEST_F(GameCommands, SearchesFollowListOrderAndSkipTheCaller) {
    CInstance* a = Place("obj_ball", 0, 0);
    CInstance* b = Place("obj_ball", 20, 0);
    CInstance* wall = Place("obj_wall", 100, 0);
    CInstance* gone = Place("obj_ball", 40, 0);
    // Marked instances stay out of every search and count below: the point 45, 5 lies in this
    // one's box, 40 to 49, yet finds nothing.
    Instance_SetMarked(gone, true);
    int32_t ball = Object_Find("obj_ball");
    const int32_t all = INSTANCE_SPECIFIER_ALL;

    EXPECT_EQ(Command_CollisionPoint(nullptr, 25, 5, all, true, false), b);
    EXPECT_EQ(Command_CollisionPoint(nullptr, 45, 5, all, true, false), nullptr);
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 0, 0, 200, 5, all, false, false), a);
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 0, 0, 200, 5, Object_Find("obj_wall"), false, false), wall);
    // A line through everyone, notMe: never the caller.
    EXPECT_EQ(Command_CollisionLine(a, 0, 5, 200, 5, all, false, true), b);
    // The id names the caller alone and notMe rules the caller out, so nothing is left to find.
    EXPECT_EQ(Command_CollisionLine(a, 0, 5, 200, 5, a->i_id, false, true), nullptr);
    EXPECT_EQ(Command_CollisionLine(a, 0, 5, 200, 5, a->i_id, false, false), a);
    EXPECT_EQ(Command_CollisionEllipse(nullptr, 18, -2, 32, 12, ball, false, false), b);
    EXPECT_EQ(Command_InstancePosition(105, 150, all), wall);
    EXPECT_TRUE(Command_PositionEmpty(105, 150, all));

    // Equal distances: the earlier wins; an id gives none.
    EXPECT_EQ(Command_InstanceNearest(10, 0, ball), a);
    // From x 10, a at 0 and b at 20 are both 10 away, so the furthest search keeps the first one
    // too.
    EXPECT_EQ(Command_InstanceFurthest(10, 0, ball), a);
    EXPECT_EQ(Command_InstanceNearest(0, 0, b->i_id), nullptr);
    EXPECT_EQ(Command_InstanceFurthest(0, 0, all), wall);
    EXPECT_EQ(Command_InstanceNearest(0, 0, 42), nullptr);

    EXPECT_EQ(Command_InstanceNumber(all), 3);
    EXPECT_EQ(Command_InstanceNumber(ball), 2);
    EXPECT_EQ(Command_InstanceNumber(b->i_id), 1);
    EXPECT_EQ(Command_InstanceNumber(gone->i_id), 0);
    // A deactivated instance drops out of counts and searches alike, though it is not marked.
    Instance_SetDeactivated(b, true);
    EXPECT_EQ(Command_InstanceNumber(all), 2);
    EXPECT_EQ(Command_CollisionPoint(nullptr, 25, 5, all, true, false), nullptr);
}

TEST_F(GameCommands, PlacementTestsPutTheInstanceBack) {
    CInstance* mover = Place("obj_ball", 0, 0);
    Place("obj_other", 30, 0);
    CInstance* wall = Place("obj_wall", 60, 0);
    // At 25 the mover covers 25 to 34 and overlaps obj_other at 30. That object is not solid, so
    // the place is free but not empty. At 55 it covers 55 to 64 and meets the solid wall at 60.
    EXPECT_TRUE(Command_PlaceFree(mover, 25, 0));
    EXPECT_FALSE(Command_PlaceEmpty(mover, 25, 0));
    EXPECT_FALSE(Command_PlaceFree(mover, 55, 0));
    EXPECT_TRUE(Command_PlaceEmpty(mover, 10, 0));
    EXPECT_EQ(Command_InstancePlace(mover, 55, 0, INSTANCE_SPECIFIER_ALL), wall);
    // At 21 the mover's last column is 30, the first of obj_other; at 20 it ends at 29 and misses
    // by one pixel.
    EXPECT_TRUE(Command_PlaceMeeting(mover, Object_Find("obj_other"), 21, 0));
    EXPECT_FALSE(Command_PlaceMeeting(mover, Object_Find("obj_other"), 20, 0));
    // The tests try the mover at other positions, so it must be back where it started after all of
    // them.
    EXPECT_EQ(mover->i_x, 0.0f);
    EXPECT_EQ(mover->i_y, 0.0f);
}

TEST_F(GameCommands, MovingUpToAndOutOfWalls) {
    Place("obj_wall", 112, 0);
    CInstance* ball = Place("obj_ball", 0, 50);
    // A distance of 0 sets no limit of its own, and neither does the -1 further down; the cap of
    // 1000 steps then applies.
    Command_MoveContact(ball, 0, 0, false);
    EXPECT_EQ(ball->i_x, 102.0f);  // box 102..111, against the wall at 112
    EXPECT_EQ(ball->i_y, 50.0f);

    // Nothing solid in the way: 1000 steps at most.
    CInstance* free = Place("obj_ball", 0, 300);
    Command_MoveContact(free, 0, -1, false);
    EXPECT_EQ(free->i_x, 1000.0f);
    Command_MoveContact(free, 180, 5.5f, false);
    EXPECT_EQ(free->i_x, 994.0f);  // 5.5 rounds to 6 steps

    CInstance* stuck = Place("obj_ball", 108, 60);
    // The box 108 to 117 overlaps the wall at 112. Six steps left bring it to 102 to 111, which is
    // clear. With a limit of 3 the call fails, but the instance keeps the distance covered and
    // stays at 105.
    EXPECT_TRUE(Command_MoveOutside(stuck, 180, 0, false));
    EXPECT_EQ(stuck->i_x, 102.0f);
    stuck->SetPosition(108, 60);
    EXPECT_FALSE(Command_MoveOutside(stuck, 180, 3, false));
    EXPECT_EQ(stuck->i_x, 105.0f);
}

TEST_F(GameCommands, BouncingOffAVerticalWall) {
    Place("obj_wall", 112, 0);
    CInstance* ball = Place("obj_ball", 100, 50);
    Instance_SetHSpeed(ball, 4);
    Instance_SetVSpeed(ball, 1);
    // Moving by 4 would put the box at 104 to 113, into the wall at 112, so the horizontal speed
    // turns round. Nothing blocks the vertical way, and that speed is kept.
    Command_MoveBounce(ball, false, false);
    EXPECT_EQ(ball->i_hspeed, -4.0f);
    EXPECT_EQ(ball->i_vspeed, 1.0f);

    CInstance* advanced = Place("obj_ball", 100, 100);
    Instance_SetSpeed(advanced, 4);
    Instance_SetDirection(advanced, 0);
    Command_MoveBounce(advanced, true, false);
    EXPECT_EQ(advanced->i_direction, 180.0f);

    // Nothing in the way on either side: no change.
    CInstance* open = Place("obj_ball", 300, 100);
    Instance_SetSpeed(open, 4);
    Instance_SetDirection(open, 30);
    Command_MoveBounce(open, true, false);
    EXPECT_EQ(open->i_direction, 30.0f);
}

TEST_F(GameCommands, SnappingWrappingAndHeadingForAPoint) {
    CInstance* i = Place("obj_ball", 48, 80);
    // A cell size of 0 leaves that axis alone, so each call snaps one coordinate.
    Command_MoveSnap(i, 32, 0);
    EXPECT_EQ(i->i_x, 64.0f);  // 1.5 cells round to the even 2
    EXPECT_EQ(i->i_y, 80.0f);
    Command_MoveSnap(i, 0, 32);
    EXPECT_EQ(i->i_y, 64.0f);  // 2.5 cells: 2

    m_room->width = 200;
    i->SetPosition(-3, 10);
    Instance_SetHSpeed(i, -2);
    // The jump is the room width plus the sprite width, 200 + 10: moving left, -3 becomes 207, and
    // moving right, 207 becomes -3 again. The call between them has the horizontal switch off and
    // changes nothing.
    Command_MoveWrap(i, true, true);
    EXPECT_EQ(i->i_x, 207.0f);
    Command_MoveWrap(i, false, true);
    EXPECT_EQ(i->i_x, 207.0f);
    Instance_SetHSpeed(i, 2);
    Command_MoveWrap(i, true, false);
    EXPECT_EQ(i->i_x, -3.0f);

    i->SetPosition(0, 0);
    // The target lies above, because y grows downwards. Up is direction 90, so the vertical speed
    // is negative while the speed itself stays 3.
    Command_MoveTowardsPoint(i, 0, -10, 3);
    EXPECT_EQ(i->i_direction, 90.0f);
    EXPECT_EQ(i->i_vspeed, -3.0f);
    EXPECT_EQ(i->i_speed, 3.0f);
}

}  // namespace
