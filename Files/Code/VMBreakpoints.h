// Instruction breakpoints of the remote debugger: recorded addresses whose
// instruction words are swapped for the break word while armed.
#pragma once

#include <cstdint>

struct VMExecContext;

constexpr int32_t VM_BREAKPOINT_COUNT = 255;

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

// The break word at the running instruction: tells the debugger, then runs
// the instruction the word stands in for.
uint8_t* VM_HandleBreakpoint(uint8_t* sp, VMExecContext* context);
