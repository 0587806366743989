// The instance-id table when two instances share an id (a copy before it
// takes its own, a hostile package, a carried instance meeting a kept
// one): whichever leaves, by removal or by being deleted, takes its own
// entry and only that, so the table never hands out a deleted instance.
#include "support/WorldFixture.h"

namespace {

using worldtest::WorldTest;

const char* const kGame = R"(
[header]
version = 16
[object obj_a]
)";

class InstanceIdHash : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ASSERT_TRUE(LoadGame(kGame)) << Loader_Error();
    }
    // Outside every list: the test alone decides when it goes.
    static CInstance* Hashed(int32_t id) {
        CInstance* i = MEM_NEW(CInstance, 0, 0, id, 0, true);
        Instance_AddToIdHash(i);
        return i;
    }
};

TEST_F(InstanceIdHash, EitherOfTwoInstancesWithOneIdLeavesWithoutAStaleEntry) {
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
        CInstance* older = Hashed(kShared);
        CInstance* newer = Hashed(kShared);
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

TEST_F(InstanceIdHash, RekeyingOneOfTwoSharersMovesOnlyItsEntry) {
    CInstance* older = Hashed(7);
    CInstance* newer = Hashed(7);
    newer->SetId(8, true);
    older->SetId(9, true);
    EXPECT_EQ(InstanceTable_FindById(7), nullptr);
    EXPECT_EQ(InstanceTable_FindById(8), newer);
    EXPECT_EQ(InstanceTable_FindById(9), older);
    // Whatever is left in the table goes with it, each instance once.
    Instance_DeleteAll();
    EXPECT_EQ(InstanceTable_FindById(8), nullptr);
}

}  // namespace
