// Random worlds played in the runner: objects with parents and collision
// events between them, box and precise sprites, masks, instances placed
// with rotation and scale, moving and wrapping round the room. Their
// collision events destroy (one, or all at a point), make, move, turn,
// deactivate, activate and change instances and change a parent; their
// destroy events make and move instances. The searches every instance
// makes in its step and in its collision events answer as the walks over
// the lists do, whatever the events did to the lists; the collision stage
// and position_destroy, played again by the walks (support/SearchModel.h),
// run the same events in the same order with the same other, and the games
// go the same way.
#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "Files/Code/Function.h"
#include "Files/IO/SaveArea.h"
#include "Files/Object/EventLists.h"
#include "Files/Object/InstanceMotion.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Variable/BuiltinVariable.h"
#include "support/GameRunFixture.h"
#include "support/SearchModel.h"

namespace gamerun {
namespace {

// What the test builtins keep between their calls.
struct CollisionWorldState {
    bool walkCollides = false;  // the collision stage by the walk, in the end step
    int32_t hiddenPairs = 0;    // the pairs the runner's own stage did not see
    std::mt19937 random;
    uint32_t hits = 0;
    int searches = 0, found = 0;
    int wokenChanged = 0;  // instances given a new depth or object while waiting to be activated
    std::string mismatch;  // the first
};
CollisionWorldState& WorldRun() {
    static CollisionWorldState state;
    return state;
}

std::vector<CInstance*> WorldInstances() {
    std::vector<CInstance*> all;
    if (!g_CurrentRoom) return all;
    for (CInstanceList* list : {&g_CurrentRoom->active, &g_CurrentRoom->deactivated})
        for (CInstance* i = list->head; i; i = i->next) all.push_back(i);
    return all;
}

int WorldPick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(WorldRun().random); }

// A few searches by self, by the runner and by the walk.
void WorldSearches(CInstance* self, CInstance* other, int count) {
    CollisionWorldState& w = WorldRun();
    std::vector<CInstance*> all = WorldInstances();
    for (int k = 0; k < count && !all.empty(); ++k) {
        searchmodel::Query q;
        q.kind = WorldPick(searchmodel::kQueryKinds);
        q.self = self;
        q.other = other;
        CInstance* near = all[size_t(WorldPick(int(all.size())))];
        const int choice = WorldPick(10);
        q.object = choice < 6 ? choice : choice == 6 ? -3 : choice == 7 ? near->i_id : choice == 8 ? other->i_id : 99;
        q.x = near->i_x + float(WorldPick(3) == 0 ? 0 : WorldPick(21) - 10);
        q.y = near->i_y + float(WorldPick(3) == 0 ? 0 : WorldPick(21) - 10);
        q.x2 = q.x + float(WorldPick(50) - 10);
        q.y2 = q.y + float(WorldPick(50) - 10);
        q.precise = WorldPick(2) == 0;
        q.notMe = WorldPick(2) == 0;
        searchmodel::Answers a = searchmodel::Ask(q);
        ++w.searches;
        w.found += a.found;
        if (a.runner != a.walk && w.mismatch.empty()) w.mismatch = searchmodel::Describe(q, a);
    }
}

void WorldInit(RValue&, CInstance* self, CInstance*, int, RValue*) {
    Instance_SetHSpeed(self, float(self->i_id % 9 - 4) * 0.7f);
    Instance_SetVSpeed(self, float(self->i_id % 7 - 3) * 0.55f);
}

void WorldTick(RValue&, CInstance* self, CInstance*, int, RValue*) { WorldSearches(self, self, 2); }

void WorldSetDepth(CInstance* i, double depth) {
    RValue v;
    RValue_InitReal(&v, depth);
    BuiltinVariable_Write(BuiltinVariable_Find("depth"), i, ARRAY_INDEX_NONE, &v);
}

// A collision event: logged, searched from, and acted on, by turns.
void WorldHit(RValue&, CInstance* self, CInstance* other, int, RValue*) {
    CollisionWorldState& w = WorldRun();
    Log() += std::to_string(self->i_id) + ":" + std::to_string(other->i_id) + ";";
    WorldSearches(self, other, 2);
    const int objectA = Object_Find("obj_a"), objectC = Object_Find("obj_c");
    switch (++w.hits % 13) {
    case 0: CallBuiltin("instance_destroy", {}, other, self); break;
    case 2: self->SetPosition(self->i_x + 9, self->i_y); break;
    case 4:
        if (WorldInstances().size() < 150) CallBuiltin("instance_create", {V(self->i_x), V(self->i_y), V(objectA)}, self, other);
        break;
    case 3: {
        // obj_d's parent goes round obj_b, obj_c and none: the pairs are made anew.
        static const char* const parents[] = {"obj_c", "obj_a", "obj_b"};
        const int32_t parent = w.hits % 3 == 1 ? -1 : Object_Find(parents[w.hits % 3]);
        CallBuiltin("object_set_parent", {V(Object_Find("obj_d")), V(parent)}, self, other);
        break;
    }
    case 5: CallBuiltin("instance_deactivate_object", {V(other->i_id)}, self, other); break;
    case 9: {
        CallBuiltin("instance_activate_all", {}, self, other);
        // The woken wait in the deactivated list until the stage ends; the
        // first of them takes a new depth or object at once.
        CInstance* woken = g_CurrentRoom ? g_CurrentRoom->deactivated.head : nullptr;
        while (woken && woken->i_deactivated) woken = woken->next;
        if (!woken) break;
        if (w.hits % 2) WorldSetDepth(woken, double(int(w.hits % 7) * 10 - 30));
        else CallBuiltin("instance_change", {V(woken->i_objindex == objectA ? objectC : objectA), V(1)}, woken, self);
        ++w.wokenChanged;
        break;
    }
    case 7: CallBuiltin("instance_change", {V(self->i_objindex == objectA ? objectC : objectA), V(1)}, self, other); break;
    case 8: WorldSetDepth(self, double(int(w.hits % 5) * 10 - 20)); break;
    case 10: other->SetPosition(other->i_x, other->i_y + 7); break;
    case 11: self->SetImageAngle(self->i_imageangle + 30); break;
    case 12: CallBuiltin("instance_destroy", {}, self, other); break;
    case 6: {
        // Everything at the point between the two goes, by the runner or by
        // the walk; each destroy event may put more there.
        const float x = (self->i_x + other->i_x) / 2, y = (self->i_y + other->i_y) / 2;
        if (w.walkCollides) searchmodel::PositionDestroy(x, y);
        else CallBuiltin("position_destroy", {V(x), V(y)}, self, other);
        break;
    }
    default: break;
    }
    WorldSearches(self, other, 2);
}

// A destroy event: logged; by turns it makes an instance where it stood,
// or brings another there.
void WorldGone(RValue&, CInstance* self, CInstance* other, int, RValue*) {
    CollisionWorldState& w = WorldRun();
    Log() += "x" + std::to_string(self->i_id) + ";";
    if (++w.hits % 3 == 0 && WorldInstances().size() < 150)
        CallBuiltin("instance_create", {V(self->i_x), V(self->i_y), V(Object_Find("obj_b"))}, self, other);
    else if (w.hits % 3 == 1 && g_CurrentRoom && g_CurrentRoom->active.tail)
        g_CurrentRoom->active.tail->SetPosition(self->i_x, self->i_y);
}

// The driver: the deactivated come back now and then. In the walk's run
// the runner's stage finds no pairs (only collision events change them),
// and the walk plays the stage here, at the head of the end step.
void WorldBegin(RValue&, CInstance* self, CInstance* other, int, RValue*) {
    CollisionWorldState& w = WorldRun();
    if (++w.hits % 5 == 0) CallBuiltin("instance_activate_all", {}, self, other);
    if (w.walkCollides) std::swap(w.hiddenPairs, g_CollisionPairs.count);
}
void WorldFinish(RValue&, CInstance*, CInstance*, int, RValue*) {
    CollisionWorldState& w = WorldRun();
    if (!w.walkCollides) return;
    std::swap(w.hiddenPairs, g_CollisionPairs.count);
    searchmodel::CollisionStage();
}

const char* kWorldCode = R"(.code init
    call.i t_init 0
    popz.v
    exit.i
.code tick
    call.i t_tick 0
    popz.v
    push.e 0
    conv.i.v
    push.e 1
    conv.i.v
    push.e 1
    conv.i.v
    call.i move_wrap 3
    popz.v
    exit.i
.code hit
    call.i t_hit 0
    popz.v
    exit.i
.code gone
    call.i t_gone 0
    popz.v
    exit.i
.code begin
    call.i t_begin 0
    popz.v
    exit.i
.code finish
    call.i t_finish 0
    popz.v
    exit.i
)";

// Objects: a (a box) collides with its kind; b (a precise ring) is an a;
// c (a precise diagonal with a bar's mask, solid) collides with every b;
// d (a bar, turned) is a b; e has no sprite; the driver comes first.
const char* kWorldObjects = R"([sprite spr_box]
size = 16 16
origin = 8 8
bbox = 0 0 15 15
frames = -1
[sprite spr_ring]
size = 12 12
origin = 6 6
bbox = 0 0 11 11
precise = 1
frames = -1
mask = "############" "#..........#" "#..........#" "#..........#" "#..........#" "#..........#" "#..........#" "#..........#" "#..........#" "#..........#" "#..........#" "############"
[sprite spr_diag]
size = 10 10
bbox = 0 0 9 9
precise = 1
frames = -1
mask = "#........." ".#........" "..#......." "...#......" "....#....." ".....#...." "......#..." ".......#.." "........#." ".........#"
[sprite spr_bar]
size = 6 24
origin = 3 12
bbox = 0 0 5 23
frames = -1
[object obj_a]
sprite = spr_box
visible = false
event create 0 = init
event step 0 = tick
event collision obj_a = hit
event destroy 0 = gone
[object obj_b]
sprite = spr_ring
visible = false
parent = obj_a
[object obj_c]
sprite = spr_diag
mask = spr_bar
solid = true
visible = false
event create 0 = init
event step 0 = tick
event collision obj_b = hit
[object obj_d]
sprite = spr_bar
depth = -5
visible = false
parent = obj_b
[object obj_e]
visible = false
event create 0 = init
event step 0 = tick
[object obj_driver]
visible = false
depth = -1000
event step 1 = begin
event step 2 = finish
)";

std::string WorldPackage(uint32_t seed) {
    std::mt19937 random(seed);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    static const char* const objects[] = {"obj_a", "obj_b", "obj_c", "obj_d", "obj_e"};
    static const char* const scales[] = {"1", "1", "-1", "2", "0.5", "1.5"};
    std::string room = "[room room_world]\nsize = 240 180\nspeed = 1000000\ninstance = obj_driver 0 0\n";
    for (int k = 0; k < 50 + pick(40); ++k) {
        room += "instance = " + std::string(objects[pick(5)]) + " " + std::to_string(pick(240)) + " " +
                std::to_string(pick(180)) + " xscale = " + scales[pick(6)] + " yscale = " + scales[pick(6)] +
                " rotation = " + std::to_string(pick(4) * 30) + "\n";
    }
    return std::string("[header]\nversion = 15\nwindow = 240 180\n[asm]\n") + kWorldCode + kWorldObjects + room;
}

class CollisionWorld : public GameRunTest {
protected:
    void AddTestBuiltins() override {
        if (m_profiled) {
            g_ProfileDumpFile = static_cast<char*>(MEM_ALLOC(sizeof "prof.txt"));
            std::memcpy(g_ProfileDumpFile, "prof.txt", sizeof "prof.txt");
            g_ProfileDumpSeconds = 0;
        }
        Function_Add("t_init", WorldInit, 0, false);
        Function_Add("t_tick", WorldTick, 0, false);
        Function_Add("t_hit", WorldHit, 0, false);
        Function_Add("t_gone", WorldGone, 0, false);
        Function_Add("t_begin", WorldBegin, 0, false);
        Function_Add("t_finish", WorldFinish, 0, false);
    }

    // The log of the world's collision events over the frames.
    std::string Play(uint32_t seed, bool walkCollides, int frames) {
        WorldRun() = CollisionWorldState{};
        WorldRun().random.seed(seed);
        EXPECT_TRUE(Start(WorldPackage(seed))) << Loader_Error();
        WorldRun().walkCollides = walkCollides;
        EXPECT_EQ(Frames(frames), frames);
        EXPECT_EQ(WorldRun().mismatch, "");
        Finish();
        return Take();
    }

    // The calls a frame of a scope in the profile written at the game's end
    // (the save area's path is taken while the game runs).
    static double CallsPerFrame(const std::string& file, const char* scope) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(std::string(scope) + " ", 0) == 0) return std::stod(line.substr(line.find_last_of(' ') + 1));
        ADD_FAILURE() << "no " << scope << " in " << file;
        return -1;
    }

    bool m_profiled = false;
};

TEST_F(CollisionWorld, EventsAndSearchesAnswerAsTheWalksOverRandomWorlds) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        const std::string runner = Play(seed, false, 40);
        const int searches = WorldRun().searches, found = WorldRun().found, woken = WorldRun().wokenChanged;
        const std::string walk = Play(seed, true, 40);
        ASSERT_EQ(runner, walk) << "seed " << seed;
        // Worlds that collide and searches that find.
        EXPECT_GT(std::count(runner.begin(), runner.end(), ';'), 100) << "seed " << seed;
        EXPECT_GT(found, searches / 5) << found << " of " << searches;
        // Instances woken in a collision event that change before the stage ends.
        EXPECT_GT(woken, 0) << "seed " << seed;
    }
}

// 1,600 instances on a lattice, none touching another, of an object with a
// collision event for its own kind, and one instance asking place_meeting
// ten times a step: the collision stage and the searches test the few
// pairs whose boxes meet, not every pair (2.56 million a frame).
TEST_F(CollisionWorld, TheStageAndPlaceMeetingTestOnlyTheInstancesNearThem) {
    m_profiled = true;
    std::string game = std::string("[header]\nversion = 15\nwindow = 200 200\n[asm]\n.code quiet\n    exit.i\n") +
                       ".code ask\n";
    for (int k = 0; k < 10; ++k)
        game += "    push.e obj_dot\n    conv.i.v\n    push.v self.y\n    push.v self.x\n"
                "    call.i place_meeting 3\n    popz.v\n";
    game += "    exit.i\n[sprite spr_box]\nsize = 16 16\nbbox = 0 0 15 15\nframes = -1\n"
            "[object obj_dot]\nsprite = spr_box\nvisible = false\nevent collision obj_dot = quiet\n"
            "[object obj_asker]\nsprite = spr_box\nvisible = false\nevent step 0 = ask\n"
            "[room room_lattice]\nsize = 800 800\nspeed = 1000000\ninstance = obj_asker 100 100\n";
    for (int k = 0; k < 1600; ++k)
        game += "instance = obj_dot " + std::to_string(k % 40 * 20) + " " + std::to_string(k / 40 * 20) + "\n";
    ASSERT_TRUE(Start(game)) << Loader_Error();
    const std::string profile = LoadSave_ResolveSavePath("prof.txt");
    EXPECT_EQ(Frames(3), 3);
    Finish();
    // The asker stands on one dot: it meets that one, the dots none.
    const double tests = CallsPerFrame(profile, "[Collision_Instance]");
    EXPECT_GE(tests, 10);
    EXPECT_LT(tests, 200);
}

}  // namespace
}  // namespace gamerun
