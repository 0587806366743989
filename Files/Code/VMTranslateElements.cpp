// Steps for single element accesses: push.v and pop.v.v of an array element
// named in the operand, in a local, self or global variable, with the index
// on the stack however it got there (a counter, a sum of row and column, a
// builtin's answer).
#include "Files/Code/VMFastElements.h"
#include "Files/Code/VMTranslateMatchers.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMStack.h"

VMStep VM_MatchElementAccess(const uint8_t* bytes, int32_t length, int32_t at) {
    VMStep step{};
    if (at < 0 || at + 8 > length) return step;
    uint32_t word = VM_Read<uint32_t>(bytes + at), op = VM_Read<uint32_t>(bytes + at + 4);
    bool push = (word >> 16 & 0xFF0F) == 0xC005, pop = (word >> 16) == 0x4555u;
    // The index popped, the instance in the immediate, no other flag.
    if ((!push && !pop) || (op & 0xF0000000u) != VAR_INSTANCE_IMMEDIATE) return step;
    int32_t id = static_cast<int32_t>(op & VAR_ID_MASK);
    if (id < kVariableIdFirstNamed) return step;
    switch (VM_IMMEDIATE16(word)) {
    case INSTANCE_LOCAL: step.array = ELEMENT_LOCAL; break;
    case INSTANCE_SELF: step.array = ELEMENT_SELF; break;
    // A global store keeps the flags the cell had: the handler's.
    case INSTANCE_GLOBAL:
        if (pop) return step;
        step.array = ELEMENT_GLOBAL;
        break;
    default: return step;
    }
    step.kind = push ? STEP_PUSH_ELEMENT : STEP_POP_ELEMENT;
    step.first = id - kVariableIdFirstNamed;
    step.next = at + 8;
    return step;
}
