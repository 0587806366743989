// The instruction set, defined once. The interpreter, the verifier, the
// assembler and the disassembler all read this table: opcodes, mnemonics,
// operand forms, immediate meanings and the data types each accepts.
#pragma once

#include <cstdint>

enum VMDataType : uint8_t {
    VM_DOUBLE = 0,
    VM_FLOAT = 1,
    VM_INT = 2,
    VM_LONG = 3,
    VM_BOOL = 4,
    VM_VARIABLE = 5,
    VM_STRING = 6,
    VM_DEBUG_STRING = 7,
    VM_DELETE = 8,   // pop forms that store nothing
    VM_DECLARE = 9,
    VM_IMMEDIATE = 15,  // ".e": the value is the 16-bit immediate
};

// Operand size that follows an instruction word, by its first data type.
extern const int32_t g_VMTypeSizes[16];
const char* VM_TypeSuffix(int type);  // "" for types without one

enum VMSlot : uint8_t {
    SLOT_PUSH = 0, SLOT_PUSH_LOCAL, SLOT_PUSH_GLOBAL, SLOT_PUSH_BUILTIN, SLOT_PUSH_IMMEDIATE,
    SLOT_POP, SLOT_DUP, SLOT_CONV, SLOT_MUL, SLOT_DIV, SLOT_REM, SLOT_MOD, SLOT_ADD, SLOT_SUB,
    SLOT_AND, SLOT_OR, SLOT_XOR, SLOT_NEG, SLOT_NOT, SLOT_SHL, SLOT_SHR, SLOT_SET,
    SLOT_BRANCH, SLOT_BRANCH_TRUE, SLOT_BRANCH_FALSE, SLOT_CALL, SLOT_PUSHENV, SLOT_POPENV,
    SLOT_RET, SLOT_EXIT, SLOT_POPZ, SLOT_BREAK,
};

enum VMOperandKind : uint8_t {
    OPERAND_NONE,      // nothing follows the word
    OPERAND_TYPED,     // a constant of the first type
    OPERAND_VARIABLE,  // a 4-byte variable operand
    OPERAND_FUNCTION,  // a 4-byte FunctionId
};

// What the low 16 bits of the word mean.
enum VMImmediateKind : uint8_t {
    IMM_NONE,
    IMM_CONSTANT,   // a signed 16-bit constant (push.i, push .e)
    IMM_INSTANCE,   // the instance specifier of a variable access
    IMM_ARGCOUNT,   // call
    IMM_RAW,        // dup counts, the pop swap form: raw bits
    IMM_MODE,       // operator semantics mode in bits 8-11
    IMM_COMPARE,    // set: comparison kind in bits 8-11
    IMM_CONVERT,    // conv: bit 8 to boolean, bit 9 to number
    IMM_BREAK,      // break: the signed sub-operation
};

struct VMInstructionInfo {
    uint8_t opcode;
    const char* mnemonic;
    VMSlot slot;
    VMOperandKind operand;
    VMImmediateKind immediate;
    uint16_t firstTypes;   // accepted first data types (bit per type)
};

// Word layout.
constexpr uint32_t VM_OPCODE(uint32_t word) { return word >> 24; }
constexpr uint32_t VM_SLOT(uint32_t word) { return (word >> 24) & 0x1F; }
constexpr uint32_t VM_TYPE1(uint32_t word) { return (word >> 16) & 0xF; }
constexpr uint32_t VM_TYPE2(uint32_t word) { return (word >> 20) & 0xF; }
constexpr bool VM_HAS_OPERAND(uint32_t word) { return (word & 0x40000000u) != 0; }
constexpr bool VM_IS_BRANCH_FORM(uint8_t opcode) { return (opcode & 0x20) != 0; }
constexpr int32_t VM_BRANCH_OFFSET(uint32_t word) {
    return static_cast<int32_t>((word & 0x7FFFFFu) << 9) >> 9;  // signed 23 bits, in words
}
constexpr int32_t VM_IMMEDIATE16(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }
// Suffixes printed after the mnemonic: 0 (branch forms), 1 or 2.
constexpr int VM_SuffixCount(uint8_t opcode) {
    return (opcode & 0x20) ? 0 : ((opcode & 0x80) ? 1 : 2);
}
// Bytes of the instruction: the word and its operand.
inline int32_t VM_InstructionSize(uint32_t word) {
    return 4 + (VM_HAS_OPERAND(word) ? g_VMTypeSizes[VM_TYPE1(word)] : 0);
}

// Variable operand.
constexpr uint32_t VAR_ID_MASK = 0x0FFFFFFFu;
constexpr uint32_t VAR_CLEAR_CONFIGURABLE = 1u << 28;
constexpr uint32_t VAR_INSTANCE_IMMEDIATE = 1u << 29;  // clear: popped from the stack
constexpr uint32_t VAR_INSTANCE_ID = 1u << 30;         // immediate + VAR_INSTANCE_ID_BASE
constexpr int32_t VAR_INSTANCE_ID_BASE = 100000;
constexpr uint32_t VAR_NO_INDEX = 1u << 31;            // clear: an index is popped

// Instance specifiers.
enum InstanceSpecifier : int32_t {
    INSTANCE_SELF = -1, INSTANCE_OTHER = -2, INSTANCE_ALL = -3, INSTANCE_NOONE = -4,
    INSTANCE_GLOBAL = -5, INSTANCE_BUILTIN = -6, INSTANCE_LOCAL = -7, INSTANCE_LOCAL_OR_SELF = -8,
    INSTANCE_MEMBER = -9, INSTANCE_ELEMENT = -10, INSTANCE_SCOPE = -11, INSTANCE_OUTWARD = -12,
    INSTANCE_ARGUMENT_SCOPE = -13, INSTANCE_UNSET = -14,
};

// Comparison kinds of set (bits 8-11).
enum VMCompareKind : int32_t {
    CMP_LT = 1, CMP_LE, CMP_EQ, CMP_NE, CMP_GE, CMP_GT,
    CMP_JS_LT, CMP_JS_GT, CMP_JS_LE, CMP_JS_GE, CMP_JS_IN, CMP_JS_EQ, CMP_JS_NE, CMP_JS_SEQ, CMP_JS_SNE,
};
extern const char* const g_VMCompareNames[16];  // assembler and disassembler names by kind

// Every defined opcode; g_VMInstructionCount entries.
extern const VMInstructionInfo g_VMInstructions[];
extern const int32_t g_VMInstructionCount;
// The entry for an opcode byte, null for one the format does not define.
const VMInstructionInfo* VM_InstructionInfo(uint8_t opcode);
const char* VM_OpcodeName(uint8_t opcode);  // "unknown" for undefined bytes
// The instruction an opcode byte runs as: its own entry, or popz for any
// other byte of slot 31, whose handler gives only break words to the break
// handler (the discard of packages of format 14 and below arrives as 0x9F).
// Null for the other bytes the format leaves undefined.
const VMInstructionInfo* VM_InstructionRunAs(uint8_t opcode);

// Break words written by the debugger.
constexpr uint32_t VM_BREAK_WORD = 0xFFFF0000u;
constexpr uint32_t VM_STEP_WORD = 0xFF0F0000u;
