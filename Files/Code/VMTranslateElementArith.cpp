// Steps for arithmetic on an element of a local array indexed by a local
// (v = a[i] + 0.1, y = a[i] * s, a[i] = a[i] + b[i]): the element, its
// right operand, the operator and the store of the result, as one step.
#include "Files/Code/VMFastElements.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMStack.h"
#include "Files/Code/VMTranslateMatchers.h"

namespace {

// conv.v.i (no boolean or number conversion bits).
bool IsConvertToInt(const uint8_t* bytes, int32_t length, int32_t at) {
    if (at < 0 || at + 4 > length) return false;
    uint32_t word = VM_Read<uint32_t>(bytes + at);
    return (word >> 16) == 0x0725u && (word & 0x300u) == 0;
}

// push local I; conv.v.i; then the access at its end, a push.v (push) or
// a pop.v.v of an element of a local array: I and the array's cell
// packed, or -1.
int32_t LocalElement(const uint8_t* bytes, int32_t length, int32_t at, bool push) {
    int32_t index = VM_MatchLocalPush(bytes, length, at);
    if (index < 0 || index >= kPackedCellLimit || !IsConvertToInt(bytes, length, at + 8)) return -1;
    VMStep access = VM_MatchElementAccess(bytes, length, at + 12);
    if (access.kind != (push ? STEP_PUSH_ELEMENT : STEP_POP_ELEMENT) || access.array != ELEMENT_LOCAL ||
        access.first >= kPackedCellLimit)
        return -1;
    return VM_PackCells(index, access.first);
}

constexpr int32_t kElementSize = 20;

}  // namespace

VMStep VM_MatchElementArith(const uint8_t* bytes, int32_t length, int32_t at) {
    VMStep step{};
    int32_t left = LocalElement(bytes, length, at, true);
    if (left < 0) return step;
    int32_t operand = at + kElementSize, size = 0, base = 0;
    uint32_t right = VM_VARIABLE;
    if ((size = VM_MatchConstantPush(bytes, length, operand, &step.constant, &right)) > 0) {
        base = STEP_ELEMENT_CONST_ADD;
    } else if ((step.second = LocalElement(bytes, length, operand, true)) >= 0) {
        size = kElementSize;
        base = STEP_ELEMENT_ELEMENT_ADD;
    } else if ((step.second = VM_MatchLocalPush(bytes, length, operand)) >= 0) {
        size = 8;
        base = STEP_ELEMENT_LOCAL_ADD;
    } else {
        return VMStep{};
    }
    int32_t arith = operand + size;
    if (arith + 4 > length) return VMStep{};
    int op = VM_StackOperator(VM_Read<uint32_t>(bytes + arith), right);
    if (op < 0) return VMStep{};
    step.kind = static_cast<VMStepKind>(base + op);
    step.first = left;
    int32_t after = arith + 4;
    if ((step.target = VM_MatchLocalStore(bytes, length, after)) >= 0) {
        step.array = ELEMENT_RESULT_LOCAL;
        step.next = after + 8;
    } else if ((step.target = LocalElement(bytes, length, after, false)) >= 0) {
        step.array = ELEMENT_RESULT_ELEMENT;
        step.next = after + kElementSize;
    } else {
        step.array = ELEMENT_RESULT_STACK;
        step.next = after;
    }
    return step;
}
