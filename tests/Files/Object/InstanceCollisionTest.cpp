// Bounding boxes (rounding, mirroring, rotation, no sprite) and the
// collision tests of one instance: box edges, marked instances, the flat
// and cornered ellipse, segment clipping, instance pairs, and when the
// per-pixel and skeleton calls are asked.
#include "Files/Object/InstanceBBox.h"
#include "Files/Object/InstanceCollision.h"
#include "MotionFixture.h"

namespace {

using motiontest::Fakes;
using motiontest::MotionTest;
using InstanceBBox = MotionTest;
using InstanceCollision = MotionTest;

std::string Box(CInstance* i) {
    CollisionBox b = Instance_GetBBox(i);
    return std::to_string(b.left) + "," + std::to_string(b.top) + "," + std::to_string(b.right) + "," +
           std::to_string(b.bottom);
}

TEST_F(InstanceBBox, RoundingMirroringRotationAndNoSprite) {
    AddSprite(0, {0, 0, 31, 31}, 16, 16);
    AddSprite(1, {0, 0, 63, 15}, 0, 0);
    AddSprite(2, {2, 3, 5, 9}, 0, 0, true);
    struct Case {
        int32_t sprite, mask;
        float x, y, xscale, yscale, angle;
        const char* box;
    };
    const Case cases[] = {
        // 84.5 rounds to the even 84.
        {0, -1, 100.5f, 50, 1, 1, 0, "84,34,115,65"},
        {0, -1, 100.5f, 50, -1, 1, 0, "84,34,115,65"},
        {0, -1, 100, 50, 2, 0.5f, 0, "68,42,131,57"},
        {0, -1, 100, 50, 1, 1, 90, "84,34,115,65"},
        // A wide sprite turned a quarter counter-clockwise points up.
        {1, -1, 100, 100, 1, 1, 90, "100,36,115,99"},
        {1, -1, 100, 100, 1, 1, 180, "36,84,99,99"},
        // The mask's box, not the sprite's.
        {0, 2, 10, 10, 1, 1, 0, "12,13,15,19"},
        // No sprite: the pixel under the position, truncated.
        {7, -1, 10.7f, 3.2f, 1, 1, 0, "10,3,10,3"},
        {7, -1, -10.7f, -3.2f, 1, 1, 0, "-10,-3,-10,-3"},
    };
    for (const Case& c : cases) {
        CInstance* i = Make(c.x, c.y);
        i->i_spriteindex = c.sprite;
        i->i_maskindex = c.mask;
        i->i_imagescalex = c.xscale;
        i->i_imagescaley = c.yscale;
        i->i_imageangle = c.angle;
        i->dirty = true;
        EXPECT_EQ(Box(i), c.box) << c.sprite << " at " << c.x << "," << c.y << " angle " << c.angle;
        EXPECT_FALSE(i->dirty);
        EXPECT_EQ(i->i_precise, c.mask == 2);
    }
}

TEST_F(InstanceBBox, RecomputedOnlyWhenDirty) {
    AddSprite(0, {0, 0, 9, 9}, 0, 0);
    CInstance* i = Make(10, 10);
    i->i_spriteindex = 0;
    EXPECT_EQ(Box(i), "10,10,19,19");
    i->i_x = 50;  // written behind the setter's back: no recompute
    EXPECT_EQ(Box(i), "10,10,19,19");
    i->SetPosition(20, 10);
    EXPECT_EQ(Box(i), "20,10,29,19");
    // Absurd positions and scales saturate instead of overflowing.
    i->SetPosition(3e38f, -3e38f);
    i->SetImageXScale(1e30f);
    Box(i);
}

TEST_F(InstanceCollision, PointAgainstTheBoxEdges) {
    AddSprite(0, {0, 0, 9, 9}, 0, 0);
    CInstance* i = Make(10, 20);
    i->i_spriteindex = 0;
    struct Case {
        float x, y;
        bool hit;
    };
    const Case cases[] = {{10, 20, true},    {19.99f, 29.99f, true}, {20, 25, false},
                          {9.99f, 25, false}, {15, 30, false},        {15, 19.99f, false}};
    for (const Case& c : cases) EXPECT_EQ(Instance_CollisionPoint(i, c.x, c.y, false), c.hit) << c.x << "," << c.y;
    Instance_SetMarked(i, true);
    EXPECT_FALSE(Instance_CollisionPoint(i, 10, 20, false));
}

TEST_F(InstanceCollision, WithoutASpriteOnlyTheBoxAnswers) {
    CInstance* i = Make(10.7f, 3.2f);
    EXPECT_TRUE(Instance_CollisionRectangle(i, 0, 0, 10, 3, false));
    EXPECT_FALSE(Instance_CollisionRectangle(i, 11, 0, 20, 3, false));
    EXPECT_FALSE(Instance_CollisionPoint(i, 10, 3, false));
    EXPECT_TRUE(Instance_CollisionLine(i, 0, 3, 20, 3, false));
    // A sprite with no frames is as good as none.
    AddSprite(0, {0, 0, 9, 9}, 0, 0, false, 0);
    i->i_spriteindex = 0;
    i->dirty = true;
    EXPECT_FALSE(Instance_CollisionPoint(i, 12, 5, false));
}

TEST_F(InstanceCollision, EllipsesFlatCorneredAndNarrow) {
    AddSprite(0, {0, 0, 9, 9}, 0, 0);
    CInstance* i = Make(10, 20);  // box 10..19 x 20..29
    i->i_spriteindex = 0;
    // The ellipse's box covers the instance's corner, the ellipse does not.
    EXPECT_TRUE(Instance_CollisionRectangle(i, 0, 0, 12, 22, false));
    EXPECT_FALSE(Instance_CollisionEllipse(i, 0, 0, 12, 22, false));
    EXPECT_TRUE(Instance_CollisionEllipse(i, 0, 0, 24, 44, false));
    // Centre in the box's columns: no corner test.
    EXPECT_TRUE(Instance_CollisionEllipse(i, 12, 0, 16, 22, false));
    // Flat: x1 and x2 round to one column, the rectangle answers.
    EXPECT_TRUE(Instance_CollisionEllipse(i, 9.6f, 0, 10.4f, 40, false));
    EXPECT_FALSE(Instance_CollisionEllipse(i, 9.4f, 0, 9.5f, 40, false));

    // Half sizes of 0 would divide by zero: the narrow ellipse fills its
    // columns.
    EXPECT_TRUE(Bbox_EllipseContainsPoint({5, 0, 6, 10}, 5, 5));
    EXPECT_TRUE(Bbox_EllipseContainsPoint({5, 0, 6, 10}, 6, 0));
    EXPECT_FALSE(Bbox_EllipseContainsPoint({5, 0, 6, 10}, 7, 5));
    EXPECT_FALSE(Bbox_EllipseContainsPoint({5, 0, 6, 10}, 5, 11));
    EXPECT_TRUE(Bbox_EllipseContainsPoint({5, 5, 5, 5}, 5, 5));
    EXPECT_TRUE(Bbox_EllipseContainsPoint({0, 0, 10, 10}, 10, 5));
    EXPECT_FALSE(Bbox_EllipseContainsPoint({0, 0, 10, 10}, 9, 9));
    EXPECT_FALSE(Bbox_EllipseContainsPoint({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, INT32_MIN, INT32_MIN));
}

TEST_F(InstanceCollision, LinesAreClippedToTheBoxColumns) {
    AddSprite(0, {0, 0, 9, 100}, 0, 0);
    CInstance* tall = Make(10, 0);  // box 10..19 x 0..100
    tall->i_spriteindex = 0;
    EXPECT_TRUE(Instance_CollisionLine(tall, 50, 0, 0, 10, false));

    AddSprite(1, {0, 0, 9, 9}, 0, 0, true);
    CInstance* i = Make(10, 20);  // box 10..19 x 20..29, precise
    i->i_spriteindex = 1;
    // Its bounding rectangle covers the box; the segment passes above it.
    EXPECT_FALSE(Instance_CollisionLine(i, 0, 25, 15, 0, false));
    EXPECT_TRUE(Instance_CollisionLine(i, 0, 0, 30, 40, false));
    // The mask sees the clipped, rounded segment.
    Fakes().pixelAnswer = true;
    EXPECT_TRUE(Instance_CollisionLine(i, 30, 40, 0, 0, true));
    EXPECT_EQ(Fakes().calls, "line 10,13,20,27;");
}

TEST_F(InstanceCollision, InstancePairs) {
    AddSprite(0, {0, 0, 9, 9}, 0, 0);
    CInstance* a = Make(0, 0);
    CInstance* b = Make(9, 9);   // shares the corner pixel 9,9
    CInstance* c = Make(10, 0);  // adjacent: starts after a's right edge
    for (CInstance* i : {a, b, c}) i->i_spriteindex = 0;
    EXPECT_TRUE(Instance_CollisionInstance(a, b, true));
    EXPECT_TRUE(Instance_CollisionInstance(b, a, false));
    EXPECT_FALSE(Instance_CollisionInstance(a, c, false));
    EXPECT_FALSE(Instance_CollisionInstance(a, a, false));
    EXPECT_FALSE(Instance_CollisionInstance(a, nullptr, false));
    Instance_SetMarked(b, true);
    EXPECT_FALSE(Instance_CollisionInstance(a, b, false));
    EXPECT_EQ(Fakes().calls, "");
}

TEST_F(InstanceCollision, PerPixelTestsRunOnlyWhenAskedAndAvailable) {
    AddSprite(0, {0, 0, 9, 9}, 0, 0);
    AddSprite(1, {0, 0, 9, 9}, 0, 0, true);
    CInstance* plain = Make(0, 0);
    CInstance* masked = Make(5.5f, 4.5f);
    plain->i_spriteindex = 0;
    masked->i_spriteindex = 1;

    // One precise sprite is enough for the pair test.
    EXPECT_FALSE(Instance_CollisionInstance(plain, masked, true));
    EXPECT_EQ(Fakes().calls, "precise 0,1;");
    Fakes().calls.clear();
    EXPECT_TRUE(Instance_CollisionInstance(plain, masked, false));
    EXPECT_TRUE(Instance_CollisionPoint(plain, 3, 3, true));
    EXPECT_EQ(Fakes().calls, "");

    // Positions reach the mask rounded halves to even.
    EXPECT_FALSE(Instance_CollisionPoint(masked, 8.5f, 7.5f, true));
    EXPECT_EQ(Fakes().calls, "point 1 at 6,4 8,8;");
    Fakes().calls.clear();
    EXPECT_FALSE(Instance_CollisionRectangle(masked, 9.5f, 9.5f, 6.5f, 6.5f, true));
    EXPECT_EQ(Fakes().calls, "rect 6,6,10,10;");
    Fakes().calls.clear();
    EXPECT_FALSE(Instance_CollisionEllipse(masked, 0, 0, 20, 20, true));
    EXPECT_EQ(Fakes().calls, "ellipse;");

    // Before masks exist the boxes answer.
    CollisionSprite_Install(&motiontest::kBoxOnlyServices);
    EXPECT_TRUE(Instance_CollisionInstance(plain, masked, true));
    EXPECT_TRUE(Instance_CollisionPoint(masked, 8, 8, true));
    EXPECT_TRUE(Instance_CollisionLine(masked, 0, 0, 20, 20, true));
}

// A skeleton whose posed box is fixed, with its calls logged.
bool SkeletonBox(CSkeletonInstance*, CollisionBox* out, const SkeletonPose&) {
    *out = {100, 100, 109, 109};
    return true;
}
bool SkeletonPoint(CSkeletonInstance*, const SkeletonPose& pose, float px, float py) {
    Fakes().calls += "skeleton point " + std::to_string(pose.x) + " " + std::to_string(px) + "," +
                     std::to_string(py) + ";";
    return true;
}
bool SkeletonSprite(CSkeletonInstance*, const SkeletonPose&, int32_t other, const CollisionBox&,
                    const SkeletonPose&) {
    Fakes().calls += "skeleton sprite " + std::to_string(other) + ";";
    return false;
}

TEST_F(InstanceCollision, SkeletonsGiveTheBoxAndTheTests) {
    static const CollisionSkeletonServices skeletons = {SkeletonBox, SkeletonPoint,  nullptr, nullptr,
                                                        nullptr,     nullptr,        SkeletonSprite,
                                                        nullptr};  // the instance's stored skeleton
    CollisionSkeleton_Install(&skeletons);
    AddSprite(0, {0, 0, 9, 9}, 0, 0);
    AddSprite(3, {0, 0, 9, 9}, 0, 0, true);
    CInstance* boned = Make(0.25f, 0);
    boned->i_spriteindex = 3;
    // Only its address is used: the fake skeleton never reads it.
    boned->skeletonInstance = reinterpret_cast<CSkeletonInstance*>(boned);
    CInstance* other = Make(105, 105);
    other->i_spriteindex = 0;

    EXPECT_TRUE(Instance_CollisionPoint(boned, 100.5f, 101, true));
    EXPECT_TRUE(boned->i_precise);
    EXPECT_EQ(Box(boned), "100,100,109,109");
    EXPECT_EQ(Fakes().calls, "skeleton point 0.250000 100.500000,101.000000;");
    Fakes().calls.clear();
    // Either side may hold the skeleton.
    EXPECT_FALSE(Instance_CollisionInstance(other, boned, true));
    EXPECT_EQ(Fakes().calls, "skeleton sprite 0;");
    EXPECT_TRUE(Instance_CollisionInstance(other, boned, false));
    boned->skeletonInstance = nullptr;
}

}  // namespace
