// Attachments with vertices on a posed skeleton (y up): weighted and
// unweighted meshes under deform keys, a linked mesh sharing its parent's
// deforms, points and clipping; bone shear and inherit modes; and the
// events an animation fires over its loops. Expected positions are worked
// out by hand in the comments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "Host/Skeleton/AnimationState.h"
#include "Host/Skeleton/Skeleton.h"
#include "Host/Skeleton/SkeletonClipping.h"
#include "Host/Skeleton/SkeletonReaders.h"
#include "Host/Skeleton/SkeletonTexts.h"

namespace {

using namespace skel;

// b1 at the origin; b2 at (10, 0) turned a quarter (its x axis is the
// world's y). "weighted": vertex 0 on b1 at (2, 0); vertex 1 half b1 at
// (10, 2), half b2 at (0, 2) (that is (8, 0)), so (9, 1); vertex 2 on b2 at
// (4, 0), so (10, 4). "plain" on b1: (0, 0), (4, 0), (0, 4). "twin" links
// to plain and shares its deforms; "own" links to it without.
const char* kMeshes = R"({
 "bones": [{"name": "root"}, {"name": "b1", "parent": "root"}, {"name": "b2", "parent": "root", "x": 10, "rotation": 90},
           {"name": "s", "parent": "root", "x": 5}],
 "slots": [{"name": "w", "bone": "b1", "attachment": "weighted"}, {"name": "p", "bone": "b1", "attachment": "plain"},
           {"name": "t", "bone": "b1", "attachment": "twin"}, {"name": "o", "bone": "b1", "attachment": "own"},
           {"name": "pt", "bone": "b2", "attachment": "spot"}],
 "skins": {"default": {
  "w": {"weighted": {"type": "mesh", "path": "red", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2],
                     "vertices": [1, 1, 2, 0, 1,  2, 1, 10, 2, 0.5, 2, 0, 2, 0.5,  1, 2, 4, 0, 1]}},
  "p": {"plain": {"type": "mesh", "path": "red", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2],
                  "vertices": [0, 0, 4, 0, 0, 4]}},
  "t": {"twin": {"type": "linkedmesh", "path": "green", "parent": "plain", "skin": "default"},
        "plain": {"type": "mesh", "path": "red", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2],
                  "vertices": [0, 0, 4, 0, 0, 4]}},
  "o": {"own": {"type": "linkedmesh", "path": "green", "parent": "plain", "deform": false},
        "plain": {"type": "mesh", "path": "red", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2],
                  "vertices": [0, 0, 4, 0, 0, 4]}},
  "pt": {"spot": {"type": "point", "x": 3, "y": 1, "rotation": 10}}
 }},
 "events": {"step": {"int": 7, "float": 0.5, "string": "left"}, "land": {}},
 "animations": {
  "bend": {"deform": {"default": {
     "w": {"weighted": [{"time": 0}, {"time": 1, "offset": 0, "vertices": [1, 0, 0, 0, 0, 0, 0, 1]}]},
     "p": {"plain": [{"time": 0}, {"time": 1, "offset": 2, "vertices": [2, 2]}]},
     "t": {"plain": [{"time": 0}, {"time": 1, "offset": 2, "vertices": [2, 2]}]},
     "o": {"plain": [{"time": 0}, {"time": 1, "offset": 2, "vertices": [2, 2]}]}}}},
  "beat": {"bones": {"root": {"rotate": [{"time": 0}, {"time": 1}]}},
           "events": [{"time": 0, "name": "step"}, {"time": 0.5, "name": "land", "float": 2.5},
                      {"time": 0.75, "name": "step", "int": 3, "string": "right"}]},
  "lean": {"bones": {"s": {"shear": [{"time": 0}, {"time": 1, "x": 30, "y": -20}],
                           "inherit": [{"time": 0}, {"time": 0.5, "inherit": "onlyTranslation"}]},
                     "root": {"rotate": [{"time": 0, "angle": 40}], "scale": [{"time": 0, "x": 2, "y": 2}]}}}
 }
})";

class SkeletonAttachments : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        atlas = Atlas_Read(skeletontexts::kAtlas, std::strlen(skeletontexts::kAtlas), "", nullptr, nullptr, error);
        ASSERT_TRUE(atlas) << error;
        data = SkeletonJson_Read(kMeshes, std::strlen(kMeshes), *atlas, error);
        ASSERT_TRUE(data) << error;
        Bone_SetYDown(false);
    }
    std::vector<float> World(Skeleton& s, const char* slot) {
        std::vector<float> out;
        const Slot& sl = *s.FindSlot(slot);
        s.ComputeWorldVertices(sl, *sl.attachment, out);
        return out;
    }
    std::unique_ptr<Atlas> atlas;
    std::unique_ptr<SkeletonData> data;
};

void ExpectNear(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << "coordinate " << i;
}

TEST_F(SkeletonAttachments, MeshVerticesFollowWeightsAndDeforms) {
    struct Case {
        float time;
        const char* slot;
        std::vector<float> world;
    };
    const Case cases[] = {
        {0, "w", {2, 0, 9, 1, 10, 4}},
        // Half the offsets: vertex 0 moves 0.5 along b1's x; vertex 2 0.5
        // along b2's y, which is the world's -x.
        {0.5f, "w", {2.5f, 0, 9, 1, 9.5f, 4}},
        {0, "p", {0, 0, 4, 0, 0, 4}},
        {0.5f, "p", {0, 0, 5, 1, 0, 4}},
        {1, "p", {0, 0, 6, 2, 0, 4}},
        // The linked mesh takes its parent's deform keys; the one linked
        // without deforms keeps the parent's setup vertices.
        {1, "t", {0, 0, 6, 2, 0, 4}},
        {1, "o", {0, 0, 4, 0, 0, 4}},
        // A point on b2: (3, 1) turned a quarter from (10, 0).
        {0, "pt", {9, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slot) + " at " + std::to_string(c.time));
        Skeleton s(data.get());
        data->FindAnimation("bend")->Apply(s, c.time, false, 1);
        s.UpdateWorldTransform();
        ExpectNear(World(s, c.slot), c.world);
    }
    // A linked mesh draws from its own region with its parent's triangles.
    Skeleton s(data.get());
    const Attachment& twin = *s.FindSlot("t")->attachment;
    EXPECT_EQ(twin.kind, ATTACHMENT_MESH);
    EXPECT_EQ(twin.triangles, (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(twin.uvs, (std::vector<float>{0.5f, 0, 1, 0, 0.5f, 1}));
    // Changing the attachment drops the deform.
    data->FindAnimation("bend")->Apply(s, 1, false, 1);
    Slot& p = *s.FindSlot("p");
    const Attachment* plain = p.attachment;
    p.SetAttachment(nullptr);
    p.SetAttachment(plain);
    s.UpdateWorldTransform();
    ExpectNear(World(s, "p"), {0, 0, 4, 0, 0, 4});
}

TEST_F(SkeletonAttachments, ShearAndInheritModesShapeTheWorldMatrix) {
    // Root turned 40 and doubled; s at (5, 0) on it, so at 10 along 40°.
    Skeleton s(data.get());
    const Bone& b = *s.FindBone("s");
    const float px = 10 * std::cos(40 * 3.14159265f / 180), py = 10 * std::sin(40 * 3.14159265f / 180);
    // Half way: shear 15 and -10, the parent's rotation and scale inherited.
    data->FindAnimation("lean")->Apply(s, 0.25f, false, 1);
    s.UpdateWorldTransform();
    auto angle = [](float x, float y) { return std::atan2(y, x) * 180 / 3.14159265f; };
    EXPECT_NEAR(b.worldX, px, 1e-4);
    EXPECT_NEAR(b.worldY, py, 1e-4);
    EXPECT_NEAR(angle(b.m00, b.m10), 40 + 7.5f, 1e-3);
    EXPECT_NEAR(angle(b.m01, b.m11), 40 + 90 - 5, 1e-3);
    EXPECT_NEAR(b.worldScaleX, 2, 1e-4);
    // From half way on only the position comes from the parent.
    data->FindAnimation("lean")->Apply(s, 1, false, 1);
    s.UpdateWorldTransform();
    EXPECT_NEAR(b.worldX, px, 1e-4);
    EXPECT_NEAR(angle(b.m00, b.m10), 30, 1e-3);
    EXPECT_NEAR(angle(b.m01, b.m11), 90 - 20, 1e-3);
    EXPECT_NEAR(b.worldScaleX, 1, 1e-4);

    // Each mode in the setup pose: a child turned 10 under a parent turned
    // 30 and doubled (world rotation, world scale x).
    const std::tuple<const char*, float, float> modes[] = {
        {"normal", 40, 2}, {"onlyTranslation", 10, 1}, {"noRotationOrReflection", 10, 2},
        {"noScale", 40, 1}, {"noScaleOrReflection", 40, 1}};
    for (const auto& [mode, rotation, scale] : modes) {
        std::string json = std::string(R"({"bones": [{"name": "r", "rotation": 30, "scaleX": 2, "scaleY": 2},
            {"name": "c", "parent": "r", "x": 5, "rotation": 10, "transform": ")") + mode + "\"}]}";
        std::string error;
        auto d = SkeletonJson_Read(json.data(), json.size(), *atlas, error);
        ASSERT_TRUE(d) << error;
        Skeleton k(d.get());
        k.UpdateWorldTransform();
        const Bone& c = k.Bones()[1];
        EXPECT_NEAR(c.worldRotation, rotation, 1e-3) << mode;
        EXPECT_NEAR(c.worldScaleX, scale, 1e-4) << mode;
        EXPECT_NEAR(c.worldX, 10 * std::cos(30 * 3.14159265f / 180), 1e-4) << mode;
    }
}

// A curve written as its first number with "c2" .. "c4" eases exactly as
// the same four numbers in a list; either lags the straight line.
TEST_F(SkeletonAttachments, CurvesEaseAlikeInEitherForm) {
    const char* json = R"({"bones": [{"name": "r"}], "animations": {
     "list": {"bones": {"r": {"translate": [{"time": 0, "curve": [0.5, 0, 1, 0.5]}, {"time": 1, "x": 10}]}}},
     "named": {"bones": {"r": {"translate": [{"time": 0, "curve": 0.5, "c2": 0, "c3": 1, "c4": 0.5}, {"time": 1, "x": 10}]}}},
     "line": {"bones": {"r": {"translate": [{"time": 0, "curve": "linear"}, {"time": 1, "x": 10}]}}}}})";
    std::string error;
    auto d = SkeletonJson_Read(json, std::strlen(json), *atlas, error);
    ASSERT_TRUE(d) << error;
    float x[3];
    const char* names[3] = {"list", "named", "line"};
    for (int i = 0; i < 3; ++i) {
        Skeleton s(d.get());
        d->FindAnimation(names[i])->Apply(s, 0.5f, false, 1);
        x[i] = s.RootBone()->x;
    }
    EXPECT_FLOAT_EQ(x[0], x[1]);
    EXPECT_FLOAT_EQ(x[2], 5);
    EXPECT_LT(x[0], 4);
}

struct Fired {
    std::vector<std::string> log;
};

void Record(AnimationState&, int32_t track, AnimationEventType type, const Event* e, void* user) {
    static const char* kTypes[] = {"start", "end", "complete", "event"};
    std::string line = std::to_string(track) + " " + kTypes[type];
    if (e) line += " " + std::to_string(e->data) + " " + std::to_string(e->intValue) + " " +
                   std::to_string(e->floatValue).substr(0, 3) + " " + e->stringValue;
    static_cast<Fired*>(user)->log.push_back(line);
}

// Events fire in time order as the time passes over them, each loop
// again after the one before completes; the keys' values override the
// event's own.
TEST_F(SkeletonAttachments, EventsFireInOrderOverLoops) {
    AnimationStateData mixes(data.get());
    AnimationState state(&mixes);
    Fired fired;
    state.SetListener(Record, &fired);
    state.SetAnimation(2, data->FindAnimation("beat"), true);
    for (int i = 0; i < 9; ++i) state.Update(0.25f);
    state.SetAnimation(2, data->FindAnimation("bend"), false);
    state.Update(1.5f);
    state.ClearTrack(2);
    const std::vector<std::string> expected = {
        "2 start",
        "2 event 0 7 0.5 left", "2 event 1 0 2.5 ", "2 event 0 3 0.5 right", "2 complete",
        "2 event 0 7 0.5 left", "2 event 1 0 2.5 ", "2 event 0 3 0.5 right", "2 complete",
        "2 event 0 7 0.5 left",
        "2 end", "2 start", "2 complete", "2 end"};
    EXPECT_EQ(fired.log, expected);
    // One long step passes over whole loops: the start, two loops of
    // three events and a completion, and the first event of the third.
    fired.log.clear();
    state.SetAnimation(0, data->FindAnimation("beat"), true);
    state.Update(2.1f);
    EXPECT_EQ(fired.log.size(), 1u + 2 * 4 + 1) << testing::PrintToString(fired.log);
}

double Area(const std::vector<float>& v) {
    double area = 0;
    for (size_t t = 0; t + 5 < v.size(); t += 6)
        area += std::fabs((v[t + 2] - v[t]) * (v[t + 5] - v[t + 1]) - (v[t + 4] - v[t]) * (v[t + 3] - v[t + 1])) / 2;
    return area;
}

TEST(SkeletonClipping, TrianglesAreCutToThePolygon) {
    // The triangle (-5, 0), (5, 0), (5, 10), its texture coordinates the
    // position / 10 + 0.5.
    const std::vector<float> triangle = {-5, 0, 5, 0, 5, 10};
    const float uvs[6] = {0, 0.5f, 1, 0.5f, 1, 1.5f};
    const uint16_t indices[3] = {0, 1, 2};
    struct Case {
        const char* what;
        std::vector<float> polygon;
        double area;
    };
    const Case cases[] = {
        // The square 0..10 cuts off the part left of x = 0: (-5, 0), (0, 0), (0, 5).
        {"a square cuts a corner off", {0, 0, 10, 0, 10, 10, 0, 10}, 50 - 12.5},
        {"the other winding cuts alike", {0, 10, 10, 10, 10, 0, 0, 0}, 50 - 12.5},
        {"a polygon around it keeps it whole", {-20, -20, 20, -20, 20, 20, -20, 20}, 50},
        {"a polygon beside it leaves nothing", {20, 0, 30, 0, 30, 10}, 0},
        // An L: the square -10..10 without its upper right quarter; the
        // triangle lies above y = 0, so only its part left of x = 0 stays.
        {"a concave polygon", {-10, -10, 10, -10, 10, 0, 0, 0, 0, 10, -10, 10}, 12.5},
        {"too few corners clip nothing", {0, 0, 10, 0}, 50},
    };
    for (const Case& c : cases) {
        SkeletonClipper clipper;
        clipper.Begin(c.polygon, 3);
        std::vector<float> out, outUVs;
        if (clipper.Active()) {
            clipper.Clip(triangle, uvs, indices, 3, out, outUVs);
        } else {
            out = triangle;
            outUVs.assign(uvs, uvs + 6);
        }
        EXPECT_NEAR(Area(out), c.area, 1e-3) << c.what;
        ASSERT_EQ(out.size(), outUVs.size()) << c.what;
        // Texture coordinates are carried along the cuts.
        for (size_t i = 0; i + 1 < out.size(); i += 2) {
            EXPECT_NEAR(outUVs[i], out[i] / 10 + 0.5f, 1e-4) << c.what;
            EXPECT_NEAR(outUVs[i + 1], out[i + 1] / 10 + 0.5f, 1e-4) << c.what;
        }
    }
}

}  // namespace
