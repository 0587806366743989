// The collector of script objects end to end: objects made by the
// package's code (an unset global named like a builtin reads as a new
// function object), kept by the places a game keeps them, reclaimed once
// nothing reaches them, counted through the memory manager.
#include <gmock/gmock.h>

#include "Files/Code/VMGarbage.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Services.h"
#include "Files/Support/DS_Tables.h"
#include "support/WorldFixture.h"

namespace {

using worldtest::WorldTest;

const char* const kGame = R"(
[header]
version = 16
option_flags = 0x8000
[object obj_a]
[asm]
.code make
    push.v global.t_log
    pop.v.v global.keep
    push.v global.t_log
    pop.v.v self.held
    push.v global.t_log
    push.e 0
    pop.v.v global.arr[]
    push.v global.t_log
    popz.v
    push.v global.t_log
    popz.v
    exit.i
.code garbage
    push.v global.t_log
    popz.v
    push.v global.t_log
    popz.v
    exit.i
.code drop
    push.e 0
    conv.i.v
    pop.v.v global.keep
    push.e 0
    conv.i.v
    push.e 0
    pop.v.v global.arr[]
    exit.i
.code collects_while_running
    push.v global.t_log
    popz.v
    call.i t_collect 0
    popz.v
    exit.i
)";

class GarbageCollection : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Function_Add("t_collect", [](RValue& r, CInstance*, CInstance*, int, RValue*) {
            VM_CollectGarbage();
            RValue_InitReal(&r, VM_GarbageLastFreed());
        }, 0, false);
        ASSERT_TRUE(LoadGame(kGame)) << Loader_Error();
        ASSERT_TRUE(g_ObjectRuntimeMode);
    }
    void TearDown() override {
        DsTables_FreeAll();
        WorldTest::TearDown();
    }
    static int32_t Registered() { return g_ObjectSlotTable.count; }
    // The function object a global holds, or null.
    static QBObjectBase* Global(const char* name) {
        RValue v;
        RValue_InitUndefined(&v);
        GlobalVariable_Get(100000 + Variable_FindGlobalName(name), ARRAY_INDEX_NONE, &v);
        QBObjectBase* o = v.Kind() == VALUE_OBJECT ? v.val.obj : nullptr;
        RValue_Free(&v);
        return o;
    }
    static bool Callable(QBObjectBase* o) { return o && o->properties->FindByName("[[Call_Cpp]]"); }
};

TEST_F(GarbageCollection, UnreachableObjectsAreReclaimedWhole) {
    Spawn("obj_a");
    VariableList_FreeNodePool();
    int64_t blocks = MemoryManager::BlocksInUse();
    int32_t registered = Registered();
    Run("garbage");
    EXPECT_EQ(Registered(), registered + 2);
    EXPECT_GT(MemoryManager::BlocksInUse(), blocks);
    VM_CollectGarbage();
    EXPECT_EQ(VM_GarbageLastFreed(), 2);
    EXPECT_EQ(Registered(), registered);
    VariableList_FreeNodePool();  // their property nodes wait on the shared free list
    VM_ReleasePools();            // the run's value stack waits for the next run
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

TEST_F(GarbageCollection, ReachableObjectsSurviveUntilDropped) {
    CInstance* a = Spawn("obj_a");
    int32_t registered = Registered();
    Run("make", a);
    ASSERT_EQ(Registered(), registered + 5);
    VM_CollectGarbage();
    // A global, an instance variable and an array element keep theirs.
    EXPECT_EQ(VM_GarbageLastFreed(), 2);
    EXPECT_EQ(Registered(), registered + 3);
    EXPECT_TRUE(Callable(Global("keep")));
    EXPECT_EQ(Var(a, "held"), "object");
    VM_CollectGarbage();
    EXPECT_EQ(VM_GarbageLastFreed(), 0);

    Run("drop", a);
    VM_CollectGarbage();
    EXPECT_EQ(VM_GarbageLastFreed(), 2);
    EXPECT_EQ(Registered(), registered + 1);
    // The instance goes: so does what only it held.
    m_sharedActive.Remove(a);
    QBObjectBase_Free(a);
    VM_CollectGarbage();
    EXPECT_EQ(VM_GarbageLastFreed(), 1);
    EXPECT_EQ(Registered(), registered - 1);
}

TEST_F(GarbageCollection, InstancesOutsideTheRoomAndTheirObjectsAreNeverFreed) {
    // An instance that no room list of the current room holds (a kept
    // persistent room's, say) is its room's, not the collector's.
    CInstance* kept = Spawn("obj_a");
    m_sharedActive.Remove(kept);
    Instance_RemoveFromIdHash(kept);
    Run("make", kept);
    VM_CollectGarbage();
    EXPECT_EQ(VM_GarbageLastFreed(), 2);
    EXPECT_EQ(Var(kept, "held"), "object");
    RValue held;
    RValue_InitUndefined(&held);
    InstanceVariable_Get(kept, 100000 + Variable_FindInstanceName("held"), ARRAY_INDEX_NONE, &held);
    EXPECT_TRUE(Callable(held.val.obj));
    RValue_Free(&held);
    QBObjectBase_Free(kept);
    Run("drop");
    VM_CollectGarbage();
    EXPECT_EQ(VM_GarbageLastFreed(), 3);
}

TEST_F(GarbageCollection, ContainersChainsAndRegisteredRootsKeepObjects) {
    int32_t registered = Registered();
    // A chain far longer than the native stack could follow by recursion,
    // held from a global; its last link reaches one more object by its
    // outer scope only.
    constexpr int32_t kChain = 200000;
    QBObjectBase* head = QBObjectBase_Alloc(0, VALUE_UNDEFINED);
    QBObjectBase* tail = head;
    for (int32_t i = 1; i < kChain; ++i) {
        QBObjectBase* next = QBObjectBase_Alloc(0, VALUE_UNDEFINED);
        tail->AddPropertyObject("next", next, 0);
        tail = next;
    }
    tail->outerScope = QBObjectBase_Alloc(0, VALUE_UNDEFINED);
    RValue value;
    RValue_InitObject(&value, head);
    ASSERT_TRUE(GlobalVariable_Set(100000 + Variable_FindGlobalName("keep"), ARRAY_INDEX_NONE, &value));

    // One in a script list.
    int32_t list = DsList_Create();
    RValue listed;
    RValue_InitObject(&listed, QBObjectBase_Alloc(0, VALUE_UNDEFINED));
    DsList_Lookup(list)->Add(&listed);

    // One that only a registered root enumerator holds.
    static RValue rooted;
    RValue_InitObject(&rooted, QBObjectBase_Alloc(0, VALUE_UNDEFINED));
    auto roots = [](void* context) { VM_GarbageMarkValue(static_cast<RValue*>(context)); };
    VM_AddGarbageRoots(roots, &rooted);

    VM_CollectGarbage();
    EXPECT_EQ(VM_GarbageLastFreed(), 0);
    EXPECT_EQ(Registered(), registered + kChain + 3);

    VM_RemoveGarbageRoots(roots, &rooted);
    DsTable_Destroy(DS_KIND_LIST, list);
    RValue zero;
    RValue_InitReal(&zero, 0);
    GlobalVariable_Set(100000 + Variable_FindGlobalName("keep"), ARRAY_INDEX_NONE, &zero);
    VM_CollectGarbage();
    EXPECT_EQ(VM_GarbageLastFreed(), kChain + 3);
    EXPECT_EQ(Registered(), registered);
}

TEST_F(GarbageCollection, NothingIsCollectedWithTheRuntimeOffOrWhileCodeRuns) {
    Spawn("obj_a");
    int32_t registered = Registered();
    Run("collects_while_running");
    EXPECT_EQ(Registered(), registered + 1);  // the run could not see its own stack
    g_ObjectRuntimeMode = false;
    VM_CollectGarbage();
    EXPECT_EQ(VM_GarbageLastFreed(), 0);
    EXPECT_EQ(Registered(), registered + 1);
    g_ObjectRuntimeMode = true;
    VM_CollectGarbage();
    EXPECT_EQ(VM_GarbageLastFreed(), 1);
}

}  // namespace
