// push, push.i, pop (the store and the swap form) and dup.
#include <cstring>

#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMHandlers.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMStack.h"
#include "Files/Code/VMVariables.h"
#include "Platform/MemoryManager.h"

namespace {

// A duplicate of a counted entry is a new reference of its own.
void AddReferences(uint8_t* p, int32_t bytes, int type) {
    // Runs on the new copies only, after their bytes are in place: until then two entries share
    // one reference. Types other than these hold no count and pass through.
    if (type == VM_VARIABLE) {
        for (int32_t o = 0; o < bytes; o += 16) {
            // The value is read out first because VM_CopyValueTo writes over the same slot; this
            // also clears the owned flag in the duplicate.
            RValue v = VM_Read<RValue>(p + o);
            VM_CopyValueTo(p + o, &v);
        }
    } else if (type == VM_STRING || type == VM_DEBUG_STRING) {
        for (int32_t o = 0; o < bytes; o += 8) RefString_AddRef(VM_Read<RefString*>(p + o));
    }
}

}  // namespace

// The stack grows downward: sp points at the top entry, and the lowered pointer is the result.
uint8_t* Push(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context) {
    switch (VM_TYPE1(word)) {
    case VM_DOUBLE:
    case VM_LONG:
        sp -= 8;
        memcpy(sp, operand, 8);
        return sp;
    case VM_FLOAT:
    case VM_INT:
    case VM_BOOL:
        sp -= 4;
        memcpy(sp, operand, 4);
        return sp;
    case VM_IMMEDIATE:
        sp -= 4;
        VM_Write(sp, VM_IMMEDIATE16(word));
        return sp;
    case VM_STRING:
        sp -= 8;
        VM_Write(sp, VM_StringRecord(VM_Read<int32_t>(operand)));
        return sp;
    case VM_DEBUG_STRING: {
        // Code sent by the debugger carries its own strings.
        const char* text = VM_DebugStringText(VM_Read<int32_t>(operand));
        sp -= 8;
        // A missing text still takes its 8 bytes, as a null record, so the entries keep their
        // expected sizes.
        VM_Write(sp, text ? RefString_New(text) : nullptr);
        return sp;
    }
    case VM_VARIABLE: return VM_PushVariable(word, sp, operand, context);
    default: return sp;
    }
}

uint8_t* DoPushI(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext*) {
    sp -= 4;
    VM_Write(sp, VM_IMMEDIATE16(word));
    return sp;
}

uint8_t* Pop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context) {
    int t1 = static_cast<int>(VM_TYPE1(word));
    // The first type tells a store from the swap form, which is marked by an immediate.
    if (t1 == VM_INT || t1 == VM_VARIABLE) return VM_PopVariable(word, sp, operand, context);
    if (t1 != VM_IMMEDIATE) {
        VM_Error(context, "Pop :: Execution Error - Instruction malformed");
        VM_AbortRun(context);
        return sp;
    }
    // The swap form: the top entry moves below the k bytes under it.
    int32_t n = VM_StackEntrySize(static_cast<int>(VM_TYPE2(word)));
    // Both counts are signed bytes in units of 4: a low byte of 2 gives k = 8, while 0x80 and
    // above turn negative and are refused below.
    int32_t k = 4 * static_cast<int8_t>(word & 0xFF);
    int32_t shift = 4 * static_cast<int8_t>((word >> 8) & 0xFF);
    if (k < 0 || shift < 0 || n > 16) {
        VM_Error(context, "Pop :: Execution Error - Instruction malformed");
        VM_AbortRun(context);
        return sp;
    }
    uint8_t saved[16];
    memcpy(saved, sp, static_cast<size_t>(n));
    // The two ranges overlap when k exceeds n, hence memmove.
    memmove(sp, sp + n, static_cast<size_t>(k));
    memcpy(sp + k, saved, static_cast<size_t>(n));
    return sp + shift;
}

uint8_t* DoDup(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    int type = static_cast<int>(VM_TYPE1(word));
    int32_t size = VM_StackEntrySize(type);
    uint32_t imm = word & 0xFFFF;
    // Bits 8 to 14 select swap mode. Bit 15 is left out of the test, as it marks the single-entry
    // copy below.
    if ((imm & 0x7F00u) != 0) {
        if (type != VM_VARIABLE) {
            Builtin_Error("Argument type %d currently unhandled by DoDup swap mode", type);
            return sp;
        }
        // The top e values move below the next f values.
        int32_t e = static_cast<int32_t>((imm & 0xFF) >> 4) * 16;
        int32_t f = static_cast<int32_t>(imm & 0x0F) * 16;
        uint8_t saved[15 * 16];
        memcpy(saved, sp, static_cast<size_t>(e));
        memmove(sp, sp + e, static_cast<size_t>(f));
        memcpy(sp + f, saved, static_cast<size_t>(e));
        return sp;
    }
    if (size == 0) return sp;
    if (imm & 0x8000u) {
        // With 0x8002 and 4-byte entries, below is 8 and the third entry from the top is copied;
        // 0x8000 copies the top one.
        int32_t below = static_cast<int32_t>(imm & 0x7FFF) * size;
        // The stack pointer may come back changed, so the copy works from the returned one; null
        // leaves the stack as it was.
        uint8_t* grown = VM_EnsureStack(sp, size, context);
        if (!grown) return sp;
        sp = grown;
        memcpy(sp - size, sp + below, static_cast<size_t>(size));
        sp -= size;
        AddReferences(sp, size, type);
        return sp;
    }
    // The immediate holds the count less one: 1 with 8-byte entries duplicates the top two, 16
    // bytes, in their order.
    int32_t bytes = static_cast<int32_t>((imm & 0x7FFF) + 1) * size;
    uint8_t* grown = VM_EnsureStack(sp, bytes, context);
    if (!grown) return sp;
    sp = grown;
    memcpy(sp - bytes, sp, static_cast<size_t>(bytes));
    sp -= bytes;
    AddReferences(sp, bytes, type);
    return sp;
}
