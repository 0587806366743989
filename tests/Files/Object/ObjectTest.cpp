// Objects read from packages: parents, events, instance lists, the record
// layouts of the format versions, and packages that must be refused.
#include <gmock/gmock.h>

#include <algorithm>
#include <vector>

#include "Files/Object/Event.h"
#include "Files/Runner/ChunkTag.h"
#include "Files/Runner/PackageReader.h"
#include "support/WorldFixture.h"

namespace {

using testing::HasSubstr;
using worldtest::WorldTest;

std::string Game(int32_t version, const std::string& objects) {
    return "[header]\nversion = " + std::to_string(version) +
           "\n[asm]\n.code step_a\n    push.s \"a\"\n    conv.s.v\n    call.i t_log 1\n    ret.v\n"
           ".code coll\n    exit.i\n" +
           objects;
}

const char* const kFamily = R"(
[object obj_a]
depth = 3
solid = true
event step 0 = step_a
[object obj_b]
parent = obj_a
event collision 0 = coll
[object obj_c]
parent = obj_b
visible = false
persistent = true
)";

class Objects : public WorldTest {};

// The id a list answers for its n-th live member; -1 when it has none.
template <typename List>
int32_t NthLiveId(List& list, int32_t n) {
    int32_t id = 0;
    return list.NthLive(n, id) ? id : -1;
}
constexpr int32_t kNone = -1;


TEST_F(Objects, ParentsEventsAndInstanceListsFollowTheChain) {
    ASSERT_TRUE(LoadGame(Game(16, kFamily))) << Loader_Error();
    ASSERT_EQ(g_ObjectCount, 3);
    CObject* a = ObjectTable_Find(0);
    CObject* b = ObjectTable_Find(1);
    CObject* c = ObjectTable_Find(2);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(c->parent, b);
    EXPECT_EQ(b->parent, a);
    EXPECT_TRUE(c->HasAncestor(0));
    EXPECT_FALSE(c->HasAncestor(2));
    EXPECT_EQ(Object_Find("obj_c"), 2);
    EXPECT_STREQ(Object_GetName(7), "<undefined>");

    // The child runs its ancestor's step event; a collision with a child of
    // the named object is found through the other object's ancestors.
    CEvent* step = c->FindEvent(3, 0);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step, a->GetEvent(3, 0));
    CInstance* ic = Spawn("obj_c");
    Code_Execute(step->code, ic, ic, nullptr, 0);
    EXPECT_EQ(worldtest::Log(), "a;");
    EXPECT_NE(b->FindEvent(4, 2), nullptr);
    EXPECT_EQ(a->FindEvent(4, 2), nullptr);

    EXPECT_EQ(c->instances.Count(), 1);
    EXPECT_EQ(b->instances.Count(), 0);
    for (CObject* o : {a, b, c}) EXPECT_EQ(o->allInstances.Count(), 1);
    // Defaults from the object.
    EXPECT_EQ(ic->i_depth, 0.0f);  // depth is the object's own, not inherited
    EXPECT_FALSE(ic->i_visible);
    EXPECT_TRUE(ic->i_persistent);
}

TEST_F(Objects, RecordLayoutOfEachFormatVersion) {
    for (int32_t version : {5, 8, 9, 14, 16}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(LoadGame(Game(version, kFamily))) << Loader_Error();
        CObject* a = ObjectTable_Find(0);
        ASSERT_NE(a, nullptr);
        EXPECT_NE(a->GetEvent(3, 0), nullptr);  // the event part was found after the physics block
        EXPECT_EQ(a->flags, OBJECT_FLAG_SOLID | OBJECT_FLAG_VISIBLE);
        EXPECT_FALSE(a->physicsEnabled);
        EXPECT_FLOAT_EQ(a->physicsFriction, 0.2f);
        EXPECT_TRUE(a->physicsAwake);
        Game_FreeData();
    }
}

TEST_F(Objects, SpriteWordCarriesTheBannerFlag) {
    ASSERT_TRUE(LoadGame(Game(16, kFamily)));
    size_t objt = 0;
    for (size_t at = 8; at + 8 <= m_bytes.size(); at += 8 + Package_Load32(m_bytes.data(), at + 4))
        if (Package_Load32(m_bytes.data(), at) == ChunkTag("OBJT")) objt = at + 8;
    ASSERT_NE(objt, 0u);
    std::vector<uint8_t> bytes = m_bytes;
    uint32_t first = Package_Load32(bytes.data(), objt + 4), second = Package_Load32(bytes.data(), objt + 8);
    Package_Store32(bytes.data(), first + 4, 0x80000005u);
    Package_Store32(bytes.data(), second + 4, 0xFFFFFFFFu);
    g_ObjectSpriteFlagSeen = false;
    ASSERT_TRUE(Runner_LoadPackageFromMemory(bytes.data(), bytes.size())) << Loader_Error();
    EXPECT_EQ(ObjectTable_Find(0)->spriteIndex, 5);
    EXPECT_EQ(ObjectTable_Find(1)->spriteIndex, -1);
    EXPECT_TRUE(g_ObjectSpriteFlagSeen);
    g_ObjectSpriteFlagSeen = false;
}

TEST_F(Objects, HostilePackagesAreRefusedWithAClearMessage) {
    struct Case {
        const char* name;
        const char* objects;
        const char* message;
    } cases[] = {
        {"SelfParent", "[object o]\nparent = o\n", "the object \"o\" is its own ancestor"},
        {"Cycle", "[object p]\nparent = q\n[object q]\nparent = r\n[object r]\nparent = p\n",
         "is its own ancestor (its parents form a cycle)"},
        {"ThirteenRows", "[object o]\nevent_rows = 13\n", "the object \"o\" has 13 event rows (at most 12)"},
        {"HugeSubtype", "[object o]\nevent step 2000000000 = step_a\n",
         "the object \"o\" has an event of type 3 with subtype 2000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(LoadGame(Game(16, c.objects)));
        EXPECT_THAT(Loader_Error(), HasSubstr(c.message));
        Game_FreeData();
    }
    // A parent index naming no object is no cycle: lookups stop there.
    ASSERT_TRUE(LoadGame(Game(16, "[object o]\n"))) << Loader_Error();
    ObjectTable_Find(0)->parentIndex = 40;
    EXPECT_FALSE(ObjectTable_Find(0)->HasAncestor(1));
    EXPECT_EQ(ObjectTable_Find(0)->FindEvent(3, 0), nullptr);
}

TEST_F(Objects, EventArgumentsOutsideTheRowsAreReported) {
    ASSERT_TRUE(LoadGame(Game(16, kFamily)));
    EXPECT_EQ(ObjectTable_Find(0)->GetEvent(12, 0), nullptr);
    EXPECT_THAT(g_LastError ? g_LastError->text : "", HasSubstr("Invalid event argument"));
    ResetErrors();
    EXPECT_EQ(ObjectTable_Find(0)->GetEvent(3, -1), nullptr);
    EXPECT_THAT(g_LastError ? g_LastError->text : "", HasSubstr("Invalid event argument"));
}

TEST_F(Objects, AddedAndDeletedObjects) {
    ASSERT_TRUE(LoadGame(Game(16, kFamily)));
    EXPECT_EQ(Object_Add(), 3);
    EXPECT_STREQ(Object_GetName(3), "__newobject3");
    EXPECT_EQ(g_ObjectCount, 4);
    // A deleted object leaves no instance and no child pointing at it.
    CInstance* ib = Spawn("obj_b");
    Object_Delete(1);
    EXPECT_FALSE(Object_Exists(1));
    EXPECT_EQ(ib->object, nullptr);
    EXPECT_EQ(ObjectTable_Find(2)->parent, nullptr);
    EXPECT_EQ(ObjectTable_Find(0)->allInstances.Count(), 0);
}

// An object's lists keep arrival order, answer their live count and the
// n-th live member, and remove the first node that holds an instance, as a
// walk from the head does; checked against a model list over random
// additions (an instance now and then twice), removals, changes of
// liveness and of id, with the counted order made part way through.
TEST_F(Objects, InstanceListsCountAndFindTheirLiveMembersAsAWalkDoes) {
    ASSERT_TRUE(LoadGame(Game(16, kFamily))) << Loader_Error();
    ObjectInstanceList list;
    std::vector<CInstance*> model, made;
    for (int32_t k = 0; k < 40; ++k) made.push_back(MEM_NEW(CInstance, 0.0f, 0.0f, 300000 + k, -1, false));
    uint32_t seed = 5;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    auto live = [](const CInstance* i) { return !i->i_marked && !i->i_deactivated; };
    for (int op = 0; op < 4000; ++op) {
        CInstance* i = made[next(uint32_t(made.size()))];
        const uint32_t what = next(10);
        if (what < 4) {
            list.Add(i);
            model.push_back(i);
        } else if (what < 7) {
            auto first = std::find(model.begin(), model.end(), i);
            ASSERT_EQ(list.Remove(i), first != model.end());
            if (first != model.end()) model.erase(first);
        } else if (what < 9) {
            Instance_SetDeactivated(i, !i->i_deactivated);
        } else {
            Instance_SetMarked(i, !i->i_marked);
        }
        // A new id (as instance_copy and a load give) is what the list answers.
        if (op % 11 == 0) made[size_t(op) % made.size()]->SetId(600000 + op, false);
        std::vector<CInstance*> walked, liveModel;
        for (auto* n = list.First(); n; n = n->next) walked.push_back(n->item);
        ASSERT_EQ(walked, model) << "after operation " << op;
        for (CInstance* m : model)
            if (live(m)) liveModel.push_back(m);
        ASSERT_EQ(list.Count(), int32_t(model.size()));
        ASSERT_EQ(list.LiveCount(), int32_t(liveModel.size())) << "after operation " << op;
        if (op > 1000 && (op % 5 == 0 || op > 3900))
            for (int32_t n = -1; n <= int32_t(liveModel.size()); ++n)
                ASSERT_EQ(NthLiveId(list, n), n >= 0 && n < int32_t(liveModel.size()) ? liveModel[size_t(n)]->i_id : kNone)
                    << "n " << n << " after operation " << op;
    }
    list.Clear();
    for (CInstance* i : made) {
        EXPECT_EQ(i->objectNodes, nullptr);
        QBObjectBase_Free(i);
    }
}

}  // namespace
