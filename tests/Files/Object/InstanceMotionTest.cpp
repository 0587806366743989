// Instance motion: direction and speed against hspeed and vspeed, the
// range of directions, friction and gravity, and path following with its
// end actions.
#include <cmath>
#include <cstring>

#include "Files/Object/InstanceMotion.h"
#include "Files/Object/InstanceMotionPath.h"
#include "MotionFixture.h"

namespace {

using motiontest::MotionTest;
using InstanceMotion = MotionTest;
using InstancePath = MotionTest;

// -0.0f == 0 is true, so a plain comparison would let a negative zero through; the sign bit tells
// the two apart.
bool IsPositiveZero(float v) { return v == 0 && !std::signbit(v); }

TEST_F(InstanceMotion, DirectionAndSpeedFollowTheComponents) {
    struct Case {
        float h, v, direction, speed;
    };
    // y grows downward while angles run counter-clockwise, so a negative vspeed points up: (0,-3)
    // gives 90 and (0,2) gives 270. (1,1) lies at -45 degrees, reported as 315, and no motion at
    // all gives direction 0 rather than keeping an old one.
    const Case cases[] = {
        {3, -4, 53.1301f, 5}, {0, 2, 270, 2},  {-1, 0, 180, 1}, {0, -3, 90, 3},
        {1, -1, 45, 1.41421f}, {1, 1, 315, 1.41421f}, {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CInstance* i = Make();
        i->i_hspeed = c.h;
        i->i_vspeed = c.v;
        // Cleared first, so that the check below proves the computation itself marks the box
        // stale, even for the 0,0 case.
        i->dirty = false;
        Instance_ComputeDirectionAndSpeed(i);
        EXPECT_NEAR(i->i_direction, c.direction, 0.0001) << c.h << "," << c.v;
        EXPECT_NEAR(i->i_speed, c.speed, 0.0001) << c.h << "," << c.v;
        EXPECT_TRUE(i->dirty);
    }
    // Nearly whole results are made whole: 45 exactly, 5 exactly.
    CInstance* i = Make();
    // Compared exactly from here on: the tolerance used in the table would hide a result of
    // 44.99999.
    i->i_hspeed = 1;
    i->i_vspeed = -1;
    Instance_ComputeDirectionAndSpeed(i);
    EXPECT_EQ(i->i_direction, 45.0f);
    i->i_hspeed = 3;
    i->i_vspeed = -4;
    Instance_ComputeDirectionAndSpeed(i);
    EXPECT_EQ(i->i_speed, 5.0f);
}

TEST_F(InstanceMotion, ComponentsFollowDirectionAndSpeedAndSnap) {
    CInstance* i = Make();
    // In floating point the cosine of 90 degrees and the sine of 180 come out tiny but not zero.
    // Without the snap, an instance sent straight up would drift sideways, and the vspeed at 180,
    // being negated, could end as -0.
    Instance_SetSpeed(i, 2);
    Instance_SetDirection(i, 90);
    EXPECT_TRUE(IsPositiveZero(i->i_hspeed)) << i->i_hspeed;
    EXPECT_EQ(i->i_vspeed, -2.0f);
    Instance_SetDirection(i, 180);
    EXPECT_EQ(i->i_hspeed, -2.0f);
    EXPECT_TRUE(IsPositiveZero(i->i_vspeed)) << i->i_vspeed;
    Instance_SetDirection(i, 30);
    // 2*cos(30) is about 1.732, not near a whole number, so it must come through unsnapped.
    EXPECT_FLOAT_EQ(i->i_hspeed, 2 * std::cos(3.14159265 / 6));
    EXPECT_FLOAT_EQ(i->i_vspeed, -1.0f);

    // Setting hspeed alone turns the motion.
    Instance_SetHSpeed(i, 0);
    // With hspeed gone, the vspeed of -1 left from direction 30 is the whole motion: straight up,
    // and the speed falls from 2 to 1.
    EXPECT_EQ(i->i_direction, 90.0f);
    EXPECT_EQ(i->i_speed, 1.0f);
}

TEST_F(InstanceMotion, DirectionsAreBroughtIntoRange) {
    struct Case {
        float in, out;
    };
    // The range includes 0 but not 360, so full turns in either direction give 0. -725 needs three
    // turns added (-725 + 1080 = 355), 1000 needs two taken off.
    const Case cases[] = {{-30, 330}, {720, 0}, {360, 0}, {-360, 0}, {45, 45}, {-725, 355}, {1000, 280}};
    for (const Case& c : cases) {
        CInstance* i = Make();
        Instance_SetDirection(i, c.in);
        EXPECT_FLOAT_EQ(i->i_direction, c.out) << c.in;
    }
    // Too large for 360 to change: the loops must still end, in range.
    for (float huge : {1e30f, -1e30f, 3e38f}) {
        // Neighbouring floats near 1e30 lie far more than 360 apart, so subtracting 360 gives the
        // same number back and a loop waiting for it to shrink would never finish.
        CInstance* i = Make();
        Instance_SetDirection(i, huge);
        EXPECT_GE(i->i_direction, 0.0f) << huge;
        EXPECT_LT(i->i_direction, 360.0f) << huge;
        // fmod keeps the sign of its first operand, so a negative input needs one more turn to
        // land in range.
        EXPECT_FLOAT_EQ(i->i_direction, float(std::fmod(double(huge), 360.0) + (huge < 0 ? 360.0 : 0.0)));
    }
}

TEST_F(InstanceMotion, FrictionStopsWithoutReversingAndGravityAddsMotion) {
    struct Case {
        float speed, friction, after;
    };
    // Friction works toward zero from either side and stops there: 1 - 3 gives 0, not -2, and -2
    // with 0.5 gives -1.5. Negative friction speeds the instance up, 2 to 3.
    const Case cases[] = {{1, 3, 0}, {5, 1, 4}, {-2, 0.5f, -1.5f}, {-1, 3, 0}, {2, -1, 3}, {0, 1, 0}};
    for (const Case& c : cases) {
        CInstance* i = Make();
        Instance_SetSpeed(i, c.speed);
        i->i_friction = c.friction;
        Instance_ApplyFrictionAndGravity(i);
        EXPECT_EQ(i->i_speed, c.after) << c.speed << " - " << c.friction;
        // The direction is still 0, so hspeed equals the signed speed.
        EXPECT_FLOAT_EQ(i->i_hspeed, c.after);
    }

    CInstance* falling = Make(10, 10);
    // Gravity is added before the move: the first step makes vspeed 0.5 and y 10.5, the second 1
    // and 11.5. Moving first would leave y at 10.5.
    falling->i_gravity = 0.5f;
    for (int step = 0; step < 2; ++step) Instance_StepMotion(falling);
    EXPECT_EQ(falling->i_vspeed, 1.0f);
    // Motion adds unsnapped components; only direction and speed snap.
    EXPECT_NEAR(falling->i_hspeed, 0, 1e-7);
    EXPECT_EQ(falling->i_direction, 270.0f);
    EXPECT_EQ(falling->i_speed, 1.0f);
    EXPECT_EQ(falling->i_y, 11.5f);
    EXPECT_EQ(falling->i_x, 10.0f);
}

TEST_F(InstancePath, StartPlacesOrCancels) {
    int32_t line = AddPath({{0, 0, 100}, {100, 0, 100}});
    int32_t empty = Path_Add();

    CInstance* i = Make(5, 7);
    // A negative speed starts at the far end, position 1. With the flag false the path lies at its
    // own coordinates, so the instance jumps from 5,7 to 100,0.
    Instance_StartPath(i, line, -2, 1, 0, false, PATH_END_STOP);
    EXPECT_EQ(i->i_pathindex, line);
    EXPECT_EQ(i->i_pathposition, 1.0f);
    EXPECT_EQ(i->i_x, 100.0f);
    EXPECT_EQ(i->i_y, 0.0f);
    EXPECT_EQ(i->i_pathxstart, 0.0f);

    // With the flag true the path is shifted to begin where the instance stands, here x 100 from
    // the previous start.
    Instance_StartPath(i, line, 3, 1, 0, true, PATH_END_STOP);
    EXPECT_EQ(i->i_pathposition, 0.0f);
    EXPECT_EQ(i->i_pathxstart, 100.0f);

    // The previous call left a path running, so -1 shows that a refused start also drops the old
    // path.
    Instance_StartPath(i, line, 3, -1, 0, true, PATH_END_STOP);
    EXPECT_EQ(i->i_pathindex, -1);
    Instance_StartPath(i, empty, 3, 1, 0, true, PATH_END_STOP);
    EXPECT_EQ(i->i_pathindex, -1);
    Instance_StartPath(i, 99, 3, 1, 0, true, PATH_END_STOP);
    EXPECT_EQ(i->i_pathindex, -1);
    EXPECT_FALSE(Instance_UpdatePath(i));
}

TEST_F(InstancePath, BackwardsToTheStartAndStop) {
    int32_t line = AddPath({{0, 0, 100}, {100, 0, 100}});
    CInstance* i = Make();
    Instance_StartPath(i, line, -2, 1, 0, false, PATH_END_STOP);
    int reachedAt = -1;
    // The bound makes a path that never reports its end fail the test instead of hanging it.
    for (int step = 1; step <= 60 && reachedAt < 0; ++step) {
        bool reached = Instance_StepMotion(i);
        if (reached) reachedAt = step;
        // The path moves the instance; the ordinary motion adds nothing.
        EXPECT_EQ(i->i_speed, 0.0f);
        if (step == 1) {
            // Two units of a path 100 long move the position from 1 to 0.98.
            EXPECT_FLOAT_EQ(i->i_x, 98);
            EXPECT_EQ(i->i_direction, 180.0f);
        }
    }
    // 100 units at 2 a step take 50 steps, but rounding in the repeated subtraction may leave a
    // sliver for a 51st.
    EXPECT_GE(reachedAt, 50);
    EXPECT_LE(reachedAt, 51);
    EXPECT_EQ(i->i_pathindex, -1);
    EXPECT_EQ(i->i_pathposition, 0.0f);
    EXPECT_EQ(i->i_x, 0.0f);
    // The last step was shorter than the snap limit: no speed is left over
    // to carry the instance on.
    EXPECT_EQ(i->i_hspeed, 0.0f);
    EXPECT_FALSE(Instance_StepMotion(i));
    EXPECT_EQ(i->i_x, 0.0f);
}

TEST_F(InstancePath, ReverseMirrorsTheOvershootAndFlipsTheSpeed) {
    int32_t line = AddPath({{0, 0, 100}, {100, 0, 100}});
    CInstance* i = Make(10, 10);
    Instance_StartPath(i, line, 30, 1, 0, true, PATH_END_REVERSE);
    // Each step is 30/100 = 0.3. The fourth would reach 1.2 and is mirrored to 2 - 1.2 = 0.8; the
    // seventh would reach -0.1 and becomes 0.1. The speed changes sign in those same steps, which
    // are the ones reported as reached.
    float expected[] = {0.3f, 0.6f, 0.9f, 0.8f, 0.5f, 0.2f, 0.1f, 0.4f};
    float speeds[] = {30, 30, 30, -30, -30, -30, 30, 30};
    bool reached[] = {false, false, false, true, false, false, true, false};
    for (int step = 0; step < 8; ++step) {
        EXPECT_EQ(Instance_UpdatePath(i), reached[step]) << step;
        EXPECT_NEAR(i->i_pathposition, expected[step], 1e-5) << step;
        EXPECT_EQ(i->i_pathspeed, speeds[step]) << step;
        EXPECT_NEAR(i->i_x, 10 + 100 * expected[step], 1e-3) << step;
    }
}

TEST_F(InstancePath, ContinueRestartAndUnknownEnds) {
    // Continue: the start point moves by the end-to-start offset, turned by
    // the orientation (90: right becomes up).
    int32_t line = AddPath({{0, 0, 100}, {100, 0, 100}});
    CInstance* i = Make();
    Instance_StartPath(i, line, 50, 1, 90, true, PATH_END_CONTINUE);
    Instance_UpdatePath(i);
    EXPECT_NEAR(i->i_y, -50, 1e-3);
    // The second half-path step reaches the end. The start moves up by 100, so the next step of 50
    // lands at -150 instead of repeating -50.
    EXPECT_TRUE(Instance_UpdatePath(i));
    EXPECT_NEAR(i->i_pathystart, -100, 1e-3);
    EXPECT_NEAR(i->i_pathxstart, 0, 1e-3);
    Instance_UpdatePath(i);
    EXPECT_NEAR(i->i_y, -150, 1e-3);

    CInstance* r = Make();
    Instance_StartPath(r, line, 40, 2, 0, true, PATH_END_RESTART);
    // Scale 2 halves the step along the path: 0.2 a step, doubled on screen.
    for (int step = 0; step < 6; ++step) Instance_UpdatePath(r);
    // Five steps cover the path and the sixth is 0.2 into the second pass. x is 40, not 240,
    // because a restart leaves the start point where it was.
    EXPECT_NEAR(r->i_pathposition, 0.2, 1e-5);
    EXPECT_NEAR(r->i_x, 40, 1e-3);

    CInstance* u = Make();
    // 7 is no known end action and acts like a stop: 0.6 + 0.6 is held at 1 and the path is
    // dropped.
    Instance_StartPath(u, line, 60, 1, 0, true, 7);
    Instance_UpdatePath(u);
    EXPECT_TRUE(Instance_UpdatePath(u));
    EXPECT_EQ(u->i_pathindex, -1);
    EXPECT_EQ(u->i_pathposition, 1.0f);
    EXPECT_EQ(u->i_x, 100.0f);

    // A path speed of 0 reaches nothing.
    CInstance* still = Make();
    // The instance sits on an end point, position 0, yet without movement this must not count as
    // arriving, or the path would be dropped at once.
    Instance_StartPath(still, line, 0, 1, 0, true, PATH_END_STOP);
    EXPECT_FALSE(Instance_UpdatePath(still));
    EXPECT_EQ(still->i_pathindex, line);
}

TEST_F(InstancePath, PointSpeedsScaleTheStep) {
    // The third number of a point is a speed percentage: 50 turns a path speed of 10 into 5 units,
    // which is 0.05 of the length.
    int32_t slow = AddPath({{0, 0, 50}, {100, 0, 50}});
    CInstance* i = Make();
    Instance_StartPath(i, slow, 10, 1, 0, true, PATH_END_STOP);
    Instance_UpdatePath(i);
    EXPECT_FLOAT_EQ(i->i_pathposition, 0.05f);
    EXPECT_FLOAT_EQ(i->i_x, 5);
}

}  // namespace
