/*
 * Holds the constant tables that describe the bytecode and the lookups that read them. A 256-slot
 * index, built from the instruction table on the first lookup, maps an opcode byte to its row or
 * to null. The name and run-as lookups both go through that index, so a new row in the table
 * reaches them without further edits.
 */
#include "Files/Code/VMInstructions.h"

// Indexed by VMDataType. VM_InstructionSize adds the entry to the 4-byte word when the operand bit
// is set: a push of a double takes 4 + 8 = 12 bytes, while type 15 adds 0 because its value sits
// in the word.
const int32_t g_VMTypeSizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

namespace {
constexpr uint16_t T(int type) { return static_cast<uint16_t>(1u << type); }
constexpr uint16_t ANY = 0xFFFF;
// One bit per type, 0x80FF in all: types 0 to 7 and 15. The pop-only types 8 and 9 stay out.
constexpr uint16_t PUSHABLE = T(VM_DOUBLE) | T(VM_FLOAT) | T(VM_INT) | T(VM_LONG) | T(VM_BOOL) | T(VM_VARIABLE) |
                              T(VM_STRING) | T(VM_DEBUG_STRING) | T(VM_IMMEDIATE);
const char* const kSuffixes[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds", "", "", "", "", "", "", "", ".e"};
}  // namespace

// The position is the VMCompareKind value, so the order must follow that enum: CMP_EQ is 3 and
// finds "eq". Kinds start at 1, which leaves position 0 without a name.
const char* const g_VMCompareNames[16] = {
    "", "lt", "le", "eq", "ne", "ge", "gt", "js_lt", "js_gt", "js_le", "js_ge", "in", "js_eq", "js_ne", "js_seq", "js_sne",
};

// The low five bits of each opcode equal its slot, as VM_SLOT expects: 0xD9 and 0x99 both give 25,
// the call slot. Bit 0x40 announces an operand; break has it too, but its debugger words carry
// type 15, whose size is 0.
const VMInstructionInfo g_VMInstructions[] = {
    {0xC0, "push", SLOT_PUSH, OPERAND_TYPED, IMM_CONSTANT, PUSHABLE},
    {0x80, "pushv", SLOT_PUSH, OPERAND_NONE, IMM_INSTANCE, T(VM_VARIABLE)},
    {0xC1, "push.l", SLOT_PUSH_LOCAL, OPERAND_VARIABLE, IMM_INSTANCE, T(VM_VARIABLE)},
    {0xC2, "push.g", SLOT_PUSH_GLOBAL, OPERAND_VARIABLE, IMM_INSTANCE, T(VM_VARIABLE)},
    {0xC3, "push.b", SLOT_PUSH_BUILTIN, OPERAND_VARIABLE, IMM_INSTANCE, T(VM_VARIABLE)},
    {0x84, "push.i", SLOT_PUSH_IMMEDIATE, OPERAND_NONE, IMM_CONSTANT, ANY},
    {0x45, "pop", SLOT_POP, OPERAND_VARIABLE, IMM_INSTANCE, T(VM_INT) | T(VM_VARIABLE) | T(VM_IMMEDIATE)},
    {0x05, "popv", SLOT_POP, OPERAND_NONE, IMM_RAW, T(VM_INT) | T(VM_VARIABLE) | T(VM_IMMEDIATE)},
    {0x86, "dup", SLOT_DUP, OPERAND_NONE, IMM_RAW, ANY},
    {0x07, "conv", SLOT_CONV, OPERAND_NONE, IMM_CONVERT, ANY},
    {0x08, "mul", SLOT_MUL, OPERAND_NONE, IMM_MODE, ANY},
    {0x09, "div", SLOT_DIV, OPERAND_NONE, IMM_MODE, ANY},
    {0x0A, "rem", SLOT_REM, OPERAND_NONE, IMM_MODE, ANY},
    {0x0B, "mod", SLOT_MOD, OPERAND_NONE, IMM_MODE, ANY},
    {0x0C, "add", SLOT_ADD, OPERAND_NONE, IMM_MODE, ANY},
    {0x0D, "sub", SLOT_SUB, OPERAND_NONE, IMM_MODE, ANY},
    {0x0E, "and", SLOT_AND, OPERAND_NONE, IMM_MODE, ANY},
    {0x0F, "or", SLOT_OR, OPERAND_NONE, IMM_MODE, ANY},
    {0x10, "xor", SLOT_XOR, OPERAND_NONE, IMM_MODE, ANY},
    {0x11, "neg", SLOT_NEG, OPERAND_NONE, IMM_MODE, ANY},
    {0x12, "not", SLOT_NOT, OPERAND_NONE, IMM_MODE, ANY},
    {0x13, "shl", SLOT_SHL, OPERAND_NONE, IMM_MODE, ANY},
    {0x14, "shr", SLOT_SHR, OPERAND_NONE, IMM_MODE, ANY},
    {0x15, "set", SLOT_SET, OPERAND_NONE, IMM_COMPARE, ANY},
    {0xB6, "b", SLOT_BRANCH, OPERAND_NONE, IMM_NONE, ANY},
    {0xB7, "bt", SLOT_BRANCH_TRUE, OPERAND_NONE, IMM_NONE, ANY},
    {0xB8, "bf", SLOT_BRANCH_FALSE, OPERAND_NONE, IMM_NONE, ANY},
    {0xD9, "call", SLOT_CALL, OPERAND_FUNCTION, IMM_ARGCOUNT, T(VM_INT)},
    {0x99, "call", SLOT_CALL, OPERAND_NONE, IMM_ARGCOUNT, T(VM_VARIABLE)},
    {0xBA, "pushenv", SLOT_PUSHENV, OPERAND_NONE, IMM_NONE, ANY},
    {0xBB, "popenv", SLOT_POPENV, OPERAND_NONE, IMM_NONE, ANY},
    {0x9C, "ret", SLOT_RET, OPERAND_NONE, IMM_NONE, ANY},
    {0x9D, "exit", SLOT_EXIT, OPERAND_NONE, IMM_NONE, ANY},
    {0x9E, "popz", SLOT_POPZ, OPERAND_NONE, IMM_NONE, ANY},
    {0xFF, "break", SLOT_BREAK, OPERAND_NONE, IMM_BREAK, ANY},
};
const int32_t g_VMInstructionCount = sizeof g_VMInstructions / sizeof g_VMInstructions[0];

namespace {
struct OpcodeIndex {
    const VMInstructionInfo* byOpcode[256] = {};
    OpcodeIndex() {
        // Opcodes must be unique, since a later row would replace an earlier one.
        for (const VMInstructionInfo& info : g_VMInstructions) byOpcode[info.opcode] = &info;
    }
};
const OpcodeIndex& Index() {
    // Built once, on first use; it keeps pointers into the table, not copies.
    static const OpcodeIndex index;
    return index;
}
}  // namespace

const VMInstructionInfo* VM_InstructionInfo(uint8_t opcode) { return Index().byOpcode[opcode]; }

const VMInstructionInfo* VM_InstructionRunAs(uint8_t opcode) {
    if (const VMInstructionInfo* info = VM_InstructionInfo(opcode)) return info;
    // Reached only without a row of its own, so 0xFF stays break. 0x1F gives 31 and runs as popz;
    // 0x9A gives 26 and ends in null.
    if ((opcode & 0x1F) == SLOT_BREAK) return VM_InstructionInfo(0x9E);
    return nullptr;
}

const char* VM_OpcodeName(uint8_t opcode) {
    // Asks for the byte's own row, so 0x9F is named "unknown" although it runs as popz.
    const VMInstructionInfo* info = VM_InstructionInfo(opcode);
    return info ? info->mnemonic : "unknown";
}

const char* VM_TypeSuffix(int type) { return type >= 0 && type < 16 ? kSuffixes[type] : ""; }
