// room_set_view and room_tile_clear on table rooms made by the test: every
// view field from its argument, slots outside 0..7 and missing rooms left
// alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Files/Function/Function_Resource.h"
#include "Files/Room/RoomTable.h"
#include "Platform/MemoryManager.h"
#include "support/BuiltinCall.h"

namespace {

// Rooms outlive a single call, so TearDown drops them all, and a CRoom pointer from Room_Data must
// not be kept past its test.
class RoomViewBuiltins : public BuiltinCallTest {
protected:
    static void SetUpTestSuite() {
        // Registration is skipped when the builtin is already present, for instance from another
        // suite in the same program.
        if (!FindBuiltin("room_set_view")) RegisterRoomResourceFunctions();
    }
    void TearDown() override {
        Room_FreeAll();
        BuiltinCallTest::TearDown();
    }
};

TEST_F(RoomViewBuiltins, ViewsTakeEveryFieldAndKeepTheirAngle) {
    int32_t room = Room_Add();
    CRoom* r = Room_Data(room);
    ASSERT_NE(r, nullptr);
    // The slot may still be empty, and the angle below needs a RoomView to be written to.
    if (r->views[3] == nullptr) r->views[3] = MEM_NEW(RoomView);
    r->views[3]->angle = 45;
    // After the room, the slot and the visible flag come thirteen numbers, viewX to
    // followedObject, all different, so two swapped fields would fail a comparison.
    Call("room_set_view", {room, 3, 1, 10.5, 20, 300, 200, 1, 2, 600, 400, 16, 8, 4, 5, 7});
    const RoomView& v = *r->views[3];
    EXPECT_TRUE(v.visible);
    EXPECT_EQ(v.viewX, 10.5f);
    EXPECT_EQ(v.viewY, 20.0f);
    EXPECT_EQ(v.viewW, 300.0f);
    EXPECT_EQ(v.viewH, 200.0f);
    EXPECT_EQ(std::vector<int32_t>({v.portX, v.portY, v.portW, v.portH, v.borderH, v.borderV, v.speedH, v.speedV,
                                    v.followedObject}),
              std::vector<int32_t>({1, 2, 600, 400, 16, 8, 4, 5, 7}));
    EXPECT_EQ(v.angle, 45.0f) << "the angle is not one of the arguments";

    // 8 and -1 lie just outside 0..7. Had either call landed in slot 3, its width would read 9
    // instead of 300.
    for (double slot : {8.0, -1.0}) Call("room_set_view", {room, slot, 1, 0, 0, 9, 9, 0, 0, 9, 9, 0, 0, 0, 0, 0});
    Call("room_set_view", {room + 5, 0, 1, 0, 0, 9, 9, 0, 0, 9, 9, 0, 0, 0, 0, 0});
    EXPECT_EQ(r->views[3]->viewW, 300.0f);
    EXPECT_EQ(TakeLastError(), "");
}

TEST_F(RoomViewBuiltins, TileClearEmptiesTheTileDefinitions) {
    int32_t room = Room_Add();
    CRoom* r = Room_Data(room);
    Room_SetBackgroundSizer([](int32_t, int32_t& w, int32_t& h) { return (w = h = 8, true); });
    Call("room_tile_add", {room, 0, 0, 0, 8, 8, 0, 0, 0});
    Call("room_tile_add", {room, 0, 0, 0, 8, 8, 16, 0, 0});
    // Cleared ahead of the ASSERT, which leaves the test on failure and would otherwise keep the
    // sizer set for later tests.
    Room_SetBackgroundSizer(nullptr);
    ASSERT_EQ(r->tileDefCount, 2);
    Call("room_tile_clear", {room + 5});
    EXPECT_EQ(r->tileDefCount, 2);
    Call("room_tile_clear", {room});
    EXPECT_EQ(r->tileDefCount, 0);
    Call("room_set_background_colour", {room, 0xFF00, 1});
    EXPECT_EQ(r->colour, 0xFF00);
    EXPECT_TRUE(r->showColour);
}

// Positions past the integer range (as floats: 4.9e18, NaN) are held to the
// defined result of a truncation instead of an undefined conversion.
TEST_F(RoomViewBuiltins, AddedInstancesAndTilesHoldPositionsPastTheIntegerRange) {
    int32_t room = Room_Add();
    CRoom* r = Room_Data(room);
    Call("room_instance_add", {room, 4.9e18, std::nan(""), 0});
    ASSERT_EQ(r->instanceDefCount, 1);
    // Not a clamp to the nearest limit: 4.9e18 here and -4.9e18 below both give INT32_MIN, while
    // 3.5 just loses its fraction.
    EXPECT_EQ(r->instanceDefs[0].x, INT32_MIN);
    EXPECT_EQ(r->instanceDefs[0].y, 0);
    Room_SetBackgroundSizer([](int32_t, int32_t& w, int32_t& h) { return (w = h = 8, true); });
    Call("room_tile_add", {room, 0, 0, 0, 8, 8, -4.9e18, 3.5, 0});
    Room_SetBackgroundSizer(nullptr);
    ASSERT_EQ(r->tileDefCount, 1);
    EXPECT_EQ(r->tileDefs[0].x, INT32_MIN);
    EXPECT_EQ(r->tileDefs[0].y, 3);
}

}  // namespace
