// Entering and leaving a script frame: the call handler, the return handler
// and the dispatch loop's own call and return paths all go through these,
// so that every frame is written and read back the same way. Private to the
// interpreter.
#pragma once

#include <cstdint>

#include "Files/Code/VM.h"
#include "Files/Code/VMLocals.h"
#include "Files/Code/VMStack.h"
#include "Files/Code/VMTranslate.h"
#include "Files/Debug/Profiler.h"

#define VM_CALL_INLINE inline __attribute__((always_inline))

// Room a call needs below its arguments: the frame, and the entry its
// return leaves when the call had no arguments.
constexpr int32_t VM_CALL_ROOM = static_cast<int32_t>(sizeof(VMCallFrame)) + 16;
// Whether a call's frame fits below sp with the growth margin still free.
inline bool VM_FrameFits(const VMExecContext* context, const uint8_t* sp) {
    return sp - context->stackLimit >= VM_CALL_ROOM;
}

// Local cells a run of code gets when the caller hands it no locals object:
// none for code that never reaches its locals.
inline int32_t VM_LocalsCountOf(const CCode* code) {
    if (!code->touchesLocals) return 0;
    int32_t n = g_VMLocalsCellCount;
    if (code->localsCount > n) n = code->localsCount;
    if (code->bytecode && code->bytecode->locals > n) n = code->bytecode->locals;
    return n;
}
// The same, as worked out when the code was verified; again only if the
// game's count changed since.
VM_CALL_INLINE int32_t VM_LocalsCountFor(const CCode* code) {
    if (code->localsCellsFor == g_VMLocalsCellCount) [[likely]] return code->localsCells;
    return VM_LocalsCountOf(code);
}

// Writes the caller's state into the frame directly below the arguments and
// makes code the running code. The arguments are 8-aligned; argumentsEnd is
// where the caller's stack stood before it pushed them (the same place
// unless they were moved down to align them). callerPc: where the caller
// goes on from. callerSteps: the steps the caller runs from, for its return
// to go straight back to (null: none); a call from steps is made only to
// code with bytes (its callers check). calleeLocals, when given, receives the
// locals object the callee runs with.
VM_CALL_INLINE VMCallFrame* VM_EnterScript(VMExecContext* context, CCode* code, uint8_t* arguments,
                                           const uint8_t* argumentsEnd, int argc, VMLocals* locals,
                                           int32_t callerPc, const VMStep* callerSteps,
                                           VMLocals** calleeLocals = nullptr) {
    // The dispatch loop keeps the context in memory; here it is read and
    // written field after field, from a register.
    __asm__("" : "+r"(context));
    VMCallFrame* frame = reinterpret_cast<VMCallFrame*>(arguments - sizeof(VMCallFrame));
    frame->callerPc = callerPc;
    frame->callerArgCount = g_ScriptArgCount;
    frame->callerLocalsRetained = context->localsRetained;
    frame->callerStepsGeneration = g_VMTranslationGeneration;
    frame->callerSteps = callerSteps;
    frame->callerFrame = context->frame;
    frame->callerArguments = g_ScriptArguments;
    frame->argumentsEnd = const_cast<uint8_t*>(argumentsEnd);
    frame->callerSelf = context->self;
    frame->callerOther = context->other;
    frame->callerCode = context->code;
    frame->callerLocals = context->locals;

    g_ScriptArguments = reinterpret_cast<RValue*>(arguments);
    g_ScriptArgCount = argc;
    VMBuffer* bytecode = code->bytecode;
    if (callerSteps && !bytecode) __builtin_unreachable();
    context->code = code;
    context->codeBytes = bytecode ? bytecode->data : nullptr;
    context->codeLength = bytecode ? bytecode->size : 0;
    context->pc = code->startOffset;
    context->frame = frame;
    if (locals) {
        // The activation of a call of a function value: the call's own.
        context->locals = locals;
        context->localsRetained = VM_LOCALS_ACTIVATION;
    } else {
        int32_t cells = VM_LocalsCountFor(code);
        context->locals = cells > 0 || g_VMLocalsInLists ? VM_TakeLocalsFor(code, cells) : nullptr;
        context->localsRetained = VM_LOCALS_OWN;
    }
    if (calleeLocals) *calleeLocals = context->locals;
    ++context->callDepth;
    if (Profiling()) [[unlikely]] g_Profiler.Begin(PROFILE_CODE, uint32_t(code->codeIndex));
    return frame;
}

// Leaves the running script frame: releases its locals and arguments and
// restores the caller. Returns the slot where the caller's arguments were,
// the caller's new top once the returned value is put there: the frame has
// been read whole by then, and the callee's stack below it is untouched.
// callerLocals, when given, receives the caller's locals object.
// kFromSteps: the frame was entered by a call from steps (its callerSteps is
// there), whose arguments are on this run's stack and whose caller's code
// has bytes.
template <bool kFromSteps = false>
VM_CALL_INLINE uint8_t* VM_LeaveFrame(VMExecContext* context, const VMCallFrame* frame,
                                      VMLocals** callerLocals = nullptr) {
    __asm__("" : "+r"(context));
    const uint8_t* block = context->stackBlock;
    --context->callDepth;
    if (Profiling()) [[unlikely]] g_Profiler.End();
    if (context->tryRecords) VM_FreeTryRecords(context, context->callDepth);
    if (context->localsRetained == VM_LOCALS_OWN) {
        if (context->locals) VM_ReleaseLocals(context->locals, context->code);
    } else if (context->localsRetained == VM_LOCALS_ACTIVATION) [[unlikely]] {
        VM_ReleaseActivation(context->locals, context->code);
    }
    VMLocals* restored = frame->callerLocals;
    context->locals = restored;
    if (callerLocals) *callerLocals = restored;
    context->localsRetained = frame->callerLocalsRetained;
    uint8_t* arguments = reinterpret_cast<uint8_t*>(g_ScriptArguments);
    if (kFromSteps || reinterpret_cast<uintptr_t>(arguments) - reinterpret_cast<uintptr_t>(block) <
                          static_cast<uintptr_t>(context->stackSize)) {
        // Arguments are mostly reals (a moved one is left a real): the low
        // bits of up to six kinds, taken together, clear them all at once.
        // Every counted kind has one of those bits, so where any is set (a
        // string, an array, an int, a bool...) each goes by itself.
        int32_t count = g_ScriptArgCount;
        uint32_t lowBits = 0;
        switch (count) {
        case 6: lowBits |= VM_Read<uint32_t>(arguments + 80 + 12); [[fallthrough]];
        case 5: lowBits |= VM_Read<uint32_t>(arguments + 64 + 12); [[fallthrough]];
        case 4: lowBits |= VM_Read<uint32_t>(arguments + 48 + 12); [[fallthrough]];
        case 3: lowBits |= VM_Read<uint32_t>(arguments + 32 + 12); [[fallthrough]];
        case 2: lowBits |= VM_Read<uint32_t>(arguments + 16 + 12); [[fallthrough]];
        case 1: lowBits |= VM_Read<uint32_t>(arguments + 12); [[fallthrough]];
        case 0: break;
        default: lowBits = 3;
        }
        static_assert((VALUE_REAL & 3) == 0 && (VALUE_STRING & 3) != 0 && (VALUE_ARRAY & 3) != 0 &&
                      (VALUE_PTR & 3) != 0);
        if (lowBits & 3) {
            for (uint8_t* at = arguments, *end = arguments + 16 * static_cast<intptr_t>(count); at < end; at += 16)
                VM_FreeValueAt(at);
        }
    }
    g_ScriptArguments = frame->callerArguments;
    g_ScriptArgCount = frame->callerArgCount;
    uint8_t* slot = frame->argumentsEnd - 16;

    context->pc = frame->callerPc;
    // The frame was written a field at a time, often just before (a short
    // callee); copied in pairs, its fields would be read by 16-byte loads
    // that cannot take their bytes from those stores and stall.
    CInstance* self = frame->callerSelf;
    CInstance* other = frame->callerOther;
    CCode* code = frame->callerCode;
    __asm__("" : "+r"(self), "+r"(other), "+r"(code));
    VMBuffer* bytecode = code->bytecode;
    if (kFromSteps && !bytecode) __builtin_unreachable();
    context->self = self;
    context->other = other;
    context->codeBytes = bytecode ? bytecode->data : nullptr;
    context->codeLength = bytecode ? bytecode->size : 0;
    context->code = code;
    context->frame = frame->callerFrame;
    return slot;
}

// The same with value (16 bytes, already built) put in the slot.
VM_CALL_INLINE uint8_t* VM_LeaveScript(VMExecContext* context, const RValue& value) {
    uint8_t* slot = VM_LeaveFrame(context, context->frame);
    VM_StoreValue(slot, value);
    return slot;
}
