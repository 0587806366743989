#include "Files/Code/VMBreakpoints.h"

#include <cstring>

#include "Files/Code/VM.h"
#include "Files/Code/VMHandlers.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMStack.h"
#include "Files/Code/VMTranslate.h"

VMBreakpoint g_VMBreakpoints[VM_BREAKPOINT_COUNT];
VMStepState g_VMStep;
bool g_VMBreakpointsArmed = false;

namespace {
VMBreakHook s_hook = nullptr;
}  // namespace

int32_t VM_AddBreakpoint(uint8_t* address) {
    int32_t free = VM_BREAKPOINT_COUNT;
    for (int32_t i = 0; i < VM_BREAKPOINT_COUNT; ++i) {
        if (g_VMBreakpoints[i].address == address) return i;
        if (!g_VMBreakpoints[i].address && free == VM_BREAKPOINT_COUNT) free = i;
    }
    if (free == VM_BREAKPOINT_COUNT || !address) return VM_BREAKPOINT_COUNT;
    // A breakpoint added while armed is armed at once. The words change
    // under the translations: each is made again before it runs.
    VM_InvalidateTranslations();
    g_VMBreakpoints[free].address = address;
    g_VMBreakpoints[free].savedWord = VM_Read<uint32_t>(address);
    if (g_VMBreakpointsArmed) VM_Write(address, VM_BREAK_WORD);
    return free;
}

void VM_RemoveBreakpoint(uint8_t* address) {
    for (VMBreakpoint& b : g_VMBreakpoints) {
        if (b.address != address || !address) continue;
        VM_InvalidateTranslations();
        if (g_VMBreakpointsArmed) VM_Write(b.address, b.savedWord);
        b = VMBreakpoint{};
    }
}

void VM_ArmBreakpoints() {
    if (g_VMBreakpointsArmed) return;
    for (VMBreakpoint& b : g_VMBreakpoints) {
        if (!b.address) continue;
        b.savedWord = VM_Read<uint32_t>(b.address);
        VM_Write(b.address, VM_BREAK_WORD);
    }
    g_VMBreakpointsArmed = true;
    // A return to steps a call was made from must not go straight back to
    // them: the frames made before now are of an older generation.
    VM_InvalidateTranslations();
}

void VM_DisarmBreakpoints() {
    if (!g_VMBreakpointsArmed) return;
    for (const VMBreakpoint& b : g_VMBreakpoints)
        if (b.address) VM_Write(b.address, b.savedWord);
    g_VMBreakpointsArmed = false;
}

void VM_ClearBreakpoints() {
    VM_DisarmBreakpoints();
    for (VMBreakpoint& b : g_VMBreakpoints) b = VMBreakpoint{};
}

void VM_SetBreakHook(VMBreakHook hook) { s_hook = hook; }

void VM_SetStepMode(int32_t mode) {
    g_VMStep.mode = mode;
    // As arming the breakpoints does: no return goes straight back to steps.
    if (mode >= 0) VM_InvalidateTranslations();
}

uint8_t* VM_HandleBreakpoint(uint8_t* sp, VMExecContext* context) {
    int32_t at = context->instructionOffset;
    bool wasArmed = g_VMBreakpointsArmed;
    VM_DisarmBreakpoints();
    if (s_hook) s_hook(context);
    // The word back in place is the instruction the break stood for; a
    // break word still there (no breakpoint recorded at it) does nothing.
    uint32_t restored = VM_Read<uint32_t>(context->codeBytes + at);
    if (VM_OPCODE(restored) != 0xFF) {
        int32_t size = VM_InstructionSize(restored);
        if (size <= context->codeLength - at) {
            context->pc = at + size;
            sp = g_VMOpHandlers[VM_SLOT(restored)](restored, sp, context->codeBytes + at + 4, context);
        }
    }
    if (wasArmed) VM_ArmBreakpoints();
    return sp;
}

int32_t VM_LineAt(const VMExecContext* context, int32_t offset) {
    const CCode* code = context ? context->code : nullptr;
    const VMLinePair* pair = code && code->lineTable ? VM_FindLineEntry(code->lineTable, offset) : nullptr;
    // Code without lines steps one instruction at a time.
    return pair ? VM_GetLineNumber(pair, code->source, nullptr) : -2 - offset;
}

bool VM_StepCheck(VMExecContext* context, int32_t offset) {
    if (g_VMStep.mode < 0) return false;
    const bool otherCode = context->code != g_VMStep.code;
    if (!otherCode && VM_LineAt(context, offset) == g_VMStep.line) return false;
    if (g_VMStep.mode != 0) {
        if (context->callDepth > g_VMStep.depth) return false;
        if (g_VMStep.mode == 2 && !otherCode) return false;
    }
    g_VMStep.mode = -1;
    context->instructionOffset = offset;
    context->pc = offset;
    const bool wasArmed = g_VMBreakpointsArmed;
    VM_DisarmBreakpoints();
    if (s_hook) s_hook(context);
    if (wasArmed) VM_ArmBreakpoints();
    return true;
}
