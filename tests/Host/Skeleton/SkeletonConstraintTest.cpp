// Constraints on a posed skeleton (y up, no flips): each case adds
// constraints and an animation to one rig and checks bones' world
// transforms at a time against values worked out by hand (the softened
// reach from the closed form d = a + s(1 - e^(-(D - a)/s))).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Host/Skeleton/AnimationState.h"
#include "Host/Skeleton/Skeleton.h"
#include "Host/Skeleton/SkeletonReaders.h"
#include "Host/Skeleton/SkeletonTexts.h"

namespace {

using namespace skel;

// upper and lower: a two-bone arm of 10 + 10 along x; goal at (10, 10);
// aim below the root; leader turned 30 and stretched 2 along x; follower
// beside the root; p1 and p2 a chain of 5 + 5 for the rail, a straight
// path up the y axis from (0, 0) to (0, 30).
std::string Rig(const std::string& constraints, const std::string& animation) {
    return R"({"bones": [
 {"name": "root"},
 {"name": "upper", "parent": "root", "length": 10},
 {"name": "lower", "parent": "upper", "x": 10, "length": 10},
 {"name": "goal", "parent": "root", "x": 10, "y": 10},
 {"name": "aim", "parent": "root", "y": -20, "length": 5},
 {"name": "leader", "parent": "root", "x": 5, "y": 5, "rotation": 30, "scaleX": 2},
 {"name": "follower", "parent": "root", "x": 1, "rotation": 5},
 {"name": "p1", "parent": "root", "length": 5},
 {"name": "p2", "parent": "p1", "x": 5, "length": 5}
],
"slots": [{"name": "rail", "bone": "root", "attachment": "rail"}],
"skins": {"default": {"rail": {"rail": {"type": "path", "vertexCount": 6, "lengths": [30],
   "vertices": [0, -10, 0, 0, 0, 10, 0, 20, 0, 30, 0, 40]}}}},
)" + constraints + R"(,
"animations": {"a": )" + animation + "}}";
}

struct Expect {
    const char* bone;
    float x, y, rotation, scaleX;
};

struct Case {
    const char* what;
    const char* constraints;
    const char* animation;
    float time;
    std::vector<Expect> bones;
};

const char* kArm = R"("ik": [{"name": "arm", "bones": ["upper", "lower"], "target": "goal")";
const char* kGoalTo30 = R"({"bones": {"goal": {"translate": [{"time": 0}, {"time": 1, "x": 20, "y": -10}]}}})";
const char* kFollow = R"("transform": [{"name": "t", "bones": ["follower"], "target": "leader")";
const char* kRail = R"("path": [{"name": "r", "bones": ["p1", "p2"], "target": "rail")";

std::string Join(const char* a, const char* b) { return std::string(a) + b; }

TEST(SkeletonConstraints, BonesTakeTheirConstrainedWorldTransforms) {
    const Case cases[] = {
        {"two bones reach the goal, bending positively", "", "{}", 0,
         {{"upper", 0, 0, 0, 1}, {"lower", 10, 0, 90, 1}}},
        {"bending the other way", ", \"bendPositive\": false", "{}", 0,
         {{"upper", 0, 0, 90, 1}, {"lower", 0, 10, 0, 1}}},
        {"half mixed", ", \"mix\": 0.5", "{}", 0, {{"upper", 0, 0, 0, 1}, {"lower", 10, 0, 45, 1}}},
        {"out of reach: straight at it", "", kGoalTo30, 1, {{"upper", 0, 0, 0, 1}, {"lower", 10, 0, 0, 1}}},
        {"softness eases the last stretch", ", \"softness\": 5", kGoalTo30, 1,
         {{"upper", 0, 0, -9.049350f, 1}, {"lower", 9.875532f, -1.572851f, 9.049350f, 1}}},
        {"the mix keyed from 0 to 1, half way", "",
         R"({"ik": {"arm": [{"time": 0, "mix": 0}, {"time": 1, "mix": 1}]}})", 0.5f,
         {{"lower", 10, 0, 45, 1}}},
        {"the bend keyed", "", R"({"ik": {"arm": [{"time": 0, "bendPositive": false}]}})", 0,
         {{"upper", 0, 0, 90, 1}}},
    };
    const Case transforms[] = {
        {"world, absolute, with an offset", ", \"rotation\": 10", "{}", 0, {{"follower", 5, 5, 40, 2}}},
        {"world, relative", ", \"relative\": true", "{}", 0, {{"follower", 6, 5, 35, 2}}},
        {"local, absolute, half the rotation", ", \"local\": true, \"rotateMix\": 0.5", "{}", 0,
         {{"follower", 5, 5, 17.5f, 2}}},
        {"local, relative", ", \"local\": true, \"relative\": true", "{}", 0, {{"follower", 6, 5, 35, 2}}},
        {"mixes keyed from 0 to 1, half way", ", \"rotation\": 10",
         R"({"transform": {"t": [{"time": 0, "rotateMix": 0, "translateMix": 0, "scaleMix": 0, "shearMix": 0},
                                 {"time": 1}]}})",
         0.5f, {{"follower", 3, 2.5f, 22.5f, 1.5f}}},
    };
    const Case paths[] = {
        {"tangent, position in percent, spaced by bone length", ", \"position\": 0.1", "{}", 0,
         {{"p1", 0, 3, 90, 1}, {"p2", 0, 8, 90, 1}}},
        {"the position keyed", ", \"position\": 0.1",
         R"({"path": {"r": {"position": [{"time": 0, "position": 0.1}, {"time": 1, "position": 0.3}]}}})", 0.5f,
         {{"p1", 0, 6, 90, 1}}},
        {"chain scale, fixed position and spacing",
         ", \"positionMode\": \"fixed\", \"position\": 2, \"spacingMode\": \"fixed\", \"spacing\": 10, "
         "\"rotateMode\": \"chainScale\"",
         "{}", 0, {{"p1", 0, 2, 90, 2}, {"p2", 0, 12, 90, 2}}},
        {"spacing in percent, half translated", ", \"spacingMode\": \"percent\", \"spacing\": 0.5, \"translateMix\": 0.5",
         "{}", 0, {{"p1", 0, 0, 90, 1}, {"p2", 0, 10, 90, 1}}},
        {"the mix keyed", ", \"position\": 0.1", R"({"path": {"r": {"mix": [{"time": 0, "rotateMix": 0, "translateMix": 0}]}}})",
         0, {{"p1", 0, 0, 0, 1}}},
    };
    std::vector<std::pair<std::string, Case>> all;
    for (const Case& c : cases) all.push_back({Join(kArm, c.constraints) + "}]", c});
    for (const Case& c : transforms) all.push_back({Join(kFollow, c.constraints) + "}]", c});
    for (const Case& c : paths) all.push_back({Join(kRail, c.constraints) + "}]", c});
    all.push_back({R"("ik": [{"name": "point", "bones": ["aim"], "target": "goal"}])",
                   {"one bone turned at its target", "", "{}", 0, {{"aim", 0, -20, 71.565051f, 1}}}});
    // The data's order decides: the follower copies the lower bone before
    // or after the arm has reached.
    all.push_back({Join(kArm, ", \"order\": 1}], ") + R"("transform": [{"name": "t", "order": 0, "bones": ["follower"], "target": "lower"}])",
                   {"transform ordered before IK", "", "{}", 0, {{"follower", 10, 0, 0, 1}}}});
    all.push_back({Join(kArm, ", \"order\": 0}], ") + R"("transform": [{"name": "t", "order": 1, "bones": ["follower"], "target": "lower"}])",
                   {"transform ordered after IK", "", "{}", 0, {{"follower", 10, 0, 90, 1}}}});

    std::string error;
    auto atlas = Atlas_Read(skeletontexts::kAtlas, std::strlen(skeletontexts::kAtlas), "", nullptr, nullptr, error);
    ASSERT_TRUE(atlas) << error;
    Bone_SetYDown(false);
    for (const auto& [constraints, c] : all) {
        SCOPED_TRACE(c.what);
        std::string json = Rig(constraints, c.animation);
        auto data = SkeletonJson_Read(json.data(), json.size(), *atlas, error);
        ASSERT_TRUE(data) << error << "\n" << json;
        Skeleton s(data.get());
        data->FindAnimation("a")->Apply(s, c.time, false, 1);
        s.UpdateWorldTransform();
        for (const Expect& e : c.bones) {
            const Bone& b = *s.FindBone(e.bone);
            EXPECT_NEAR(b.worldX, e.x, 1e-3) << e.bone;
            EXPECT_NEAR(b.worldY, e.y, 1e-3) << e.bone;
            EXPECT_NEAR(b.worldRotation, e.rotation, 1e-3) << e.bone;
            EXPECT_NEAR(b.worldScaleX, e.scaleX, 1e-3) << e.bone;
        }
    }
}

// In the room's y-down world, and flipped, the chain still ends at its goal.
TEST(SkeletonConstraints, AReachedGoalHoldsUnderFlips) {
    std::string error;
    auto atlas = Atlas_Read(skeletontexts::kAtlas, std::strlen(skeletontexts::kAtlas), "", nullptr, nullptr, error);
    std::string json = Rig(Join(kArm, "}]"), "{}");
    auto data = SkeletonJson_Read(json.data(), json.size(), *atlas, error);
    ASSERT_TRUE(data) << error;
    for (int yDown = 0; yDown < 2; ++yDown)
        for (int flipX = 0; flipX < 2; ++flipX) {
            Bone_SetYDown(yDown != 0);
            Skeleton s(data.get());
            s.flipX = flipX != 0;
            s.UpdateWorldTransform();
            const Bone& lower = *s.FindBone("lower");
            const Bone& goal = *s.FindBone("goal");
            EXPECT_NEAR(lower.worldX + lower.m00 * 10, goal.worldX, 1e-3) << yDown << flipX;
            EXPECT_NEAR(lower.worldY + lower.m10 * 10, goal.worldY, 1e-3) << yDown << flipX;
            // Bending positively keeps the elbow on the same side of the
            // line to the goal, as the skeleton was made.
            EXPECT_NEAR(lower.worldRotation, 90, 1e-3) << yDown << flipX;
        }
    Bone_SetYDown(false);
}

}  // namespace
