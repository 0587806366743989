// Skeleton sprites read from a package blob (its texts scrambled by a
// replaceable rule) and the instance skeletons made from them: timing by
// frames, placement, copies, and the six collision tests against the
// bounding polygons.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/Animation/SkeletonInstance.h"
#include "Files/Animation/SkeletonScramble.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Sprite/Sprite.h"
#include "Host/Skeleton/SkeletonTexts.h"
#include "Platform/MemoryManager.h"

namespace {

// The blob of a package sprite: both texts scrambled, no page image.
std::string Blob(const std::string& json, const std::string& atlas) {
    std::string j = json, a = atlas;
    SkeletonScramble_Scramble(reinterpret_cast<uint8_t*>(j.data()), j.size());
    SkeletonScramble_Scramble(reinterpret_cast<uint8_t*>(a.data()), a.size());
    return j + a;
}

bool LoadsFromBlob(CSkeletonSprite& sprite, const std::string& blob, size_t jsonLength) {
    sprite.LoadFromPackage(reinterpret_cast<const uint8_t*>(blob.data()), uint32_t(jsonLength),
                           uint32_t(blob.size() - jsonLength), 0, 16, 8);
    return sprite.IsLoaded();
}

class SkeletonInstanceTest : public testing::Test {
protected:
    void SetUp() override {
        skel::Bone_SetYDown(true);
        std::string json = skeletontexts::kSkeleton, atlas = skeletontexts::kAtlas;
        ASSERT_TRUE(LoadsFromBlob(sprite, Blob(json, atlas), json.size())) << sprite.LastError();
    }
    SkeletonPose At(float x, float y, float frame = 0, float scale = 1) { return {frame, x, y, scale, scale, 0}; }
    float ArmRotation(const CSkeletonInstance& s) { return s.Skeleton().Bones()[1].rotation; }

    CSkeletonSprite sprite;
};

uint8_t Rotate(uint8_t key) { return uint8_t((key << 1) | (key >> 7)); }
uint8_t Minus(uint8_t data, uint8_t key) { return uint8_t(data - key); }
uint8_t Plus(uint8_t data, uint8_t key) { return uint8_t(data + key); }

TEST_F(SkeletonInstanceTest, PackageTextsAreUnscrambledByTheRuleInForce) {
    std::string json = skeletontexts::kSkeleton, atlas = skeletontexts::kAtlas;
    std::string scrambled = Blob(json, atlas);
    EXPECT_EQ(scrambled.find("\"bones\""), std::string::npos) << "the texts are not stored plain";
    CSkeletonSprite plain;
    EXPECT_FALSE(LoadsFromBlob(plain, json + atlas, json.size())) << "plain texts are not a package's";
    EXPECT_EQ(scrambled.substr(0, 4), Blob(json, atlas).substr(0, 4)) << "each text starts afresh";

    // Another writer's rule, installed in place of ours.
    const SkeletonScrambleRule other = {0x11, Rotate, Minus, Plus};
    SkeletonScramble_SetRule(&other);
    std::string theirs = Blob(json, atlas);
    CSkeletonSprite read;
    bool loaded = LoadsFromBlob(read, theirs, json.size());
    CSkeletonSprite ours;
    bool oursLoaded = LoadsFromBlob(ours, scrambled, json.size());
    SkeletonScramble_SetRule(nullptr);
    EXPECT_TRUE(loaded) << read.LastError();
    EXPECT_FALSE(oursLoaded);
    EXPECT_NE(theirs, scrambled);
}

TEST_F(SkeletonInstanceTest, FramesAlwaysMoveTheAnimationForwards) {
    // spin: a quarter turn of the arm over one second, 30 frames at the
    // default speed; the arm's setup rotation is 30.
    struct Case {
        int32_t from, to;
        float rotation;
    };
    const Case cases[] = {
        {0, 15, 30 + 45},   // half a loop
        {0, 45, 30 + 45},   // 45 frames from 0: half a loop on
        {10, 5, 30 + 15},   // backwards wraps: 25 frames on, at frame 5
        {0, 30, 30},        // a whole loop comes back
        {0, -10, 30 + 60},  // negative frames count from the loop's end
    };
    for (const Case& c : cases) {
        CSkeletonInstance s(sprite.Data());
        EXPECT_EQ(s.FrameCount(), 30);
        s.SetFrame(c.from, 0, 0, 1, 1, 0, nullptr);
        s.SetFrame(c.to, 0, 0, 1, 1, 0, nullptr);
        EXPECT_NEAR(ArmRotation(s), c.rotation, 1e-3) << c.from << " to " << c.to;
    }
    // Setting the playing animation again starts it over.
    CSkeletonInstance s(sprite.Data());
    s.SetFrame(15, 0, 0, 1, 1, 0, nullptr);
    s.SetAnimation("spin");
    s.SetFrame(0, 0, 0, 1, 1, 0, nullptr);
    EXPECT_NEAR(ArmRotation(s), 30, 1e-3);
    EXPECT_EQ(s.GetAnimationDuration("nothing"), 0);
    // An animation without length has no frames to divide by: its keys
    // show and time stands.
    s.SetAnimation("turn");
    EXPECT_EQ(s.FrameCount(), 0);
    s.SetFrame(7, 0, 0, 1, 1, 0, nullptr);
    EXPECT_NEAR(ArmRotation(s), 30 + 90, 1e-3);
}

TEST_F(SkeletonInstanceTest, PlacementMirrorsForNegativeScales) {
    CSkeletonInstance s(sprite.Data());
    s.SetFrame(0, 50, 60, -2, 1, 0, nullptr);
    const skel::Skeleton& k = s.Skeleton();
    EXPECT_TRUE(k.flipX);
    EXPECT_FALSE(k.flipY);
    EXPECT_FLOAT_EQ(k.RootBone()->scaleX, 2);
    // The arm (10, 5) from the root: mirrored left, y turned down.
    EXPECT_FLOAT_EQ(k.Bones()[1].worldX, -20);
    EXPECT_FLOAT_EQ(k.Bones()[1].worldY, -5);
    // A new skeleton at the origin is posed all the same on its first use.
    CSkeletonInstance fresh(sprite.Data());
    fresh.SetFrame(0, 0, 0, 1, 1, 0, nullptr);
    EXPECT_EQ(fresh.Bounds().PolygonCount(), 1);
}

TEST_F(SkeletonInstanceTest, ACopyPlaysAndWearsWhatItsSourceDoes) {
    CSkeletonInstance source(sprite.Data());
    source.SetAnimation("swap");
    source.SetSkin("blue");
    source.SetAttachment("body", "alt");
    source.CreateAttachment("made", "page", 0, 4, 4, 0, 0, 1, 1, 0, 0, 1, 1, 0);
    source.SetAttachment("tool", "made");
    source.SetMix("swap", "spin", 0.25f);
    source.collisionDraw = true;
    source.SetFrame(20, 7, 8, 1, 1, 0, nullptr);

    // Two thirds through swap its key has put green on the body.
    EXPECT_EQ(source.GetAttachment("body"), "green");

    CSkeletonInstance copy(source);
    EXPECT_EQ(copy.GetAnimationName(0), "swap");
    EXPECT_EQ(copy.GetSkin(), "blue");
    EXPECT_EQ(copy.GetAttachment("body"), "green");
    EXPECT_EQ(copy.GetAttachment("tool"), "made");
    EXPECT_TRUE(copy.collisionDraw);
    EXPECT_EQ(copy.Skeleton().x, 7);
    // The copy's own made attachment, not the source's.
    source.SetAttachment("tool", nullptr);
    EXPECT_EQ(copy.GetAttachment("tool"), "made");
    // Its mixes came along: a change to spin fades over a quarter second.
    copy.SetAnimation("spin");
    copy.SetFrame(3, 7, 8, 1, 1, 0, nullptr);
    float faded = ArmRotation(copy);
    EXPECT_GT(faded, 30.0f);
    EXPECT_LT(faded, 30 + 9.0f) << "spin alone would have turned 9 degrees in 3 frames";
}

// The hero's bounding box is the triangle (90, 110), (110, 110), (90, 90)
// at (100, 100): the lower left half of its box.
TEST_F(SkeletonInstanceTest, CollisionsFollowTheBoundingPolygons) {
    CSkeletonInstance s(sprite.Data());
    CollisionBox box{};
    ASSERT_TRUE(s.GetBoundingBox(&box, At(100, 100)));
    EXPECT_EQ(box.left, 90);
    EXPECT_EQ(box.top, 90);
    EXPECT_EQ(box.right, 110);
    EXPECT_EQ(box.bottom, 110);

    EXPECT_TRUE(s.CollisionPoint(At(100, 100), 95, 105));
    EXPECT_FALSE(s.CollisionPoint(At(100, 100), 105, 95));
    EXPECT_TRUE(s.CollisionLine(At(100, 100), 80, 105, 95, 105));
    EXPECT_FALSE(s.CollisionLine(At(100, 100), 104, 92, 108, 96));
    EXPECT_FALSE(s.CollisionRectangle(At(100, 100), 93, 104, 95, 106)) << "wholly inside crosses no edge";
    EXPECT_TRUE(s.CollisionRectangle(At(100, 100), 85, 104, 95, 106));
    EXPECT_TRUE(s.CollisionEllipse(At(100, 100), {92, 102, 98, 108}));
    EXPECT_FALSE(s.CollisionEllipse(At(100, 100), {104, 91, 109, 96}));
    // Twice the size: the triangle reaches (80, 120).
    EXPECT_TRUE(s.CollisionPoint(At(100, 100, 0, 2), 82, 118));

    // A sprite with a mask: solid only in its left column.
    CSprite block;
    block.m_Width = block.m_Height = 4;
    block.m_FrameCount = 1;
    block.m_MaskCount = 1;
    block.m_MasksBuilt = true;
    block.m_Masks = static_cast<CollisionMask*>(MEM_ALLOC_CLEAR(sizeof(CollisionMask)));
    block.m_Masks[0].size = 16;
    block.m_Masks[0].cells = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(16));
    for (int y = 0; y < 4; ++y) block.m_Masks[0].cells[y * 4] = 1;
    // Its solid column at x = 96 lies in the triangle; at x = 108 it does not.
    EXPECT_TRUE(s.CollisionSprite(At(100, 100), &block, {96, 104, 99, 107}, At(96, 104)));
    EXPECT_FALSE(s.CollisionSprite(At(100, 100), &block, {108, 104, 111, 107}, At(108, 104)));
    // Only the mask's empty cells in the triangle: no collision.
    EXPECT_FALSE(s.CollisionSprite(At(100, 100), &block, {87, 104, 90, 107}, At(87, 104)));

    // Skeletons collide where edges cross, not by containment.
    CSkeletonInstance other(sprite.Data());
    EXPECT_TRUE(s.CollisionSkeleton(At(100, 100), other, At(105, 105)));
    EXPECT_FALSE(s.CollisionSkeleton(At(100, 100), other, At(95, 105, 0, 0.1f)));
    EXPECT_FALSE(s.CollisionSkeleton(At(100, 100), other, At(150, 150)));
}

TEST_F(SkeletonInstanceTest, BoneMapsNeedABoneAndAMap) {
    CSkeletonInstance s(sprite.Data());
    EXPECT_FALSE(s.GetBoneData("arm", 12345));
    EXPECT_FALSE(s.GetBoneData("nothing", 0));
    EXPECT_FALSE(s.SetBoneState("arm", -1));
    EXPECT_EQ(s.GetAttachment("nothing"), "");
    s.SetAttachment("nothing", "red");
    s.SetAttachment("body", "nothing");
    EXPECT_EQ(s.GetAttachment("body"), "red") << "an unknown attachment changes nothing";
    s.ClearTrack(5);
    s.ClearTrack(0);
    EXPECT_EQ(s.GetAnimationName(0), "");
    EXPECT_EQ(s.GetAnimationName(-3), "");
}

}  // namespace
