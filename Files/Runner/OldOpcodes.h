// The opcode numbering of packages of format 14 and below, as the loader
// rewrites it into the current one. The package writer derives the reverse
// mapping from the same table.
#pragma once

#include <cstdint>

// Index: old opcode (bits 24-28 of the instruction word); value: new opcode.
constexpr uint8_t kOldOpcodeToNew[32] = {
    0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
    20, 21, 21, 21, 21, 21, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31,
};
// The new compare opcode; the old opcodes 17 to 22 were one per compare kind.
constexpr uint8_t kOpcodeCompare = 21;
constexpr uint8_t kOldCompareBase = 16;  // compare kind = old opcode - 16

// Rewrites one old instruction word into the new numbering; bits 29-31 and
// 0-23 stay, except that a compare gets its kind in bits 8-15.
constexpr uint32_t OldOpcode_Remap(uint32_t word) {
    uint32_t old = (word >> 24) & 0x1F;
    uint32_t now = kOldOpcodeToNew[old];
    word = (word & ~0x1F000000u) | (now << 24);
    if (now == kOpcodeCompare) word = (word & ~0x0000FF00u) | ((old - kOldCompareBase) << 8);
    return word;
}

// Operand bytes that follow an instruction with bit 30 set, by its first
// data type, as the remap steps over them.
constexpr int32_t VM_OperandSizeOfType(uint32_t type) {
    switch (type) {
        case 0:  // double
        case 3:  // 64-bit integer
            return 8;
        case 1:  // float
        case 2:  // 32-bit integer
        case 4:  // bool
        case 5:  // variable
        case 6:  // string index
            return 4;
        default:
            return 0;
    }
}
