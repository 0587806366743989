// Physics played in the real frame loop: rooms with a world step their
// bodies at the world's own rate and write them back to the instances;
// contacts raise collision events on both instances, and only objects that
// define collision events collide at all, in a room of many bodies too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Files/Physics/PhysicsObject.h"
#include "Files/Physics/PhysicsWorld.h"
#include "Files/Room/Room.h"
#include "Files/Variable/BuiltinVariable.h"
#include "support/GameRunFixture.h"
#include "tests/Files/Physics/PhysicsTestLog.h"

namespace {

using gamerun::GameRunTest;

std::string Real(const std::string& v) { return "    push.d " + v + "\n    conv.d.v\n"; }
std::string Call(const std::string& f, int argc) { return "    call.i " + f + " " + std::to_string(argc) + "\n    popz.v\n"; }
// Logs each pushed value as an item of its own, in the order given.
std::string Log(std::initializer_list<std::string> pushes) {
    std::string code;
    for (const std::string& push : pushes) code += push + Call("t_log", 1);
    return code;
}
std::string Text(const std::string& text) { return "    push.s \"" + text + "\"\n    conv.s.v\n"; }

// A builtin call with its arguments given in order (pushed last first);
// its result stays on the stack.
std::string Result(const std::string& f, std::initializer_list<std::string> args) {
    std::string code;
    for (auto a = std::rbegin(args); a != std::rend(args); ++a) code += *a;
    return code + "    call.i " + f + " " + std::to_string(args.size()) + "\n";
}
std::string Do(const std::string& f, std::initializer_list<std::string> args) { return Result(f, args) + "    popz.v\n"; }
const std::string kF = "    push.v self.f\n";
const std::string kSelf = Real("-1");

using physicstest::Numbers;

constexpr const char* kHeader = "[header]\nversion = 15\nlast_instance_id = 100010\n";
constexpr const char* kSprite = "[sprite spr_any]\nsize = 10 10\nframes = -1\n";
// A dynamic circle of radius 5 pixels centred on the instance.
constexpr const char* kBallPhysics = "physics = 0 1 0 0 0 0 0.2 false true false\nphysics_point = 0 0\nphysics_point = 5 0\n";

class PhysicsGame : public GameRunTest {};

// Free fall against the closed form of the library's integrator
// (semi-implicit Euler: v += g h, then y += v h), with the world stepping at
// its own rate: update speed / room speed steps per frame, the last one a
// fraction of 1 / update speed.
TEST_F(PhysicsGame, BodiesFallAtTheWorldsOwnRateAndAreWrittenBack) {
    struct Case {
        int updateSpeed, roomSpeed;
    } cases[] = {{30, 30}, {60, 30}, {60, 50}, {60, 120}, {0, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.updateSpeed) + " at room speed " + std::to_string(c.roomSpeed));
        const std::string game = std::string(kHeader) + "[asm]\n.code ball_create\n" +
                                 Real(std::to_string(c.updateSpeed)) + Call("physics_world_update_speed", 1) +
                                 "    exit.i\n.code ball_end\n" +
                                 Log({"    push.v builtin.y\n    push.d 1000\n    mul.d.v\n"}) + "    exit.i\n" +
                                 "[object obj_ball]\nsprite = 0\n" + kBallPhysics +
                                 "event create 0 = ball_create\nevent step 2 = ball_end\n" +
                                 "[room room_one]\nspeed = " + std::to_string(c.roomSpeed) +
                                 "\nphysics = true 0 10 0.1\ninstance = obj_ball 100 50\n" + kSprite;
        ASSERT_TRUE(Start(game));
        Frames(6);
        const std::vector<double> seen = Numbers(Take());
        ASSERT_EQ(seen.size(), 6u);
        double v = 0, y = 5.0;  // metres
        for (int frame = 0; frame < 6; ++frame) {
            if (c.updateSpeed > 0) {
                for (float steps = float(c.updateSpeed) / float(c.roomSpeed); steps > 0; steps -= 1) {
                    const double h = (steps > 1 ? 1.0f : steps) / double(c.updateSpeed);
                    v += 10 * h;
                    y += v * h;
                }
            }
            EXPECT_NEAR(seen[size_t(frame)], y / 0.1 * 1000, 0.5) << "frame " << frame;
        }
        Finish();
    }
}

// A body turned by a quarter turn carries its instance's offset with it:
// the instance is written back 10 pixels below the body, and image_angle
// is the body angle negated.
TEST_F(PhysicsGame, TheOffsetTurnsWithTheBodyAndTheAngleIsNegated) {
    const std::string game = std::string(kHeader) + "[asm]\n.code ball_create\n" + Real("90") +
                             "    pop.v.v builtin.phy_rotation\n    exit.i\n.code ball_end\n" +
                             Log({"    push.v builtin.x\n", "    push.v builtin.y\n", "    push.v builtin.image_angle\n"}) +
                             "    exit.i\n[object obj_ball]\nsprite = 0\n" +
                             "physics = 0 1 0 0 0 0 0.2 false true false\nphysics_point = -10 0\nphysics_point = 5 0\n" +
                             "event create 0 = ball_create\nevent step 2 = ball_end\n" +
                             "[room room_one]\nphysics = true 0 0 0.1\ninstance = obj_ball 100 50\n" + kSprite;
    ASSERT_TRUE(Start(game));
    Frames(1);
    const std::vector<double> seen = Numbers(Take());
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NEAR(seen[0], 90, 0.01);
    EXPECT_NEAR(seen[1], 60, 0.01);
    EXPECT_NEAR(seen[2], -90, 0.01);
}

// A path started by a step event in a physics room is followed in that
// same step, though no instance followed one when the step began, and a
// static body follows its instance along it.
TEST_F(PhysicsGame, APathStartedInAStepIsFollowedInThatStep) {
    const std::string game =
        std::string(kHeader) + "[asm]\n.code mover_step\n" + Do("path_start", {Real("0"), Real("2"), Real("0"), Real("1")}) +
        "    exit.i\n.code mover_end\n" + Log({"    push.v builtin.x\n", "    push.v builtin.phy_position_x\n"}) +
        "    exit.i\n[object obj_mover]\nsprite = 0\nphysics = 1 0 0 0 0 0 0.2 false true false\n"
        "physics_point = -5 -5\nphysics_point = 5 -5\nphysics_point = 5 5\nphysics_point = -5 5\n"
        "event step 0 = mover_step\nevent step 2 = mover_end\n[room room_one]\nphysics = true 0 10 0.1\n"
        "instance = obj_mover 50 50\n[path path_one]\npoint = 0 0\npoint = 100 0\n" + kSprite;
    ASSERT_TRUE(Start(game));
    Frames(1);
    const std::vector<double> seen = Numbers(Take());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NEAR(seen[0], 2, 1e-3);
    EXPECT_NEAR(seen[1], 2, 1e-3);
}

// A ball that has a collision event with the ground lands on it; both get
// the event, with the contact readable through phy_collision_*; a ghost
// whose object defines no collision event falls through. Outside an event
// the contact variables read no contact.
TEST_F(PhysicsGame, ContactsRaiseEventsOnBothAndOnlyCollidingObjectsMeet) {
    const std::string game =
        std::string(kHeader) + "[asm]\n.code ball_hit\n" +
        Log({Text("hit"), "    push.v builtin.phy_collision_points\n", "    push.i 0\n    push.v builtin.phy_col_normal_y[]\n",
             "    push.i 0\n    push.v builtin.phy_collision_y[]\n"}) +
        "    exit.i\n.code ground_hit\n" + Log({Text("ground")}) +
        "    exit.i\n.code ball_end\n" + Log({Text("outside"), "    push.v builtin.phy_collision_points\n"}) +
        "    exit.i\n[object obj_ball]\nsprite = 0\n" + kBallPhysics +
        "event collision 1 = ball_hit\nevent step 2 = ball_end\n"
        "[object obj_ground]\nsprite = 0\nphysics = 1 0 0 0 0 0 0.2 false true false\n"
        "physics_point = -50 -5\nphysics_point = 50 -5\nphysics_point = 50 5\nphysics_point = -50 5\n"
        "event collision 0 = ground_hit\n"
        "[object obj_ghost]\nsprite = 0\n" +
        kBallPhysics + "[room room_one]\nphysics = true 0 10 0.1\n" +
        "instance = obj_ball 100 0\ninstance = obj_ground 100 100\ninstance = obj_ghost 120 0\n" + kSprite;
    ASSERT_TRUE(Start(game));
    Frames(60);
    const std::string log = Take();
    ASSERT_NE(log.find("hit;"), std::string::npos) << log;
    EXPECT_NE(log.find("ground;"), std::string::npos) << log;
    EXPECT_EQ(log.find("outside;1"), std::string::npos) << log;
    // Each of the ball's events: one point, a vertical unit normal, the
    // point on the ground's top face (y 95).
    size_t at = log.find("hit;");
    const std::vector<double> contact = Numbers(log.substr(at, log.find("outside;", at) - at));
    ASSERT_EQ(contact.size(), 3u) << log;
    EXPECT_EQ(contact[0], 1);
    EXPECT_NEAR(std::fabs(contact[1]), 1, 1e-3);
    EXPECT_NEAR(contact[2], 95, 1.0);
    float ball = 0, ghost = 0;
    for (CInstance* i = g_CurrentRoom->active.head; i; i = i->next) {
        if (i->i_x == 100 && i->i_objindex == 0) ball = i->i_y;
        if (i->i_objindex == 2) ghost = i->i_y;
    }
    EXPECT_NEAR(ball, 90, 0.5);
    EXPECT_GT(ghost, 150);
}

// A room of hundreds of bodies of four objects, each bound as its instance
// is made: obj_a names obj_b in a collision event, obj_c names itself,
// obj_d names nothing. obj_a's category is taken before obj_b has one, so
// its bodies learn of obj_b only when the bodies are refreshed at obj_b's
// first bind. Every fixture ends with its category's filter: the pairs
// with events push apart, the others overlap untouched.
TEST_F(PhysicsGame, EveryBodyOfAFullRoomCarriesItsCategorysFilter) {
    std::string instances;
    const char* columns[][2] = {{"obj_a", "obj_b"}, {"obj_a", "obj_c"}, {"obj_c", "obj_c"}, {"obj_d", "obj_a"}};
    for (int k = 0; k < 200; ++k) {
        const int x = 40 + 40 * (k % 20), y = 40 + 40 * (k / 20);
        instances += std::string("instance = ") + columns[k % 4][0] + " " + std::to_string(x) + " " +
                     std::to_string(y) + "\ninstance = " + columns[k % 4][1] + " " + std::to_string(x + 3) + " " +
                     std::to_string(y) + "\n";
    }
    const std::string game = std::string(kHeader) + "[asm]\n.code hit_ab\n" + Log({Text("ab")}) +
                             "    exit.i\n.code hit_cc\n" + Log({Text("cc")}) + "    exit.i\n" +
                             "[object obj_a]\nsprite = 0\n" + kBallPhysics + "event collision 1 = hit_ab\n" +
                             "[object obj_b]\nsprite = 0\n" + kBallPhysics + "[object obj_c]\nsprite = 0\n" +
                             kBallPhysics + "event collision 2 = hit_cc\n[object obj_d]\nsprite = 0\n" + kBallPhysics +
                             "[room room_one]\nphysics = true 0 0 0.1\n" + instances + kSprite;
    ASSERT_TRUE(Start(game));
    // {category bits, mask bits} of obj_a, obj_b, obj_c and obj_d.
    const uint32_t filters[4][2] = {{1, 2}, {2, 1}, {4, 4}, {0, 0}};
    int bodies = 0;
    for (b2Body* b = g_CurrentRoom->physicsWorld->World()->GetBodyList(); b; b = b->GetNext(), ++bodies) {
        const int32_t object = Physics_BodyInstance(b)->i_objindex;
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            EXPECT_EQ(PhysicsFixture_Filter(f)->categoryBits, filters[object][0]) << object;
            EXPECT_EQ(PhysicsFixture_Filter(f)->maskBits, filters[object][1]) << object;
        }
    }
    EXPECT_EQ(bodies, 400);
    Frames(10);
    const std::string log = Take();
    EXPECT_NE(log.find("ab;"), std::string::npos);
    EXPECT_NE(log.find("cc;"), std::string::npos);
    // Only the pairs that collide were moved apart (each placed 3 pixels
    // from the other).
    for (CInstance* i = g_CurrentRoom->active.head; i; i = i->next) {
        const int k = int(std::lround((i->i_x - 40) / 40)) + 20 * int(std::lround((i->i_y - 40) / 40));
        const float placed = float(40 + 40 * (k % 20)), offset = i->i_x - placed;
        const bool collides = k % 4 == 0 || k % 4 == 2;
        EXPECT_EQ(std::fabs(offset) > 0.1f && std::fabs(offset - 3) > 0.1f, collides) << k << " " << i->i_x;
    }
}

// A sensor passes through what it touches and reports the meeting once, in
// the update in which the overlap begins.
TEST_F(PhysicsGame, ASensorReportsItsOverlapOnce) {
    const std::string game =
        std::string(kHeader) + "[asm]\n.code ball_hit\n" + Log({Text("hit")}) + "    exit.i\n" +
        "[object obj_ball]\nsprite = 0\nphysics = 0 1 0 0 0 0 0.2 true true false\nphysics_point = 0 0\n"
        "physics_point = 5 0\nevent collision 1 = ball_hit\n"
        "[object obj_ground]\nsprite = 0\nphysics = 1 0 0 0 0 0 0.2 false true false\n"
        "physics_point = -50 -5\nphysics_point = 50 -5\nphysics_point = 50 5\nphysics_point = -50 5\n"
        "event collision 0 = ball_hit\n[room room_one]\nphysics = true 0 10 0.1\n"
        "instance = obj_ball 100 0\ninstance = obj_ground 100 100\n" + kSprite;
    ASSERT_TRUE(Start(game));
    Frames(60);
    // Both instances, once each.
    EXPECT_EQ(Take(), "hit;hit;");
    for (CInstance* i = g_CurrentRoom->active.head; i; i = i->next)
        if (i->i_objindex == 0) {
            EXPECT_GT(i->i_y, 110);
        }
}

// Fixture definitions built and bound by the builtins: binding ids count
// up per instance, the body's mass follows density changes and removed
// fixtures, the phy_* variables read and steer the body in pixels, and a
// static body given a velocity becomes kinematic.
TEST_F(PhysicsGame, FixturesBoundByBuiltinsShapeTheBody) {
    const std::string create =
        Result("physics_fixture_create", {}) + "    pop.v.v self.f\n" +
        Do("physics_fixture_set_box_shape", {kF, Real("10"), Real("5")}) +
        Do("physics_fixture_set_density", {kF, Real("2")}) +
        Log({Result("physics_fixture_bind", {kF, kSelf}), "    push.v builtin.phy_mass\n",
             Result("physics_get_density", {Real("0")}), Result("physics_get_density", {Real("7")})}) +
        Do("physics_set_density", {Real("0"), Real("1")}) + Log({"    push.v builtin.phy_mass\n"}) +
        Do("physics_fixture_set_density", {kF, Real("3")}) +
        Log({Result("physics_fixture_bind", {kF, kSelf}), Result("physics_remove_fixture", {kSelf, Real("0")}),
             Result("physics_remove_fixture", {kSelf, Real("0")}), "    push.v builtin.phy_mass\n",
             "    push.v builtin.phy_position_x\n", "    push.v builtin.phy_kinematic\n"}) +
        Real("30") + "    pop.v.v builtin.phy_position_x\n" + Log({"    push.v builtin.phy_position_x\n"}) +
        // A static body: density 0.
        Result("physics_fixture_create", {}) + "    pop.v.v self.f\n" +
        Do("physics_fixture_set_circle_shape", {kF, Real("4")}) + Do("physics_fixture_bind_ext", {kF, Real("100002"), Real("0"), Real("0")}) + "    exit.i\n";
    const std::string game = std::string(kHeader) + "[asm]\n.code box_create\n" + create +
                             "[object obj_box]\nsprite = 0\nevent create 0 = box_create\n[object obj_wall]\nsprite = 0\n" +
                             "[room room_one]\nphysics = true 0 10 0.1\ninstance = obj_wall 10 10 id = 100002\n" +
                             "instance = obj_box 100 50 id = 100003\n" + kSprite;
    ASSERT_TRUE(Start(game));
    const std::string log = Take();
    // binding 0; mass 2 m x 1 m x density 2; density of binding 0 and of an
    // unbound id; mass at density 1; binding 1 (density 3) after which
    // binding 0 is removed once; the mass of binding 1 alone; position.
    EXPECT_EQ(log, "0;4;2;0;2;1;1;0;6;100;0;30;") << log;
    CInstance* wall = InstanceTable_FindById(100002);
    ASSERT_NE(wall, nullptr);
    ASSERT_NE(wall->physicsObject, nullptr);
    EXPECT_EQ(wall->physicsObject->Body()->GetType(), b2_staticBody);
    RValue speed;
    RValue_InitReal(&speed, 5);
    ASSERT_TRUE(BuiltinVariable_Write(BuiltinVariable_Find("phy_linear_velocity_x"), wall, ARRAY_INDEX_NONE, &speed));
    EXPECT_EQ(wall->physicsObject->Body()->GetType(), b2_kinematicBody);
    Frames(3);
    // 5 pixels a second over three steps at room speed 30.
    EXPECT_NEAR(wall->i_x, 10.5, 1e-3);
}

}  // namespace
