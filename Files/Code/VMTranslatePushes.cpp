// Two pushes in a row become one step: a call's arguments and an
// operator's two operands are most often pushed so, each a local, a
// constant value or an argument.
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMStack.h"
#include "Files/Code/VMTranslateMatchers.h"

namespace {

// The half a step pushes as, and its length in bytes (0: the step is not
// a single push).
int32_t AsHalf(const uint8_t* bytes, int32_t length, int32_t at, const VMStep& step, uint8_t* half,
               int32_t* operand) {
    switch (step.kind) {
    case STEP_PLAIN: {
        uint32_t word = VM_Read<uint32_t>(bytes + at);
        if (VM_OPCODE(word) != 0xC1 || VM_TYPE1(word) != VM_VARIABLE) return 0;
        *operand = VM_MatchLocalPush(bytes, length, at);
        *half = PUSH_HALF_LOCAL;
        return *operand >= 0 ? 8 : 0;
    }
    case STEP_PUSH_LOCAL:
        *operand = step.first;
        *half = PUSH_HALF_LOCAL_GENERAL;
        return 8;
    case STEP_PUSH_VALUE:
        *operand = 0;
        *half = PUSH_HALF_VALUE;
        return step.next - at;
    case STEP_PUSH_ARGUMENT:
        *operand = step.array;
        *half = PUSH_HALF_ARGUMENT;
        return 8;
    default:
        return 0;
    }
}

}  // namespace

void VM_PairPushes(const uint8_t* bytes, int32_t length, VMStep* steps) {
    // Forwards: the step after each is looked at before it is paired itself.
    for (int32_t at = 0; at + 4 <= length; at += 4) {
        VMStep& step = steps[at / 4];
        uint8_t firstHalf = 0, secondHalf = 0;
        int32_t first = 0, second = 0;
        int32_t size = AsHalf(bytes, length, at, step, &firstHalf, &first);
        int32_t at2 = at + size;
        if (size <= 0 || at2 % 4 != 0 || at2 + 4 > length) continue;
        const VMStep& next = steps[at2 / 4];
        if (next.kind == STEP_CALL_SCRIPT) {
            // A call's last argument pushed in the call's own step.
            VMStep call{};
            call.kind = STEP_PUSH_CALL;
            call.outcomes = firstHalf;
            call.first = first;
            call.constant = step.constant;
            call.target = step.target;
            call.jump = at2;
            call.next = next.next;
            step = call;
            continue;
        }
        int32_t size2 = AsHalf(bytes, length, at2, next, &secondHalf, &second);
        if (size2 <= 0 || (firstHalf == PUSH_HALF_VALUE && secondHalf == PUSH_HALF_VALUE)) continue;
        VMStep pair{};
        pair.kind = STEP_PUSH_PAIR;
        pair.outcomes = firstHalf;
        pair.branchIfTrue = secondHalf;
        pair.first = first;
        pair.second = second;
        const VMStep& value = firstHalf == PUSH_HALF_VALUE ? step : next;
        pair.constant = value.constant;
        pair.target = value.target;
        pair.jump = at2;
        pair.next = at2 + size2;
        step = pair;
    }
}
