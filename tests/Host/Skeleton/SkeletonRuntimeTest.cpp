// The skeletal-animation layer on its own: reading the atlas and the JSON
// description, posing (against an independent affine composition in
// Python), every timeline and curve, mixing between animations, bounding
// polygons, and refusing damaged descriptions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Host/Skeleton/AnimationState.h"
#include "Host/Skeleton/Skeleton.h"
#include "Host/Skeleton/SkeletonBounds.h"
#include "Host/Skeleton/SkeletonReaders.h"
#include "Host/Skeleton/SkeletonTexts.h"

namespace {

using namespace skel;

struct PageSeen {
    std::vector<std::string> paths;
};

void RecordPage(AtlasPage& page, const std::string& path, void* user) {
    static_cast<PageSeen*>(user)->paths.push_back(path);
    page.texture = 7;
}

std::unique_ptr<Atlas> ReadAtlas(const std::string& text, std::string& error, PageSeen* seen = nullptr) {
    return Atlas_Read(text.data(), text.size(), "art/", seen ? RecordPage : nullptr, seen, error);
}

class SkeletonRuntime : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        atlas = ReadAtlas(skeletontexts::kAtlas, error, &pages);
        ASSERT_TRUE(atlas) << error;
        data = SkeletonJson_Read(skeletontexts::kSkeleton, std::strlen(skeletontexts::kSkeleton), *atlas, error);
        ASSERT_TRUE(data) << error;
        Bone_SetYDown(false);
    }
    void TearDown() override { Bone_SetYDown(false); }

    const Animation& Anim(const char* name) {
        const Animation* a = data->FindAnimation(name);
        EXPECT_NE(a, nullptr) << name;
        return *a;
    }

    PageSeen pages;
    std::unique_ptr<Atlas> atlas;
    std::unique_ptr<SkeletonData> data;
};

TEST_F(SkeletonRuntime, ReadsTheAtlasAndTheDescription) {
    ASSERT_EQ(atlas->pages.size(), 1u);
    EXPECT_EQ(atlas->pages[0].name, "hero.png");
    EXPECT_EQ(pages.paths, std::vector<std::string>{"art/hero.png"});
    const AtlasRegion* green = atlas->FindRegion("green");
    ASSERT_NE(green, nullptr);
    EXPECT_FLOAT_EQ(green->u, 0.5f);
    EXPECT_FLOAT_EQ(green->u2, 1.0f);
    EXPECT_FLOAT_EQ(green->v2, 1.0f);

    EXPECT_EQ(data->bones.size(), 3u);
    EXPECT_EQ(data->bones[2].parent, 1);
    EXPECT_EQ(data->slots.size(), 3u);
    ASSERT_NE(data->defaultSkin, nullptr);
    EXPECT_EQ(data->skins.size(), 2u);
    std::vector<std::string> names;
    for (const Animation& a : data->animations) names.push_back(a.name);
    EXPECT_EQ(names, (std::vector<std::string>{"spin", "swap", "still", "turn", "ease", "tint", "order"}));
    EXPECT_FLOAT_EQ(Anim("spin").duration, 1.0f);
    EXPECT_FLOAT_EQ(Anim("turn").duration, 0.0f);

    // A region attachment takes its page's texture; a mesh's texture
    // coordinates land inside its region on the page.
    const Attachment* red = data->defaultSkin->Find(0, "red");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->texture, 7);
    const Attachment* blade = data->defaultSkin->Find(2, "blade");
    ASSERT_NE(blade, nullptr);
    EXPECT_EQ(blade->kind, ATTACHMENT_MESH);
    EXPECT_EQ(blade->uvs, (std::vector<float>{0.5f, 0, 1, 0, 0.5f, 1}));
}

// Positions through the parent's matrix, rotations added, scales
// multiplied: for bones whose parents scale evenly this is the plain affine
// composition translate · rotate · scale, which Python works out here.
TEST_F(SkeletonRuntime, WorldTransformsMatchAnAffineComposition) {
    if (std::system("python3 -c 'import math' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    const char* script =
        "import math\n"
        "def local(x, y, r, sx, sy):\n"
        "    c, s = math.cos(math.radians(r)), math.sin(math.radians(r))\n"
        "    return [[c * sx, -s * sy, x], [s * sx, c * sy, y], [0, 0, 1]]\n"
        "def mul(a, b):\n"
        "    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]\n"
        "for ydown in (0, 1):\n"
        "    flip = [[1, 0, 0], [0, -1 if ydown else 1, 0], [0, 0, 1]]\n"
        "    root = mul(flip, local(3, 4, 10, 1.5, 1.5))\n"
        "    arm = mul(root, local(10, 5, 30, 2, 2))\n"
        "    hand = mul(arm, local(20, 0, 45, 1, 0.5))\n"
        "    for m in (root, arm, hand):\n"
        "        print(m[0][2], m[1][2], m[0][0], m[0][1], m[1][0], m[1][1])\n";
    std::string command = std::string("python3 -c '") + script + "'";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<double> expected;
    double v;
    while (std::fscanf(p, "%lf", &v) == 1) expected.push_back(v);
    ASSERT_EQ(pclose(p), 0);
    ASSERT_EQ(expected.size(), 36u);

    for (int yDown = 0; yDown < 2; ++yDown) {
        Bone_SetYDown(yDown != 0);
        Skeleton s(data.get());
        Bone* root = s.RootBone();
        root->x = 3, root->y = 4, root->rotation = 10, root->scaleX = root->scaleY = 1.5f;
        s.UpdateWorldTransform();
        for (int b = 0; b < 3; ++b) {
            const Bone& bone = s.Bones()[size_t(b)];
            const double* e = &expected[size_t(yDown * 18 + b * 6)];
            const double got[6] = {bone.worldX, bone.worldY, bone.m00, bone.m01, bone.m10, bone.m11};
            for (int k = 0; k < 6; ++k)
                EXPECT_NEAR(got[k], e[k], 1e-4) << "y-down " << yDown << " bone " << b << " value " << k;
        }
    }
}

TEST_F(SkeletonRuntime, TimelinesPoseEveryKindOfKey) {
    struct Case {
        const char* animation;
        float time;
        bool loop;
        std::function<void(Skeleton&)> check;
    };
    const Case cases[] = {
        // Linear: half way through a quarter turn.
        {"spin", 0.5f, false, [](Skeleton& s) { EXPECT_NEAR(s.Bones()[1].rotation, 30 + 45, 1e-4); }},
        // Looping wraps the time into one loop.
        {"spin", 1.25f, true, [](Skeleton& s) { EXPECT_NEAR(s.Bones()[1].rotation, 30 + 22.5, 1e-4); }},
        // An easing that starts slowly: its half-way point lags the line.
        {"ease", 0.5f, false,
         [](Skeleton& s) {
             float x = s.Bones()[1].x - 10;
             EXPECT_GT(x, 0.1f);
             EXPECT_LT(x, 4.0f);
         }},
        // Stepped keys hold until the next key; scales multiply the setup's.
        {"ease", 0.99f, false, [](Skeleton& s) { EXPECT_FLOAT_EQ(s.Bones()[1].scaleX, 2); }},
        {"ease", 1.0f, false, [](Skeleton& s) { EXPECT_FLOAT_EQ(s.Bones()[1].scaleX, 6); }},
        {"swap", 0.25f, false, [](Skeleton& s) { EXPECT_EQ(s.Slots()[0].attachment->name, "red"); }},
        {"swap", 0.75f, false, [](Skeleton& s) { EXPECT_EQ(s.Slots()[0].attachment->name, "green"); }},
        {"tint", 0.5f, false,
         [](Skeleton& s) {
             EXPECT_NEAR(s.Slots()[0].r, 0.5, 1e-4);
             EXPECT_NEAR(s.Slots()[0].b, 0.5, 1e-4);
             EXPECT_NEAR(s.Slots()[0].a, (128.0 / 255 + 1) / 2, 1e-4);
         }},
        // Keys before the first leave the setup; then body moves behind the others.
        {"order", 0.25f, false, [](Skeleton& s) { EXPECT_EQ(s.DrawOrder(), (std::vector<int32_t>{0, 1, 2})); }},
        {"order", 0.5f, false, [](Skeleton& s) { EXPECT_EQ(s.DrawOrder(), (std::vector<int32_t>{1, 2, 0})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.animation) + " at " + std::to_string(c.time));
        Skeleton s(data.get());
        Anim(c.animation).Apply(s, c.time, c.loop, 1);
        c.check(s);
    }
}

TEST_F(SkeletonRuntime, ANewAnimationFadesInOverTheMixDuration) {
    AnimationStateData mixes(data.get());
    mixes.SetMix("still", "turn", 0.5f);
    mixes.SetMix("still", "nothing", 3);  // unknown names change nothing
    EXPECT_EQ(mixes.Mixes().size(), 1u);
    AnimationState state(&mixes);
    Skeleton s(data.get());
    state.SetAnimation(0, &Anim("still"), true);
    state.SetAnimation(0, &Anim("turn"), true);
    const float expected[] = {30, 30 + 45, 30 + 90, 30 + 90};
    for (float want : expected) {
        state.Apply(s);
        EXPECT_NEAR(s.Bones()[1].rotation, want, 1e-3);
        state.Update(0.25f);
    }
    EXPECT_EQ(state.Track(0)->previous, nullptr) << "the fade is over";
    // Without a mix the change is immediate; tracks far out are refused.
    state.SetAnimation(0, &Anim("still"), true);
    state.Apply(s);
    EXPECT_NEAR(s.Bones()[1].rotation, 30, 1e-3);
    EXPECT_EQ(state.SetAnimation(AnimationState::kMaxTracks, &Anim("still"), true), nullptr);
    EXPECT_EQ(state.TrackCount(), 1);
}

TEST_F(SkeletonRuntime, BoundsTellPointsAndCrossingSegments) {
    Bone_SetYDown(true);
    Skeleton s(data.get());
    s.x = 100, s.y = 50;
    s.UpdateWorldTransform();
    SkeletonBounds b;
    b.Update(s);
    ASSERT_EQ(b.PolygonCount(), 1);
    // The triangle (-10, -10), (10, -10), (-10, 10) with y turned down.
    EXPECT_FLOAT_EQ(b.minX, 90);
    EXPECT_FLOAT_EQ(b.maxX, 110);
    EXPECT_FLOAT_EQ(b.minY, 40);
    EXPECT_FLOAT_EQ(b.maxY, 60);
    EXPECT_NE(b.ContainsPoint(95, 55), nullptr);
    EXPECT_EQ(b.ContainsPoint(105, 45), nullptr) << "inside the box, outside the triangle";
    EXPECT_NE(b.IntersectsSegment(80, 55, 95, 55), nullptr);
    EXPECT_EQ(b.IntersectsSegment(92, 58, 94, 56), nullptr) << "wholly inside crosses no edge";
    EXPECT_EQ(b.IntersectsSegment(105, 41, 109, 45), nullptr);
}

// Damaged input is refused with a reason and builds nothing.
TEST_F(SkeletonRuntime, DamagedDescriptionsAreRefused) {
    struct Case {
        const char* json;
        const char* reason;
    };
    const Case cases[] = {
        {R"({"bones": [{"name": "a"}, {"name": "b", "parent": "c"}, {"name": "c", "parent": "b"}]})",
         "parent \"c\" that is not before it"},
        {R"({"bones": [{"name": "a"}, {"name": "b"}]})", "only the first bone is the root"},
        {R"({"bones": []})", "there is no bone"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "x"}]})", "bone \"x\" that does not exist"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": {"default": {"s": {
             "m": {"type": "mesh", "path": "red", "uvs": [0,0,1,0,0,1], "triangles": [0,1,3], "vertices": [0,0,1,0,0,1]}}}}})",
         "triangle index out of range"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": {"default": {"s": {
             "m": {"type": "skinnedmesh", "path": "red", "uvs": [0,0], "triangles": [0,0,0], "vertices": [1, 4, 0, 0, 1]}}}}})",
         "names a bone that does not exist"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": {"default": {"s": {
             "m": {"type": "skinnedmesh", "path": "red", "uvs": [0,0,1,1], "triangles": [0,1,0], "vertices": [1, 0, 0, 0, 1]}}}}})",
         "too few vertices"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": {"default": {"s": {"gone": {}}}}})",
         "region \"gone\" is not in the atlas"},
        {R"({"bones": [{"name": "a"}], "skins": {"default": {"nope": {}}}})", "slot \"nope\" that does not exist"},
        {R"({"bones": [{"name": "a"}], "animations": {"x": {"bones": {"b": {"rotate": [{"time": 0}]}}}}})",
         "keys bone \"b\""},
        {R"({"bones": [{"name": "a"}], "animations": {"x": {"bones": {"a": {"rotate": [{"time": 1}, {"time": 0}]}}}}})",
         "keys out of time order"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "animations": {"x": {"draworder": [
             {"time": 0, "offsets": [{"slot": "s", "offset": 5}]}]}}})",
         "moves a slot outside the order"},
        {R"({"bones": [{"name": "a", "x": "far"}]})", "\"x\" is not a number"},
        {R"({"bones": [{"name": "a", "x": 1e300}]})", "out of range"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a", "color": "zz000000"}]})", "colour"},
        {R"({"bones": [{"name": "a"})", "Invalid skeleton:"},
        {"[1, 2]", "not an object"},
        {R"({"bones": [{"name": "a"}], "skins": {"default": [1]}})", "where an object belongs"},
        // Constraints, events, deforms and the newer attachments.
        {R"({"bones": [{"name": "a"}, {"name": "b", "parent": "a"}, {"name": "c", "parent": "b"}],
             "ik": [{"name": "k", "bones": ["a", "b", "c"], "target": "a"}]})", "more than two bones"},
        {R"({"bones": [{"name": "a"}, {"name": "b", "parent": "a"}, {"name": "c", "parent": "a"}],
             "ik": [{"name": "k", "bones": ["b", "c"], "target": "a"}]})", "not the first one's child"},
        {R"({"bones": [{"name": "a"}], "ik": [{"name": "k", "bones": ["a"], "target": "z"}]})",
         "names bone \"z\" that does not exist"},
        {R"({"bones": [{"name": "a"}], "transform": [{"name": "t", "bones": [], "target": "a"}]})", "constrains no bone"},
        {R"({"bones": [{"name": "a"}], "path": [{"name": "p", "bones": ["a"], "target": "none"}]})",
         "names slot \"none\""},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
             "path": [{"name": "p", "bones": ["a"], "target": "s", "rotateMode": "spin"}]})", "unknown rotate mode"},
        {R"({"bones": [{"name": "a", "transform": "sideways"}]})", "unknown inherit mode"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a", "blend": "burn"}]})", "unknown blend mode"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": {"default": {"s": {
             "l": {"type": "linkedmesh", "path": "red", "parent": "m"}}}}})", "names mesh \"m\" that does not exist"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": {"default": {"s": {
             "k": {"type": "clipping", "end": "t", "vertexCount": 3, "vertices": [0, 0, 1, 0, 0, 1]}}}}})",
         "ends at slot \"t\""},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": {"default": {"s": {"red": {}}}},
             "animations": {"x": {"deform": {"default": {"s": {"red": [{"time": 0}]}}}}}})", "no vertices to deform"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": {"default": {"s": {
             "b": {"type": "boundingbox", "vertices": [0, 0, 1, 0, 0, 1]}}}},
             "animations": {"x": {"deform": {"default": {"s": {"b": [{"time": 0, "offset": 4, "vertices": [1, 2, 3]}]}}}}}})",
         "holds more vertices than it has"},
        {R"({"bones": [{"name": "a"}], "animations": {"x": {"events": [{"time": 0, "name": "e"}]}}})",
         "fires event \"e\" that does not exist"},
        {R"({"bones": [{"name": "a"}], "animations": {"x": {"ik": {"k": [{"time": 0}]}}}})",
         "keys constraint \"k\" that does not exist"},
    };
    for (const Case& c : cases) {
        std::string error;
        auto read = SkeletonJson_Read(c.json, std::strlen(c.json), *atlas, error);
        EXPECT_EQ(read, nullptr) << c.json;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << "\n" << error;
    }
}

TEST_F(SkeletonRuntime, AtlasPagesStayInTheirFolder) {
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"page.png\nr\n  xy: 0, 0\n  size: 1, 1\n", true},
        {"../page.png\n", false},
        {"sub/../../page.png\n", false},
        {"/etc/page.png\n", false},
        {"sub\\page.png\n", false},
        {"c:page.png\n", false},
        {"page.png\nr\n  xy: 0, -1\n", false},
        {"page.png\n  xy: 0, 0\n", false},
        {"page.png\nsize: 99999999,1\n", false},
    };
    for (const Case& c : cases) {
        std::string error;
        PageSeen seen;
        auto read = ReadAtlas(c.text, error, &seen);
        EXPECT_EQ(read != nullptr, c.accepted) << c.text << error;
        for (const std::string& path : seen.paths)
            EXPECT_EQ(path, "art/page.png") << "no file outside the folder is opened";
    }
}

}  // namespace
