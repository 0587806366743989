// The dispatch loop's fast paths around script calls: conversions between
// the number forms and values (the arguments a call pushes, the indices a
// callee converts), constants pushed as values with their conversion done
// when the steps are made, and the callee's locals. Private to the
// interpreter; each path does exactly what the instructions as written do,
// and answers "no" wherever they would do anything else.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMNumbers.h"
#include "Files/Code/VMStack.h"
#include "Files/Code/VMTranslate.h"

// conv between an int, a double or a value holding a real or a bool, and an
// int, a double, a bool or a value, and from a string to a value, as the
// conv handler converts them: the new stack pointer, or null when the
// handler must run (the boolean and number conversions, other types, other
// kinds of value).
__attribute__((always_inline)) inline uint8_t* VM_FastConvert(uint32_t word, uint8_t* sp) {
    if (word & 0x300u) return nullptr;
    double d;
    uint8_t* bottom;
    switch (VM_TYPE1(word)) {
    case VM_STRING: {
        // A string becomes a value: its reference moves into the value (a
        // pushed string constant made an argument or an operand).
        if (VM_TYPE2(word) != VM_VARIABLE) return nullptr;
        RefString* s = VM_Read<RefString*>(sp);
        bottom = sp + 8 - 16;
        VM_Write(bottom, s);
        VM_Write(bottom + 8, static_cast<uint64_t>(VALUE_STRING) << 32);
        return bottom;
    }
    case VM_INT:
        d = VM_Read<int32_t>(sp);
        bottom = sp + 4;
        break;
    case VM_DOUBLE:
        d = VM_Read<double>(sp);
        bottom = sp + 8;
        break;
    case VM_VARIABLE: {
        uint32_t kind = VM_Read<uint32_t>(sp + 12) & KIND_MASK;
        if (kind != VALUE_REAL && kind != VALUE_BOOL) return nullptr;
        d = VM_Read<double>(sp);
        bottom = sp + 16;
        break;
    }
    default:
        return nullptr;
    }
    switch (VM_TYPE2(word)) {
    case VM_VARIABLE:
        // A bool value becomes a real, as a converted number does.
        bottom -= 16;
        VM_Write(bottom, d);
        VM_Write(bottom + 8, static_cast<uint64_t>(VALUE_REAL) << 32);
        return bottom;
    case VM_DOUBLE:
        bottom -= 8;
        VM_Write(bottom, d);
        return bottom;
    case VM_INT:
        // An int source comes back as itself: a double holds every int.
        bottom -= 4;
        VM_Write(bottom, VM_TruncToInt32(d));
        return bottom;
    case VM_LONG:
        bottom -= 8;
        VM_Write(bottom, VM_TruncToInt64(d));
        return bottom;
    case VM_BOOL:
        // For an int, above a half is above zero.
        bottom -= 4;
        VM_Write(bottom, static_cast<int32_t>(d > 0.5));
        return bottom;
    default:
        return nullptr;
    }
}

// An array read whole from a variable (a call's array argument) takes the
// variable as its holder when it has none, as the variable access marks it.
inline void VM_MarkArrayHolder(RValue* variable) {
    if (variable->Kind() == VALUE_ARRAY && variable->val.arr && !variable->val.arr->owner)
        variable->val.arr->owner = variable;
}

// push.v argumentN: the argument's value (undefined past the ones passed)
// written into the stack entry at sp.
__attribute__((always_inline)) inline void VM_PushArgument(uint8_t* sp, int32_t n) {
    if (n < g_ScriptArgCount) {
        VM_CopyValueTo(sp, &g_ScriptArguments[n]);
    } else {
        RValue undefined;
        RValue_InitUndefined(&undefined);
        VM_StoreValue(sp, undefined);
    }
}

// push.v argumentN; pop.v.v local.x at once: the argument (undefined past
// the ones passed) copied into the cell as the push and the store would.
// False, with nothing done, where they would report or refuse (no cell, an
// unset argument).
__attribute__((always_inline)) inline bool VM_StoreArgumentInLocal(RValue* cell, int32_t n) {
    if (!cell) return false;
    // Taken as a whole value and written with one copy. Taken into a byte
    // entry and written with VM_Move16, this compiled wrongly at -O2 where
    // the cell held an array: the cell got two unrelated registers.
    RValue taken;
    if (n < g_ScriptArgCount) {
        const RValue* argument = &g_ScriptArguments[n];
        if (argument->Kind() == VALUE_UNSET) return false;
        // Taken before the cell lets go: the cell may hold the argument's
        // only other reference.
        VM_CopyValueTo(reinterpret_cast<uint8_t*>(&taken), argument);
    } else {
        RValue_InitUndefined(&taken);
    }
    if (VM_KindIsCounted(cell->kind)) VM_ReleaseValue(cell);
    memcpy(cell, &taken, sizeof taken);
    return true;
}

// The same where the code reads argument n nowhere else and does this at
// most once a call: the value moves into the cell, and the argument is left
// a real 0, which its frame's end releases with no more than a look. Only a
// script frame's own arguments, which it gives back at its end, are moved
// (they lie just above the frame); others are copied as above.
__attribute__((always_inline)) inline bool VM_MoveArgumentIntoLocal(RValue* cell, int32_t n,
                                                                     const VMExecContext* context) {
    const uint8_t* own = reinterpret_cast<const uint8_t*>(context->frame) + sizeof(VMCallFrame);
    if (n >= g_ScriptArgCount || reinterpret_cast<uint8_t*>(g_ScriptArguments) != own)
        return VM_StoreArgumentInLocal(cell, n);
    RValue* argument = g_ScriptArguments + n;
    uint32_t kind = argument->kind;
    if ((kind & KIND_MASK) == VALUE_UNSET) return false;
    // Read field by field, as the caller's push has just written it (one
    // wider load could not take its bytes from those stores).
    uint64_t payload = argument->val.v64;
    uint32_t flags = argument->flags;
    RValue_InitReal(argument, 0.0);
    // The cell may hold the value's only other reference: the moved one
    // keeps it alive.
    if (VM_KindIsCounted(cell->kind)) VM_ReleaseValue(cell);
    cell->val.v64 = payload;
    cell->flags = flags;
    cell->kind = kind;
    return true;
}

// A constant pushed and at once converted to a value (push K; conv.T.v with
// T the type K is pushed as), which a call's constant arguments are: one
// STEP_PUSH_VALUE step at `at` whose value (constant, and its kind in
// target) is made here, or a STEP_STORE_VALUE_LOCAL step where a store into
// a local follows (a local given its first value). False for any other
// sequence.
bool VM_MatchConstantValue(const uint8_t* bytes, int32_t length, int32_t at, VMStep* step);
