/*
 * Decodes a push and the conv after it straight from the bytecode and folds both into one step,
 * taking in a store to a local if one follows; the step is written only once the pair is accepted.
 */
#include "Files/Code/VMFastCalls.h"
#include "Files/Code/VMTranslateMatchers.h"

bool VM_MatchConstantValue(const uint8_t* bytes, int32_t length, int32_t at, VMStep* step) {
    if (at < 0 || at + 4 > length) return false;
    uint32_t word = VM_Read<uint32_t>(bytes + at);
    int32_t size = VM_InstructionSize(word);
    // Keeps the whole conv word in bounds too: with length 12 and at 0, an 8-byte push just
    // passes, its conv at 8.
    if (size > length - at - 4) return false;
    uint32_t opcode = VM_OPCODE(word), type = VM_TYPE1(word);
    // The type of the entry the push leaves, and the value conv makes of it.
    uint32_t entry = VM_INT;
    double value = 0;
    // These carry the value in the word itself, so entry stays VM_INT.
    if ((opcode == 0xC0 && type == VM_IMMEDIATE) || opcode == 0x84) {
        value = VM_IMMEDIATE16(word);
    } else if (opcode != 0xC0) {
        return false;
    } else {
        const uint8_t* operand = bytes + at + 4;
        switch (type) {
        case VM_INT: value = VM_Read<int32_t>(operand); break;
        case VM_BOOL: value = VM_Read<int32_t>(operand) != 0 ? 1.0 : 0.0; break;
        case VM_FLOAT: value = VM_Read<float>(operand); break;
        case VM_DOUBLE: value = VM_Read<double>(operand); break;
        // Beyond 2^53 this may round.
        case VM_LONG: value = static_cast<double>(VM_Read<int64_t>(operand)); break;
        default: return false;
        }
        entry = type;
    }
    uint32_t conv = VM_Read<uint32_t>(bytes + at + size);
    if (VM_OPCODE(conv) != 0x07 || VM_TYPE1(conv) != entry || VM_TYPE2(conv) != VM_VARIABLE || (conv & 0x300u))
        return false;
    *step = VMStep{};
    step->kind = STEP_PUSH_VALUE;
    step->constant = value;
    // Only a pushed bool keeps its kind; the other types become reals.
    step->target = entry == VM_BOOL ? VALUE_BOOL : VALUE_REAL;
    step->next = at + size + 4;
    // Stored at once into a local named in the operand (pop.v.v local.x,
    // no index, no instance popped).
    int32_t store = step->next, cell = VM_MatchLocalStore(bytes, length, store);
    if (cell >= 0) {
        step->kind = STEP_STORE_VALUE_LOCAL;
        step->second = cell;
        // Skips the pop too: a store at 12 gives 20.
        step->next = store + 8;
    }
    return true;
}
