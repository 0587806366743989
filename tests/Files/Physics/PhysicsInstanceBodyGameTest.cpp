// Bodies follow their instances: instance_change takes the body away when
// the new object has no physics and makes one when it has, where the
// instance is; a persistent instance carried into a room gets its body
// where it was carried, not where the room placed it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Physics/PhysicsObject.h"
#include "Files/Physics/PhysicsWorld.h"
#include "Files/Room/Room.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"
#include "tests/Files/Physics/PhysicsTestLog.h"

namespace {

using gamerun::GameRunTest;

using gamescript::Do;
using gamescript::Push;
using physicstest::Numbers;

std::string LogVariables(std::initializer_list<std::string> names) {
    std::string code;
    for (const std::string& n : names) code += Push("builtin." + n) + "    call.i t_log 1\n    popz.v\n";
    return code;
}

constexpr const char* kHeader = "[header]\nversion = 15\nlast_instance_id = 100010\n";
constexpr const char* kSprite = "[sprite spr_any]\nsize = 10 10\nframes = -1\n";
// A dynamic circle of radius 5 pixels and density 1.
constexpr const char* kBallPhysics = "physics = 0 1 0 0 0 0 0.2 false true false\nphysics_point = 0 0\nphysics_point = 5 0\n";

class PhysicsInstanceBodyGame : public GameRunTest {};

// Each instance changes object at its alarm: the falling ball becomes a
// plain instance and stops where it is; the plain instance becomes a ball
// and gets a dynamic body of the ball's density where it stands, in the
// room's world, and starts to fall.
TEST_F(PhysicsInstanceBodyGame, InstanceChangeTakesAndMakesBodies) {
    const std::string game = std::string(kHeader) + "[asm]\n.code arm\n" + Do("t_alarm", {"0", "3"}) +
                             "    exit.i\n.code to_plain\n" + Do("instance_change", {"1", "0"}) +
                             "    exit.i\n.code to_ball\n" + Do("instance_change", {"0", "0"}) + "    exit.i\n" +
                             "[object obj_ball]\nsprite = 0\n" + kBallPhysics +
                             "event create 0 = arm\nevent alarm 0 = to_plain\n"
                             "[object obj_plain]\nsprite = 0\nevent create 0 = arm\nevent alarm 0 = to_ball\n"
                             "[room room_one]\nphysics = true 0 10 0.1\ninstance = obj_ball 100 50 id = 100001\n"
                             "instance = obj_plain 200 50 id = 100002\n" + kSprite;
    ASSERT_TRUE(Start(game));
    CInstance* was_ball = InstanceTable_FindById(100001);
    CInstance* was_plain = InstanceTable_FindById(100002);
    ASSERT_NE(was_ball, nullptr);
    ASSERT_NE(was_plain, nullptr);
    ASSERT_NE(was_ball->physicsObject, nullptr);
    EXPECT_EQ(was_plain->physicsObject, nullptr);
    // The alarm rings in the third step, before that step's world update.
    Frames(2);
    EXPECT_GT(was_ball->i_y, 50);
    EXPECT_EQ(was_plain->i_y, 50);
    Frames(1);
    ASSERT_EQ(was_ball->i_objindex, 1);
    ASSERT_EQ(was_plain->i_objindex, 0);
    EXPECT_EQ(was_ball->physicsObject, nullptr);
    ASSERT_NE(was_plain->physicsObject, nullptr);
    const float stoppedAt = was_ball->i_y;
    b2Body* body = was_plain->physicsObject->Body();
    EXPECT_EQ(body->GetWorld(), g_CurrentRoom->physicsWorld->World());
    EXPECT_EQ(body->GetType(), b2_dynamicBody);
    EXPECT_FLOAT_EQ(was_plain->physicsObject->GetDensity(0), 1.0f);
    EXPECT_NEAR(body->GetPosition().x, 20.0f, 1e-4);
    // Only the new body is left in the world.
    EXPECT_EQ(g_CurrentRoom->physicsWorld->World()->GetBodyCount(), 1);
    Frames(5);
    EXPECT_EQ(was_ball->i_y, stoppedAt);
    EXPECT_GT(was_plain->i_y, 50);
    EXPECT_NEAR(was_plain->i_x, 200, 1e-3);
}

// A persistent ball moved to x = 300 and turned by its body in room A (the
// next world update writes both back to the instance) goes to room B (which places nothing of its own with that id) and back to A
// (which places a copy of it at x = 100): each room start reads the
// carried position and angle from the instance and from its body.
TEST_F(PhysicsInstanceBodyGame, ACarriedInstanceGetsItsBodyWhereItWasCarried) {
    const std::string game =
        std::string(kHeader) + "[asm]\n.code arm\n" + Do("t_alarm", {"0", "2"}) + "    exit.i\n.code move\n" +
        Push("300") + "    pop.v.v builtin.phy_position_x\n" + Push("30") + "    pop.v.v builtin.phy_rotation\n" +
        Do("t_alarm", {"1", "2"}) + "    exit.i\n.code leave\n" + Do("room_goto", {"1"}) + "    exit.i\n.code report\n" +
        LogVariables({"x", "y", "phy_position_x", "phy_rotation", "image_angle"}) + "    exit.i\n.code go_back\n" +
        Do("room_goto", {"0"}) + "    exit.i\n[object obj_ball]\nsprite = 0\npersistent = true\n" + kBallPhysics +
        "event create 0 = arm\nevent alarm 0 = move\nevent alarm 1 = leave\nevent other 4 = report\n"
        "[object obj_back]\nsprite = 0\nevent create 0 = arm\nevent alarm 0 = go_back\n"
        "[room room_a]\nphysics = true 0 0 0.1\ninstance = obj_ball 100 50 id = 100001\n"
        "[room room_b]\nphysics = true 0 0 0.1\ninstance = obj_back 0 0 id = 100002\n" + kSprite;
    ASSERT_TRUE(Start(game));
    Frames(8);
    ASSERT_EQ(g_CurrentRoomIndex, 0);
    const std::vector<double> seen = Numbers(Take());
    // Placed; carried into B; carried back into A.
    const double expected[3][5] = {{100, 50, 100, 0, 0}, {300, 50, 300, 30, -30}, {300, 50, 300, 30, -30}};
    ASSERT_EQ(seen.size(), 15u);
    for (int room = 0; room < 3; ++room)
        for (int k = 0; k < 5; ++k) EXPECT_NEAR(seen[size_t(room * 5 + k)], expected[room][k], 1e-3) << room << " " << k;
    // The body the room made for its placed copy is gone.
    EXPECT_EQ(g_CurrentRoom->physicsWorld->World()->GetBodyCount(), 1);
    CInstance* ball = InstanceTable_FindById(100001);
    ASSERT_NE(ball, nullptr);
    Frames(2);
    EXPECT_NEAR(ball->i_x, 300, 1e-3);
}

}  // namespace
