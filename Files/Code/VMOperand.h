// How binary operators read their two entries: typed entries by their type,
// variables resolved to the type their kind stands for.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

struct VMExecContext;

enum VMOperandProblem : int8_t { OPERAND_OK = -1, OPERAND_ARRAY = 0, OPERAND_POINTER, OPERAND_UNDEFINED, OPERAND_MALFORMED };

// The type that marks an operand that cannot take part in any pair.
constexpr int VM_UNSUPPORTED = 5;

struct VMOperand {
    int type;              // resolved VMDataType
    bool variable;         // read from a ".v" entry
    VMOperandProblem problem;
    uint32_t kind;         // the variable's kind
    double d;
    float f;
    int32_t i;             // ints and bools
    int64_t l;
    RefString* s;
    RValue value;          // the variable itself (released after use)
};

// Reads one operand entry (types 7-15 read nothing); returns the bytes read.
int32_t VM_ReadOperand(const uint8_t* entry, int type, VMOperand* out);
// Releases what the operand held (a typed string's reference, a variable).
void VM_ReleaseOperand(VMOperand* operand);

inline double VM_OperandDouble(const VMOperand& o) {
    return o.type == 0 ? o.d : (o.type == 2 || o.type == 4) ? static_cast<double>(o.i) : static_cast<double>(o.l);
}
inline int64_t VM_OperandLong(const VMOperand& o) { return o.type == 3 ? o.l : static_cast<int64_t>(o.i); }
