// Inputs the physics library would stop the process on, given by game code
// in a room with a physics world: each call reports the library's failed
// expression as a script error that does not end the game, changes
// nothing, and the game goes on to its next line. (Arguments that are not
// finite reach the builtins as 0; numbers beyond a float's range do not.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Physics/PhysicsChecks.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"
#include "tests/Files/Physics/PhysicsTestLog.h"

namespace {

using gamerun::GameRunTest;
using namespace physics_check;

using gamescript::Do;
using gamescript::Invoke;

std::string LogTop() { return "    call.i t_log 1\n    popz.v\n"; }
std::string LogResult(const std::string& f, std::initializer_list<std::string> args) { return Invoke(f, args) + LogTop(); }
std::string LogText(const std::string& text) { return gamescript::Push("\"" + text + "\"") + LogTop(); }
std::string LogVariable(const std::string& name) { return gamescript::Push("builtin." + name) + LogTop(); }
std::string SetVariable(const std::string& name, const std::string& value) {
    return gamescript::Set("builtin." + name, value);
}
// A new fixture definition in self.f.
std::string NewFixture() { return "    call.i physics_fixture_create 0\n    pop.v.v self.f\n"; }

class PhysicsRefusalGame : public GameRunTest {
protected:
    void AddTestBuiltins() override { Function_Add("t_error", physicstest::T_Error, 0, false); }
};

// One refused call: what comes before it, the call (logging its result
// where it has one), the expression reported, and what is read after it
// to show that nothing changed.
struct Refusal {
    const char* name;
    std::string code;
    std::string result;  // logged by the call, or empty
    const char* expression;
    std::string after;    // code that logs what stays
    std::string unchanged;  // what it logs
};

// The instance running the calls has a dynamic 20 x 20 pixel box of
// density 1 (4 kg at 0.1 metres a pixel) as its binding 0; a second one
// stands at (200, 100).
std::vector<Refusal> Refusals() {
    const std::string noSecondBinding = LogResult("physics_remove_fixture", {"-1", "1"});
    const std::string bindSelf = LogResult("physics_fixture_bind", {"self.f", "-1"});
    return {
        {"mass without rotational inertia", Do("physics_mass_properties", {"10", "100", "0", "1"}), "", kInertia,
         LogVariable("phy_mass"), "4"},
        {"box of no size with density",
         NewFixture() + Do("physics_fixture_set_box_shape", {"self.f", "0", "0"}) +
             Do("physics_fixture_set_density", {"self.f", "1"}) + bindSelf,
         "-1", kArea, noSecondBinding + LogVariable("phy_mass"), "0;4"},
        {"chain with two equal points in a row",
         NewFixture() + Do("physics_fixture_set_chain_shape", {"self.f", "0"}) +
             Do("physics_fixture_add_point", {"self.f", "0", "0"}) + Do("physics_fixture_add_point", {"self.f", "0", "0"}) +
             Do("physics_fixture_add_point", {"self.f", "10", "0"}) + bindSelf,
         "-1", kSpacing, noSecondBinding, "0"},
        {"closed chain ending where it began",
         NewFixture() + Do("physics_fixture_set_chain_shape", {"self.f", "1"}) +
             Do("physics_fixture_add_point", {"self.f", "0", "0"}) + Do("physics_fixture_add_point", {"self.f", "10", "0"}) +
             Do("physics_fixture_add_point", {"self.f", "10", "10"}) + Do("physics_fixture_add_point", {"self.f", "0", "0"}) +
             bindSelf,
         "-1", kSpacing, noSecondBinding, "0"},
        {"edge from a point to itself",
         NewFixture() + Do("physics_fixture_set_edge_shape", {"self.f", "5", "5", "5", "5"}) + bindSelf, "-1", kSpacing,
         noSecondBinding, "0"},
        {"polygon on one line",
         NewFixture() + Do("physics_fixture_set_polygon_shape", {"self.f"}) +
             Do("physics_fixture_add_point", {"self.f", "0", "0"}) + Do("physics_fixture_add_point", {"self.f", "10", "0"}) +
             Do("physics_fixture_add_point", {"self.f", "20", "0"}) + bindSelf,
         "-1", kArea, noSecondBinding, "0"},
        {"circle of no radius", NewFixture() + Do("physics_fixture_set_circle_shape", {"self.f", "0"}) + bindSelf, "-1",
         kRadius, noSecondBinding, "0"},
        {"circle of a radius beyond a float", NewFixture() + Do("physics_fixture_set_circle_shape", {"self.f", "1e300"}) + bindSelf,
         "-1", kRadius, noSecondBinding, "0"},
        {"negative density of a bound fixture", Do("physics_set_density", {"0", "-1"}), "", kDensity,
         LogResult("physics_get_density", {"0"}) + LogVariable("phy_mass"), "1;4"},
        {"negative density of a definition",
         NewFixture() + Do("physics_fixture_set_circle_shape", {"self.f", "5"}) +
             Do("physics_fixture_set_density", {"self.f", "-1"}),
         "", kDensity, bindSelf + LogResult("physics_get_density", {"1"}), "1;0"},
        {"negative friction of a definition", Do("physics_fixture_set_friction", {"self.f", "-0.5"}), "", kFriction,
         bindSelf + LogResult("physics_get_friction", {"2"}), "2;0.20"},
        {"damping beyond a float", Do("physics_fixture_set_linear_damping", {"self.f", "1e300"}), "", kDamping, "",
         ""},
        {"restitution beyond a float", Do("physics_set_restitution", {"0", "1e300"}), "", kRestitution,
         LogResult("physics_get_restitution", {"0"}), "0"},
        {"negative friction of a bound fixture", Do("physics_set_friction", {"0", "-1"}), "", kFriction,
         LogResult("physics_get_friction", {"0"}), "0.20"},
        {"world scale of zero", Do("physics_world_create", {"0"}), "", kScale, LogVariable("phy_position_x"), "100"},
        {"no solver iterations", Do("physics_world_update_iterations", {"0"}), "", kIterations, "", ""},
        {"gravity beyond a float", Do("physics_world_gravity", {"-1e300", "0"}), "", kPoint, "", ""},
        {"position beyond a float", SetVariable("phy_position_x", "1e300"), "", kPoint, LogVariable("phy_position_x"), "100"},
        {"angle beyond a float", SetVariable("phy_rotation", "-1e300"), "", kNumber, LogVariable("phy_rotation"), "0"},
        {"velocity whose square overflows", SetVariable("phy_linear_velocity_y", "1e30"), "", kPoint,
         LogVariable("phy_linear_velocity_y"), "0"},
        {"negative damping of a body", SetVariable("phy_angular_damping", "-1"), "", kDamping,
         LogVariable("phy_angular_damping"), "0"},
        {"force beyond a float", Do("physics_apply_force", {"100", "100", "1e300", "0"}), "", kPoint, "", ""},
        {"torque beyond a float", Do("physics_apply_torque", {"1e300"}), "", kNumber, "", ""},
        {"overlap tested beyond a float", LogResult("physics_test_overlap", {"1e300", "0", "0", "100002"}), "0", kPoint, "", ""},
        {"joint of a body with itself",
         LogResult("physics_joint_distance_create", {"100001", "100001", "100", "100", "110", "100", "0"}), "-1",
         kSameBody, "", ""},
        {"wheel joint without an axis",
         LogResult("physics_joint_wheel_create",
                   {"100001", "100002", "100", "100", "0", "0", "0", "0", "0", "0", "0", "0"}),
         "-1", kAxis, "", ""},
        {"friction joint with a negative force",
         LogResult("physics_joint_friction_create", {"100001", "100002", "100", "100", "-1", "0", "0"}), "-1", kLimit,
         "", ""},
        {"weld joint with a negative spring",
         LogResult("physics_joint_weld_create", {"100001", "100002", "100", "100", "0", "-5", "0", "0"}), "-1", kSpring,
         "", ""},
        {"removal leaving a tiny fixture far from the body's origin alone",
         NewFixture() + Do("physics_fixture_set_polygon_shape", {"self.f"}) +
             Do("physics_fixture_add_point", {"self.f", "10000", "10000"}) +
             Do("physics_fixture_add_point", {"self.f", "10002", "10000"}) +
             Do("physics_fixture_add_point", {"self.f", "10002", "10002"}) +
             Do("physics_fixture_set_density", {"self.f", "1"}) + bindSelf +
             LogResult("physics_remove_fixture", {"-1", "0"}),
         "3;0", kInertia, LogResult("physics_get_density", {"0"}), "1"},
    };
}

constexpr const char* kBox =
    "physics = 1 1 0 0 0 0 0.2 false true false\nphysics_point = -10 -10\nphysics_point = 10 -10\n"
    "physics_point = 10 10\nphysics_point = -10 10\n";

TEST_F(PhysicsRefusalGame, EachRefusedCallReportsTheLibrarysExpressionAndTheGameGoesOn) {
    const std::vector<Refusal> refusals = Refusals();
    std::string code;
    for (const Refusal& r : refusals)
        code += LogText(r.name) + r.code + "    call.i t_error 0\n    popz.v\n" + LogText("next") + r.after;
    const std::string game = std::string("[header]\nversion = 15\nlast_instance_id = 100010\n[asm]\n.code box_create\n") +
                             code + "    exit.i\n[object obj_box]\nsprite = 0\n" +
                             "physics = 1 1 0 0 0 0 0.2 false true false\nphysics_point = -10 -10\n"
                             "physics_point = 10 -10\nphysics_point = 10 10\nphysics_point = -10 10\n"
                             "[object obj_runner]\nsprite = 0\nevent create 0 = box_create\n" + kBox +
                             "[room room_one]\nphysics = true 0 10 0.1\ninstance = obj_runner 100 100 id = 100001\n"
                             "instance = obj_box 200 100 id = 100002\n[sprite spr_any]\nsize = 10 10\nframes = -1\n";
    ASSERT_TRUE(Start(game));
    std::string log = Take();
    for (size_t k = 0; k < refusals.size(); ++k) {
        const Refusal& r = refusals[k];
        const std::string expected = std::string(r.name) + ";" + (r.result.empty() ? "" : r.result + ";") + "[" +
                                     r.expression + " ];next;" + (r.unchanged.empty() ? "" : r.unchanged + ";");
        const size_t end = k + 1 < refusals.size() ? log.find(std::string(refusals[k + 1].name) + ";") : log.size();
        EXPECT_EQ(log.substr(0, end), expected);
        log.erase(0, end);
    }
    // The game plays on, its bodies falling as before.
    EXPECT_EQ(Frames(3), 3);
}

// A floor whose points reach a hundred million kilometres. Near shapes that
// far out the library's distance products overflow, and its time-of-impact
// step stops the process (a fuzz seed keeps the case that did). The floor's
// shape is refused where its body is made, and the ball falls on through
// where it stood.
TEST_F(PhysicsRefusalGame, AShapePastTheSolversReachIsRefusedAndTheBallFallsOn) {
    const std::string game = std::string("[header]\nversion = 15\nlast_instance_id = 100010\n[asm]\n") +
                             ".code ball_step\n    call.i t_error 0\n    popz.v\n" + LogVariable("phy_position_y") +
                             "    exit.i\n"
                             "[object obj_ball]\nsprite = 0\nevent step 0 = ball_step\n"
                             "physics = 0 1 0.5 0 0.1 0.1 0.2 false true false\nphysics_point = 0 0\nphysics_point = 5 0\n"
                             "[object obj_floor]\nsprite = 0\n"
                             "physics = 1 0 0 0 0 0 0.2 false true false\nphysics_point = -1e12 -10\n"
                             "physics_point = 1e12 -10\nphysics_point = 1e12 10\nphysics_point = -1e12 10\n"
                             "[room room_one]\nphysics = true 0 10 0.1\ninstance = obj_floor 100 200 id = 100001\n"
                             "instance = obj_ball 100 180 id = 100002\n[sprite spr_any]\nsize = 10 10\nframes = -1\n";
    ASSERT_TRUE(Start(game));
    ASSERT_EQ(Frames(60), 60);
    const std::string log = Take();
    EXPECT_NE(log.find(std::string("[") + kPoint + " ]"), std::string::npos) << log;
    const std::vector<double> ys = physicstest::Numbers(log);
    ASSERT_FALSE(ys.empty());
    EXPECT_GT(ys.back(), 220) << log;
}

// The world steps a frame and the solver's iterations have limits, so that
// a frame always ends (a billion steps a frame once took a minute, and two
// billion never ended). Past them the call is refused like the library's
// checks and the ball falls exactly as it does without it; at them the
// game plays on.
TEST_F(PhysicsRefusalGame, StepCountsPastTheLimitsAreRefusedAndTheLargestAllowedPlayOn) {
    const std::string none = "[-];";
    const std::string steps = "[updateSpeed / roomSpeed <= 1000 ];";
    const std::string iterations = "[iterations <= 1000 ];";
    const std::string largest =
        Do("physics_world_update_speed", {"30000"}) + Do("physics_world_update_iterations", {"1000"});
    constexpr int kFalls = -1;  // falls, like no case before it
    const struct {
        const char* what;
        std::string calls;
        std::string reported;
        int fallsAs;  // the case whose fall it repeats exactly
    } cases[] = {
        {"no call", "", none, kFalls},
        {"a billion updates a second", Do("physics_world_update_speed", {"1e9"}), steps, 0},
        {"two billion updates a second", Do("physics_world_update_speed", {"2e9"}), steps, 0},
        {"updates past any integer", Do("physics_world_update_speed", {"1e300"}), steps, 0},
        {"one step a frame past the limit (room speed 30)", Do("physics_world_update_speed", {"30001"}), steps, 0},
        {"a billion iterations", Do("physics_world_update_iterations", {"1e9"}), iterations, 0},
        {"one iteration past the limit", Do("physics_world_update_iterations", {"1001"}), iterations, 0},
        {"the largest allowed", largest, none, kFalls},
        // 3,000 steps a frame asked for at room speed 10: a frame makes the
        // largest number allowed, 1,000 steps of the same length.
        {"the room slowed down afterwards", largest + SetVariable("room_speed", "10"), none, 7},
    };
    std::vector<std::string> falls;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string game = "[header]\nversion = 15\n[asm]\n.code ball_create\n" + c.calls +
                                 "    call.i t_error 0\n    popz.v\n    exit.i\n.code ball_step\n" +
                                 LogVariable("phy_position_y") + "    exit.i\n[object obj_ball]\nsprite = 0\n"
                                 "event create 0 = ball_create\nevent step 0 = ball_step\n"
                                 "physics = 0 1 0.5 0 0.1 0.1 0.2 false true false\nphysics_point = 0 0\n"
                                 "physics_point = 5 0\n[room room_one]\nphysics = true 0 10 0.1\n"
                                 "instance = obj_ball 100 100\n[sprite spr_any]\nsize = 10 10\nframes = -1\n";
        ASSERT_TRUE(Start(game));
        ASSERT_EQ(Frames(20), 20);
        const std::string log = Take();
        Finish();
        ASSERT_EQ(log.substr(0, c.reported.size()), c.reported) << log;
        falls.push_back(log.substr(c.reported.size()));
        if (c.fallsAs != kFalls) {
            EXPECT_EQ(falls.back(), falls[size_t(c.fallsAs)]);
        } else {
            const std::vector<double> ys = physicstest::Numbers(falls.back());
            ASSERT_EQ(ys.size(), 20u) << falls.back();
            EXPECT_GT(ys.back(), ys.front() + 1) << falls.back();
        }
    }
}

}  // namespace
