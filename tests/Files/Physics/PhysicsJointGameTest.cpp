// Joints made, read, written and deleted by the builtins in a real game:
// ids count up and are never reused, values convert between pixels and
// metres and between degrees and radians, gears are checked and go before
// the joints they link, a destroyed instance takes its joints with it, and
// a rigid distance joint holds its body at its length under gravity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "Files/Code/ScriptError.h"
#include "Files/Run/GameCommandsInstances.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Physics/PhysicsWorld.h"
#include "support/GameRunFixture.h"
#include "tests/Files/Physics/PhysicsTestLog.h"

namespace {

using gamerun::GameRunTest;

std::string Real(const std::string& v) { return "    push.d " + v + "\n    conv.d.v\n"; }
std::string Result(const std::string& f, std::initializer_list<std::string> args) {
    std::string code;
    for (auto a = std::rbegin(args); a != std::rend(args); ++a) code += Real(*a);
    return code + "    call.i " + f + " " + std::to_string(args.size()) + "\n";
}
std::string Log(const std::string& f, std::initializer_list<std::string> args) {
    return Result(f, args) + "    call.i t_log 1\n    popz.v\n";
}
std::string Do(const std::string& f, std::initializer_list<std::string> args) { return Result(f, args) + "    popz.v\n"; }
// physics_joint_get_value and _set_value on the joint id kept in self.NAME.
std::string Get(const std::string& joint, const std::string& value) {
    return Real(value) + "    push.v self." + joint + "\n    call.i physics_joint_get_value 2\n    call.i t_log 1\n"
                                                         "    popz.v\n";
}
std::string Set(const std::string& joint, const std::string& value, const std::string& to) {
    return Real(to) + Real(value) + "    push.v self." + joint + "\n    call.i physics_joint_set_value 3\n    popz.v\n";
}
// Logs the last error report's message (or "-") and forgets it.
std::string LogError() { return "    call.i t_error 0\n    popz.v\n"; }

void T_Destroy(RValue&, CInstance*, CInstance*, int, RValue* args) {
    Command_InstanceDestroy(InstanceTable_FindById(int32_t(args[0].val.real)));
}

class PhysicsJointGame : public GameRunTest {
protected:
    void AddTestBuiltins() override {
        Function_Add("t_error", physicstest::T_Error, 0, false);
        Function_Add("t_destroy", T_Destroy, 1, false);
        Function_Add("t_pixel", gamerun::T_Pixel, 2, false);
    }

    // A game of the room below whose control object runs CODE (".code ctl"
    // first, then the object's own lines).
    static std::string Game(const std::string& code);

    // The id the next joint made in this process will get, found by a game
    // that makes one.
    int32_t NextJointId() {
        const std::string probe = Log("physics_joint_distance_create", {"100001", "100002", "0", "0", "10", "0", "0"}) +
                                  "    exit.i\n[object obj_control]\nsprite = 0\nevent create 0 = ctl\n";
        if (!Start(Game(probe))) return -1;
        const std::string made = Take();
        Finish();
        return std::atoi(made.c_str()) + 1;
    }
};

constexpr const char* kObjects =
    "[object obj_anchor]\nsprite = 0\nphysics = 1 0 0 0 0 0 0.2 false true false\n"
    "physics_point = -5 -5\nphysics_point = 5 -5\nphysics_point = 5 5\nphysics_point = -5 5\n"
    "[object obj_ball]\nsprite = 0\nphysics = 0 1 0 0 0 0 0.2 false true false\nphysics_point = 0 0\n"
    "physics_point = 5 0\n";
constexpr const char* kRoom =
    "[room room_one]\nphysics = true 0 10 0.1\ninstance = obj_anchor 100 100 id = 100001\n"
    "instance = obj_ball 100 150 id = 100002\ninstance = obj_ball 200 150 id = 100003\n"
    "instance = obj_control 0 0 id = 100004\n[sprite spr_any]\nsize = 10 10\nframes = -1\n";

std::string PhysicsJointGame::Game(const std::string& code) {
    return std::string("[header]\nversion = 15\nlast_instance_id = 100010\n[asm]\n.code ctl\n") + code + kObjects +
           kRoom;
}

TEST_F(PhysicsJointGame, JointsAreMadeReadWrittenAndDeletedById) {
    // Ids count on over every game played in this process: the game names
    // its joints by the ids they will get, counted from the next one.
    const int32_t next = NextJointId();
    auto id = [next](int32_t k) { return std::to_string(next + k - 1); };
    const std::string create =
        // 1: distance joint anchor to ball 1, 50 pixels long; 2: revolute
        // joint with limits 0 to 90 degrees.
        Log("physics_joint_distance_create", {"100001", "100002", "100", "100", "100", "150", "0"}) +
        Log("physics_joint_revolute_create", {"100001", "100003", "200", "150", "0", "90", "1", "0", "0", "0", "0"}) +
        Log("physics_joint_get_value", {id(1), "15"}) + Do("physics_joint_set_value", {id(1), "15", "2"}) +
        Log("physics_joint_get_value", {id(1), "15"}) + Log("physics_joint_get_value", {id(1), "8"}) +
        Do("physics_joint_set_value", {id(2), "19", "45"}) + Log("physics_joint_get_value", {id(2), "19"}) +
        Log("physics_joint_get_value", {id(2), "20"}) + LogError() +
        // A lower limit above the upper one is refused with the library's check.
        Do("physics_joint_set_value", {id(2), "19", "120"}) + LogError() +
        Log("physics_joint_get_value", {id(2), "19"}) +
        // 3: a weld at 90 degrees has reference angle -pi/2; 4: a second revolute.
        Log("physics_joint_weld_create", {"100002", "100003", "150", "150", "90", "0", "0", "0"}) +
        Log("physics_joint_get_value", {id(3), "8"}) +
        Log("physics_joint_revolute_create", {"100002", "100003", "150", "150", "0", "0", "0", "0", "0", "0", "0"}) +
        // 5: a gear over the two revolute joints; over a revolute and a
        // distance joint: -1, without a message.
        Log("physics_joint_gear_create", {"100002", "100003", id(2), id(4), "1"}) +
        Log("physics_joint_gear_create", {"100002", "100003", id(2), id(1), "1"}) + LogError() +
        // Deleted ids are not reused: the rope after deleting 3 is 6.
        Do("physics_joint_delete", {id(3)}) + Log("physics_joint_get_value", {id(3), "0"}) + LogError() +
        Log("physics_joint_rope_create", {"100001", "100003", "100", "100", "200", "150", "80", "0"}) +
        Log("physics_joint_get_value", {id(6), "22"}) +
        Log("physics_joint_revolute_create", {"-1", "100009", "0", "0", "0", "0", "0", "0", "0", "0", "0"}) +
        LogError() +
        Log("physics_joint_revolute_create", {"100004", "100002", "0", "0", "0", "0", "0", "0", "0", "0", "0"}) +
        LogError() +
        // The same body at both ends is refused as the library would.
        Log("physics_joint_distance_create", {"100002", "100002", "0", "0", "10", "0", "0"}) + LogError() +
        // Destroying ball 2 deletes the joints at it, the gear first.
        Do("t_destroy", {"100003"}) + Do("t_alarm", {"0", "2"}) + "    exit.i\n.code later\n" +
        Log("physics_joint_get_value", {id(5), "0"}) + LogError() + Log("physics_joint_get_value", {id(2), "0"}) +
        LogError() + Log("physics_joint_get_value", {id(1), "15"}) + "    exit.i\n";
    ASSERT_TRUE(Start(Game(create + "[object obj_control]\nsprite = 0\nevent create 0 = ctl\nevent alarm 0 = later\n")));
    Frames(4);
    const std::string log = Take();
    EXPECT_EQ(log, id(1) + ";" + id(2) + ";50;20;0;45;90;[-];[lower <= upper ];45;" + id(3) + ";-1.57;" + id(4) + ";" +
                       id(5) + ";-1;[-];0;[A joint does not exist];" + id(6) +
                       ";80;-1;[Unable to find instance: 100009];"
                       "-1;[physics_joint_revolute_create: An instance does not have an associated physics representation];"
                       "-1;[def->bodyA != def->bodyB ];"
                       "0;[A joint does not exist];0;[A joint does not exist];20;")
        << log;
}

// Hung from a static anchor by a rigid distance joint of 3 metres, a ball
// that starts 50 pixels below falls no further than 30 pixels from it.
TEST_F(PhysicsJointGame, ARigidDistanceJointHoldsItsLength) {
    const std::string create =
        Result("physics_joint_distance_create", {"100001", "100002", "100", "100", "100", "150", "0"}) +
        "    pop.v.v self.j\n" + Real("3") + Real("15") + "    push.v self.j\n" +
        "    call.i physics_joint_set_value 3\n    popz.v\n    exit.i\n";
    const std::string game = std::string("[header]\nversion = 15\nlast_instance_id = 100010\n[asm]\n.code ctl\n") +
                             create + "[object obj_control]\nsprite = 0\nevent create 0 = ctl\n" + kObjects + kRoom;
    ASSERT_TRUE(Start(game));
    Frames(90);
    CInstance* ball = InstanceTable_FindById(100002);
    ASSERT_NE(ball, nullptr);
    EXPECT_NEAR(std::hypot(ball->i_x - 100, ball->i_y - 100), 30, 0.5);
    EXPECT_NEAR(ball->i_x, 100, 0.5);
}

}  // namespace

namespace {

// A probe's own shapes, placed where the game asks, tested against bodies
// where they are: an instance, every instance of an object, itself.
TEST_F(PhysicsJointGame, TestOverlapPlacesTheCallersShapes) {
    const std::string create = Log("physics_test_overlap", {"100", "150", "0", "100002"}) +
                               Log("physics_test_overlap", {"111", "150", "0", "100002"}) +
                               Log("physics_test_overlap", {"108", "100", "0", "1"}) +
                               Log("physics_test_overlap", {"300", "300", "0", "-1"}) +
                               Log("physics_test_overlap", {"0", "0", "0", "100099"}) + LogError() + "    exit.i\n";
    const std::string game = std::string("[header]\nversion = 15\nlast_instance_id = 100010\n[asm]\n.code probe\n") +
                             create + "[object obj_probe]\nsprite = 0\nevent create 0 = probe\n" +
                             "physics = 0 1 0 0 0 0 0.2 false true false\nphysics_point = 0 0\nphysics_point = 5 0\n" +
                             kObjects +
                             "[room room_one]\nphysics = true 0 10 0.1\ninstance = obj_anchor 100 100 id = 100001\n"
                             "instance = obj_ball 100 150 id = 100002\ninstance = obj_probe 300 300 id = 100005\n"
                             "[sprite spr_any]\nsize = 10 10\nframes = -1\n";
    ASSERT_TRUE(Start(game));
    EXPECT_EQ(Take(), "1;0;1;1;0;[physics_test_overlap:  is not valid.];");
}

}  // namespace

namespace {

// The world's debug view in the library's colours (a static box filled
// light green, the joint to a ball as a line), nothing for the flags the
// library has no drawing for, and one body outlined in the draw colour.
TEST_F(PhysicsJointGame, DebugDrawingReachesThePixels) {
    const std::string step =
        Do("draw_clear", {"0"}) + Do("physics_world_draw_debug", {"16"}) + Do("t_pixel", {"100", "100"}) +
        Do("physics_world_draw_debug", {"1"}) + Do("t_pixel", {"100", "100"}) + Do("t_pixel", {"100", "125"}) +
        Do("draw_clear", {"0"}) + Do("physics_world_draw_debug", {"2"}) + Do("t_pixel", {"100", "125"}) +
        Do("t_pixel", {"100", "100"}) + Do("draw_clear", {"0"}) + Do("draw_set_colour", {"16777215"}) +
        "    call.i physics_draw_debug 0\n    popz.v\n" + Do("t_pixel", {"94", "100"}) +
        Do("t_pixel", {"95", "100"}) + Do("t_pixel", {"96", "100"}) + Do("t_pixel", {"100", "100"}) +
        Do("t_pixel", {"100", "125"}) + "    exit.i\n";
    const std::string game =
        std::string("[header]\nversion = 15\nlast_instance_id = 100010\n[asm]\n.code ctl\n") +
        Do("physics_joint_distance_create", {"100001", "100002", "100", "100", "100", "150", "0"}) +
        "    exit.i\n.code paint\n" + step + "[object obj_control]\nsprite = 0\nevent create 0 = ctl\n" +
        "[object obj_anchor]\nsprite = 0\nphysics = 1 0 0 0 0 0 0.2 false true false\n"
        "physics_point = -5 -5\nphysics_point = 5 -5\nphysics_point = 5 5\nphysics_point = -5 5\n"
        "event step 0 = paint\n[object obj_ball]\nsprite = 0\nphysics = 0 1 0 0 0 0 0.2 false true false\n"
        "physics_point = 0 0\nphysics_point = 5 0\n" +
        "[room room_one]\nphysics = true 0 0 0.1\ninstance = obj_anchor 100 100 id = 100001\n"
        "instance = obj_ball 100 150 id = 100002\ninstance = obj_control 0 0 id = 100004\n"
        "[sprite spr_any]\nsize = 10 10\nframes = -1\n";
    ASSERT_TRUE(Start(game));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(1);
    std::string log = Take();
    // The outline's left edge lights one of the three columns about x 95.
    ASSERT_EQ(log.size(), 70u) << log;
    const std::string edge = log.substr(35, 21);
    EXPECT_NE(edge.find("ffffff"), std::string::npos) << edge;
    log.erase(35, 21);
    // No drawing for the obb flag; the static box in light green, nothing
    // between it and the ball; the joint in the library's grey; the
    // outline's inside left dark, its joint line in the draw colour.
    EXPECT_EQ(log, "000000;80e680;000000;666666;000000;000000;ffffff;");
}

// Library components scale by 256; a full one, which would wrap to 0, is
// held at 255. The library's own colours never reach 1.0.
TEST(PhysicsDebugColour, ComponentsBecomeBytes) {
    const struct {
        float component;
        int32_t byte;
    } cases[] = {{0.0f, 0}, {0.3f, 76}, {0.5f, 128}, {0.9f, 230}, {0.999f, 255}, {1.0f, 255}, {1.5f, 255}, {-0.5f, 0}};
    for (const auto& c : cases) EXPECT_EQ(PhysicsDebug_ColourByte(c.component), c.byte) << c.component;
}

}  // namespace

namespace {

// The other kinds, each made and read and written through the values it
// has; a value a kind does not have reads 0 and writes nothing.
TEST_F(PhysicsJointGame, EveryKindReadsAndWritesItsOwnValues) {
    const std::string create =
        Result("physics_joint_prismatic_create",
               {"100001", "100002", "100", "150", "0", "1", "-10", "10", "1", "5", "2", "1", "0"}) +
        "    pop.v.v self.p\n" +
        Result("physics_joint_pulley_create",
               {"100002", "100003", "100", "50", "200", "50", "0", "0", "0", "0", "1", "0"}) +
        "    pop.v.v self.q\n" +
        Result("physics_joint_wheel_create",
               {"100001", "100003", "200", "150", "0", "1", "1", "3", "4", "2", "0.5", "0"}) +
        "    pop.v.v self.w\n" +
        Result("physics_joint_friction_create", {"100001", "100003", "200", "150", "6", "7", "0"}) +
        "    pop.v.v self.f\n" +
        // Prismatic: motor speed, maximum force written, translation; no frequency.
        Get("p", "7") + Get("p", "14") + Set("p", "14", "9") + Get("p", "14") + Get("p", "11") + Get("p", "18") +
        // Pulley: both sides' lengths (100 pixels each); no motor speed to write.
        Get("q", "15") + Get("q", "16") + Set("q", "7", "3") + Get("q", "7") +
        // Wheel: motor, spring; the spring written.
        Get("w", "7") + Get("w", "10") + Get("w", "18") + Get("w", "17") + Set("w", "18", "5") + Get("w", "18") +
        // Friction: both maxima, a negative one refused.
        Get("f", "24") + Get("f", "23") + Set("f", "24", "-1") + LogError() + Get("f", "24") + "    exit.i\n";
    const std::string game = std::string("[header]\nversion = 15\nlast_instance_id = 100010\n[asm]\n.code ctl\n") +
                             create + "[object obj_control]\nsprite = 0\nevent create 0 = ctl\n" + kObjects + kRoom;
    ASSERT_TRUE(Start(game));
    EXPECT_EQ(Take(), "2;5;9;0;0;100;100;0;4;3;2;0.50;5;6;7;[b2IsValid(force) && force >= 0.0f ];6;");
}

}  // namespace
