// Which instances a variable access counts, globals with their flags and
// saved form, and the scope chain.
#include <gmock/gmock.h>

#include "Files/Buffer/IBuffer.h"
#include "Files/Runner/PackageFixups.h"
#include "support/WorldFixture.h"

namespace {

using testing::HasSubstr;
using worldtest::WorldTest;

// Runs variable reads, writes and deletes against a small loaded game, looking at which instances
// a target number reaches and how global cells keep their values and flags. The game's code exists
// to mention names, since a name gets its slot from being used: "hp" on an instance, "a", "b" and
// "t_log" as globals, and "a" once more through the scope. The fixture loads it before each test
// and turns slots into ids by adding 100000. Tests address objects by their order here, so obj_a
// is 0 and obj_c is 2.
const char* const kGame = R"(
[header]
version = 16

[object obj_a]
[object obj_b]
parent = obj_a
[object obj_c]

[asm]
.code uses
    push.v self.hp
    popz.v
    push.v global.a
    popz.v
    push.v global.b
    popz.v
    push.v global.t_log
    popz.v
    push.v -11.a
    popz.v
)";

class VariableRules : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ASSERT_TRUE(LoadGame(kGame)) << Loader_Error();
        m_hp = 100000 + Variable_FindInstanceName("hp");
        // TearDown frees m_out even when a test never reads into it, so it needs a defined value
        // from the start.
        RValue_InitUndefined(&m_out);
    }
    void TearDown() override {
        RValue_Free(&m_out);
        WorldTest::TearDown();
    }
    void SetHp(CInstance* i, double v) {
        RValue value;
        RValue_InitReal(&value, v);
        ASSERT_TRUE(InstanceVariable_Set(i, m_hp, ARRAY_INDEX_NONE, &value));
    }
    // Gives -1 for a result that is not a real, so the tests store positive numbers to tell a
    // failed read from a value.
    double Real() const { return m_out.Kind() == VALUE_REAL ? m_out.val.real : -1; }
    int32_t m_hp = 0;
    RValue m_out;
};

TEST_F(VariableRules, DeactivatedAndMarkedInstancesByObjectAndById) {
    CInstance* a = Spawn("obj_a");
    SetHp(a, 4);
    Instance_SetDeactivated(a, true);
    // Target 0 is the object index of obj_a, whose one spawned instance is deactivated and so is
    // not counted.
    EXPECT_FALSE(TargetVariable_Get(0, m_hp, ARRAY_INDEX_NONE, &m_out));
    EXPECT_TRUE(g_VariableInstanceMissing);
    // By id a deactivated instance still answers; a marked one does not.
    EXPECT_TRUE(TargetVariable_Get(a->i_id, m_hp, ARRAY_INDEX_NONE, &m_out));
    EXPECT_EQ(Real(), 4);
    Instance_SetMarked(a, true);
    EXPECT_FALSE(TargetVariable_Get(a->i_id, m_hp, ARRAY_INDEX_NONE, &m_out));
    EXPECT_TRUE(g_VariableInstanceMissing);
    EXPECT_STREQ(Variable_TargetObjectName(a->i_id), "<unknown_object>");
}

TEST_F(VariableRules, ActivatedThisStepIsReadButNotWritten) {
    CInstance* a = Spawn("obj_a");
    SetHp(a, 6);
    a->object->RemoveInstance(a);  // as the room does while it is deactivated
    // With the instance off its object's list, this list is the remaining way to reach it by
    // object index. Reading looks here and finds 6; writing does not and reports an error.
    g_ActivationChangedInstances.AddUnique(a);
    EXPECT_TRUE(TargetVariable_Get(0, m_hp, ARRAY_INDEX_NONE, &m_out));
    EXPECT_EQ(Real(), 6);
    RValue seven;
    RValue_InitReal(&seven, 7);
    EXPECT_FALSE(TargetVariable_Set(0, m_hp, ARRAY_INDEX_NONE, &seven));
    EXPECT_THAT(g_LastError ? g_LastError->text : "", HasSubstr("Unable to find any instance for object index '0'"));
    // Puts back the link removed above, so that teardown meets the instance and its object in
    // their usual state.
    a->object->AddInstance(a);
}

TEST_F(VariableRules, ChangedObjectIsReachedThroughItsNewIndexBeforeRelinking) {
    CInstance* a = Spawn("obj_a");
    a->ChangeObject(2);
    RValue five;
    RValue_InitReal(&five, 5);
    // The instance was spawned as obj_a, so a write through index 2 succeeds only if the lookup
    // follows the object change at once.
    EXPECT_TRUE(TargetVariable_Set(2, m_hp, ARRAY_INDEX_NONE, &five));
    EXPECT_TRUE(TargetVariable_Get(2, m_hp, ARRAY_INDEX_NONE, &m_out));
    EXPECT_EQ(Real(), 5);
    EXPECT_STREQ(Variable_TargetObjectName(2), "obj_c");
    EXPECT_STREQ(Variable_TargetObjectName(-3), "obj_c");
}

TEST_F(VariableRules, GlobalStoresKeepFlagsAndGiveNewCellsAllThree) {
    int32_t a = 100000 + Variable_FindGlobalName("a");
    RValue v;
    RValue_InitReal(&v, 1);
    // The incoming value's flags must not reach the cell: the first store gives a new cell 7, and
    // the second leaves the 1 set by hand below.
    v.flags = 1;
    ASSERT_TRUE(GlobalVariable_Set(a, ARRAY_INDEX_NONE, &v));
    EXPECT_EQ(g_GlobalObject->Cell(a - 100000)->flags, 7u);
    g_GlobalObject->Cell(a - 100000)->flags = 1;
    ASSERT_TRUE(GlobalVariable_Set(a, ARRAY_INDEX_NONE, &v));
    EXPECT_EQ(g_GlobalObject->Cell(a - 100000)->flags, 1u);
    // A slot past the global object is refused, never written.
    EXPECT_FALSE(GlobalVariable_Set(100000 + g_GlobalObject->count, ARRAY_INDEX_NONE, &v));
    // Slots run from 0 to count - 1, so count itself is the first one out of range.
    EXPECT_FALSE(GlobalVariable_Get(100000 + g_GlobalObject->count, ARRAY_INDEX_NONE, &m_out));
}

TEST_F(VariableRules, UnsetGlobalFallsBackToTheListAndToBuiltinFunctions) {
    int32_t b = 100000 + Variable_FindGlobalName("b");
    // A list entry of that name answers, with a reference of its own.
    CVariableListNode* node = CVariableList::AllocNodeByName("b");
    RValue_InitString(&node->value, "listed");
    g_GlobalObject->properties->LinkNode(node);
    ASSERT_TRUE(GlobalVariable_Get(b, ARRAY_INDEX_NONE, &m_out));
    ASSERT_EQ(m_out.Kind(), VALUE_STRING);
    // One reference belongs to the list node and one to m_out, which is why the text outlives the
    // node's removal below.
    EXPECT_EQ(m_out.val.str->count, 2);
    g_GlobalObject->properties->RemoveNode(node);
    EXPECT_STREQ(m_out.val.str->text, "listed");  // still held by the reader
    // Drops the string reference before m_out is used for the next read.
    RValue_Free(&m_out);

    int32_t log = 100000 + Variable_FindGlobalName("t_log");
    ASSERT_TRUE(GlobalVariable_Get(log, ARRAY_INDEX_NONE, &m_out));
    ASSERT_EQ(m_out.Kind(), VALUE_OBJECT);
    // No value was stored in "t_log", but a builtin function has that name, so the read makes a
    // function object whose native pointer sits under this property.
    CVariableListNode* call = m_out.val.obj->properties->FindByName("[[Call_Cpp]]");
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->value.val.ptr, reinterpret_cast<void*>(worldtest::LogBuiltin));
    QBObjectBase_Free(m_out.val.obj);
    // The object was freed directly, so m_out must stop pointing at it before TearDown frees m_out
    // again.
    RValue_InitUndefined(&m_out);
}

TEST_F(VariableRules, ScopeChainDeletesOnlyConfigurableVariables) {
    // Code names "a" in the scope by its instance-name id; the global
    // object holds it in the cell of its global slot.
    int32_t a = 100000 + Variable_FindInstanceName("a");
    RValue* cell = g_GlobalObject->Cell(Variable_FindGlobalName("a"));
    ASSERT_NE(cell, nullptr);
    RValue v;
    RValue_InitReal(&v, 3);
    ScopeVariable_Set(a, ARRAY_INDEX_NONE, &v);  // into the head: the global object
    ASSERT_TRUE(ScopeVariable_Get(a, ARRAY_INDEX_NONE, &m_out));
    EXPECT_EQ(Real(), 3);
    EXPECT_EQ(cell->val.real, 3);
    // Without the configurable bit the delete is refused and the 3 stays; with all three bits (7)
    // it succeeds and leaves the cell unset.
    cell->flags = VALUE_FLAG_ENUMERABLE;
    EXPECT_FALSE(ScopeVariable_Delete(a, ARRAY_INDEX_NONE));
    EXPECT_EQ(cell->val.real, 3);
    cell->flags = 7;
    EXPECT_TRUE(ScopeVariable_Delete(a, ARRAY_INDEX_NONE));
    EXPECT_EQ(cell->Kind(), VALUE_UNSET);
}

TEST_F(VariableRules, GlobalsSaveAndLoadWithTheirFlags) {
    GlobalVarFlags_Init();
    int32_t a = 100000 + Variable_FindGlobalName("a");
    RValue v;
    RValue_InitString(&v, "saved");
    GlobalVariable_Set(a, ARRAY_INDEX_NONE, &v);
    // Releases this test's own reference; the global keeps the string through its own.
    RValue_Free(&v);
    GlobalVarFlags_Set(1, true);
    Buffer_Standard* buffer = MEM_NEW(Buffer_Standard, 64, buffer_grow, 1);
    GlobalVariables_Save(buffer);

    // Value and flag are both changed after saving, so the checks below can pass only if loading
    // restores them.
    RValue_InitReal(&v, 0);
    GlobalVariable_Set(a, ARRAY_INDEX_NONE, &v);
    GlobalVarFlags_Set(1, false);
    buffer->Seek(0, 0);
    ASSERT_TRUE(GlobalVariables_Load(buffer));
    EXPECT_STREQ(g_GlobalObject->Cell(a - 100000)->val.str->text, "saved");
    // Flags are set by slot but asked for by id, so slot 1 is 100001.
    EXPECT_TRUE(GlobalVar_IsDeclared(100001));
    EXPECT_FALSE(GlobalVar_IsDeclared(100000));

    // A game with another number of globals: reported, and the current count read.
    int32_t count = g_VariableGlobalCount;
    // Pretends the game has one more global than the saved data holds, which makes the counts
    // disagree on loading.
    g_VariableGlobalCount = count + 1;
    buffer->Seek(0, 0);
    GlobalVariables_Load(buffer);
    EXPECT_THAT(g_LastError ? g_LastError->text : "", HasSubstr("Save game format has changed"));
    // The true count has to return before teardown, as the global object still has its original
    // size.
    g_VariableGlobalCount = count;
    MEM_DELETE(buffer);
}

}  // namespace
