// Steps for an operand pushed only to be combined with the value below it:
// push K, push local B or push.v argumentN, then add, sub, mul, div or mod
// with a variable on the left (x + 0.5, a[i] * k, a + b where a was
// computed, i mod n). A plain pop.v.v into
// a local right after takes the result along. The operand decoders here
// serve the element arithmetic steps too.
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMStack.h"
#include "Files/Code/VMTranslateMatchers.h"
#include "Files/Variable/VariableNames.h"

namespace {

constexpr uint32_t kPlainFlags = VAR_NO_INDEX | VAR_INSTANCE_IMMEDIATE;

// A plain local named in the operand of the word at at: its cell, or -1.
int32_t LocalCell(const uint8_t* bytes, int32_t length, int32_t at, uint32_t word) {
    if (at + 8 > length) return -1;
    uint32_t op = VM_Read<uint32_t>(bytes + at + 4);
    if ((op & 0xF0000000u) != kPlainFlags) return -1;
    int32_t id = static_cast<int32_t>(op & VAR_ID_MASK);
    return id >= kVariableIdFirstNamed && VM_IMMEDIATE16(word) == INSTANCE_LOCAL ? id - kVariableIdFirstNamed : -1;
}

}  // namespace

int VM_StackOperator(uint32_t word, uint32_t right) {
    // Any mode: the steps take reals alone (see IsArith, VMTranslate.cpp).
    if ((word & 0xF00000u) != 0x500000u || VM_TYPE1(word) != right) return -1;
    switch (VM_OPCODE(word)) {
    case 0x0C: return 0;
    case 0x0D: return 1;
    case 0x08: return 2;
    case 0x09: return 3;
    default: return -1;
    }
}

int32_t VM_MatchLocalPush(const uint8_t* bytes, int32_t length, int32_t at) {
    if (at < 0 || at + 8 > length) return -1;
    uint32_t word = VM_Read<uint32_t>(bytes + at);
    if (VM_OPCODE(word) == 0xC1 && VM_TYPE1(word) == VM_VARIABLE) {
        int32_t id = static_cast<int32_t>(VM_Read<uint32_t>(bytes + at + 4) & VAR_ID_MASK);
        return id >= kVariableIdFirstNamed ? id - kVariableIdFirstNamed : -1;
    }
    return (word >> 16 & 0xFF0F) == 0xC005 ? LocalCell(bytes, length, at, word) : -1;
}

int32_t VM_MatchConstantPush(const uint8_t* bytes, int32_t length, int32_t at, double* constant, uint32_t* type) {
    if (at < 0 || at + 4 > length) return 0;
    uint32_t word = VM_Read<uint32_t>(bytes + at);
    uint32_t opcode = VM_OPCODE(word);
    if (opcode == 0xC0 && VM_TYPE1(word) == VM_DOUBLE && at + 12 <= length) {
        *constant = VM_Read<double>(bytes + at + 4);
        *type = VM_DOUBLE;
        return 12;
    }
    if (opcode == 0xC0 && VM_TYPE1(word) == VM_INT && at + 8 <= length) {
        *constant = VM_Read<int32_t>(bytes + at + 4);
        *type = VM_INT;
        return 8;
    }
    if ((opcode == 0xC0 && VM_TYPE1(word) == VM_IMMEDIATE) || opcode == 0x84) {
        *constant = VM_IMMEDIATE16(word);
        *type = VM_INT;
        return 4;
    }
    return 0;
}

int32_t VM_MatchLocalStore(const uint8_t* bytes, int32_t length, int32_t at) {
    if (at < 0 || at + 8 > length) return -1;
    uint32_t store = VM_Read<uint32_t>(bytes + at);
    return (store >> 16) == 0x4555u ? LocalCell(bytes, length, at, store) : -1;
}

VMStep VM_MatchStackArith(const uint8_t* bytes, int32_t length, int32_t at) {
    VMStep step{};
    int32_t size = 0, base = 0;
    VMStepKind mod = STEP_PLAIN;
    uint32_t right = VM_VARIABLE;
    if ((size = VM_MatchConstantPush(bytes, length, at, &step.constant, &right)) > 0) {
        base = STEP_STACK_CONST_ADD;
        mod = STEP_STACK_CONST_MOD;
    } else if ((step.first = VM_MatchLocalPush(bytes, length, at)) >= 0) {
        size = 8;
        base = STEP_STACK_LOCAL_ADD;
        mod = STEP_STACK_LOCAL_MOD;
    } else if ((step.array = VM_MatchArgumentPush(bytes, length, at)) >= 0) {
        // An argument read as the right operand (a script combining its
        // arguments).
        size = 8;
        base = STEP_STACK_ARG_ADD;
        mod = STEP_STACK_ARG_MOD;
    } else if (at + 4 <= length) {
        // Both operands already on the stack: the operator alone.
        step = VMStep{};
        int op = VM_StackOperator(VM_Read<uint32_t>(bytes + at), VM_VARIABLE);
        if (op < 0) return VMStep{};
        step.kind = static_cast<VMStepKind>(STEP_STACK_STACK_ADD + op);
        step.next = at + 4;
        step.target = VM_MatchLocalStore(bytes, length, step.next);
        if (step.target >= 0) step.jump = step.next + 8;
        return step;
    } else {
        return VMStep{};
    }
    int32_t arith = at + size;
    if (arith + 4 > length) return VMStep{};
    uint32_t word = VM_Read<uint32_t>(bytes + arith);
    int op = VM_StackOperator(word, right);
    if (op >= 0) {
        step.kind = static_cast<VMStepKind>(base + op);
    } else if ((word & 0xFFF00F00u) == 0x0B500000u && VM_TYPE1(word) == right) {
        step.kind = mod;
        // A whole divisor is the usual one (i mod n): its checks are made here.
        if (mod == STEP_STACK_CONST_MOD && __builtin_fabs(step.constant) < 2147483648.0 &&
            static_cast<double>(static_cast<int32_t>(step.constant)) == step.constant)
            step.second = static_cast<int32_t>(step.constant);
    } else {
        return VMStep{};
    }
    step.next = arith + 4;
    // pop.v.v into a plain local (-1: none).
    step.target = VM_MatchLocalStore(bytes, length, step.next);
    if (step.target >= 0) step.jump = step.next + 8;
    return step;
}

VMStep VM_MatchLocalNegate(const uint8_t* bytes, int32_t length, int32_t at) {
    VMStep step{};
    int32_t cell = VM_MatchLocalPush(bytes, length, at);
    if (cell < 0 || at + 12 > length) return step;
    // neg.v.v in typed mode.
    uint32_t negate = VM_Read<uint32_t>(bytes + at + 8);
    if (VM_OPCODE(negate) != 0x11 || VM_TYPE1(negate) != VM_VARIABLE || (negate & 0xF00u) != 0) return step;
    // A constant combined with the negated value (-v * k), and its store,
    // go along: the constant's step with the negation in front.
    VMStep arith = VM_MatchStackArith(bytes, length, at + 12);
    int op = arith.kind - STEP_STACK_CONST_ADD;
    if (op >= 0 && op < 4) {
        arith.kind = static_cast<VMStepKind>(STEP_NEGATED_LOCAL_CONST_ADD + op);
        arith.first = cell;
        return arith;
    }
    step.kind = STEP_LOCAL_NEGATE;
    step.first = cell;
    step.next = at + 12;
    return step;
}
