// Bytecode is outside input: malformed code is refused before it runs, with
// a load error that says why.
#include <gmock/gmock.h>

#include "Files/Code/Code.h"
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMVerify.h"
#include "VMTestSupport.h"

namespace {

struct Bad {
    const char* name;
    const char* body;    // the code of "main"; every program logs first if it runs
    const char* reason;  // the verifier's reason
};

void PrintTo(const Bad& b, std::ostream* os) { *os << b.name; }

class Verifier : public VMTest, public testing::WithParamInterface<Bad> {};

TEST_P(Verifier, RefusesMalformedCode) {
    const Bad& b = GetParam();
    VMRunResult r = Run(std::string(".script s\n    exit.i\n.code main\n.locals x\n    call.i t_log 0\n    popz.v\n") + b.body);
    ASSERT_EQ(r.loadError, "");
    EXPECT_EQ(g_TestLog, "") << "malformed code ran";
    EXPECT_THAT(r.report, testing::HasSubstr("Code main failed verification: instruction at "));
    EXPECT_THAT(r.report, testing::HasSubstr(b.reason));
    EXPECT_EQ(r.exitCodes, std::vector<int>{-1});
}

const Bad kBad[] = {
    {"UnknownOpcode", ".word 0x01000000", "unknown opcode 0x01"},
    {"TruncatedOperand", ".word 0xC0000000", "the operand runs past the code"},
    {"BranchOutside", "b @100", "branch target 0x"},
    {"BranchIntoOperand", "push.b true\nbt @3\npush.d 1\npopz.d", "overlaps an instruction"},
    {"BuiltinOutside", "call.i #99999 0\npopz.v", "builtin function 99999 is outside the table"},
    {"ScriptOutside", "call.i #100050 0\npopz.v", "script 50 does not exist"},
    {"ExtensionOutside", "call.i #500000 0\npopz.v", "function id 500000 names no function"},
    {"StringOutside", "push.s #7\npopz.s", "string 7 is outside the string table"},
    {"LocalOutside", "push.l.v local.#100009\npopz.v", "local variable 100009 is outside the 1 local cells"},
    {"BuiltinVariableOutside", "push.b.v builtin.#400\npopz.v", "builtin variable 400 is outside the table"},
    {"PopBelowFrame", "popz.v", "pops below its frame"},
    {"NumbersAsAValue", "push.l 5\npush.l 6\npop.v.v local.x", "expects .v on the stack, finds .l"},
    {"DupSplitsAnEntry", "push.d 1\ndup.i 0", "dup covers part of an entry"},
    {"DupCopiesAValueAsInts", "push.d 1\nconv.d.v\ndup.i 3", "dup copies a .v entry as .i"},
    {"SwapBackwards", "push.d 1\nconv.d.v\npop.e.v -1", "moves the stack pointer backwards"},
    {"PathsDisagree", "push.b true\nbt skip\npush.d 1\nskip:\nexit.i", "paths reach 0x"},
    {"CallWithoutArguments", "call.i t_sum 2\npopz.v", "pops below its frame"},
    {"OperatorOnDebugStrings", "push.d 1\npush.d 1\nadd.ds.d", "add of the types 0 and 7"},
    // Calls of values, deletes and try statements are followed like any code.
    {"ValueCallWithoutItsThis", "push.d 1\nconv.d.v\ncall.v 0\npopz.v", "pops below its frame"},
    {"AfterAValueCall", "push.d 1\nconv.d.v\npush.d 2\nconv.d.v\ncall.v 0\npopz.d", "expects .d on the stack, finds .v"},
    {"AfterADelete", "push.d 1\nconv.d.v\npop.v.8 -9.x\npopz.d", "expects .d on the stack, finds .v"},
    {"TryHandlerOutside", "push.i -1\nconv.i.v\npush.i 4000\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v",
     "a try handler at 0xfa0 is outside the code"},
    {"TryHandlerWithBadCode", "push.i -1\nconv.i.v\npush.i &handler\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
                              "exit.i\nhandler:\npopz.d", "expects .d on the stack, finds .v"},
    // A finally block the protected block runs into is entered without the
    // thrown value, so the normal path must bring the stack the statement
    // started with.
    {"FinallyEnteredWithMore", "push.i &last\nconv.i.v\npush.i -1\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
                               "push.d 1\nconv.d.v\npush.d 2\nconv.d.v\nlast:\nexit.i", "paths reach 0x"},
};
INSTANTIATE_TEST_SUITE_P(Malformed, Verifier, testing::ValuesIn(kBad),
                         [](const testing::TestParamInfo<Bad>& info) { return std::string(info.param.name); });

// A builtin called with fewer arguments than it was registered with runs
// and reads undefined for each missing one; the values below the call's
// own stay as they were. More than registered are passed as they are.
TEST_F(VMTest, BuiltinsCalledWithFewerArgumentsReadUndefinedForTheRest) {
    VMRunResult r = Run(".code main\n    push.d 5\n    conv.d.v\n    push.d 7\n    conv.d.v\n"
                        "    call.i t_third 1\n    call.i t_third 0\n    popz.v\n    call.i t_log 2\n    popz.v\n"
                        "    push.d 4\n    conv.d.v\n    push.d 3\n    conv.d.v\n    push.d 2\n    conv.d.v\n"
                        "    push.d 1\n    conv.d.v\n    call.i t_third 4\n    ret.v\n");
    EXPECT_EQ(r.report, "");
    EXPECT_EQ(g_TestLog, "1:real:7,undefined,undefined;0:undefined,undefined,undefined;undefined,5;"
                         "4:real:1,real:2,real:3;");
    EXPECT_EQ(r.value, "real:3");
}

TEST_F(VMTest, VerificationFailsOnceAndTheCodeNeverRuns) {
    Load(".code main\n    call.i t_log 0\n    popz.v\n    popz.v\n");
    CCode* code = m_module->Find("main");
    Code_Execute(code, nullptr, nullptr, nullptr, 0);
    EXPECT_TRUE(code->verifyFailed);
    ResetErrors();
    Code_Execute(code, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(g_LastError, nullptr);  // reported once
    EXPECT_EQ(g_TestLog, "");
}

TEST_F(VMTest, ScriptsAreVerifiedWhenCalled) {
    VMRunResult r = Run(".script bad\n    popz.v\n.code main\n    call.i bad 0\n    ret.v\n");
    EXPECT_THAT(r.report, testing::HasSubstr("Code bad failed verification"));
    EXPECT_EQ(r.value, "real:0");
}

TEST_F(VMTest, SharedBlocksAreVerifiedFromTheirStart) {
    // The record starts at offset 8; the words before it are another
    // record's and never run from here.
    VMRunResult r = Run(".code main\n.start 8\n    .word 0x01000000 0x01000000\n    push.d 3\n    ret.d\n");
    EXPECT_EQ(r.value, "real:3");
    EXPECT_EQ(r.report, "");
}

}  // namespace

namespace {

TEST_F(VMTest, PathsMayMeetWithNumbersOfOneSize) {
    // A short-circuit condition: a comparison's bool on one path, an int
    // constant on the other, both read by the same branch.
    VMRunResult r = Run(R"(
.code main
    push.b true
    bt constant
    push.d 1
    push.d 2
    set.d.d lt
    b join
constant:
    push.e 0
join:
    bf no
    push.d 7
    ret.d
no:
    push.d 8
    ret.d
)");
    EXPECT_EQ(r.report, "");
    EXPECT_EQ(r.value, "real:8");
}

TEST_F(VMTest, PathsMayNotMeetWithAValueAndANumber) {
    VMRunResult r = Run(".code main\n    push.b true\n    bt other\n    push.d 1\n    conv.d.v\n    b join\nother:\n    push.d 2\n    push.d 3\njoin:\n    exit.i\n");
    EXPECT_THAT(r.report, testing::HasSubstr("paths reach 0x"));
}

}  // namespace
