// The instance searches against the plain walks they stand for
// (support/SearchModel.h), over random worlds made and changed the way a
// stage changes them: objects with parents that change, box and precise
// sprites, masks, rotation and scale, instances without a sprite or with a
// skeleton, moving, made, destroyed, deactivated and activated, changed
// into other objects and given other depths, searched both in the middle
// of a stage and after its lists were brought up to date.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Files/Code/ScriptError.h"
#include "Files/Function/Function_Movement.h"
#include "Files/Function/Function_ObjectParent.h"
#include "Files/Object/CollisionSprite.h"
#include "Files/Object/Instance.h"
#include "Files/Object/InstanceBBox.h"
#include "Files/Object/Object.h"
#include "Files/Object/QBObjectBase.h"
#include "Files/Room/Layer.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/FrameLoop.h"
#include "Files/Run/GameCommandsInstances.h"
#include "Files/Run/GameCommandsSearch.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Variable/VariableList.h"
#include "Platform/MemoryManager.h"
#include "support/BuiltinCall.h"
#include "support/SearchModel.h"

namespace {

// Sprites: 0 a 16 x 16 box about its middle, 1 a precise 12 x 12 ring, 2 a
// precise 10 x 30 bar from its corner, 3 one pixel, 4 a wide 40 x 8 box,
// 5 a skeleton sprite (its box comes from the skeleton at each test).
bool ModelSprites(int32_t sprite, CollisionSpriteInfo* out) {
    switch (sprite) {
    case 0: *out = {{0, 0, 15, 15}, 8, 8, 16, 16, 1, false}; return true;
    case 1: *out = {{0, 0, 11, 11}, 6, 6, 12, 12, 2, true}; return true;
    case 2: *out = {{0, 0, 9, 29}, 0, 0, 10, 30, 1, true}; return true;
    case 3: *out = {{0, 0, 0, 0}, 0, 0, 1, 1, 1, false}; return true;
    case 4: *out = {{0, 0, 39, 7}, 20, 4, 40, 8, 1, false}; return true;
    case 5: *out = {{0, 0, 7, 7}, 4, 4, 8, 8, 1, true, true}; return true;
    default: return false;
    }
}
// Per-pixel answers that depend on the poses alone, as masks do.
bool ModelPixelPoint(int32_t, const CollisionPose& p, int32_t px, int32_t py) { return ((px * 3 + py * 5 + p.x) & 3) != 0; }
bool ModelPixelRectangle(int32_t, const CollisionPose& p, const CollisionBox& r) { return ((r.left + r.top + p.y) & 3) != 1; }
bool ModelPixelEllipse(int32_t, const CollisionPose& p, const CollisionBox& e) { return ((e.right + p.x) & 1) == 0; }
bool ModelPixelLine(int32_t, const CollisionPose& p, int32_t x1, int32_t y1, int32_t, int32_t) {
    return ((x1 + y1 + p.x) & 3) != 2;
}
bool ModelPixelPrecise(int32_t, const CollisionPose& p, int32_t, const CollisionPose& q) {
    return ((p.x * 7 + p.y * 13 + q.x * 3 + q.y) & 3) != 0;
}
const CollisionSpriteServices kModelSprites = {ModelSprites,      ModelPixelPoint, ModelPixelRectangle,
                                               ModelPixelEllipse, ModelPixelLine,  ModelPixelPrecise};

// The skeleton's box follows the pose: wider as the frame advances.
int32_t ModelWhole(float v) { return std::isnan(v) ? 0 : int32_t(std::clamp(std::floor(v), -1e6f, 1e6f)); }
bool ModelSkeletonBox(CSkeletonInstance*, CollisionBox* out, const SkeletonPose& pose) {
    int32_t x = ModelWhole(pose.x), y = ModelWhole(pose.y), w = 3 + ModelWhole(pose.frame) % 7;
    *out = {x - w, y - 2, x + w, y + 9};
    return true;
}
// Any address stands for a skeleton: the fake tests never read it.
char g_modelSkeleton;
CSkeletonInstance* ModelSkeleton(CInstance* i) {
    return i->i_spriteindex == 5 ? reinterpret_cast<CSkeletonInstance*>(&g_modelSkeleton) : nullptr;
}
const CollisionSkeletonServices kModelSkeletons = {ModelSkeletonBox, nullptr, nullptr, nullptr, nullptr,
                                              nullptr,     nullptr, ModelSkeleton};

constexpr int kModelObjects = 6;
constexpr float kModelWorld = 480;

class InstanceSearchModel : public testing::Test {
protected:
    void SetUp() override {
        g_Headless = true;
        ScriptError_SetExitHook([](int) {});
        Object_InitTable();
        for (int k = 0; k < kModelObjects; ++k) {
            CObject* o = ObjectTable_Find(Object_Add());
            o->spriteIndex = k % 5;
            o->depth = (k % 3) * 10;
            o->flags = OBJECT_FLAG_VISIBLE | (k % 2 ? OBJECT_FLAG_SOLID : 0);
        }
        Room_SetLastInstanceId(100000);
        CollisionSprite_Install(&kModelSprites);
        CollisionSkeleton_Install(&kModelSkeletons);
        RegisterMovementFunctions();
        m_room = MEM_NEW(CRoom);
        Room_SetCurrent(m_room);
    }
    void TearDown() override {
        Room_SetCurrent(nullptr);
        Layer_RemoveAll();
        MEM_DELETE(m_room);
        Instance_DeleteAll();
        Object_FreeAll();
        Function_FreeAll();
        CollisionSprite_Install(nullptr);
        CollisionSkeleton_Install(nullptr);
        VariableList_FreeNodePool();
        QBObjectBase_DrainPool();
        ScriptError_SetExitHook(nullptr);
    }

    float Coord() { return std::uniform_real_distribution<float>(-20, kModelWorld)(m_random); }
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    bool Chance(int percent) { return Pick(100) < percent; }

    // Every instance the room holds, in either list.
    std::vector<CInstance*> Everyone() {
        std::vector<CInstance*> all;
        for (CInstanceList* list : {&m_room->active, &m_room->deactivated})
            for (CInstance* i = list->head; i; i = i->next) all.push_back(i);
        return all;
    }

    void Make() {
        CInstance* i = m_room->CreateInstance(Coord(), Coord(), Pick(kModelObjects));
        Reshape(i);
    }

    void Reshape(CInstance* i) {
        static const float scales[] = {1, 1, -1, 2, 0.5f, -1.5f};
        static const float angles[] = {0, 0, 30, 45, 90, 137.5f, 200};
        if (Chance(30)) i->SetImageXScale(scales[Pick(6)]);
        if (Chance(30)) i->SetImageYScale(scales[Pick(6)]);
        if (Chance(25)) i->SetImageAngle(angles[Pick(7)]);
        if (Chance(10)) i->SetMaskIndex(Pick(7) - 2);  // -1 none, 5 a skeleton, 9 none such
        if (Chance(8)) i->SetSpriteIndex(Chance(50) ? 5 : Pick(8) - 1);
        if (Chance(20)) i->i_imageindex = float(Pick(9));
    }

    // One stage's worth of changes.
    void Change() {
        std::vector<CInstance*> all = Everyone();
        for (CInstance* i : all) {
            if (Chance(35)) {
                float dx = float(Pick(21) - 10), dy = float(Pick(21) - 10);
                i->SetPosition(i->i_x + dx * 0.75f, i->i_y + dy * 0.5f);
            }
            if (Chance(3)) i->SetPosition(Coord(), Coord());
            if (Chance(10)) Reshape(i);
        }
        for (int k = Pick(6); k > 0; --k) Make();
        // What a game can do: to a live instance, anything, though it was
        // activated in this stage and still waits in the deactivated list;
        // to a deactivated one, activate it.
        for (CInstance* i : all) {
            if (i->i_marked) continue;
            if (Chance(4)) ToggleActivation(i);
            if (i->i_deactivated) continue;
            if (Chance(3)) Command_InstanceDestroy(i);
            if (Chance(3)) Command_InstanceChange(i, Pick(kModelObjects), false);
            if (Chance(4)) NewDepth(i, float(Pick(5) * 10 - 20));
        }
        if (Chance(15)) Reparent();
    }

    // As the activation builtins do: the lists follow when the stage ends.
    void ToggleActivation(CInstance* i) {
        g_ActivationChangedInstances.AddUnique(i);
        Instance_SetDeactivated(i, !i->i_deactivated);
    }
    // As setting depth does: placed again when the stage ends.
    void NewDepth(CInstance* i, float depth) {
        i->i_depth = depth;
        g_DepthChangedInstances.AddUnique(i);
    }

    // As object_set_parent does: a new parent that is no descendant, or none.
    void Reparent() {
        int32_t child = Pick(kModelObjects), parent = Pick(kModelObjects + 1) - 1;
        if (parent == child || (parent >= 0 && ObjectTable_Find(parent)->HasAncestor(child))) parent = -1;
        Object_ReparentKeepingLists(child, parent);
    }

    // Brings the lists up to date, as the end of a stage does.
    void EndStage() {
        UpdateActiveLists();
        m_room->RemoveMarkedInstances();
    }

    int32_t ObjectArgument() {
        int r = Pick(10);
        if (r < 6) return Pick(kModelObjects);
        if (r == 6) return -3;
        if (r == 7) return 77;  // no such object
        std::vector<CInstance*> all = Everyone();
        return all.empty() || r == 8 ? 199999 : all[size_t(Pick(int(all.size())))]->i_id;
    }

    // A point near an instance (often on its position, for ties), anywhere,
    // or not a number.
    void Point(float& x, float& y) {
        std::vector<CInstance*> all = Everyone();
        if (!all.empty() && Chance(60)) {
            CInstance* i = all[size_t(Pick(int(all.size())))];
            x = i->i_x + (Chance(40) ? 0 : float(Pick(17) - 8));
            y = i->i_y + (Chance(40) ? 0 : float(Pick(17) - 8));
        } else {
            x = Coord();
            y = Coord();
        }
        if (Chance(1)) x = std::numeric_limits<float>::quiet_NaN();
        if (Chance(1)) y = std::numeric_limits<float>::infinity();
    }

    // One search of a random kind, by the runner and by the walk.
    void Search() {
        std::vector<CInstance*> all = Everyone();
        if (all.empty()) return;
        searchmodel::Query q;
        q.kind = Pick(searchmodel::kQueryKinds);
        q.self = all[size_t(Pick(int(all.size())))];
        q.other = all[size_t(Pick(int(all.size())))];
        q.object = ObjectArgument();
        Point(q.x, q.y);
        q.x2 = q.x + float(Pick(60) - 20);
        q.y2 = q.y + float(Pick(60) - 20);
        q.precise = Chance(50);
        q.notMe = Chance(50);
        searchmodel::Answers a = searchmodel::Ask(q);
        ++m_searches;
        m_answered += a.found;
        if (a.runner != a.walk) ADD_FAILURE() << searchmodel::Describe(q, a);
    }

    // position_destroy marks what the walk finds holding the point.
    void DestroyAtPoint() {
        float x, y;
        Point(x, y);
        std::vector<CInstance*> expected, marked, unmarked;
        for (CInstance* i = m_room->active.head; i; i = i->next)
            if (!i->i_deactivated && !i->destroying && Instance_CollisionPoint(i, x, y, true)) expected.push_back(i);
        for (CInstance* i : Everyone())
            if (!i->i_marked) unmarked.push_back(i);
        Command_PositionDestroy(x, y);
        for (CInstance* i : unmarked)
            if (i->i_marked) marked.push_back(i);
        EXPECT_EQ(marked, expected) << "position_destroy at " << x << "," << y;
    }

    // A room of its own for each world, with the objects' parents undone.
    void NewWorld(uint32_t seed) {
        m_random.seed(seed);
        Room_SetCurrent(nullptr);
        Layer_RemoveAll();
        MEM_DELETE(m_room);
        Instance_DeleteAll();
        for (int k = 0; k < kModelObjects; ++k) Object_ReparentKeepingLists(k, -1);
        m_room = MEM_NEW(CRoom);
        Room_SetCurrent(m_room);
        for (int k = 0; k < kModelObjects; ++k) {
            int32_t parent = Pick(kModelObjects + 2) - 2;
            if (parent >= k) parent = -1;  // parents come first: no cycles
            Object_ReparentKeepingLists(k, parent);
        }
    }

    std::mt19937 m_random;
    CRoom* m_room = nullptr;
    int m_searches = 0, m_answered = 0;
};

TEST_F(InstanceSearchModel, EverySearchAnswersAsTheWalkOverRandomWorlds) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        NewWorld(seed);
        for (int k = 0; k < 60 + int(seed) * 20; ++k) Make();
        for (int round = 0; round < 40; ++round) {
            Change();
            for (int q = 0; q < 30; ++q) Search();
            if (Chance(20)) DestroyAtPoint();
            if (Chance(60)) EndStage();
            for (int q = 0; q < 10; ++q) Search();
            if (HasFailure()) return;
        }
    }
    // Enough of the searches found something to tell answers apart.
    EXPECT_GT(m_answered, m_searches / 4) << m_answered << " of " << m_searches;
}

// instance_furthest over worlds several blocks of cells wide, where the
// instances stand on a lattice so that many lie equally far from a point
// on it, some beyond the grid's reach or at no number at all, some at a
// depth that is not a number; moved, made, destroyed, deactivated and
// given other depths and parents between the searches.
TEST_F(InstanceSearchModel, FurthestAnswersAsTheWalkOverWideWorldsWithTies) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    int searches = 0, tied = 0;
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        NewWorld(seed);
        // Steps of whole cells put instances on the corners of cells.
        const float step = seed % 2 ? float(seed) * 32 : float(seed * seed) * 37;
        auto lattice = [&] { return float(Pick(41) - 20) * step; };
        auto near = [&] { return lattice() + std::uniform_real_distribution<float>(-40, 40)(m_random); };
        auto place = [&](CInstance* i) {
            const int r = Pick(200);
            if (r == 0) i->SetPosition(Chance(50) ? 3e9f : -inf, lattice());
            else if (r == 1) i->SetPosition(lattice(), nan);
            else if (r < 60) i->SetPosition(near(), near());
            else i->SetPosition(lattice(), lattice());
        };
        for (int k = 0; k < 150 + int(seed) * 60; ++k) place(m_room->CreateInstance(0, 0, Pick(kModelObjects)));
        for (int round = 0; round < 30; ++round) {
            for (CInstance* i : Everyone()) {
                if (i->i_marked) continue;
                if (Chance(3)) ToggleActivation(i);
                if (i->i_deactivated) continue;
                if (Chance(15)) place(i);
                else if (Chance(15)) i->SetPosition(i->i_x + float(Pick(65) - 32), i->i_y + float(Pick(65) - 32));
                if (Chance(2)) Command_InstanceDestroy(i);
                if (Chance(4)) NewDepth(i, Chance(30) ? nan : float(Pick(5) * 10 - 20));
            }
            for (int k = Pick(8); k > 0; --k) place(m_room->CreateInstance(0, 0, Pick(kModelObjects)));
            if (Chance(20)) Reparent();
            if (Chance(50)) EndStage();
            std::vector<CInstance*> all = Everyone();
            for (int q = 0; q < 40 && !all.empty(); ++q) {
                const int32_t object = Chance(40) ? -3 : Pick(kModelObjects);
                float x = lattice(), y = lattice();
                if (Chance(30)) {
                    const CInstance* i = all[size_t(Pick(int(all.size())))];
                    x = i->i_x;
                    y = i->i_y;
                } else if (Chance(20)) {
                    x = near();
                    y = near();
                }
                CInstance* walk = searchmodel::Extreme(x, y, object, false);
                CInstance* runner = Command_InstanceFurthest(x, y, object);
                ++searches;
                // Another instance as far as the one found, so that the list's order decides.
                for (CInstance* i : all) {
                    if (!walk || i == walk || searchmodel::Skipped(i)) continue;
                    const float dx = x - i->i_x, dy = y - i->i_y, wx = x - walk->i_x, wy = y - walk->i_y;
                    if (dx * dx + dy * dy == wx * wx + wy * wy) {
                        ++tied;
                        break;
                    }
                }
                ASSERT_EQ(searchmodel::Name(runner), searchmodel::Name(walk))
                    << "instance_furthest at " << x << "," << y << " for " << object << ", seed " << seed;
            }
        }
    }
    // Ties enough to tell the list's order from another.
    EXPECT_GT(tied, searches / 10) << tied << " of " << searches;
}

// An instance placed at a depth that is not a number goes last, and those
// placed after it follow it whatever their depth: of two instances equally
// far, the one first in the list wins, though its depth says nothing of
// that. Each of the two stands on either side of the point in turn.
TEST_F(InstanceSearchModel, FurthestTieWithADepthThatIsNotANumberGoesByTheList) {
    for (const float side : {100.0f, -100.0f}) {
        NewWorld(1);
        for (int k = 0; k < 30; ++k) m_room->CreateInstance(float(k % 5), float(k / 5), 0);
        CInstance* first = m_room->CreateInstance(side, 0, 0);
        NewDepth(first, std::numeric_limits<float>::quiet_NaN());
        EndStage();
        CInstance* second = m_room->CreateInstance(-side, 0, 0);
        ASSERT_EQ(m_room->active.tail, second);
        EXPECT_EQ(Command_InstanceFurthest(0, 0, -3), first) << "side " << side;
        EXPECT_EQ(searchmodel::Extreme(0, 0, -3, false), first) << "side " << side;
    }
}

}  // namespace
