// The with-statement end to end (a world-model test: it needs instances): code written into a package, run with a
// chosen self and other over instances of its objects. Each block logs
// "self,other;" and each code logs "after,self,other;" once the statement
// is done.
#include <gmock/gmock.h>

#include "Files/Code/VMVerify.h"
#include "Files/Code/VMGarbage.h"
#include "Files/Code/VMWith.h"
#include "Files/Runner/PrepareGame.h"
#include "support/WorldFixture.h"

namespace {

using testing::HasSubstr;
using worldtest::Log;
using worldtest::WorldTest;

// A with over the target that pushTarget pushes, logging in its block.
std::string WithCode(const std::string& name, const std::string& pushTarget) {
    return ".code " + name + "\n    " + pushTarget + "\n    pushenv " + name + "_end\n" + name +
           "_body:\n"
           "    push.v other.id\n    push.v self.id\n    call.i t_log 2\n    popz.v\n" +
           name + "_end:\n    popenv " + name + "_body\n" +
           "    push.v other.id\n    push.v self.id\n    push.s \"after\"\n    conv.s.v\n"
           "    call.i t_log 3\n    popz.v\n    exit.i\n";
}

const char* const kObjects = R"(
[header]
version = 16
[object obj_a]
[object obj_b]
parent = obj_a
[object obj_c]
[asm]
)";

std::string Game() {
    std::string g = kObjects;
    g += WithCode("w_all", "push.e -3");
    g += WithCode("w_obj_a", "push.e 0");
    g += WithCode("w_obj_c", "push.e 2");
    g += WithCode("w_self", "push.e -1");
    g += WithCode("w_builtin", "push.e -6");
    g += WithCode("w_other", "push.e -2");
    g += WithCode("w_noone", "push.e -4");
    g += WithCode("w_id", "push.i 100002");
    g += WithCode("w_missing_id", "push.i 100099");
    g += WithCode("w_missing_object", "push.e 9");
    g += WithCode("w_other_negative", "push.e -11");
    g += WithCode("w_local", "push.e -7");
    g += WithCode("w_global", "push.e -5");
    g += WithCode("w_not_object", "push.e 3\n    conv.i.v\n    pushenv w_not_object_end obj\n    b w_not_object_body\n");
    g += WithCode("w_plain_object", "push.v global.t_log\n    pushenv w_plain_object_end obj\n    b w_plain_object_body\n");
    g += WithCode("w_instance_object",
                  "push.i 100002\n    conv.i.v\n    call.i t_inst 1\n    pushenv w_instance_object_end obj\n"
                  "    b w_instance_object_body\n");
    g += R"(
.code w_break
    push.e -3
    pushenv wb_end
wb_body:
    push.v other.id
    push.v self.id
    call.i t_log 2
    popz.v
    popenv exit
    b wb_after
wb_end:
    popenv wb_body
wb_after:
    push.v other.id
    push.v self.id
    push.s "after"
    conv.s.v
    call.i t_log 3
    popz.v
    exit.i
.code w_nested
    push.e -3
    pushenv wn_end
wn_body:
    push.e -2
    pushenv wn_inner_end
wn_inner:
    push.v other.id
    push.v self.id
    call.i t_log 2
    popz.v
wn_inner_end:
    popenv wn_inner
wn_end:
    popenv wn_body
    push.v other.id
    push.v self.id
    push.s "after"
    conv.s.v
    call.i t_log 3
    popz.v
    exit.i
.script returns_inside
    push.s "held below the record"
    push.e -3
    pushenv ri_end
ri_body:
    push.v self.id
    ret.v
ri_end:
    popenv ri_body
    popz.s
    push.e 0
    conv.i.v
    ret.v
.code calls_returns_inside
    call.i returns_inside 0
    push.v other.id
    push.v self.id
    push.s "after"
    conv.s.v
    call.i t_log 4
    popz.v
    exit.i
.code exits_inside
    push.s "held below the record"
    push.e -3
    pushenv ei_end
ei_body:
    exit.i
ei_end:
    popenv ei_body
    popz.s
    exit.i
.code fails_inside
    push.e -3
    pushenv fi_end
fi_body:
    push.v self.id
    call.i t_fail 1
    popz.v
fi_end:
    popenv fi_body
    exit.i
.code bad_no_record
    popenv @0
    exit.i
.code bad_unbalanced
    push.e -3
    pushenv bu_end
bu_body:
    push.e 1
bu_end:
    popenv bu_body
    exit.i
.code bad_copies_record
    push.e -3
    pushenv bc_end
bc_body:
    dup.v 0
    popz.v
bc_end:
    popenv bc_body
    exit.i
.code bad_pops_record
    push.e -3
    pushenv bp_end
bp_body:
    popz.i
bp_end:
    popenv bp_body
    exit.i
)";
    return g;
}

class WithStatement : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // An instance as an object value, for the object form.
        Function_Add("t_inst", [](RValue& r, CInstance*, CInstance*, int, RValue* a) {
            RValue_InitObject(&r, InstanceTable_FindById(int32_t(a[0].val.real)));
        }, 1, false);
        Function_Add("t_fail", [](RValue& r, CInstance*, CInstance*, int, RValue* a) {
            Log() += "fail " + std::to_string(int(a[0].val.real)) + ";";
            VM_Error(g_VMCurrentContext, "stops here");
            RValue_InitReal(&r, 0);
        }, 1, false);
        ASSERT_TRUE(LoadGame(Game())) << Loader_Error();
        ASSERT_TRUE(PrepareGame());
        m_a = Spawn("obj_a");  // 100001
        m_b = Spawn("obj_b");  // 100002, a child of obj_a
        m_c = Spawn("obj_c");  // 100003
    }
    void TearDown() override {
        EXPECT_EQ(VM_WithLiveLists(), 0);
        g_ErrorsNonFatal = false;
        WorldTest::TearDown();
    }
    // Runs with self c and other a.
    std::string RunLog(const char* code) {
        Log().clear();
        Run(code, m_c, m_a);
        return Log();
    }
    CInstance* m_a = nullptr;
    CInstance* m_b = nullptr;
    CInstance* m_c = nullptr;
};

TEST_F(WithStatement, TargetsAndTheirOrder) {
    struct Case {
        const char* code;
        const char* log;
    } cases[] = {
        // Three or more run from the last gathered to the first.
        {"w_all", "100003,100003;100002,100003;100001,100003;after,100003,100001;"},
        // An object takes its descendants' instances; two run in order.
        {"w_obj_a", "100001,100003;100002,100003;after,100003,100001;"},
        {"w_obj_c", "100003,100003;after,100003,100001;"},
        {"w_self", "100003,100003;after,100003,100001;"},
        {"w_builtin", "100003,100003;after,100003,100001;"},
        // other: self and other swap for the block.
        {"w_other", "100001,100003;after,100003,100001;"},
        {"w_id", "100002,100003;after,100003,100001;"},
        {"w_instance_object", "100002,100003;after,100003,100001;"},
        // Nothing named: the block does not run.
        {"w_noone", "after,100003,100001;"},
        {"w_missing_id", "after,100003,100001;"},
        {"w_missing_object", "after,100003,100001;"},
        {"w_other_negative", "after,100003,100001;"},
        // Nested: inside, with(other) runs for the outer statement's self.
        {"w_nested", "100003,100003;100003,100002;100003,100001;after,100003,100001;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunLog(c.code), c.log) << c.code;
        EXPECT_EQ(m_report, "") << c.code;
    }
}

TEST_F(WithStatement, AllWithTwoInstancesRunsInListOrder) {
    Instance_SetMarked(m_c, true);  // destroyed this step: takes no part
    EXPECT_EQ(RunLog("w_all"), "100001,100003;100002,100003;after,100003,100001;");
    Instance_SetMarked(m_c, false);
    Instance_SetDeactivated(m_a, true);
    Instance_SetMarked(m_b, true);
    EXPECT_EQ(RunLog("w_all"), "100003,100003;after,100003,100001;");
    EXPECT_EQ(RunLog("w_obj_a"), "after,100003,100001;");
    EXPECT_EQ(RunLog("w_id"), "after,100003,100001;");
}

TEST_F(WithStatement, InstancesChangedThisStepAreTakenOnce) {
    // c changed into obj_a and is not in its lists yet; a was activated in
    // this step and is in the lists already.
    m_c->ChangeObject(0);
    g_ActivationChangedInstances.AddUnique(m_a);
    g_ActivationChangedInstances.AddUnique(m_c);
    EXPECT_EQ(RunLog("w_obj_a"), "100003,100003;100002,100003;100001,100003;after,100003,100001;");
    Instance_ClearChangeLists();
}

TEST_F(WithStatement, LeavingEarlyRestoresSelfAndOtherAtOnce) {
    CInstance* d = Spawn("obj_c");
    Spawn("obj_c");  // five instances: a list record
    (void)d;
    EXPECT_EQ(RunLog("w_break"), "100005,100003;after,100003,100001;");
}

TEST_F(WithStatement, ErrorsForLocalGlobalAndNonObjectTargets) {
    struct Case {
        const char* code;
        const char* message;
    } cases[] = {
        {"w_local", "Cannot use local in with statement"},
        {"w_global", "Cannot use global in with statement"},
        {"w_not_object", "FOo"},
        // An object that is not an instance cannot be self.
        {"w_plain_object", "FOo"},
    };
    g_ObjectRuntimeMode = true;
    for (const Case& c : cases) {
        // The block is skipped and the code goes on where the statement ends.
        EXPECT_EQ(RunLog(c.code), "after,100003,100001;") << c.code;
        EXPECT_THAT(m_report, HasSubstr(c.message)) << c.code;
    }
    // The function object the plain-object case read is garbage now.
    VM_CollectGarbage();
    EXPECT_EQ(VM_GarbageLastFreed(), 1);
    g_ObjectRuntimeMode = false;
}

TEST_F(WithStatement, CodeEndingInsideTheBlockReleasesItsRecord) {
    // A script returns from inside a with over three instances, a string
    // below the record: both are released, and the caller's self and
    // other are its own again.
    EXPECT_EQ(RunLog("calls_returns_inside"), "after,100003,100001,100003;");
    EXPECT_EQ(m_report, "");
    EXPECT_EQ(RunLog("exits_inside"), "");
    EXPECT_EQ(m_report, "");
}

TEST_F(WithStatement, ARunEndedByAnErrorGivesItsListsBack) {
    g_ErrorsNonFatal = true;
    EXPECT_EQ(RunLog("fails_inside"), "fail 100003;");
    EXPECT_EQ(VM_WithLiveLists(), 0);
}

TEST_F(WithStatement, VerifierRefusesBlocksThatLoseOrTouchTheRecord) {
    struct Case {
        const char* code;
        const char* reason;
    } cases[] = {
        {"bad_no_record", "popenv finds no with-record on top of the stack"},
        {"bad_unbalanced", "with different stacks"},
        {"bad_copies_record", "dup covers part of an entry"},
        {"bad_pops_record", "expects .i on the stack, finds a with-record"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunLog(c.code), "") << c.code;
        EXPECT_THAT(m_report, HasSubstr("failed verification")) << c.code;
        EXPECT_THAT(m_report, HasSubstr(c.reason)) << c.code;
    }
}

}  // namespace
