// Collision categories of a physics world against a brute-force model in
// Python: random parent trees and collision pairs over more objects than
// there are category slots, queried in a random order, so that slots past
// the library's 16 filter bits are taken and the 33rd root finds none. The
// model writes the scenario and what each query answers; the world must
// answer the same and end with the same slot table. And the filters the
// fixtures carry after every bind, against the refresh of every body after
// each bind that makes a body.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Code/ScriptError.h"
#include "Files/Object/EventLists.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Physics/PhysicsFixture.h"
#include "Files/Physics/PhysicsObject.h"
#include "Files/Physics/PhysicsRoom.h"
#include "Files/Physics/PhysicsWorld.h"
#include "Platform/MemoryManager.h"
#include "support/ChildProcess.h"

namespace {

const char* kModel = R"(
import random, sys
rng = random.Random(int(sys.argv[1]))
# Fewer objects than slots for the first seeds, more for the last.
N = 16 + 10 * int(sys.argv[1])
parent = [-1] * N
for o in range(1, N):
    if rng.random() < 0.6: parent[o] = rng.randrange(-1, o)
pairs = [(rng.randrange(N), rng.randrange(N) if rng.random() < 0.9 else -1) for _ in range(N * 3 // 2)]
queries = [rng.randrange(N) for _ in range(120)]
print('objects', N)
for o in range(N): print('parent', o, parent[o])
for a, b in pairs: print('pair', a, b)
for q in queries: print('query', q)

def partners(o):
    out = []
    for a, b in pairs:
        t = b if a == o else a if b == o else None
        if t is not None and t != -1: out.append(t)
    return out

owner, bits, mask = [None] * 32, [0] * 32, [0] * 32
for o in queries:
    ps = partners(o)
    if not ps:
        print('= %d -1' % o); continue
    root = o
    while parent[root] >= 0 and len(partners(parent[root])) == len(ps): root = parent[root]
    slot = next((s for s in range(32) if owner[s] == root), None)
    if slot is None:
        slot = next((s for s in range(32) if owner[s] is None), None)
        if slot is None:
            print('= %d -1 full %d' % (o, root)); continue
        owner[slot], bits[slot], mask[slot] = root, 1 << slot, 0
    for p in ps:
        for c in range(32):
            if owner[c] == p: mask[slot] |= bits[c]; mask[c] |= bits[slot]
    print('= %d %d' % (o, slot))
for s in range(32):
    if owner[s] is not None: print('= slot %d %d %08x %08x' % (s, owner[s], bits[s], mask[s]))
)";

struct Scenario {
    std::vector<int32_t> parents, queries;
    std::vector<CollisionPair> pairs;
    std::string expected;
};

Scenario ReadScenario(const std::string& text) {
    Scenario s;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        int32_t a = 0, b = 0;
        if (kind == "parent" && words >> a >> b) s.parents.push_back(b);
        else if (kind == "pair" && words >> a >> b) s.pairs.push_back({a, b});
        else if (kind == "query" && words >> a) s.queries.push_back(a);
        else if (kind == "=") s.expected += line + "\n";
    }
    return s;
}

class PhysicsCategories : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override {
        g_CollisionPairs = CollisionPairList{};
        Object_FreeAll();
        g_LastError = RefString_ReleaseOrNull(g_LastError);
    }
};

TEST_P(PhysicsCategories, FollowTheModel) {
    ProgramOutcome model = RunProgram({"/usr/bin/python3", "-c", kModel, std::to_string(GetParam())});
    if (model.exitCode == -1) GTEST_SKIP() << "no python3";
    ASSERT_EQ(model.exitCode, 0) << model.output;
    Scenario s = ReadScenario(model.output);
    ASSERT_FALSE(s.queries.empty());

    for (size_t o = 0; o < s.parents.size(); ++o) ObjectTable_Find(Object_Add())->parentIndex = s.parents[o];
    // The list only borrows the scenario's pairs; TearDown takes them back.
    g_CollisionPairs = CollisionPairList{int32_t(s.pairs.size()), int32_t(s.pairs.size()), s.pairs.data()};

    CPhysicsWorld world(0.1f, 60);
    std::string answers;
    for (int32_t o : s.queries) {
        g_LastError = RefString_ReleaseOrNull(g_LastError);
        const int32_t slot = world.GetObjectCategory(o);
        answers += "= " + std::to_string(o) + " " + std::to_string(slot);
        // A refused root is named in the report: find which object it was.
        const std::string report = g_LastError && g_LastError->text ? g_LastError->text : "";
        if (!report.empty())
            for (size_t r = 0; r < s.parents.size(); ++r)
                if (report.find("Unable to assign a collision category for object " +
                                std::string(Object_GetName(int32_t(r))) + ".\n") != std::string::npos)
                    answers += " full " + std::to_string(r);
        answers += "\n";
    }
    for (int32_t c = 0; c < kPhysicsCategories; ++c) {
        const PhysicsCollisionCategory& category = world.Category(c);
        if (category.objectIndex < 0) continue;
        char line[64];
        std::snprintf(line, sizeof line, "= slot %d %d %08x %08x\n", int(c), int(category.objectIndex),
                      unsigned(category.categoryBits), unsigned(category.maskBits));
        answers += line;
    }
    EXPECT_EQ(answers, s.expected);
}

// From 26 objects (the table never fills) to 56 (many roots are refused);
// every seed takes slots above 15.
INSTANTIATE_TEST_SUITE_P(Seeds, PhysicsCategories, ::testing::Values(1, 2, 3, 4));

// Fixtures of several objects' categories are bound to new bodies and to
// bodies that have some, removed, and their bodies destroyed, while the
// objects' collision events change between binds (so a body's object may
// come to another category than its body's). After every step each fixture
// must carry the filter the model gives it: the filter of its category at
// its bind, and, at every bind that makes a body, the filter of its body's
// category for every fixture of a body that has one.
TEST_F(PhysicsCategories, FiltersFollowARefreshOfEveryBodyAtEachNewBody) {
    constexpr int32_t kObjects = 12;
    for (int32_t o = 0; o < kObjects; ++o) ObjectTable_Find(Object_Add())->parentIndex = o >= 8 ? o - 8 : -1;
    std::mt19937 random(9102);
    std::vector<CollisionPair> pairs;
    auto publish = [&] { g_CollisionPairs = CollisionPairList{int32_t(pairs.size()), int32_t(pairs.size()), pairs.data()}; };
    for (int k = 0; k < 6; ++k) pairs.push_back({int32_t(random() % kObjects), int32_t(random() % kObjects)});
    publish();

    CPhysicsWorld world(0.1f, 60);
    CPhysicsFixture* circle = PhysicsFixture_Create();
    circle->SetCircleShape(0.5f);
    circle->density = 1;
    circle->filter.group = 3;
    std::vector<CInstance*> instances;
    std::map<const b2Fixture*, std::pair<uint32_t, uint32_t>> model;
    auto filterOf = [&](int32_t slot) {
        return slot >= 0 ? std::make_pair(world.Category(slot).categoryBits, world.Category(slot).maskBits)
                         : std::make_pair(0u, 0u);
    };
    auto bind = [&](CInstance* instance) {
        const bool made = instance->physicsObject == nullptr;
        const int32_t binding = world.BindFixture(circle, instance, 0, 0);
        ASSERT_GE(binding, 0);
        // Asking again changes nothing: the slot the bind took.
        model[instance->physicsObject->FindFixture(binding)] = filterOf(world.GetObjectCategory(instance->i_objindex));
        if (!made) return;
        for (CInstance* i : instances) {
            if (!i->physicsObject || i->physicsObject->Category() < 0) continue;
            for (const b2Fixture* f = i->physicsObject->Body()->GetFixtureList(); f; f = f->GetNext())
                model[f] = filterOf(i->physicsObject->Category());
        }
    };
    int32_t nextId = 100000;
    for (int step = 0; step < 1500; ++step) {
        const uint32_t what = random() % 100;
        std::vector<CInstance*> bodied;
        for (CInstance* i : instances)
            if (i->physicsObject) bodied.push_back(i);
        if (what < 40 || bodied.empty()) {
            CInstance* i = MEM_NEW(CInstance, float(random() % 500), float(random() % 500), nextId++,
                                   int32_t(random() % kObjects), false);
            instances.push_back(i);
            bind(i);
        } else if (what < 65) {
            bind(bodied[random() % bodied.size()]);
        } else if (what < 80) {
            CPhysicsObject* object = bodied[random() % bodied.size()]->physicsObject;
            const int32_t binding = int32_t(random() % 4);
            if (const b2Fixture* f = object->FindFixture(binding)) {
                model.erase(f);
                ASSERT_TRUE(object->RemoveFixture(binding));
            }
        } else if (what < 85) {
            CInstance* i = bodied[random() % bodied.size()];
            for (const b2Fixture* f = i->physicsObject->Body()->GetFixtureList(); f; f = f->GetNext()) model.erase(f);
            Physics_DestroyInstanceBody(i);
        } else if (what < 95) {
            // An object gains a collision event, or loses one.
            if (random() % 3 != 0 || pairs.empty())
                pairs.push_back({int32_t(random() % kObjects), int32_t(random() % kObjects)});
            else
                pairs.erase(pairs.begin() + ptrdiff_t(random() % pairs.size()));
            publish();
        } else {
            ObjectTable_Find(int32_t(random() % kObjects))->parentIndex = int32_t(random() % (kObjects + 1)) - 1;
        }
        size_t fixtures = 0;
        for (CInstance* i : instances) {
            if (!i->physicsObject) continue;
            for (b2Fixture* f = i->physicsObject->Body()->GetFixtureList(); f; f = f->GetNext(), ++fixtures) {
                const PhysicsFilter* filter = PhysicsFixture_Filter(f);
                ASSERT_TRUE(model.count(f)) << "step " << step;
                ASSERT_EQ(filter->categoryBits, model[f].first) << "step " << step;
                ASSERT_EQ(filter->maskBits, model[f].second) << "step " << step;
                ASSERT_EQ(filter->group, 3);
            }
        }
        ASSERT_EQ(fixtures, model.size()) << "step " << step;
    }
    for (CInstance* i : instances) {
        Physics_DestroyInstanceBody(i);
        MEM_DELETE(i);
    }
    PhysicsFixture_Delete(circle->Id());
    pairs.clear();
}

}  // namespace
