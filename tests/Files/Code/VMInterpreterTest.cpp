// Runs, calls and returns, frames, stack growth, branches and script_execute.
#include <gmock/gmock.h>

#include "Files/Code/Code.h"
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMBreakpoints.h"
#include "VMTestSupport.h"
#include "support/BenchProgram.h"

using testing::HasSubstr;

namespace {

class Interpreter : public VMTest {};

TEST_F(Interpreter, LoopSumsWithLocalsAndBranches) {
    VMRunResult r = Run(BenchProgram("sum", {{"push.i 10000000", "push.i 100"}}));
    ASSERT_EQ(r.loadError, "");
    EXPECT_EQ(r.value, "real:5050");
    EXPECT_TRUE(r.exitCodes.empty()) << r.report;
}

TEST_F(Interpreter, ArgumentsArriveInOrderAndTheResultReplacesThem) {
    // Argument 0 is pushed last: it is on top when the call runs.
    VMRunResult r = Run(R"(
.script show
    push.v builtin.argument_count
    push.v builtin.argument2
    push.v builtin.argument1
    push.v builtin.argument0
    call.i t_log 4
    popz.v
    push.s "done"
    ret.s
.code main
    push.d 7.5
    push.i 99
    push.s "c"
    conv.s.v
    push.s "b"
    conv.s.v
    push.s "a"
    conv.s.v
    call.i show 3
    conv.v.s
    pop.e.s 3
    popz.i
    popz.d
    ret.s
)");
    ASSERT_EQ(r.loadError, "");
    EXPECT_EQ(g_TestLog, "a,b,c,3;");
    EXPECT_EQ(r.value, "string:done");
    EXPECT_TRUE(r.exitCodes.empty()) << r.report;
}


TEST_F(Interpreter, RecursiveFibThroughScriptCalls) {
    VMRunResult r = Run(BenchProgram("fib", {{"push.e 27", "push.e 20"}}));
    ASSERT_EQ(r.loadError, "");
    EXPECT_EQ(r.value, "real:6765");
}

// depth(n) = n + depth(n - 1), reading argument0 after the nested call
// has grown the stack under it.
constexpr const char* kDepthScript = R"(
.script depth
    push.v builtin.argument0
    push.e 0
    set.i.v le
    bf deeper
    push.e 0
    conv.i.v
    ret.v
deeper:
    push.v builtin.argument0
    push.e 1
    sub.i.v
    call.i depth 1
    push.v builtin.argument0
    add.v.v
    ret.v
)";

TEST_F(Interpreter, DeepRecursionGrowsTheStackAndKeepsArguments) {
    VMRunResult r = Run(std::string(kDepthScript) + R"(
.code main
    push.i 3000
    conv.i.v
    call.i depth 1
    ret.v
)");
    ASSERT_EQ(r.loadError, "");
    EXPECT_EQ(r.value, "real:4501500");
    EXPECT_TRUE(r.exitCodes.empty()) << r.report;
}

TEST_F(Interpreter, ANestedRunGrowsItsOwnStackAndTheOuterRunGoesOn) {
    // script_execute starts a run on a block of its own, which grows under
    // the recursion; the outer script, whose frame and arguments lie in the
    // outer block, reads its argument after the run returns.
    VMRunResult r = Run(std::string(kDepthScript) + R"(
.script outer
    push.v builtin.argument0
    push.e 0
    conv.i.v
    call.i script_execute 2
    push.v builtin.argument0
    add.v.v
    ret.v
.code main
    push.i 3000
    conv.i.v
    call.i outer 1
    ret.v
)");
    ASSERT_EQ(r.loadError, "");
    EXPECT_EQ(r.value, "real:4504500");
    EXPECT_TRUE(r.exitCodes.empty()) << r.report;
}

TEST_F(Interpreter, RunawayNestedRunsEndWithAnError) {
    // Each level runs the next through the script_execute builtin, which
    // starts a nested run on the native stack.
    VMRunResult r = Run(R"(
.script again
    push.e 0
    conv.i.v
    call.i #0 1
    ret.v
.code main
    call.i again 0
    ret.v
)");
    EXPECT_THAT(r.report, HasSubstr("Stack overflow... in again"));
}

TEST_F(Interpreter, ExitAndRunningOffTheEndYieldZero) {
    VMRunResult r = Run(R"(
.script quits
    push.d 5
    conv.d.v
    exit.i
.script falls
    push.i 1
    popz.i
.code main
    call.i quits 0
    call.i falls 0
    add.v.v
    push.d 1
    conv.d.v
    add.v.v
    ret.v
)");
    ASSERT_EQ(r.loadError, "");
    EXPECT_EQ(r.value, "real:1");
}

TEST_F(Interpreter, EntriesLeftOnTheStackAreReleasedWhereCodeEnds) {
    // Every way out leaves a string and a value behind; the block-count
    // check of every test finds any that is not released.
    VMRunResult r = Run(R"(
.script byExit
    push.s "left by exit"
    push.s "v"
    conv.s.v
    exit.i
.script byRet
    push.s "left by ret"
    push.d 1
    conv.d.v
    ret.v
.script byEnd
    push.s "left at the end"
    conv.s.v
.code main
    call.i byExit 0
    popz.v
    call.i byRet 0
    popz.v
    call.i byEnd 0
    popz.v
    push.s "main's own"
    push.e 1
    ret.i
)");
    ASSERT_EQ(r.loadError, "");
    EXPECT_EQ(r.value, "real:1");
    EXPECT_EQ(r.report, "");
}

TEST_F(Interpreter, CodeThatRunsOffItsEndHandsBackWhatItLeftOnTop) {
    // As a debugger's watch ends: no return. The entries below the top are
    // released (the block-count check of every test finds any that is not);
    // a script that runs off its end inside a call still gives its caller 0.
    struct Case {
        const char* body;
        const char* value;
    } cases[] = {
        {"    push.d 2.5\n", "real:2.5"},
        {"    push.e 3\n", "real:3"},
        {"    push.s \"below\"\n    push.s \"top\"\n", "string:top"},
        {"    push.s \"below\"\n    conv.s.v\n    push.s \"top\"\n    conv.s.v\n", "string:top"},
        {"    push.d 4\n    conv.d.v\n    push.d 1\n    conv.d.v\n    add.v.v\n", "real:5"},
        {"    call.i falls 0\n", "real:0"},
        {"    push.i 1\n    popz.i\n", "undefined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        VMRunResult r = Run(std::string(".script falls\n    push.s \"dropped\"\n.code main\n") + c.body);
        ASSERT_EQ(r.loadError, "");
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.report, "");
    }
}

TEST_F(Interpreter, ExitAtTheTopLevelEndsTheRunWithNoResult) {
    // With nothing left on the stack the run ends at the exit itself; with
    // entries left they are released first (the block-count check of every
    // test finds any that is not). The code after the exit never runs.
    struct Case {
        const char* name;
        const char* body;
    } cases[] = {
        {"bare", "    exit.i\n"},
        {"string left", "    push.s \"left\"\n    exit.i\n"},
        {"value left", "    push.s \"left\"\n    conv.s.v\n    push.d 1\n    exit.i\n"},
    };
    for (const Case& c : cases) {
        VMRunResult r = Run(std::string(".code main\n") + c.body + "done:\n    push.d 2\n    conv.d.v\n    ret.v\n");
        ASSERT_EQ(r.loadError, "") << c.name;
        EXPECT_EQ(r.value, "undefined") << c.name;
        EXPECT_EQ(r.report, "") << c.name;
    }
}

TEST_F(Interpreter, TypedReturnsReachTheCallerAsValues) {
    VMRunResult r = Run(R"(
.script seven
    push.i 7
    ret.i
.code main
    call.i seven 0
    ret.v
)");
    EXPECT_EQ(r.value, "real:7");
}

TEST_F(Interpreter, ScriptExecuteDirectFormPassesTheRest) {
    VMRunResult r = Run(R"(
.script add2
    push.v builtin.argument0
    push.v builtin.argument1
    add.v.v
    ret.v
.code main
    push.d 30
    conv.d.v
    push.d 12
    conv.d.v
    push.e 0
    conv.i.v
    call.i script_execute 3
    ret.v
)");
    ASSERT_EQ(r.loadError, "");
    EXPECT_EQ(r.value, "real:42");
}

TEST_F(Interpreter, ScriptExecuteBuiltinChecksAndRunsTheSameIndex) {
    // Index 1.7 names script 1 (truncated) for the check and for the run;
    // script 2 does not exist.
    VMRunResult r = Run(R"(
.script zero
    push.s "zero"
    ret.s
.script one
    push.s "one"
    ret.s
.code main
    push.d 1.7
    conv.d.v
    call.i #0 1
    ret.v
)");
    ASSERT_EQ(r.loadError, "");
    EXPECT_EQ(r.value, "string:one");
    EXPECT_EQ(r.report, "");
}

TEST_F(Interpreter, ScriptExecuteWithTwentyArgumentsPassesFifteen) {
    std::string program = ".script count\n    push.v builtin.argument_count\n    ret.v\n.code main\n";
    for (int i = 0; i < 19; ++i) program += "    push.d 1\n    conv.d.v\n";
    program += "    push.e 0\n    conv.i.v\n    call.i #0 20\n    ret.v\n";
    VMRunResult r = Run(program);
    ASSERT_EQ(r.loadError, "");
    EXPECT_EQ(r.value, "real:15");
}

TEST_F(Interpreter, ScriptExecuteOfAMissingScriptIsNotFatal) {
    VMRunResult r = Run(R"(
.code main
    push.e 5
    conv.i.v
    call.i #0 1
    ret.v
)");
    EXPECT_EQ(r.value, "real:0");
    EXPECT_THAT(r.report, HasSubstr("ERROR in\naction number 1\nof <undefined>\nfor object <undefined>:\n\n\nTrying to execute non-existing script."));
    EXPECT_THAT(r.report, testing::Not(HasSubstr("FATAL")));
    EXPECT_TRUE(r.exitCodes.empty());
}

TEST_F(Interpreter, FatalErrorReportListsTheCallStack) {
    VMRunResult r = Run(R"(
.script inner
    push.d 1
    conv.d.i
    push.d 0
    conv.d.i
    div.i.i
    ret.i
.script outer
    call.i inner 0
    ret.v
.code main
    call.i outer 0
    ret.v
)");
    ASSERT_EQ(r.loadError, "");
    EXPECT_EQ(r.exitCodes, std::vector<int>{-1});
    std::string hashes(92, '#'), dashes(92, '-');
    EXPECT_EQ(r.report, hashes + "\nFATAL ERROR in\naction number 1\nof <undefined>\nfor object <undefined>:\n\n\n"
                                 "DoDiv :: Divide by zero\nat inner\n" +
                            hashes + "\n" + dashes + "\nstack frame is\ninner (line -1)\nouter\nmain\n");
}

TEST_F(Interpreter, QuietErrorsEndTheRunAndReleaseItsFrames) {
    g_ErrorsNonFatal = true;
    VMRunResult r = Run(R"(
.script inner
.locals s
    push.s "kept in a local"
    conv.s.v
    pop.v.v local.s
    push.d 1
    conv.d.i
    push.d 0
    conv.d.i
    rem.i.i
    ret.i
.script outer
    push.s "an argument"
    conv.s.v
    call.i inner 1
    ret.v
.code main
    call.i outer 0
    push.d 5
    ret.d
)");
    EXPECT_TRUE(g_ErrorOccurred);
    EXPECT_EQ(r.value, "undefined");  // the run ended before main's ret
    EXPECT_EQ(r.report, "");
}

TEST_F(Interpreter, ExecutionSwitchedOffRunsNothing) {
    Load(".code main\n    push.s \"x\"\n    conv.s.v\n    call.i t_log 1\n    popz.v\n");
    g_VMExecutionEnabled = false;
    EXPECT_TRUE(Code_Execute(m_module->Find("main"), nullptr, nullptr, nullptr, 0));
    g_VMExecutionEnabled = true;
    EXPECT_EQ(g_TestLog, "");
    EXPECT_TRUE(Code_Execute(m_module->Find("main"), nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(g_TestLog, "x;");
}

TEST_F(Interpreter, ArrayIndexCheckOfBreak) {
    VMRunResult r = Run(".code main\n    push.i 32000\n    break -1\n    popz.i\n");
    EXPECT_THAT(r.report, HasSubstr("Array index must be < 32000"));
    ResetErrors();
    r = Run(".code main\n    push.i -1\n    break -1\n    popz.i\n");
    EXPECT_THAT(r.report, HasSubstr("Array index must be +'ve"));
}

TEST_F(Interpreter, LocalArraysAndUnsetLocals) {
    VMRunResult r = Run(R"(
.code main
.locals a never
    push.d 4
    conv.d.v
    push.i 2
    pop.v.v local.a[]
    push.i 2
    push.v local.a[]
    ret.v
)");
    EXPECT_EQ(r.value, "real:4");
    ResetErrors();
    r = Run(".code main\n.locals a b c d e f\n    push.l.v local.f\n    ret.v\n");
    EXPECT_THAT(r.report, HasSubstr("local variable f(100005, -2147483648) not set before reading it."));
}

TEST_F(Interpreter, InstanceScopesWithoutAnInstance) {
    VMRunResult r = Run(".code main\n    push.v self.x\n    ret.v\n");
    EXPECT_THAT(r.report, HasSubstr("Push :: Execution Error - Variable Get -1.x(100000, -2147483648)"));
    EXPECT_EQ(r.value, "undefined");
    ResetErrors();
    r = Run(".code main\n    push.d 1\n    conv.d.v\n    pop.v.v all.x\n");
    EXPECT_THAT(r.report, HasSubstr("Pop :: Execution Error - Variable references invalid object (-3).x"));
}

}  // namespace

namespace {

int s_breaks = 0;
void CountBreak(VMExecContext*) { ++s_breaks; }

TEST_F(Interpreter, BreakpointsStopAndRunTheInstructionTheyCover) {
    Load(R"(
.code main
    push.d 2.5
    push.d 4
    mul.d.d
    ret.d
)");
    CCode* code = m_module->Find("main");
    std::vector<uint8_t> original(code->bytecode->data, code->bytecode->data + code->bytecode->size);
    s_breaks = 0;
    VM_SetBreakHook(CountBreak);
    EXPECT_EQ(VM_AddBreakpoint(code->bytecode->data + 12), 0);  // the second push.d, which has an operand
    EXPECT_EQ(VM_AddBreakpoint(code->bytecode->data + 12), 0);
    VM_ArmBreakpoints();
    RValue result;
    RValue_InitUndefined(&result);
    Code_Execute(code, nullptr, nullptr, &result, 0);
    EXPECT_EQ(VMDescribe(result), "real:10");
    EXPECT_EQ(s_breaks, 1);
    EXPECT_TRUE(VM_BreakpointsArmed());
    VM_ClearBreakpoints();
    VM_SetBreakHook(nullptr);
    EXPECT_EQ(std::vector<uint8_t>(code->bytecode->data, code->bytecode->data + code->bytecode->size), original);
    RValue_Free(&result);
}

const CCode* s_stoppedIn = nullptr;
void RecordStop(VMExecContext* context) {
    ++s_breaks;
    s_stoppedIn = context->code;
}
// What the debugger does from the message pump while a script called from
// the steps runs its loop: at the third poll, in the second call (the first
// call verified the script, through the call's handler).
int s_polls = 0;
bool s_arm = false;
void StopAtTheThirdPoll() {
    if (++s_polls != 3) return;
    if (s_arm) {
        VM_ArmBreakpoints();
        return;
    }
    // "Step out".
    g_VMStep.line = -1;
    g_VMStep.code = nullptr;
    g_VMStep.depth = 0;
    VM_SetStepMode(1);
}

TEST_F(Interpreter, AStepOrBreakpointStartedInsideACallStopsInTheCallerAfterItReturns) {
    // The call is made from the steps; its return must notice the step or
    // the armed breakpoint and go back to the caller's words.
    Load(R"(
.script spin
.locals i
    push.e 0
    conv.i.v
    pop.v.v local.i
again:
    push.l.v local.i
    push.i 5000
    set.i.v lt
    bf done
    push.l.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b again
done:
    push.l.v local.i
    ret.v
.code main
.locals r
    call.i spin 0
    pop.v.v local.r
    call.i spin 0
    pop.v.v local.r
    push.l.v local.r
    push.e 1
    add.i.v
    ret.v
)");
    CCode* main = m_module->Find("main");
    for (bool arm : {false, true}) {
        SCOPED_TRACE(arm ? "breakpoint" : "step");
        s_arm = arm;
        s_breaks = 0;
        s_polls = 0;
        s_stoppedIn = nullptr;
        // At the push after the second call's store, added while disarmed.
        if (arm) VM_AddBreakpoint(main->bytecode->data + 32);
        VM_SetBreakHook(RecordStop);
        VM_SetMessagePump(StopAtTheThirdPoll);
        RValue result;
        RValue_InitUndefined(&result);
        Code_Execute(main, nullptr, nullptr, &result, 0);
        VM_SetMessagePump(nullptr);
        VM_SetBreakHook(nullptr);
        VM_ClearBreakpoints();
        EXPECT_EQ(VMDescribe(result), "real:5001");
        EXPECT_GE(s_polls, 3);
        EXPECT_EQ(s_breaks, 1);
        EXPECT_EQ(s_stoppedIn, main);
        EXPECT_EQ(g_VMStep.mode, -1);
        RValue_Free(&result);
    }
}

}  // namespace
