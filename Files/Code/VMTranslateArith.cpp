// Steps for an operand pushed only to be combined with the value below it:
// push K or push local B, then add, sub, mul or div with a variable on the
// left (x + 0.5, a[i] * k, a + b where a was computed). A plain pop.v.v into
// a local right after takes the result along.
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMStack.h"
#include "Files/Code/VMTranslateMatchers.h"
#include "Files/Variable/VariableNames.h"

namespace {

constexpr uint32_t kPlainFlags = VAR_NO_INDEX | VAR_INSTANCE_IMMEDIATE;

// The operator of a typed-mode add, sub, mul or div with a variable on the
// left and the given type on the right, in that order; -1 for none.
int StackOperator(uint32_t word, uint32_t right) {
    if ((word & 0xF00F00u) != 0x500000u || VM_TYPE1(word) != right) return -1;
    switch (VM_OPCODE(word)) {
    case 0x0C: return 0;
    case 0x0D: return 1;
    case 0x08: return 2;
    case 0x09: return 3;
    default: return -1;
    }
}

// A plain local named in the operand of the word at at: its cell, or -1.
int32_t LocalCell(const uint8_t* bytes, int32_t length, int32_t at, uint32_t word) {
    if (at + 8 > length) return -1;
    uint32_t op = VM_Read<uint32_t>(bytes + at + 4);
    if ((op & 0xF0000000u) != kPlainFlags) return -1;
    int32_t id = static_cast<int32_t>(op & VAR_ID_MASK);
    return id >= kVariableIdFirstNamed && VM_IMMEDIATE16(word) == INSTANCE_LOCAL ? id - kVariableIdFirstNamed : -1;
}

}  // namespace

VMStep VM_MatchStackArith(const uint8_t* bytes, int32_t length, int32_t at) {
    VMStep step{};
    if (at < 0 || at + 4 > length) return step;
    uint32_t word = VM_Read<uint32_t>(bytes + at);
    uint32_t opcode = VM_OPCODE(word), type = VM_TYPE1(word);
    int32_t size = 0, base = 0;
    uint32_t right = VM_VARIABLE;
    if (opcode == 0xC0 && type == VM_DOUBLE && at + 12 <= length) {
        step.constant = VM_Read<double>(bytes + at + 4);
        size = 12;
        right = VM_DOUBLE;
        base = STEP_STACK_CONST_ADD;
    } else if (opcode == 0xC0 && type == VM_INT && at + 8 <= length) {
        step.constant = VM_Read<int32_t>(bytes + at + 4);
        size = 8;
        right = VM_INT;
        base = STEP_STACK_CONST_ADD;
    } else if ((opcode == 0xC0 && type == VM_IMMEDIATE) || opcode == 0x84) {
        step.constant = VM_IMMEDIATE16(word);
        size = 4;
        right = VM_INT;
        base = STEP_STACK_CONST_ADD;
    } else if ((opcode == 0xC1 && type == VM_VARIABLE && at + 8 <= length &&
                (VM_Read<uint32_t>(bytes + at + 4) & VAR_ID_MASK) >= uint32_t(kVariableIdFirstNamed)) ||
               ((word >> 16 & 0xFF0F) == 0xC005 && LocalCell(bytes, length, at, word) >= 0)) {
        step.first = static_cast<int32_t>(VM_Read<uint32_t>(bytes + at + 4) & VAR_ID_MASK) - kVariableIdFirstNamed;
        size = 8;
        base = STEP_STACK_LOCAL_ADD;
    } else {
        return step;
    }
    int32_t arith = at + size;
    if (arith + 4 > length) return step;
    int op = StackOperator(VM_Read<uint32_t>(bytes + arith), right);
    if (op < 0) return step;
    step.kind = static_cast<VMStepKind>(base + op);
    step.next = arith + 4;
    step.target = -1;
    // pop.v.v into a plain local.
    if (step.next + 4 <= length) {
        uint32_t store = VM_Read<uint32_t>(bytes + step.next);
        if ((store >> 16) == 0x4555u) step.target = LocalCell(bytes, length, step.next, store);
        if (step.target >= 0) step.jump = step.next + 8;
    }
    return step;
}
