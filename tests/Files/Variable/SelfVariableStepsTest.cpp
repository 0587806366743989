// Self variables through the interpreter's decoded steps: a self variable
// incremented in place, compared and branched on, read and stored on its
// own, for instance variables and builtins. Each case runs on a fresh
// instance through the steps and then word by word (an armed breakpoint
// outside any code turns the steps off): the results, the reports and what
// the instance holds afterwards must agree.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "Files/Code/VMBreakpoints.h"
#include "Files/Code/VMTranslate.h"
#include "support/WorldFixture.h"

namespace {

using worldtest::WorldTest;

const char* const kGame = R"(
[header]
version = 16

[object obj_a]

[asm]
.code set_real
    push.d 1.5
    conv.d.v
    pop.v.v self.hp
    exit.i
.code set_string
    push.s "s"
    conv.s.v
    pop.v.v self.hp
    exit.i
.code bump_hp
    push.v self.hp
    push.e 1
    add.i.v
    pop.v.v self.hp
    push.v self.hp
    ret.v
.code bump_x_into_hp
    push.v self.x
    push.d 0.25
    mul.d.v
    pop.v.v self.hp
    push.v self.hp
    ret.v
.code bump_x
    push.v self.x
    push.i 70000
    sub.i.v
    pop.v.v self.x
    push.v self.x
    ret.v
.code bump_id
    push.v self.x
    push.e 1
    add.i.v
    pop.v.v self.id
    push.v self.x
    ret.v
.code test_hp
    push.v self.hp
    push.d 2.5
    set.d.v lt
    bt less
    push.s "not less"
    conv.s.v
    ret.v
less:
    push.s "less"
    conv.s.v
    ret.v
.code test_x
    push.v self.x
    push.e 600
    set.i.v ge
    bf low
    push.s "high"
    conv.s.v
    ret.v
low:
    push.s "low"
    conv.s.v
    ret.v
.code copy_hp_to_x
    push.v self.hp
    pop.v.v self.x
    push.v self.x
    ret.v
.code self_elements
    push.d 2.5
    conv.d.v
    push.e 3
    pop.v.v self.hp[]
    push.s "s"
    conv.s.v
    push.i 32001
    pop.v.v self.hp[]
    push.e 3
    push.v self.hp[]
    pop.v.v self.x
    push.i 32001
    push.v self.hp[]
    ret.v
.code self_element_outside
    push.e 7
    push.v self.hp[]
    ret.v
.code global_elements
    push.d 1.5
    conv.d.v
    push.e 2
    pop.v.v global.g[]
    push.e 2
    push.v global.g[]
    pop.v.v self.x
    push.e 9
    push.v global.g[]
    ret.v
)";

class SelfVariableSteps : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ASSERT_TRUE(LoadGame(kGame));
    }
    struct Outcome {
        std::string value, report, hp, x;
    };

    // setup (may be null) then code, on a fresh instance at x 590 (or with
    // no instance at all).
    Outcome Play(const char* setup, const char* code, bool withSelf) {
        CInstance* i = withSelf ? Spawn("obj_a", 590, 0) : nullptr;
        if (setup && i) Run(setup, i);
        Outcome o;
        o.value = Run(code, i);
        o.report = m_report;
        if (i) {
            o.hp = Var(i, "hp");
            o.x = std::to_string(i->i_x);
            m_sharedActive.Remove(i);
            Instance_RemoveFromIdHash(i);
            QBObjectBase_Free(i);
        }
        return o;
    }

    void ExpectSameAsPlain(const char* setup, const char* code, bool withSelf) {
        SCOPED_TRACE(std::string(setup ? setup : "-") + " " + code + (withSelf ? "" : " without self"));
        Outcome stepped = Play(setup, code, withSelf);
        uint32_t outside = 0;
        VM_AddBreakpoint(reinterpret_cast<uint8_t*>(&outside));
        VM_ArmBreakpoints();
        Outcome plain = Play(setup, code, withSelf);
        VM_ClearBreakpoints();
        EXPECT_EQ(stepped.value, plain.value);
        EXPECT_EQ(stepped.report, plain.report);
        EXPECT_EQ(stepped.hp, plain.hp);
        EXPECT_EQ(stepped.x, plain.x);
    }

    VMStepKind FirstStepOf(const char* codeName) {
        for (int32_t k = 0; k < g_CodePackage.entryCount; ++k) {
            const CodePackageEntry& e = g_CodePackage.entries[k];
            if (!e.name || std::strcmp(e.name, codeName) != 0) continue;
            std::vector<VMStep> steps(size_t(e.length / 4 + 1));
            VM_TranslateSteps(e.data, e.length, steps.data());
            return steps[0].kind;
        }
        return STEP_KIND_COUNT;
    }
};

TEST_F(SelfVariableSteps, IncrementsAndTestsBecomeOneStep) {
    EXPECT_EQ(FirstStepOf("bump_hp"), STEP_SELF_CONST_ADD_STORE_E);
    EXPECT_EQ(FirstStepOf("bump_x_into_hp"), STEP_SELF_CONST_MUL_STORE_D);
    EXPECT_EQ(FirstStepOf("bump_x"), STEP_SELF_CONST_SUB_STORE);
    EXPECT_EQ(FirstStepOf("test_hp"), STEP_SELF_COMPARE_BRANCH_D);
    EXPECT_EQ(FirstStepOf("test_x"), STEP_SELF_COMPARE_BRANCH_E);
    EXPECT_EQ(FirstStepOf("copy_hp_to_x"), STEP_PUSH_SELF);
}

TEST_F(SelfVariableSteps, RunAsWrittenForEveryValueAndInstance) {
    const char* setups[] = {nullptr, "set_real", "set_string"};
    const char* codes[] = {"bump_hp", "bump_x_into_hp", "bump_x", "bump_id", "test_hp", "test_x", "copy_hp_to_x"};
    for (const char* code : codes) {
        for (const char* setup : setups) {
            // A string stored into x is read as the bits of its pointer.
            if (setup && std::strcmp(setup, "set_string") == 0 && std::strcmp(code, "copy_hp_to_x") == 0) continue;
            ExpectSameAsPlain(setup, code, true);
        }
        ExpectSameAsPlain(nullptr, code, false);
    }
    // The common cases give what the code says.
    EXPECT_EQ(Play("set_real", "bump_hp", true).value, "2.5");
    EXPECT_EQ(Play(nullptr, "bump_x", true).x, std::to_string(590.0f - 70000));
    Outcome readOnly = Play(nullptr, "bump_id", true);
    EXPECT_THAT(readOnly.report, testing::HasSubstr("read only"));
    EXPECT_EQ(Play("set_real", "test_hp", true).value, "\"less\"");
}

// Elements of self and global arrays read and written by the element
// steps: into a variable that held a real, a string or nothing, across
// rows, out of range, and without an instance.
TEST_F(SelfVariableSteps, ElementsRunAsWritten) {
    for (const char* code : {"self_elements", "self_element_outside", "global_elements"}) {
        for (const char* setup : {static_cast<const char*>(nullptr), "set_real", "set_string"})
            ExpectSameAsPlain(setup, code, true);
        ExpectSameAsPlain(nullptr, code, false);
    }
    Outcome filled = Play(nullptr, "self_elements", true);
    EXPECT_EQ(filled.value, "\"s\"");
    EXPECT_EQ(filled.x, "2.500000");
    EXPECT_EQ(filled.report, "");
    EXPECT_THAT(Play("set_real", "self_element_outside", true).report, testing::HasSubstr("trying to index a variable which is not an array"));
    Outcome global = Play(nullptr, "global_elements", true);
    EXPECT_EQ(global.x, "1.500000");
    EXPECT_THAT(global.report, testing::HasSubstr("out of range"));
}

}  // namespace
