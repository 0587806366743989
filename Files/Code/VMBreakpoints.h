// Instruction breakpoints of the remote debugger: recorded addresses whose
// instruction words are swapped for the break word while armed.
#pragma once

#include <cstdint>

struct VMExecContext;
class CCode;

constexpr int32_t VM_BREAKPOINT_COUNT = 256;

struct VMBreakpoint {
    uint32_t savedWord;
    uint8_t* address;  // null: a free entry
};
extern VMBreakpoint g_VMBreakpoints[VM_BREAKPOINT_COUNT];

// The entry's index; VM_BREAKPOINT_COUNT when the table is full. An
// address already recorded is not added twice.
int32_t VM_AddBreakpoint(uint8_t* address);
void VM_RemoveBreakpoint(uint8_t* address);
void VM_ArmBreakpoints();
void VM_DisarmBreakpoints();
// Read by the dispatch loop after every call out of it: armed words do not
// match the code's translation.
extern bool g_VMBreakpointsArmed;
inline bool VM_BreakpointsArmed() { return g_VMBreakpointsArmed; }
void VM_ClearBreakpoints();

// Called when a break word is reached, with every breakpoint disarmed; the
// debugger holds the game here while it is paused.
using VMBreakHook = void (*)(VMExecContext* context);
void VM_SetBreakHook(VMBreakHook hook);

// The debugger's single step. While mode is 0 or more the interpreter
// leaves its translated steps and, before each instruction, asks whether to
// stop: with mode 0 at the first instruction on another line or in another
// code record; with mode 2 only at a call depth not above the recorded one
// and in another code record; with any other mode at a call depth not above
// the recorded one. A stop resets the mode to -1 and calls the break hook.
struct VMStepState {
    int32_t mode = -1;
    int32_t line = -1;
    const CCode* code = nullptr;
    int32_t depth = 0;
};
extern VMStepState g_VMStep;
// Sets the mode (what else the step records is set beforehand).
void VM_SetStepMode(int32_t mode);
// The source line of the instruction at offset; without a line table a
// value of its own for every instruction (below -1).
int32_t VM_LineAt(const VMExecContext* context, int32_t offset);
// Called before the instruction at offset while stepping; true when the
// hook ran (the caller reloads what the debugger may have changed).
bool VM_StepCheck(VMExecContext* context, int32_t offset);

// The break word at the running instruction: tells the debugger, then runs
// the instruction the word stands in for.
uint8_t* VM_HandleBreakpoint(uint8_t* sp, VMExecContext* context);
