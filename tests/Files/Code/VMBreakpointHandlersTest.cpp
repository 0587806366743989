// A breakpoint on every instruction: each covered instruction then runs
// through its own handler instead of the dispatch loop's fast forms, and a
// program must give the same result either way.
#include <gmock/gmock.h>

#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMBreakpoints.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMStack.h"
#include "VMTestSupport.h"

namespace {

int s_breaks = 0;
void CountBreak(VMExecContext*) { ++s_breaks; }

class BreakpointHandlers : public VMTest {
protected:
    // Runs main once as it is and once with a breakpoint on each instruction.
    void RunBothWays(const std::string& program, std::string* plain, std::string* stepped) {
        Load(program);
        CCode* code = m_module->Find("main");
        *plain = Execute(code);
        s_breaks = 0;
        VM_SetBreakHook(CountBreak);
        for (int32_t at = 0; at < code->bytecode->size;) {
            uint32_t word = VM_Read<uint32_t>(code->bytecode->data + at);
            VM_AddBreakpoint(code->bytecode->data + at);
            at += VM_InstructionSize(word);
        }
        VM_ArmBreakpoints();
        *stepped = Execute(code);
        VM_ClearBreakpoints();
        VM_SetBreakHook(nullptr);
    }
    static std::string Execute(CCode* code) {
        RValue result;
        RValue_InitUndefined(&result);
        Code_Execute(code, nullptr, nullptr, &result, 0);
        std::string text = VMDescribe(result);
        RValue_Free(&result);
        return text;
    }
};

TEST_F(BreakpointHandlers, EveryInstructionRunsTheSameThroughItsHandler) {
    // 2 * (3 + 2 + 1), with branches, immediates, a typed dup and a string.
    std::string plain, stepped;
    RunBothWays(R"(
.code main
    .locals n acc
    push.e 3
    conv.i.v
    pop.v.v local.n
    push.i 0
    conv.i.v
    pop.v.v local.acc
loop:
    push.v local.n
    push.e 0
    set.i.v gt
    bf done
    push.v local.acc
    push.v local.n
    add.v.v
    pop.v.v local.acc
    push.v local.n
    push.i 1
    sub.i.v
    pop.v.v local.n
    push.i 1
    bt loop
done:
    push.s "twice"
    popz.s
    push.v local.acc
    conv.v.i
    dup.i 0
    add.i.i
    conv.i.v
    ret.v
)",
                &plain, &stepped);
    EXPECT_EQ(plain, "real:12");
    EXPECT_EQ(stepped, plain);
    EXPECT_GT(s_breaks, 40);
}

TEST(BreakpointTable, HoldsTwoHundredFiftySixAddressesAndRefusesTheNext) {
    std::vector<uint32_t> words(257, 0x12345678u);
    auto* bytes = reinterpret_cast<uint8_t*>(words.data());
    for (int32_t k = 0; k < 256; ++k) ASSERT_EQ(VM_AddBreakpoint(bytes + 4 * k), k);
    EXPECT_EQ(VM_AddBreakpoint(bytes + 4 * 256), VM_BREAKPOINT_COUNT) << "the table is full";
    EXPECT_EQ(VM_AddBreakpoint(bytes + 4 * 255), 255) << "a recorded address keeps its entry";
    // Every one of them is armed, and disarming puts every word back.
    VM_ArmBreakpoints();
    EXPECT_EQ(words[255], VM_BREAK_WORD);
    EXPECT_EQ(words[256], 0x12345678u);
    VM_DisarmBreakpoints();
    EXPECT_EQ(words[255], 0x12345678u);
    VM_RemoveBreakpoint(bytes);
    EXPECT_EQ(VM_AddBreakpoint(bytes + 4 * 256), 0) << "a freed entry is taken again";
    VM_ClearBreakpoints();
}

}  // namespace
