/*
 * Decodes one stack entry into a VMOperand, so that a binary operator sees a plain type whether
 * the entry was typed or a variable. A variable's payload is copied into the field for its kind,
 * while the value itself is kept for VM_ReleaseOperand, which must follow once the operand has
 * been used.
 */
#include "Files/Code/VMOperand.h"

#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMStack.h"

int32_t VM_ReadOperand(const uint8_t* entry, int type, VMOperand* out) {
    out->type = type;
    out->variable = false;
    out->problem = OPERAND_OK;
    out->kind = 0;
    out->s = nullptr;
    out->d = 0.0;
    out->f = 0.0f;
    out->i = 0;
    out->l = 0;
    RValue_InitUndefined(&out->value);
    switch (type) {
    case VM_DOUBLE: out->d = VM_Read<double>(entry); return 8;
    case VM_FLOAT: out->f = VM_Read<float>(entry); return 4;
    case VM_INT:
    case VM_BOOL: out->i = VM_Read<int32_t>(entry); return 4;
    case VM_LONG: out->l = VM_Read<int64_t>(entry); return 8;
    case VM_STRING: out->s = VM_Read<RefString*>(entry); return 8;
    case VM_VARIABLE: break;
    default: out->type = VM_UNSUPPORTED; return 0;
    }
    out->variable = true;
    out->value = VM_Read<RValue>(entry);
    out->kind = out->value.Kind();
    switch (out->kind) {
    case VALUE_REAL:
    // A bool in a variable is stored as a real, so it resolves to double, unlike a typed bool
    // entry, which is read as an int.
    case VALUE_BOOL: out->type = VM_DOUBLE; out->d = out->value.val.real; break;
    case VALUE_STRING: out->type = VM_STRING; out->s = out->value.val.str; break;
    case VALUE_INT32: out->type = VM_INT; out->i = out->value.val.v32; break;
    case VALUE_INT64: out->type = VM_LONG; out->l = out->value.val.v64; break;
    case VALUE_ARRAY: out->problem = OPERAND_ARRAY; break;
    case VALUE_PTR: out->problem = OPERAND_POINTER; break;
    case VALUE_UNDEFINED: out->problem = OPERAND_UNDEFINED; break;
    default: out->problem = OPERAND_MALFORMED; break;
    }
    // The full 16 bytes are still reported, so the stack position stays right and the value can
    // still be released.
    if (out->problem != OPERAND_OK) out->type = VM_UNSUPPORTED;
    return 16;
}

void VM_ReleaseOperand(VMOperand* operand) {
    // Tested first because a string variable also has type VM_STRING: s and value share one
    // reference, and releasing both would drop it twice.
    if (operand->variable) {
        RValue_Free(&operand->value);
    } else if (operand->type == VM_STRING) {
        RefString_ReleaseOrNull(operand->s);
    }
    operand->s = nullptr;
}
