// The operator handlers: each picks its semantics from the mode bits and
// hands the work to the typed engine or to the object-runtime modes.
#include "Files/Code/VMBinary.h"
#include "Files/Code/VMHandlers.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMObjectModes.h"

namespace {
enum Semantics { TYPED = 0, OBJECT = 1, VALUE = 2 };
}

// Modes an operator has no version for fall back differently. Sub, mul, div and mod treat value
// mode as typed, while the bitwise operators and shifts treat every mode but typed as object.
// Slots not listed, such as SLOT_REM, are typed in any mode.
int VM_OperatorSemantics(int slot, int mode) {
    switch (slot) {
    case SLOT_ADD:
    case SLOT_NEG:
    case SLOT_NOT: return mode == VM_MODE_OBJECT ? OBJECT : mode == VM_MODE_VALUE ? VALUE : TYPED;
    case SLOT_SUB:
    case SLOT_MUL:
    case SLOT_DIV:
    case SLOT_MOD: return mode == VM_MODE_OBJECT ? OBJECT : TYPED;
    case SLOT_AND:
    case SLOT_OR:
    case SLOT_XOR:
    case SLOT_SHL:
    case SLOT_SHR: return mode == VM_MODE_TYPED ? TYPED : OBJECT;
    default: return TYPED;
    }
}

// Tells which entry type an instruction leaves on the stack without running it. It must agree with
// what the handlers push, or the next reader would take the wrong number of bytes.
int VM_ResultEntryType(uint32_t word) {
    int slot = static_cast<int>(VM_SLOT(word));
    int t1 = static_cast<int>(VM_TYPE1(word)), t2 = static_cast<int>(VM_TYPE2(word));
    int semantics = VM_OperatorSemantics(slot, VM_Mode(word));
    switch (slot) {
    case SLOT_CONV:
        // Tested before the next bit, so a word with both bits set yields a bool.
        if (word & 0x100u) return VM_BOOL;
        if (word & 0x200u) return VM_VARIABLE;
        return t2;
    case SLOT_SET: return VM_BOOL;
    case SLOT_NEG: return semantics == TYPED ? t1 : VM_VARIABLE;
    case SLOT_NOT: return semantics == TYPED ? t1 : semantics == OBJECT ? VM_BOOL : VM_VARIABLE;
    // The object and value forms push a 16-byte RValue, hence a variable whatever the operand
    // types were.
    default: return semantics == TYPED ? VM_BinaryTypedEntry(slot, t2, t1) : VM_VARIABLE;
    }
}

namespace {
// Shared by the handlers below, which differ only in the slot they pass.
uint8_t* Binary(int slot, uint32_t word, uint8_t* sp, VMExecContext* context) {
    switch (VM_OperatorSemantics(slot, VM_Mode(word))) {
    case OBJECT: return VM_BinaryObject(slot, word, sp, context);
    // Only add gets here: the other slots with value semantics, neg and not, do not come through
    // Binary.
    case VALUE: return VM_AddValueMode(word, sp, context);
    default: return VM_BinaryTyped(slot, word, sp, context);
    }
}
}  // namespace

uint8_t* DoAdd(uint32_t w, uint8_t* sp, const uint8_t*, VMExecContext* c) { return Binary(SLOT_ADD, w, sp, c); }
uint8_t* DoSub(uint32_t w, uint8_t* sp, const uint8_t*, VMExecContext* c) { return Binary(SLOT_SUB, w, sp, c); }
uint8_t* DoMul(uint32_t w, uint8_t* sp, const uint8_t*, VMExecContext* c) { return Binary(SLOT_MUL, w, sp, c); }
uint8_t* DoDiv(uint32_t w, uint8_t* sp, const uint8_t*, VMExecContext* c) { return Binary(SLOT_DIV, w, sp, c); }
uint8_t* DoRem(uint32_t w, uint8_t* sp, const uint8_t*, VMExecContext* c) { return Binary(SLOT_REM, w, sp, c); }
uint8_t* DoMod(uint32_t w, uint8_t* sp, const uint8_t*, VMExecContext* c) { return Binary(SLOT_MOD, w, sp, c); }
uint8_t* DoAnd(uint32_t w, uint8_t* sp, const uint8_t*, VMExecContext* c) { return Binary(SLOT_AND, w, sp, c); }
uint8_t* DoOr(uint32_t w, uint8_t* sp, const uint8_t*, VMExecContext* c) { return Binary(SLOT_OR, w, sp, c); }
uint8_t* DoXor(uint32_t w, uint8_t* sp, const uint8_t*, VMExecContext* c) { return Binary(SLOT_XOR, w, sp, c); }
uint8_t* DoShl(uint32_t w, uint8_t* sp, const uint8_t*, VMExecContext* c) { return Binary(SLOT_SHL, w, sp, c); }
uint8_t* DoShr(uint32_t w, uint8_t* sp, const uint8_t*, VMExecContext* c) { return Binary(SLOT_SHR, w, sp, c); }
