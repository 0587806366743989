// The events the instance game commands run, over a written package: the
// create event of a new instance, a destroy event that destroys its own
// instance again, and the destroy and create events around a change of
// object.
#include <gmock/gmock.h>

#include "Files/Run/GameCommandsInstances.h"
#include "support/BlockRoom.h"
#include "support/WorldFixture.h"

namespace {

using worldtest::Log;
using worldtest::WorldTest;

const char* const kGame = R"(
[header]
version = 16
[asm]
.code create_ball
    push.s "create ball"
    conv.s.v
    call.i t_log 1
    ret.v
.code destroy_ball
    push.s "destroy ball"
    conv.s.v
    call.i t_log 1
    call.i t_destroy_self 0
    ret.v
.code create_other
    push.s "create other"
    conv.s.v
    call.i t_log 1
    ret.v
.code destroy_plain
    push.s "destroy plain"
    conv.s.v
    call.i t_log 1
    ret.v
[object obj_ball]
sprite = 0
event create 0 = create_ball
event destroy 0 = destroy_ball
[object obj_other]
event create 0 = create_other
[object obj_plain]
event destroy 0 = destroy_plain
)";

void DestroySelf(RValue& r, CInstance* self, CInstance*, int, RValue*) {
    Command_InstanceDestroy(self);
    RValue_InitReal(&r, 0);
}

class GameCommandEvents : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Function_Add("t_destroy_self", DestroySelf, 0, false);
        ASSERT_TRUE(LoadGame(kGame)) << Loader_Error();
        m_room = BlockRoom_Enter();
    }
    void TearDown() override {
        BlockRoom_Leave(m_room);
        WorldTest::TearDown();
    }
    CRoom* m_room = nullptr;
};

TEST_F(GameCommandEvents, CreateDestroyAndChange) {
    CInstance* ball = Command_InstanceCreate(Object_Find("obj_ball"), 5, 6);
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(Log(), "create ball;");
    EXPECT_TRUE(ball->created);

    // The destroy event destroys again: it runs once.
    Log().clear();
    Command_InstanceDestroy(ball);
    Command_InstanceDestroy(ball);
    EXPECT_EQ(Log(), "destroy ball;");
    EXPECT_TRUE(ball->i_marked);

    CInstance* other = m_room->CreateInstance(0, 0, Object_Find("obj_plain"));
    Log().clear();
    Command_InstanceChange(other, Object_Find("obj_plain"), true);
    EXPECT_EQ(Log(), "");
    Command_InstanceChange(other, Object_Find("obj_other"), true);
    EXPECT_EQ(Log(), "destroy plain;create other;");
    EXPECT_FALSE(other->i_marked);
    // An instance being destroyed gets no second destroy event.
    Command_InstanceChange(other, Object_Find("obj_plain"), false);
    other->destroying = true;
    Log().clear();
    Command_InstanceChange(other, Object_Find("obj_other"), true);
    EXPECT_EQ(Log(), "create other;");

    // Without events only the object changes.
    CInstance* quiet = m_room->CreateInstance(0, 0, Object_Find("obj_other"));
    Log().clear();
    Command_InstanceChange(quiet, Object_Find("obj_ball"), false);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(quiet->i_objindex, Object_Find("obj_ball"));
}

TEST_F(GameCommandEvents, PositionDestroyRunsEachDestroyOnce) {
    m_room->CreateInstance(0, 0, Object_Find("obj_ball"));
    m_room->CreateInstance(0, 0, Object_Find("obj_ball"));
    m_room->CreateInstance(50, 50, Object_Find("obj_ball"));
    Log().clear();
    Command_PositionDestroy(0, 0);
    Command_PositionDestroy(0, 0);
    EXPECT_EQ(Log(), "destroy ball;destroy ball;");
}

}  // namespace
