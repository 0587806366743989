// Variables read and written by compiled code through every instance
// specifier, end to end: the package writer builds the game, the loader
// binds its names, the interpreter runs its code on instances.
#include <gmock/gmock.h>

#include "support/WorldFixture.h"
#include "tools/Assembler/Assembler.h"

namespace {

using testing::HasSubstr;
using worldtest::WorldTest;

const char* const kGame = R"(
[header]
version = 16

[object obj_a]
depth = 0

[object obj_b]
parent = obj_a
depth = -5

[object obj_c]

[asm]
.code self_rw
    push.d 5
    conv.d.v
    pop.v.v self.hp
    push.v self.hp
    ret.v
.code other_w
    push.d 7
    conv.d.v
    pop.v.v other.hp
    push.v other.hp
    ret.v
.code all_r
    push.v all.hp
    ret.v
.code all_w
    push.d 1
    conv.d.v
    pop.v.v all.hp
.code noone_r
    push.v noone.hp
    ret.v
.code noone_w
    push.d 1
    conv.d.v
    pop.v.v noone.hp
.code global_rw
    push.s "g"
    conv.s.v
    pop.v.v global.score
    push.g.v global.score
    push.v global.score
    add.v.v
    ret.v
.code global_unset
    push.g.v global.lives
    ret.v
.code object_r
    push.v 1.hp
    ret.v
.code object_w
    push.d 9
    conv.d.v
    pop.v.v 0.hp
.code object_none_r
    push.v 2.hp
    ret.v
.code object_none_w
    push.d 9
    conv.d.v
    pop.v.v 2.hp
.code id_rw
    push.d 3
    conv.d.v
    pop.v.v id(100002).hp
    push.v id(100002).hp
    ret.v
.code stack_rw
    push.d 4
    conv.d.v
    push.i 100001
    push.i 1
    pop.v.v stack.arr[]
    push.i 100001
    push.i 1
    push.v stack.arr[]
    ret.v
.code array_rw
    push.s "e"
    conv.s.v
    push.i 2
    pop.v.v self.arr[]
    push.i 2
    push.v self.arr[]
    ret.v
.code array_out
    push.i 5
    push.v self.arr[]
    ret.v
.code local_rw
.locals t
    push.d 6
    conv.d.v
    pop.v.v local.t
    push.l.v local.t
    push.v local.t
    add.v.v
    ret.v
.code local_unset
.locals t u
    push.l.v local.u
    ret.v
.code builtin_rw
    push.d 12
    conv.d.v
    pop.v.v builtin.t_global
    push.b.v builtin.t_global
    push.v builtin.t_global
    add.v.v
    ret.v
.code builtin_self
    push.d 40
    conv.d.v
    pop.v.v self.x
    push.d 3
    conv.d.v
    push.i 2
    pop.v.v self.alarm[]
    push.v self.x
    ret.v
.code builtin_readonly
    push.d 1
    conv.d.v
    pop.v.v self.id
.code self_unset
    push.v self.never
    ret.v
)";

class VariableAccess : public WorldTest {
protected:
    // Loads the game anew for each test, after the base set-up. A failed assertion here makes
    // googletest skip the test body, so no test runs on a game that did not load.
    void SetUp() override {
        WorldTest::SetUp();
        ASSERT_TRUE(LoadGame(kGame)) << Loader_Error();
    }
};

TEST_F(VariableAccess, SelfOtherAndInstanceIdReachTheirInstance) {
    CInstance* a = Spawn("obj_a");
    CInstance* b = Spawn("obj_b");
    EXPECT_EQ(Run("self_rw", a), "5");
    EXPECT_EQ(Var(a, "hp"), "5");
    // Each step stores a different number, so a write to the wrong instance shows: 7 must land in
    // b through other while a keeps its 5, and later 3 must land in b although a is self.
    EXPECT_EQ(Run("other_w", a, b), "7");
    EXPECT_EQ(Var(b, "hp"), "7");
    EXPECT_EQ(Var(a, "hp"), "5");
    // id(100002): the second instance.
    EXPECT_EQ(Run("id_rw", a), "3");
    EXPECT_EQ(Var(b, "hp"), "3");
    EXPECT_EQ(m_report, "");
}

TEST_F(VariableAccess, ObjectIndexWritesDescendantsAndReadsTheFirst) {
    CInstance* a = Spawn("obj_a");
    CInstance* b = Spawn("obj_b");
    Run("object_w", a);  // 0.hp: obj_a and its child obj_b
    EXPECT_EQ(Var(a, "hp"), "9");
    EXPECT_EQ(Var(b, "hp"), "9");
    // After object_w both instances hold 9, so a read could not show which one answered. b is
    // given 2 directly, without the interpreter, to tell them apart.
    RValue two;
    RValue_InitReal(&two, 2);
    InstanceVariable_Set(b, 100000 + Variable_FindInstanceName("hp"), ARRAY_INDEX_NONE, &two);
    EXPECT_EQ(Run("object_r", a), "2");  // 1.hp: obj_b's own
    EXPECT_EQ(m_report, "");
}

TEST_F(VariableAccess, AllReadsTheFirstActiveInstanceAndRefusesAStore) {
    CInstance* b = Spawn("obj_b");  // depth -5: first
    CInstance* a = Spawn("obj_a");
    // Only b is given hp. The 5 that all_r returns while a is self can therefore come from b
    // alone.
    Run("self_rw", b);
    EXPECT_EQ(Run("all_r", a), "5");
    Run("all_w", a);
    // Names of instance variables are looked up for self and instance ids only.
    EXPECT_THAT(m_report,
                HasSubstr("Pop :: Execution Error - Variable references invalid object (-3).<unknown variable>"));
}

TEST_F(VariableAccess, NooneAndMissingInstancesAreReported) {
    CInstance* a = Spawn("obj_a");
    EXPECT_EQ(Run("noone_r", a), "undefined");
    EXPECT_THAT(m_report, HasSubstr("Unable to find any instance for object index '-4' name '<undefined>'"));
    Run("noone_w", a);
    EXPECT_THAT(m_report,
                HasSubstr("Pop :: Execution Error - Variable references invalid object (-4).<unknown variable>"));
    EXPECT_EQ(Run("object_none_r", a), "undefined");
    EXPECT_THAT(m_report, HasSubstr("Unable to find any instance for object index '2' name 'obj_c'"));
    Run("object_none_w", a);
    EXPECT_THAT(m_report, HasSubstr("Unable to find any instance for object index '2'"));
    // A store that finds no instance must be reported as that, not as a refused set of the kind
    // builtin_readonly gives.
    EXPECT_THAT(m_report, testing::Not(HasSubstr("read only")));
}

TEST_F(VariableAccess, GlobalsThroughPushVAndPushG) {
    // The code adds what push.g.v and push.v each read. Only if both see the stored "g" does the
    // sum come to "gg".
    EXPECT_EQ(Run("global_rw"), "\"gg\"");
    EXPECT_EQ(m_report, "");
    int32_t slot = Variable_FindGlobalName("lives");
    ASSERT_GE(slot, 0);
    EXPECT_EQ(Run("global_unset"), "undefined");
    // Messages print a variable's id, which is its slot plus 100000: slot 1 shows as 100001. The
    // second number is the array index, and -2147483648 appears there when the read names no
    // element.
    EXPECT_THAT(m_report, HasSubstr("global variable lives(" + std::to_string(100000 + slot) +
                                    ", -2147483648) not set before reading it."));
}

TEST_F(VariableAccess, ArrayElementsOnInstancesAndThroughTheStackTarget) {
    CInstance* a = Spawn("obj_a");
    EXPECT_EQ(Run("array_rw", a), "\"e\"");
    EXPECT_EQ(Var(a, "arr", 2), "\"e\"");
    // Here the target is given on the stack as 100001, the id of a, so this store reaches the same
    // array that array_rw made through self.
    EXPECT_EQ(Run("stack_rw", a), "4");
    EXPECT_EQ(Var(a, "arr", 1), "4");
    // array_rw stored at index 2, which made the array three long, and the store at index 1 did
    // not lengthen it. Index 5 is therefore outside, and the message gives the range as [1,3].
    EXPECT_EQ(Run("array_out", a), "undefined");
    int32_t id = 100000 + Variable_FindInstanceName("arr");
    EXPECT_THAT(m_report, HasSubstr("Push :: Execution Error - Variable Index [0,5] out of range [1,3] - -1.arr(" +
                                    std::to_string(id) + ",5)"));
}

TEST_F(VariableAccess, LocalsThroughPushVAndPushL) {
    EXPECT_EQ(Run("local_rw"), "12");
    EXPECT_EQ(Run("local_unset"), "undefined");
    // u is the second of the code's two locals, so it has slot 1 and is reported as 100001.
    EXPECT_THAT(m_report, HasSubstr("local variable u(100001, -2147483648) not set before reading it."));
}

TEST_F(VariableAccess, BuiltinVariablesGlobalAndOfTheInstance) {
    CInstance* a = Spawn("obj_a", 1, 2);
    EXPECT_EQ(Run("builtin_rw", a), "24");
    // The sum 24 shows that both push forms read 12 back. This checks that the store also reached
    // the value behind the builtin, outside the interpreter.
    EXPECT_EQ(worldtest::GlobalFamilyValue(), 12);
    EXPECT_EQ(Run("builtin_self", a), "40");
    // Builtin names must reach the instance's own members, not its variable cells, so the position
    // and the alarm are checked on the instance itself.
    EXPECT_EQ(a->i_x, 40.0f);
    EXPECT_EQ(a->GetAlarm(2), 3);
    Run("builtin_readonly", a);
    EXPECT_THAT(m_report, HasSubstr("Pop :: Execution Error - Variable set failed id - read only variable?"));
}

TEST_F(VariableAccess, UnsetInstanceVariableIsReportedByName) {
    CInstance* a = Spawn("obj_a");
    EXPECT_EQ(Run("self_unset", a), "undefined");
    int32_t id = 100000 + Variable_FindInstanceName("never");
    EXPECT_THAT(m_report, HasSubstr("Variable <unknown_object>.never(" + std::to_string(id) +
                                    ", -2147483648) not set before reading it."));
}

TEST_F(VariableAccess, SelfWithoutAnInstanceIsAFailedRead) {
    // With no self, both halves of self_rw fail: the store is reported as a failed set, and the
    // read gives undefined, not 5.
    EXPECT_EQ(Run("self_rw"), "undefined");
    EXPECT_THAT(m_report, HasSubstr("Variable set failed hp - read only variable?"));
}

// Ids that no table holds are refused with the usual messages; nothing is
// read or written outside an object's cells.
TEST_F(VariableAccess, IdsOutsideTheirTablesAreRefused) {
    CInstance* a = Spawn("obj_a");
    // One row is the body of a code and a part of the error it must raise. An id written as #n
    // skips the name lookup. Ids from 100000 up are slots, so self.#100050 asks for slot 50 of an
    // instance with three cells, while #300 and #50000 are taken as builtin ids.
    struct Case {
        const char* code;
        const char* message;
    } cases[] = {
        // Builtin ids past the table (and below the named ones) are the verifier's.
        {"push.v self.#50000\nret.v", "builtin variable 50000 is outside the table"},
        {"push.v self.#300\nret.v", "builtin variable 300 is outside the table"},
        {"push.v self.#100050\nret.v", "Push :: Execution Error - Variable Get 100001."},
        {"push.d 1\nconv.d.v\npop.v.v self.#100050", "Variable set failed"},
        {"push.d 1\nconv.d.v\npop.v.v self.#300", "builtin variable 300 is outside the table"},
        {"push.v global.#100090\nret.v", "Push :: Execution Error - Variable Get -5."},
        {"push.d 1\nconv.d.v\npop.v.v global.#100090", "Variable set failed"},
        {"push.g.v global.#100090\nret.v", "DoPushGlobal :: variable index is out of range 90 max is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::string error;
        AsmModule* module = Asm_LoadText(std::string(".code main\n") + c.code + "\n", &error);
        ASSERT_NE(module, nullptr) << error;
        // Clears what the previous row left, so that the text checked below belongs to this row.
        ResetErrors();
        RValue result;
        RValue_InitUndefined(&result);
        Code_Execute(module->Find("main"), a, a, &result, 0);
        // If no error was raised there is no record to read. The empty text then fails the match
        // instead of dereferencing null.
        EXPECT_THAT(g_LastError ? g_LastError->text : "", HasSubstr(c.message));
        RValue_Free(&result);
        delete module;
    }
    // The cells are still the three for hp, arr and never: a refused store must not enlarge the
    // instance to make room for its slot.
    EXPECT_EQ(a->count, 3);
}

// The builtin scope reads and writes a global when its slot was declared
// with globalvar, and self otherwise.
TEST_F(VariableAccess, BuiltinScopeFollowsTheGlobalDeclarationFlags) {
    CInstance* a = Spawn("obj_a");
    std::string error;
    AsmModule* module = Asm_LoadText(".code main\n    push.d 8\n    conv.d.v\n    pop.v.v builtin.g\n", &error);
    ASSERT_NE(module, nullptr) << error;
    // Starts with no slot declared global, so the first run must store in a's cell and leave the
    // global object's cell unset.
    GlobalVarFlags_Init();
    Code_Execute(module->Find("main"), a, a, nullptr, 0);
    EXPECT_EQ(a->Cell(0)->Kind(), VALUE_REAL);
    EXPECT_EQ(g_GlobalObject->Cell(0)->Kind(), VALUE_UNSET);
    // Puts the cell back to unset, freeing its value first. Otherwise the 8 from the first run
    // would still be there and the check after the second run could not show that self was left
    // alone.
    RValue_Free(a->Cell(0));
    RValue_InitUnset(a->Cell(0));
    // The same loaded module runs again with only this flag changed, so the choice between self
    // and global has to be made when the code runs, not when it is loaded.
    GlobalVarFlags_Set(0, true);
    Code_Execute(module->Find("main"), a, a, nullptr, 0);
    EXPECT_EQ(a->Cell(0)->Kind(), VALUE_UNSET);
    EXPECT_EQ(g_GlobalObject->Cell(0)->val.real, 8);
    EXPECT_EQ(m_report, "");
    delete module;
}

// The interpreter's own scopes: outward through the locals objects (-12),
// the scope chain that starts at the global object (-11), always unset (-14).
TEST_F(VariableAccess, OutwardScopeChainAndUnsetForms) {
    std::string error;
    AsmModule* module = Asm_LoadText(R"(
.code main
.locals t
    push.d 2
    conv.d.v
    pop.v.v -12.t
    push.d 30
    conv.d.v
    pop.v.v -11.#100000
    push.v -12.t
    push.v -11.#100000
    add.v.v
    ret.v
.code unset
    push.v -14.#100000
    ret.v
)", &error);
    ASSERT_NE(module, nullptr) << error;
    RValue result;
    RValue_InitUndefined(&result);
    // Runs without self or other, so the names can resolve only through the locals and the global
    // object. The result is 2 from t plus 30 from the scope chain.
    Code_Execute(module->Find("main"), nullptr, nullptr, &result, 0);
    EXPECT_EQ(Describe(result), "32");
    // #100000 is the instance name "hp", which the game has no global of:
    // the store lands in the global object's list under that name, never
    // in the cell of global slot 0 (the global "score").
    CVariableListNode* hp = g_GlobalObject->properties->FindByName("hp");
    ASSERT_NE(hp, nullptr);
    EXPECT_EQ(hp->value.val.real, 30);
    EXPECT_EQ(hp->value.flags, 7u);
    EXPECT_EQ(g_GlobalObject->Cell(0)->Kind(), VALUE_UNSET);
    Code_Execute(module->Find("unset"), nullptr, nullptr, &result, 0);
    EXPECT_THAT(g_LastError ? g_LastError->text : "", HasSubstr("not set before reading it."));
    RValue_Free(&result);
    delete module;
}

// Older packages have no variable slots: instance and global variables
// live in the objects' variable lists, named by the run-time table.
class OlderPackage : public WorldTest {};

TEST_F(OlderPackage, VariablesLiveInTheLists) {
    ASSERT_TRUE(LoadGame(R"(
[header]
version = 14
[object obj_a]
[asm]
.code rw
    push.d 5
    conv.d.v
    pop.v.v self.hp
    push.v self.hp
    push.s "s"
    conv.s.v
    pop.v.v global.score
    push.v global.score
    pop.v.v other.tag
    ret.v
.code unknown
    push.v self.never
    ret.v
)")) << Loader_Error();
    CInstance* a = Spawn("obj_a");
    CInstance* b = Spawn("obj_a");
    // No cells at all, unlike the newer game above, where each instance has one per name.
    EXPECT_EQ(a->count, 0);
    // The 5 read from self.hp stays on the stack while "s" is pushed, stored in global.score, read
    // back and popped into other.tag. ret.v then returns that 5.
    EXPECT_EQ(Run("rw", a, b), "5");
    EXPECT_EQ(m_report, "");
    // One table of ids serves every list here: hp is looked up in a's list, tag in b's, since b
    // was other, and score in the global object's.
    int32_t hp = Variable_FindInstanceVarId("hp"), tag = Variable_FindInstanceVarId("tag");
    ASSERT_NE(a->properties->FindById(hp), nullptr);
    EXPECT_EQ(a->properties->FindById(hp)->value.val.real, 5);
    ASSERT_NE(b->properties->FindById(tag), nullptr);
    EXPECT_STREQ(b->properties->FindById(tag)->value.val.str->text, "s");
    ASSERT_NE(g_GlobalObject->properties->FindById(Variable_FindInstanceVarId("score")), nullptr);
    // A variable never set reads as 0 from a list (unless the game asks to be told).
    EXPECT_EQ(Run("unknown", a), "0");
}

}  // namespace
