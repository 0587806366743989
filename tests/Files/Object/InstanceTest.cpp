// Instances: defaults, depth order, changes of object, copies, the small
// setters and the id table.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Files/Code/ErrStreamConsole.h"
#include "Files/Object/InstanceSlab.h"
#include "Files/Runner/PackageFixups.h"
#include "support/WorldFixture.h"

namespace {

using worldtest::WorldTest;

const char* const kGame = R"(
[header]
version = 16
[object obj_a]
depth = 10
sprite = 0
[object obj_b]
depth = -2
solid = true
[object obj_c]
parent = obj_a
[asm]
.code uses
    push.v self.hp
    popz.v
)";

int32_t FourFrames(int32_t sprite) { return sprite == 0 ? 4 : -1; }

class Instances : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ASSERT_TRUE(LoadGame(kGame)) << Loader_Error();
    }
    void TearDown() override {
        Instance_SetSpriteFrameCounter(nullptr);
        WorldTest::TearDown();
    }
    // In the id table only: the test alone decides when it goes.
    static CInstance* HashedOutsideLists(int32_t id) {
        CInstance* i = MEM_NEW(CInstance, 0, 0, id, 0, true);
        Instance_AddToIdHash(i);
        return i;
    }
    std::vector<int32_t> ActiveIds() const {
        std::vector<int32_t> ids;
        for (CInstance* i = m_sharedActive.head; i; i = i->next) ids.push_back(i->i_id);
        return ids;
    }
};

TEST_F(Instances, DefaultsComeFromTheObjectAndTheRecord) {
    CInstance* a = Spawn("obj_b", 5, 6);
    EXPECT_EQ(a->i_objindex, 1);
    EXPECT_EQ(a->i_depth, -2.0f);
    EXPECT_TRUE(a->i_solid);
    EXPECT_TRUE(a->i_visible);
    EXPECT_EQ(a->i_xstart, 5.0f);
    EXPECT_EQ(a->i_yprevious, 6.0f);
    EXPECT_EQ(a->i_gravitydir, 270.0f);
    EXPECT_EQ(a->GetAlarm(0), -1);
    EXPECT_EQ(a->objectKind, OBJECT_KIND_INSTANCE);
    EXPECT_EQ(a->count, g_VariableInstanceCount);
    EXPECT_EQ(a->Cell(0)->Kind(), VALUE_UNSET);
    EXPECT_EQ(g_ObjectSlotTable.entries[a->slotIndex], a);

    CInstance* none = MEM_NEW(CInstance, 0, 0, 999999, -1, true);
    EXPECT_EQ(none->i_objindex, 0);
    EXPECT_EQ(none->object, nullptr);
    EXPECT_EQ(ObjectTable_Find(0)->instances.Count(), 0);
    QBObjectBase_Free(none);
}

TEST_F(Instances, ActiveListIsKeptInDepthOrder) {
    CInstance* first = Spawn("obj_a");   // depth 10
    CInstance* second = Spawn("obj_a");  // equal depth: after the first
    CInstance* front = Spawn("obj_b");   // depth -2: before both
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{front->i_id, first->i_id, second->i_id}));
    m_sharedActive.Remove(first);
    EXPECT_EQ(m_sharedActive.count, 2);
    m_sharedActive.Remove(first);  // not a member: nothing changes
    EXPECT_EQ(m_sharedActive.count, 2);
    m_sharedActive.InsertByDepth(first);
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{front->i_id, second->i_id, first->i_id}));
}

// The id a list answers for its n-th live member; -1 when it has none.
template <typename List>
int32_t NthLiveId(List& list, int32_t n) {
    int32_t id = 0;
    return list.NthLive(n, id) ? id : -1;
}
constexpr int32_t kNone = -1;

// A model list's placement: before the first member of greater recorded
// depth, found by a walk from the head.
void PlaceByWalk(std::vector<CInstance*>& model, CInstance* i) {
    auto at = model.begin();
    while (at != model.end() && !(double((*at)->recordedDepth) > double(i->i_depth))) ++at;
    model.insert(at, i);
}

// The list finds a new member's place by an index of its depths; the
// order must be the one a walk from the head gives: after every member of
// equal or smaller recorded depth, a NaN last, appended members where they
// were put. A model list placed by the walk follows every operation.
TEST_F(Instances, DepthIndexPlacesAsAWalkFromTheHeadWould) {
    CInstanceList list;
    std::vector<CInstance*> model, all;
    auto place = [&model](CInstance* i) { PlaceByWalk(model, i); };
    const float depths[] = {0, 5, -5, 10, 5, -0.0f, 1e30f, -1e30f, std::nanf(""), 2.5f};
    uint32_t seed = 7;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int op = 0; op < 600; ++op) {
        uint32_t what = next(10);
        if (what < 6 || model.empty()) {
            CInstance* i = MEM_NEW(CInstance, 0.0f, 0.0f, 200000 + op, -1, false);
            all.push_back(i);
            i->i_depth = depths[next(10)];
            if (what == 5) {
                list.Append(i);
                model.push_back(i);
            } else {
                place(i);
                list.InsertByDepth(i);
            }
        } else {
            CInstance* gone = model[next(uint32_t(model.size()))];
            model.erase(std::find(model.begin(), model.end(), gone));
            list.Remove(gone);
            // Back in at a new depth, now and then.
            if (what == 9) {
                gone->i_depth = depths[next(10)];
                place(gone);
                list.InsertByDepth(gone);
            }
        }
        std::vector<CInstance*> walked;
        for (CInstance* i = list.head; i; i = i->next) walked.push_back(i);
        ASSERT_EQ(walked, model) << "after operation " << op;
        ASSERT_EQ(list.count, int32_t(model.size()));
    }
    while (list.head) list.Remove(list.head);
    for (CInstance* i : all) QBObjectBase_Free(i);
}

// What the list answers about its live members (neither marked nor
// deactivated) and a re-placement of many members at once, against a model
// list placed by the walk and asked by a count from the head: instances
// come, go, die, sleep, wake, change depth in every way the stages do and
// now and then take a new id, over depths that repeat, -0, huge ones and NaN.
TEST_F(Instances, LiveMembersAndReinsertionFollowAWalkFromTheHead) {
    CInstanceList list;
    std::vector<CInstance*> model, all;
    auto place = [&model](CInstance* i) { PlaceByWalk(model, i); };
    auto live = [](const CInstance* i) { return !i->i_marked && !i->i_deactivated; };
    const float depths[] = {0, 5, -5, 10, 5, -0.0f, 1e30f, -1e30f, std::nanf(""), 2.5f, 7, 7};
    uint32_t seed = 11;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int op = 0; op < 3000; ++op) {
        const uint32_t what = next(20);
        const bool withNaN = op > 2000;  // the last third lets NaN in
        auto depth = [&] {
            float d = depths[next(12)];
            return std::isnan(d) && !withNaN ? 3.0f : d;
        };
        if (what < 6 || model.empty()) {
            CInstance* i = MEM_NEW(CInstance, 0.0f, 0.0f, 200000 + op, -1, false);
            all.push_back(i);
            i->i_depth = depth();
            if (next(4) == 0) Instance_SetDeactivated(i, true);
            place(i);
            list.InsertByDepth(i);
        } else if (what < 9) {
            CInstance* gone = model[next(uint32_t(model.size()))];
            model.erase(std::find(model.begin(), model.end(), gone));
            ASSERT_TRUE(list.Remove(gone));
            ASSERT_FALSE(list.Remove(gone));  // no longer a member
        } else if (what < 14) {
            CInstance* i = model[next(uint32_t(model.size()))];
            if (next(2)) Instance_SetMarked(i, !i->i_marked);
            else Instance_SetDeactivated(i, !i->i_deactivated);
        } else {
            // Many or few change depth; the re-placement takes them in the
            // order given, as one InsertByDepth after another.
            std::vector<CInstance*> moving;
            const uint32_t share = what < 17 ? 2 : 40;
            for (CInstance* i : model)
                if (next(share) == 0) moving.push_back(i);
            for (size_t k = moving.size(); k > 1; --k) std::swap(moving[k - 1], moving[next(uint32_t(k))]);
            for (CInstance* i : moving) model.erase(std::find(model.begin(), model.end(), i));
            for (CInstance* i : moving) i->i_depth = depth();
            for (CInstance* i : moving) {
                place(i);
                i->recordedDepth = i->i_depth;
            }
            list.Reinsert(moving.data(), int32_t(moving.size()));
        }
        // A new id (as instance_copy and a load give) is what the list answers.
        if (op % 13 == 0 && !model.empty()) model[size_t(op) % model.size()]->SetId(500000 + op, false);
        std::vector<CInstance*> walked, liveModel;
        for (CInstance* i = list.head; i; i = i->next) walked.push_back(i);
        ASSERT_EQ(walked, model) << "after operation " << op;
        ASSERT_EQ(list.count, int32_t(model.size()));
        for (CInstance* i : model)
            if (live(i)) liveModel.push_back(i);
        ASSERT_EQ(list.LiveCount(), int32_t(liveModel.size())) << "after operation " << op;
        // Every n, and a few past the end, now and then (each is a search).
        if (op % 7 == 0 || op > 2900)
            for (int32_t n = -1; n <= int32_t(liveModel.size()) + 1; ++n)
                ASSERT_EQ(NthLiveId(list, n), n >= 0 && n < int32_t(liveModel.size()) ? liveModel[size_t(n)]->i_id : kNone)
                    << "n " << n << " after operation " << op;
    }
    while (list.head) list.Remove(list.head);
    for (CInstance* i : all) QBObjectBase_Free(i);
}

TEST_F(Instances, ChangingObjectTwiceRelinksToTheLastOnly) {
    CInstance* i = Spawn("obj_c");
    i->ChangeObject(0);
    i->ChangeObject(1);
    EXPECT_EQ(i->previousObject, ObjectTable_Find(2));  // the first old object is kept
    EXPECT_EQ(ObjectTable_Find(2)->instances.Count(), 1);  // until the stage ends
    EXPECT_EQ(i->i_depth, -2.0f);
    EXPECT_EQ(g_ObjectChangedInstances.Count(), 1);
    i->RelinkAfterObjectChange();
    EXPECT_EQ(ObjectTable_Find(2)->instances.Count(), 0);
    EXPECT_EQ(ObjectTable_Find(0)->allInstances.Count(), 0);
    EXPECT_EQ(ObjectTable_Find(0)->instances.Count(), 0);
    EXPECT_EQ(ObjectTable_Find(1)->instances.Count(), 1);
    EXPECT_EQ(m_sharedActive.head, i);
    Instance_ClearChangeLists();
}

// An instance outside the room's list (the debugger's stand-in self of a
// watch) changed in object or in depth stays outside it: joined, the
// room's end would delete what its owner still holds.
TEST_F(Instances, AnInstanceOutsideTheListStaysOutsideWhenChanged) {
    CInstance* member = Spawn("obj_a");
    CInstance* outside = MEM_NEW(CInstance, 0, 0, 0, 0, false);
    outside->ChangeObject(1);
    outside->RelinkAfterObjectChange();
    EXPECT_EQ(ActiveIds(), std::vector<int32_t>{member->i_id});
    member->ChangeObject(1);
    member->RelinkAfterObjectChange();
    EXPECT_EQ(ActiveIds(), std::vector<int32_t>{member->i_id});
    Instance_ClearChangeLists();
    QBObjectBase_Free(outside);
}

TEST_F(Instances, CopyTakesTheSourceIdAndCountedValues) {
    CInstance* source = Spawn("obj_a", 3, 4);
    RValue_InitString(source->Cell(0), "shared");
    source->SetAlarm(11, 8);
    CInstance* copy = MEM_NEW(CInstance, 0, 0, 0, 1, false);
    copy->i_pathxstart = 77;
    copy->Assign(source, true);
    EXPECT_EQ(copy->i_id, source->i_id);
    EXPECT_EQ(copy->i_x, 3.0f);
    EXPECT_EQ(copy->GetAlarm(11), 8);
    EXPECT_EQ(copy->i_pathxstart, 77.0f);
    EXPECT_EQ(copy->Cell(0)->val.str, source->Cell(0)->val.str);
    EXPECT_EQ(source->Cell(0)->val.str->count, 2);
    EXPECT_EQ(ObjectTable_Find(0)->instances.Count(), 2);
    // The copy shares the id but not the source's entry in the id table.
    Instance_RemoveFromIdHash(copy);
    EXPECT_EQ(InstanceTable_FindById(source->i_id), source);
    copy->SetId(200000, true);
    EXPECT_EQ(InstanceTable_FindById(200000), copy);
}

TEST_F(Instances, SmallSettersAndAlarms) {
    CInstance* i = Spawn("obj_a");
    i->dirty = false;
    i->SetImageXScale(1);
    EXPECT_FALSE(i->dirty);
    i->SetImageXScale(2);
    EXPECT_TRUE(i->dirty);
    EXPECT_EQ(i->GetAlarm(12), -1);
    EXPECT_EQ(i->GetAlarm(-1), -1);
    i->SetAlarm(12, 5);
    i->SetAlarm(-1, 5);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(i->GetAlarm(k), -1);
    i->SetPathPosition(1.5f);
    EXPECT_EQ(i->i_pathposition, 1.0f);

    Instance_SetSpriteFrameCounter(FourFrames);
    i->i_imageindex = 5.7f;
    i->SetSpriteIndex(0);
    EXPECT_EQ(i->i_imageindex, 0.0f);
    i->i_imageindex = 3.9f;
    i->SetSpriteIndex(0);
    EXPECT_EQ(i->i_imageindex, 3.9f);
}

TEST_F(Instances, DeletedInstanceLeavesTheIdTableAndChangeLists) {
    CInstance* i = Spawn("obj_a");
    int32_t id = i->i_id;
    i->ChangeObject(1);
    m_sharedActive.Remove(i);
    QBObjectBase_Free(i);
    EXPECT_EQ(InstanceTable_FindById(id), nullptr);
    EXPECT_EQ(g_ObjectChangedInstances.Count(), 0);
    EXPECT_EQ(g_DepthChangedInstances.Count(), 0);
    EXPECT_EQ(ObjectTable_Find(0)->instances.Count(), 0);
    EXPECT_EQ(InstanceTable_FindById(-5), nullptr);
}

// Two instances sharing an id (a copy before it takes its own, a hostile
// package, a carried instance meeting a kept one): whichever leaves, by
// removal or by being deleted, takes its own entry and only that.
TEST_F(Instances, EitherOfTwoInstancesWithOneIdLeavesWithoutAStaleEntry) {
    constexpr int32_t kShared = 7;
    struct Case {
        const char* name;
        bool olderFirst;  // which of the two leaves first
        bool byDeletion;  // deleted outright, or removed from the table and then deleted
    };
    const Case cases[] = {
        {"older removed", true, false},
        {"newer removed", false, false},
        {"older deleted", true, true},
        {"newer deleted", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance* older = HashedOutsideLists(kShared);
        CInstance* newer = HashedOutsideLists(kShared);
        ASSERT_EQ(InstanceTable_FindById(kShared), older);
        CInstance* first = c.olderFirst ? older : newer;
        CInstance* second = c.olderFirst ? newer : older;
        if (!c.byDeletion) Instance_RemoveFromIdHash(first);
        QBObjectBase_Free(first);
        EXPECT_EQ(InstanceTable_FindById(kShared), second);
        if (!c.byDeletion) Instance_RemoveFromIdHash(second);
        QBObjectBase_Free(second);
        EXPECT_EQ(InstanceTable_FindById(kShared), nullptr);
    }
}

TEST_F(Instances, RekeyingOneOfTwoSharersMovesOnlyItsEntry) {
    CInstance* older = HashedOutsideLists(7);
    CInstance* newer = HashedOutsideLists(7);
    newer->SetId(8, true);
    older->SetId(9, true);
    EXPECT_EQ(InstanceTable_FindById(7), nullptr);
    EXPECT_EQ(InstanceTable_FindById(8), newer);
    EXPECT_EQ(InstanceTable_FindById(9), older);
    // Whatever is left in the table goes with it, each instance once.
    Instance_DeleteAll();
    EXPECT_EQ(InstanceTable_FindById(8), nullptr);
}

TEST_F(Instances, DebugDumpListsFieldsThenVariables) {
    CInstance* i = Spawn("obj_b", 2, 3);
    RValue five;
    RValue_InitReal(&five, 5);
    i->properties->SetById(100000 + Variable_FindInstanceName("hp"), ARRAY_INDEX_NONE, &five);
    TErrStreamConsole out;
    i->DebugDump(&out);
    std::string text = out.Text();
    EXPECT_THAT(text, testing::HasSubstr("i_solid=1\n"));
    EXPECT_THAT(text, testing::HasSubstr("i_id=" + std::to_string(i->i_id) + "\n"));
    EXPECT_THAT(text, testing::HasSubstr("i_x=2\n"));
    EXPECT_THAT(text, testing::HasSubstr("i_timer[11]=-1\n"));
    EXPECT_THAT(text, testing::EndsWith("i_depth=-2\nhp=5\n"));
}

// A slab slot is reused without being cleared: an instance built in the
// slot of a much-changed deleted one must read as a fresh block-built one.
TEST_F(Instances, SlabSlotReusedReadsAsAFreshInstance) {
    CInstance* keeper = InstanceSlab_New(0, 0, 499, 0, false);  // keeps the slab
    CInstance* old = InstanceSlab_New(1, 2, 500, 2, true);
    old->SetAlarm(3, 9);
    old->SetPosition(40, 50);
    old->i_pathindex = 4, old->i_pathscale = 3, old->i_timelinerunning = true, old->i_imageblend = 0x123456;
    Instance_SetMarked(old, true);
    old->destroying = old->created = old->carriedOver = old->inLayer = true;
    old->layerId = 6, old->mouseState = 0, old->i_depth = 77;
    RValue_InitString(old->Cell(0), "left behind");
    RValue five;
    RValue_InitReal(&five, 5);
    old->properties->SetById(100000 + Variable_FindInstanceName("hp"), ARRAY_INDEX_NONE, &five);
    QBObjectBase_Free(old);
    EXPECT_EQ(ObjectTable_Find(2)->instances.Count(), 0);

    CInstance* reused = InstanceSlab_New(3, 4, 501, 2, true);
    CInstance* block = MEM_NEW(CInstance, 3, 4, 501, 2, true);
    EXPECT_EQ(reused, old);  // the freed slot comes first
    TErrStreamConsole fromSlot, fromBlock;
    reused->DebugDump(&fromSlot);
    block->DebugDump(&fromBlock);
    EXPECT_EQ(std::string(fromSlot.Text()), std::string(fromBlock.Text()));
    EXPECT_EQ(reused->Cell(0)->Kind(), VALUE_UNSET);
    EXPECT_FALSE(reused->destroying || reused->created || reused->carriedOver || reused->inLayer);
    EXPECT_EQ(reused->layerId, -1);
    EXPECT_EQ(reused->mouseState, 2);
    EXPECT_EQ(reused->changeLists, 0);
    EXPECT_EQ(reused->next, nullptr);
    EXPECT_EQ(g_ObjectSlotTable.entries[reused->slotIndex], reused);
    EXPECT_EQ(ObjectTable_Find(2)->instances.Count(), 2);
    QBObjectBase_Free(reused);
    QBObjectBase_Free(block);
    QBObjectBase_Free(keeper);
    EXPECT_EQ(InstanceSlab_Count(), 0);
}

// Many instances share few slabs; frees in any order leave every live
// instance intact, freed slots are taken again, and the last free of a slab
// gives it back to the heap.
TEST_F(Instances, SlabsAreSharedAndGivenBackWhenEmpty) {
    const int64_t blocks = MemoryManager::BlocksInUse();
    std::vector<CInstance*> live;
    for (int k = 0; k < 300; ++k) live.push_back(InstanceSlab_New(float(k), 0, 1000 + k, 0, false));
    EXPECT_GT(InstanceSlab_Count(), 1);
    EXPECT_LT(InstanceSlab_Count(), 30);
    const int32_t slabs = InstanceSlab_Count();
    // Every third goes, then as many come back: no new slab is needed.
    std::vector<CInstance*> kept;
    for (size_t k = 0; k < live.size(); ++k) {
        if (k % 3 == 0) QBObjectBase_Free(live[k]);
        else kept.push_back(live[k]);
    }
    for (int k = 0; k < 100; ++k) kept.push_back(InstanceSlab_New(0, 0, 5000 + k, 0, false));
    EXPECT_EQ(InstanceSlab_Count(), slabs);
    std::vector<CInstance*> sorted = kept;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "two live instances share a slot";
    // What the room drawer reads of each instance lies on one cache line,
    // in new slots and reused ones alike.
    for (const CInstance* i : kept) {
        const auto first = reinterpret_cast<uintptr_t>(&i->i_visible), end = reinterpret_cast<uintptr_t>(&i->i_y + 1);
        ASSERT_EQ(first / 64, (end - 1) / 64) << "the drawn fields of an instance span two cache lines";
    }
    for (size_t k = 0; k < 200; ++k) {
        int32_t original = int32_t(k / 2 * 3 + k % 2 + 1);  // the k-th survivor's number
        ASSERT_EQ(kept[k]->i_id, 1000 + original);
        ASSERT_EQ(kept[k]->i_x, float(original));
    }
    // From the back, so that slabs empty out of the order they were made in.
    while (!kept.empty()) {
        QBObjectBase_Free(kept.back());
        kept.pop_back();
    }
    EXPECT_EQ(InstanceSlab_Count(), 0);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

}  // namespace
