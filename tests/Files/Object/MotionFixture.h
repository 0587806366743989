// Bare instances (no package, no object) with a small fake sprite table
// behind the collision-sprite calls, and paths made in the path table.
// Everything made is released at the end of each test.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Files/Object/CollisionSprite.h"
#include "Files/Object/Instance.h"
#include "Files/Object/QBObjectBase.h"
#include "Files/Path/PathTable.h"
#include "Files/Variable/VariableList.h"
#include "Platform/MemoryManager.h"

namespace motiontest {

// The fake sprites and a log of the per-pixel calls made ("point 12,5;").
struct FakeSprites {
    std::map<int32_t, CollisionSpriteInfo> sprites;
    std::string calls;
    bool pixelAnswer = false;
};
inline FakeSprites& Fakes() {
    static FakeSprites fakes;
    return fakes;
}

inline bool FakeInfo(int32_t sprite, CollisionSpriteInfo* out) {
    auto found = Fakes().sprites.find(sprite);
    if (found == Fakes().sprites.end()) return false;
    *out = found->second;
    return true;
}
inline bool FakePoint(int32_t sprite, const CollisionPose& pose, int32_t px, int32_t py) {
    Fakes().calls += "point " + std::to_string(sprite) + " at " + std::to_string(pose.x) + "," +
                     std::to_string(pose.y) + " " + std::to_string(px) + "," + std::to_string(py) + ";";
    return Fakes().pixelAnswer;
}
inline bool FakeRectangle(int32_t, const CollisionPose&, const CollisionBox& r) {
    Fakes().calls += "rect " + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
                     "," + std::to_string(r.bottom) + ";";
    return Fakes().pixelAnswer;
}
inline bool FakeEllipse(int32_t, const CollisionPose&, const CollisionBox&) {
    Fakes().calls += "ellipse;";
    return Fakes().pixelAnswer;
}
inline bool FakeLine(int32_t, const CollisionPose&, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Fakes().calls += "line " + std::to_string(x1) + "," + std::to_string(y1) + "," + std::to_string(x2) + "," +
                     std::to_string(y2) + ";";
    return Fakes().pixelAnswer;
}
inline bool FakePrecise(int32_t sprite, const CollisionPose&, int32_t other, const CollisionPose&) {
    Fakes().calls += "precise " + std::to_string(sprite) + "," + std::to_string(other) + ";";
    return Fakes().pixelAnswer;
}

inline const CollisionSpriteServices kFakeServices = {FakeInfo, FakePoint, FakeRectangle, FakeEllipse, FakeLine,
                                                      FakePrecise};
// Sprite data without any per-pixel call, as before masks exist.
inline const CollisionSpriteServices kBoxOnlyServices = {FakeInfo, nullptr, nullptr, nullptr, nullptr, nullptr};

class MotionTest : public testing::Test {
protected:
    void SetUp() override {
        Fakes() = FakeSprites{};
        CollisionSprite_Install(&kFakeServices);
        Path_Init();
    }
    void TearDown() override {
        for (CInstance* i : m_made) QBObjectBase_Free(i);
        m_made.clear();
        CollisionSprite_Install(nullptr);
        CollisionSkeleton_Install(nullptr);
        Path_FreeAll();
        VariableList_FreeNodePool();
        QBObjectBase_DrainPool();
    }

    CInstance* Make(float x = 0, float y = 0) {
        CInstance* i = MEM_NEW(CInstance, x, y, 100001 + int32_t(m_made.size()), -1, false);
        m_made.push_back(i);
        return i;
    }

    // A sprite whose box is the given pixels with that origin.
    static void AddSprite(int32_t index, CollisionBox box, int32_t ox, int32_t oy, bool precise = false,
                          int32_t frames = 1) {
        Fakes().sprites[index] = {box, ox, oy, box.right + 1, box.bottom + 1, frames, precise};
    }

    // A path through the points (speed 100 each), straight and open.
    static int32_t AddPath(std::initializer_list<PathPoint> points) {
        int32_t index = Path_Add();
        CPath* path = Path_Data(index);
        path->SetClosed(false);
        for (const PathPoint& p : points) path->AddPoint(p.x, p.y, p.speed);
        return index;
    }

    std::vector<CInstance*> m_made;
};

}  // namespace motiontest
