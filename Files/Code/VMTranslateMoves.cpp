// A script that takes an argument into a local and never reads that
// argument again can have the value moved into the cell: the argument is
// left a real 0, and neither the copy nor the frame's release of the
// argument touches a count (a passed array's, each call).
#include <cstdint>

#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMStack.h"
#include "Files/Code/VMTranslateMatchers.h"
#include "Files/Variable/BuiltinVariable.h"

namespace {

constexpr int32_t kArgumentSlots = 16;

// How many instructions name each of argument0..15; false when one names
// the argument array. Every word is looked at as if an instruction started
// there: one that only looks like a reference keeps the copy, which is
// always right.
bool CountArgumentNames(const uint8_t* bytes, int32_t length, int32_t* named) {
    const uint32_t first = static_cast<uint32_t>(g_BuiltinArgument0);
    const uint32_t array = first - 1;
    for (int32_t at = 0; at + 8 <= length; at += 4) {
        uint32_t word = VM_Read<uint32_t>(bytes + at);
        const VMInstructionInfo* info = VM_InstructionInfo(static_cast<uint8_t>(VM_OPCODE(word)));
        if (!info || !VM_HAS_OPERAND(word)) continue;
        if (info->operand != OPERAND_VARIABLE && !(info->operand == OPERAND_TYPED && VM_TYPE1(word) == VM_VARIABLE))
            continue;
        uint32_t id = VM_Read<uint32_t>(bytes + at + 4) & VAR_ID_MASK;
        if (id == array) return false;
        if (id - first < static_cast<uint32_t>(kArgumentSlots)) ++named[id - first];
    }
    return true;
}

}  // namespace

void VM_MarkArgumentMoves(const uint8_t* bytes, int32_t length, VMStep* steps) {
    if (g_BuiltinArgument0 < 1) return;
    bool any = false;
    for (int32_t at = 0; at + 4 <= length && !any; at += 4) any = steps[at / 4].kind == STEP_ARG_STORE_LOCAL;
    int32_t named[kArgumentSlots] = {};
    if (!any || !CountArgumentNames(bytes, length, named)) return;
    // From the end back, the lowest place a branch at or after each word
    // leads to: a store runs at most once a call when none leads back to it
    // or before it (a loop, or a with block's return to its start). Operand
    // words read as branches can only keep the copy.
    int64_t lowest = INT64_MAX;
    for (int32_t at = (length / 4 - 1) * 4; at >= 0; at -= 4) {
        uint32_t word = VM_Read<uint32_t>(bytes + at);
        if (VM_IS_BRANCH_FORM(static_cast<uint8_t>(VM_OPCODE(word)))) {
            int64_t target = at + 4 * static_cast<int64_t>(VM_BRANCH_OFFSET(word));
            if (target < lowest) lowest = target;
        }
        VMStep& step = steps[at / 4];
        // The store's own push is the one name the argument may have.
        if (step.kind == STEP_ARG_STORE_LOCAL && lowest > at && step.array >= 0 && step.array < kArgumentSlots &&
            named[step.array] == 1)
            step.kind = STEP_ARG_MOVE_LOCAL;
    }
}
