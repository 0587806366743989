// A script that takes an argument into a local and never reads that
// argument again can have the value moved into the cell: the argument is
// left undefined, and neither the copy nor the frame's release of the
// argument touches a count (a passed array's, each call).
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMStack.h"
#include "Files/Code/VMTranslateMatchers.h"
#include "Files/Variable/BuiltinVariable.h"

namespace {

// Whether no instruction of the code but the store's own push (at pushAt)
// could name argument n or the argument array. Every word is looked at as
// if an instruction started there: one that only looks like a reference
// keeps the copy, which is always right.
bool NothingElseNames(const uint8_t* bytes, int32_t length, int32_t pushAt, int32_t n) {
    const uint32_t argument = static_cast<uint32_t>(g_BuiltinArgument0 + n);
    const uint32_t array = static_cast<uint32_t>(g_BuiltinArgument0 - 1);
    for (int32_t at = 0; at + 8 <= length; at += 4) {
        if (at == pushAt) continue;
        uint32_t word = VM_Read<uint32_t>(bytes + at);
        const VMInstructionInfo* info = VM_InstructionInfo(static_cast<uint8_t>(VM_OPCODE(word)));
        if (!info || !VM_HAS_OPERAND(word)) continue;
        if (info->operand != OPERAND_VARIABLE && !(info->operand == OPERAND_TYPED && VM_TYPE1(word) == VM_VARIABLE))
            continue;
        uint32_t id = VM_Read<uint32_t>(bytes + at + 4) & VAR_ID_MASK;
        if (id == argument || id == array) return false;
    }
    return true;
}

// Whether the step at `at` runs at most once in a call: no branch at or
// after it leads back to it or before it (a loop, or a with block's return
// to its start). Operand words read as branches can only keep the copy.
bool RunsOnce(const uint8_t* bytes, int32_t length, int32_t at) {
    for (int32_t from = at; from + 4 <= length; from += 4) {
        uint32_t word = VM_Read<uint32_t>(bytes + from);
        if (!VM_IS_BRANCH_FORM(static_cast<uint8_t>(VM_OPCODE(word)))) continue;
        if (from + 4 * static_cast<int64_t>(VM_BRANCH_OFFSET(word)) <= at) return false;
    }
    return true;
}

}  // namespace

void VM_MarkArgumentMoves(const uint8_t* bytes, int32_t length, VMStep* steps) {
    if (g_BuiltinArgument0 < 1) return;
    for (int32_t at = 0; at + 4 <= length; at += 4) {
        VMStep& step = steps[at / 4];
        if (step.kind != STEP_ARG_STORE_LOCAL) continue;
        if (NothingElseNames(bytes, length, at, step.array) && RunsOnce(bytes, length, at))
            step.kind = STEP_ARG_MOVE_LOCAL;
    }
}
