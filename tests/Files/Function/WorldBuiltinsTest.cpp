// The world builtins' own rules, called through the builtin table on
// objects and a room made by the test: parents changed and objects deleted
// while they have instances, random placement in a room no wider than the
// box, room definition edits, and the steppers' angle rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Function/Function_Movement.h"
#include "Files/Function/Function_ObjectSpriteBoxes.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Function/Function_ResourceSounds.h"
#include "Files/Motion/MotionSteppers.h"
#include "Files/Object/CollisionSprite.h"
#include "Files/Object/EventLists.h"
#include "Files/Object/Object.h"
#include "Files/Object/QBObjectBase.h"
#include "Files/Path/PathTable.h"
#include "Files/Run/GameCommandsSearch.h"
#include "Files/Room/Layer.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Variable/VariableList.h"
#include "Platform/MemoryManager.h"
#include "support/BlockRoom.h"
#include "support/BuiltinCall.h"

namespace {

class WorldBuiltins : public testing::Test {
protected:
    // Registered once per process, outside every test's block count.
    static void SetUpTestSuite() {
        if (FindBuiltin("object_set_parent")) return;
        RegisterMovementFunctions();
        RegisterMotionPlanningFunctions();
        RegisterInstanceFunctions();
        RegisterObjectFunctions();
        RegisterRoomResourceFunctions();
        RegisterSoundResourceFunctions();
    }

    void SetUp() override {
        g_Headless = true;
        ScriptError_SetExitHook([](int) {});
        Object_InitTable();
        for (int k = 0; k < 4; ++k) Object_Add();
        m_room = BlockRoom_Enter();
    }
    void TearDown() override {
        BlockRoom_LeaveWithObjects(m_room);
        ScriptError_SetExitHook(nullptr);
        Motion_PotentialSettings(30, 10, 3, true);
        TakeError();
    }

    static std::string TakeError() {
        std::string text = g_LastError && g_LastError->text ? g_LastError->text : "";
        g_LastError = RefString_ReleaseOrNull(g_LastError);
        g_ErrorTerminating = false;
        return text;
    }

    // Calls a builtin with real arguments (strings where given as text).
    double Call(const char* name, const std::vector<double>& args, CInstance* self = nullptr) {
        V result = CallBuiltin(name, std::vector<V>(args.begin(), args.end()), self);
        return result.Kind() == VALUE_REAL ? result.v.val.real : NAN;
    }

    // The instances an object's all-instances list holds.
    static std::vector<CInstance*> AllOf(int32_t object) {
        std::vector<CInstance*> list;
        for (auto* n = ObjectTable_Find(object)->allInstances.First(); n; n = n->next) list.push_back(n->item);
        return list;
    }

    CRoom* m_room = nullptr;
};

// Objects 0 <- 1 <- 2: 2's instance is listed under 2, 1 and 0. Moving 1
// under 3 takes it out of 0's list and into 3's; removing the parent takes
// it out of 3's. Deleting 1 leaves it in no list above 1.
TEST_F(WorldBuiltins, ParentChangesKeepEveryAllInstancesListTrue) {
    Call("object_set_parent", {1, 0});
    Call("object_set_parent", {2, 1});
    CInstance* child = m_room->CreateInstance(0, 0, 2);
    CInstance* middle = m_room->CreateInstance(0, 0, 1);
    EXPECT_EQ(AllOf(0), (std::vector<CInstance*>{child, middle}));
    EXPECT_EQ(Call("object_is_ancestor", {2, 0}), 1);
    EXPECT_EQ(Call("object_is_ancestor", {0, 2}), 0);
    EXPECT_EQ(Call("object_is_ancestor", {3, -1}), 1);

    Call("object_set_parent", {0, 2});
    EXPECT_NE(TakeError().find("Creating a cycle in the parent relation."), std::string::npos);
    Call("object_set_parent", {1, 9});
    EXPECT_NE(TakeError().find("Setting a non-existing parent."), std::string::npos);
    Call("object_set_parent", {1, 1});
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(Call("object_get_parent", {1}), 0);

    Call("object_set_parent", {1, 3});
    EXPECT_TRUE(AllOf(0).empty());
    EXPECT_EQ(AllOf(3), (std::vector<CInstance*>{child, middle}));
    EXPECT_EQ(Call("object_is_ancestor", {2, 3}), 1);
    Call("object_set_parent", {1, -1});
    EXPECT_TRUE(AllOf(3).empty());
    EXPECT_EQ(Call("object_get_parent", {1}), -1);
    // A new instance follows the new chain only.
    CInstance* later = m_room->CreateInstance(0, 0, 2);
    EXPECT_TRUE(AllOf(3).empty());
    EXPECT_EQ(AllOf(1).size(), 3u);

    // Deleting the middle object: nothing above it keeps its descendants.
    Call("object_set_parent", {1, 0});
    EXPECT_EQ(AllOf(0).size(), 3u);
    Call("object_delete", {1});
    EXPECT_TRUE(AllOf(0).empty());
    EXPECT_EQ(middle->object, nullptr);
    // Destroying the instances afterwards touches no freed list node.
    Instance_Mark(child);
    Instance_Mark(later);
    m_room->RemoveMarkedInstances();
    EXPECT_EQ(Call("object_delete", {1}), 0);
    EXPECT_NE(TakeError().find("Trying to delete non-existing object."), std::string::npos);
}

TEST_F(WorldBuiltins, ObjectGettersAnswerDefaultsForMissingObjects) {
    struct Case {
        const char* name;
        double missing;
    } cases[] = {{"object_get_sprite", -1}, {"object_get_solid", 0},  {"object_get_visible", 0},
                 {"object_get_depth", -1},  {"object_get_mask", -1}, {"object_get_parent", -1},
                 {"object_get_persistent", 0}, {"object_get_physics", 0}};
    for (const Case& c : cases) EXPECT_EQ(Call(c.name, {42}), c.missing) << c.name;
    Call("object_set_solid", {2, 1});
    Call("object_set_depth", {2, -7});
    EXPECT_EQ(Call("object_get_solid", {2}), 1);
    EXPECT_EQ(Call("object_get_depth", {2}), -7);
    EXPECT_EQ(m_room->CreateInstance(0, 0, 2)->i_depth, -7);
}

// A box one pixel wider than the room leaves no span to draw from: the
// only place tried is the edge, and nothing divides by zero.
TEST_F(WorldBuiltins, ASpriteChangeMarksTheBoxesOfInstancesShowingIt) {
    CInstance* shown = m_room->CreateInstance(0, 0, 0);
    CInstance* asleep = m_room->CreateInstance(0, 0, 0);
    CInstance* masked = m_room->CreateInstance(0, 0, 0);
    CInstance* other = m_room->CreateInstance(0, 0, 0);
    shown->i_spriteindex = 0;
    asleep->i_spriteindex = 0;
    m_room->active.Remove(asleep);
    m_room->deactivated.Append(asleep);
    Instance_SetDeactivated(asleep, true);
    masked->i_maskindex = 0;
    for (CInstance* i : {shown, asleep, masked, other}) i->dirty = false;
    Sprite_MarkInstancesBBoxDirty(0);
    EXPECT_TRUE(shown->dirty);
    EXPECT_TRUE(asleep->dirty);
    EXPECT_FALSE(masked->dirty);
    EXPECT_FALSE(other->dirty);
}

TEST_F(WorldBuiltins, MoveRandomPlacesInsideTheRoomAndOnTheSnapGrid) {
    ObjectTable_Find(0)->spriteIndex = 0;
    CInstance* self = m_room->CreateInstance(3, 4, 0);
    m_room->width = 9;
    m_room->height = 200;
    Random_SetSeed(7);
    for (int k = 0; k < 20; ++k) {
        Call("move_random", {0, 16}, self);
        EXPECT_EQ(self->i_x, 0);
        EXPECT_EQ(std::fmod(self->i_y, 16.0f), 0);
        EXPECT_LE(self->i_y + 9, 200);
    }
    // Every place taken by a solid wall: the instance stays.
    m_room->width = 10;
    m_room->height = 10;
    ObjectTable_Find(1)->spriteIndex = 0;
    ObjectTable_Find(1)->flags |= OBJECT_FLAG_SOLID;
    m_room->CreateInstance(0, 0, 1);
    self->SetPosition(55, 66);
    Call("move_random", {0, 0}, self);
    EXPECT_EQ(self->i_x, 55);
    EXPECT_EQ(self->i_y, 66);
}

TEST_F(WorldBuiltins, PlaceSnappedAndWrapFollowTheirEdges) {
    CInstance* self = m_room->CreateInstance(32.0005f, 7, 0);
    EXPECT_EQ(Call("place_snapped", {16, 0}, self), 1);
    self->SetPosition(32.002f, 7);
    EXPECT_EQ(Call("place_snapped", {16, 0}, self), 0);
    m_room->width = 640;
    struct Case {
        float from, to;
    } wraps[] = {{-1, 639}, {641, 1}, {640, 640}, {0, 0}};
    for (const Case& c : wraps) {
        self->SetPosition(c.from, 7);
        Call("move_wrap", {1, 0, 0}, self);
        EXPECT_EQ(self->i_x, c.to) << c.from;
    }
}

TEST_F(WorldBuiltins, RoomEditsChangeTheTableRoomOnly) {
    int32_t room = Room_Add();
    CRoom* r = Room_Data(room);
    Call("room_instance_add", {double(room), 5, 5, 0});
    Call("room_instance_add", {double(room), 6, 6, 0});
    EXPECT_EQ(r->instanceDefCount, 2);
    Call("room_instance_clear", {double(room)});
    EXPECT_EQ(r->instanceDefCount, 0);
    EXPECT_EQ(Call("room_instance_add", {99, 5, 5, 0}), -1);

    // Alpha clamped into the colour's top byte.
    Room_SetBackgroundSizer([](int32_t b, int32_t& w, int32_t& h) { return b == 0 ? (w = h = 8, true) : false; });
    struct Case {
        double alpha;
        uint32_t colour;
    } tiles[] = {{0.5, 0x7FFFFFFF}, {3, 0xFFFFFFFF}, {-1, 0x00FFFFFF}, {NAN, 0x00FFFFFF}};
    for (const Case& c : tiles)
        Call("room_tile_add_ext", {double(room), 0, 0, 0, 8, 8, 0, 0, 0, 1, 1, c.alpha});
    ASSERT_EQ(r->tileDefCount, 4);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(r->tileDefs[k].colour, tiles[k].colour) << k;
    EXPECT_EQ(Call("room_tile_add", {99, 5, 0, 0, 8, 8, 0, 0, 0}), -1);
    EXPECT_NE(TakeError().find("Background does not exist."), std::string::npos);
    Room_SetBackgroundSizer(nullptr);

    for (double slot : {8.0, -1.0}) Call("room_set_background", {double(room), slot, 1, 0, 3, 0, 0, 0, 0, 0, 0, 1});
    Call("room_set_background", {double(room), 2, 1, 0, 3, 4, 5, 0, 1, 0, 0, 0.5});
    ASSERT_NE(r->backgrounds[2], nullptr);
    EXPECT_EQ(r->backgrounds[2]->index, 3);
    EXPECT_EQ(r->backgrounds[2]->alpha, 0.5f);
    EXPECT_FALSE(r->backgrounds[2]->tileX);
}

// A barrier of solid blocks between the instance and its goal: the
// straight planner stops at it, the potential planner turns round it, and
// every point of its path is a free place. Both put the instance back.
TEST_F(WorldBuiltins, PotentialPathsTurnRoundABarrier) {
    Path_Init();
    ObjectTable_Find(0)->spriteIndex = 0;
    ObjectTable_Find(1)->spriteIndex = 0;
    ObjectTable_Find(1)->flags |= OBJECT_FLAG_SOLID;
    for (int y = -30; y <= 30; y += 10) m_room->CreateInstance(40, float(y), 1);
    CInstance* self = m_room->CreateInstance(0, 0, 0);
    int32_t path = Path_Add();
    EXPECT_EQ(Call("mp_linear_path", {double(path), 100, 0, 4, 0}, self), 0);
    EXPECT_EQ(Call("mp_potential_path", {double(path), 100, 0, 4, 4, 0}, self), 1);
    CPath* p = Path_Data(path);
    ASSERT_GT(p->GetPointCount(), 2);
    for (int32_t k = 0; k < p->GetPointCount(); ++k) {
        PathPoint point = p->GetControlPoint(k);
        EXPECT_TRUE(Command_PlaceFree(self, point.x, point.y)) << k << ": " << point.x << "," << point.y;
    }
    EXPECT_EQ(p->GetControlPoint(p->GetPointCount() - 1).x, 100);
    EXPECT_EQ(self->i_x, 0);
    EXPECT_EQ(self->i_y, 0);
    // A path too short for the detour fails and leaves the instance too.
    EXPECT_EQ(Call("mp_potential_path", {double(path), 100, 0, 4, 1, 0}, self), 0);
    EXPECT_EQ(self->i_x, 0);
    // Goals that are not numbers never start a walk.
    EXPECT_FALSE(Motion_PotentialPath(self, p, NAN, 0, 4, 4, INSTANCE_SPECIFIER_ALL, false));
    EXPECT_FALSE(Motion_LinearPath(self, p, 0, INFINITY, 4, INSTANCE_SPECIFIER_ALL, false));
    Call("mp_linear_path", {double(path + 1), 0, 0, 4, 0}, self);
    EXPECT_NE(TakeError().find("Trying to assign to a non-existing path."), std::string::npos);
    Path_FreeAll();
}

// One older sound (index 0) and one audio asset (index 5); the newer
// system on or off.
bool g_NewAudioOn = false;
int g_Deleted = 0;
const SoundResourceServices kSounds = {
    [] { return g_NewAudioOn; },
    [](int32_t i) { return i == 5; },
    [](int32_t i) -> const char* { return i == 5 ? "snd_audio" : nullptr; },
    [](int32_t i) { return i == 0 && g_Deleted == 0; },
    [](int32_t i) -> const char* { return i == 0 ? "snd_old" : nullptr; },
    [](int32_t i) { return i == 0 ? 3 : -1; },
    [](int32_t i) { return i == 0; },
    nullptr,
    nullptr,
    [](const char*, int32_t, bool) { return 7; },
    nullptr,
    [](int32_t) { return ++g_Deleted == 1; },
};

TEST_F(WorldBuiltins, SoundBuiltinsServeTheOlderTableAndOnlyLookUpTheNewer) {
    EXPECT_EQ(Call("sound_exists", {0}), 0);  // no audio subsystem: no sound
    SoundResource_Install(&kSounds);
    g_NewAudioOn = true;
    g_Deleted = 0;
    EXPECT_EQ(Call("sound_exists", {5}), 1);
    EXPECT_EQ(Call("sound_exists", {0}), 0);
    EXPECT_EQ(Call("sound_add", {0, 0, 0}), 0);
    EXPECT_EQ(Call("sound_delete", {3}), 0);
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(Call("sound_get_kind", {0}), 3);
    EXPECT_EQ(Call("sound_get_kind", {5}), -1);
    g_NewAudioOn = false;
    EXPECT_EQ(Call("sound_exists", {0}), 1);
    EXPECT_EQ(Call("sound_get_preload", {0}), 1);
    EXPECT_EQ(Call("sound_delete", {0}), 1);
    EXPECT_EQ(Call("sound_delete", {0}), 0);
    EXPECT_NE(TakeError().find("Trying to delete non-existing sound."), std::string::npos);
    SoundResource_Install(nullptr);
}

TEST_F(WorldBuiltins, StepperAnglesAndSettings) {
    struct Case {
        float a, b, difference;
    } cases[] = {{350, 10, 20}, {0, 180, 180}, {-90, 90, 180}, {720, 5, 5}, {1e30f, 0, -1}, {0, -1e30f, -1}};
    for (const Case& c : cases) {
        float d = Motion_AngleDifference(c.a, c.b);  // huge angles must still finish
        if (c.difference >= 0) EXPECT_FLOAT_EQ(d, c.difference) << c.a << " " << c.b;
        else EXPECT_TRUE(d >= 0 && d <= 180) << d;
    }
    EXPECT_FLOAT_EQ(Motion_PointDirection(0, 0, 0, 5), 270);
    EXPECT_FLOAT_EQ(Motion_PointDirection(0, 0, -5, 0), 180);
    EXPECT_FLOAT_EQ(Motion_PointDirection(0, 0, 5, -5), 45);
    Call("mp_potential_settings", {0, 0, 0, 0});
    PotentialSettings s = Motion_GetPotentialSettings();
    EXPECT_EQ(s.maxRotation, 1);
    EXPECT_EQ(s.rotateStep, 1);
    EXPECT_EQ(s.lookAhead, 1);
    EXPECT_FALSE(s.rotateOnSpot);
}

}  // namespace
