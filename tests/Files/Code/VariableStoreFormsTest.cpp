// Variable reads and stores through the object runtime's instance forms,
// and the stores that runtime refuses.
#include <gmock/gmock.h>

#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "VMTestSupport.h"

using testing::HasSubstr;

namespace {

class VariableStoreForms : public VMTest {
protected:
    void TearDown() override {
        g_ObjectRuntimeMode = false;
        VMTest::TearDown();
    }
};

TEST_F(VariableStoreForms, StoringAnUnsetValueThrowsWithTheObjectRuntime) {
    g_ObjectRuntimeMode = true;
    VMRunResult r = Run(".code main\n    .locals x\n    call.i t_unset 0\n    pop.v.v local.x\n    exit.i\n");
    ASSERT_EQ(r.loadError, "");
    EXPECT_EQ(r.thrown, "ReferenceError: Attempting to set variable x to an invalid value");
}

TEST_F(VariableStoreForms, ArgumentsOfAnEnclosingCallNeedItsCallObject) {
    // Id 0x105: cell 5 of the call one level out.
    struct Case {
        const char* code;
        const char* report;
    };
    const Case cases[] = {
        {"    push.d 1\n    conv.d.v\n    pop.v.v -13.#261\n    exit.i\n",
         "Unable to find any instance for argument scope '5 / 1'"},
        {"    push.v -13.#261\n    ret.v\n", "Push :: Execution Error - Variable Get"},
    };
    for (const Case& c : cases) {
        ResetErrors();
        VMRunResult r = Run(std::string(".code main\n    .locals x\n") + c.code);
        ASSERT_EQ(r.loadError, "") << c.code;
        EXPECT_THAT(r.report, HasSubstr(c.report)) << c.code;
    }
}

// An instance number from the stack that equals the member or element form
// names no instance: the access reports it and pops no target the verifier
// never counted, so the string under it stays where it was.
TEST_F(VariableStoreForms, AStackInstanceEqualToTheMemberOrElementFormNamesNoInstance) {
    const char* const accesses[] = {
        "    push.i -9\n    push.v stack.x\n    popz.v\n",
        "    push.i -10\n    push.v stack.x\n    popz.v\n",
        "    push.d 1\n    conv.d.v\n    push.i -9\n    pop.v.v stack.x\n",
        "    push.d 1\n    conv.d.v\n    push.i -10\n    pop.v.v stack.x\n",
    };
    for (const char* access : accesses) {
        ResetErrors();
        VMRunResult r = Run(std::string(".code main\n    push.s \"kept\"\n    conv.s.v\n") + access + "    ret.v\n");
        ASSERT_EQ(r.loadError, "") << access;
        EXPECT_NE(r.report, "") << access;
    }
}

}  // namespace
