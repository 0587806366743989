// The add of strings while the debugger steps: it stops before every
// instruction and shows the variables, so between the add of s += t and its
// store it must still see s as it was (the add does not grow s in place
// then), and the run ends with the same text as without the debugger.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMBreakpoints.h"
#include "Files/Code/VMLocals.h"
#include "VMTestSupport.h"

namespace {

// The text of local 0 seen at each stop, by the offset stopped at.
std::vector<std::pair<int32_t, std::string>> s_seen;

void LookAndStepOn(VMExecContext* context) {
    const RValue* s = VM_LocalCell(context->locals, 0);
    const char* text = s ? RValue_GetString(s) : nullptr;
    s_seen.emplace_back(context->pc, text ? text : "-");
    g_VMStep.code = context->code;
    g_VMStep.line = VM_LineAt(context, context->pc);
    VM_SetStepMode(0);
}

using StringJoinStepping = VMTest;

TEST_F(StringJoinStepping, TheVariableKeepsItsTextUntilTheStoreWhileTheDebuggerSteps) {
    // s = "ab"; s += "c" (the constant's record: a copy); s += "d" (s's own
    // record, which nothing else holds).
    Load(R"(
.code main
    .locals s
    push.s "ab"
    conv.s.v
    pop.v.v local.s
    push.v local.s
    push.s "c"
    add.s.v
    pop.v.v local.s
    push.v local.s
    push.s "d"
    add.s.v
    pop.v.v local.s
    push.v local.s
    ret.v
)");
    CCode* main = m_module->Find("main");
    s_seen.clear();
    g_VMStep.code = nullptr;
    g_VMStep.line = -1;
    g_VMStep.depth = 0;
    VM_SetBreakHook(LookAndStepOn);
    VM_SetStepMode(0);
    RValue result;
    RValue_InitUndefined(&result);
    Code_Execute(main, nullptr, nullptr, &result, 0);
    VM_SetStepMode(-1);
    VM_SetBreakHook(nullptr);
    EXPECT_EQ(VMDescribe(result), "string:abcd");
    RValue_Free(&result);
    // The last store is the instruction 8 bytes before the push.v (8 bytes)
    // and the ret (4) at the end.
    const int32_t lastStore = main->bytecode->size - 20;
    bool stopped = false;
    for (const auto& [at, text] : s_seen)
        if (at == lastStore) {
            stopped = true;
            EXPECT_EQ(text, "abc");
        }
    EXPECT_TRUE(stopped);
}

}  // namespace
