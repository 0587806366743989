// neg and not: typed mode works in place on the top entry, whose type does
// not change; the object-runtime and value modes read it as a value.
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMHandlers.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMNumbers.h"
#include "Files/Code/VMObjectModes.h"
#include "Files/Code/VMStack.h"

// Negates the top stack entry by the operand type in the instruction word. Each typed case writes
// back a result of the size it read, so sp is returned unmoved; a type without a case leaves the
// entry alone and reports nothing.
uint8_t* DoNeg(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    int mode = VM_Mode(word);
    // These modes must branch off before the type switch, which would read the entry as a raw
    // typed operand. The last argument tells value mode from object mode.
    if (mode == VM_MODE_OBJECT || mode == VM_MODE_VALUE) return VM_NegObject(word, sp, context, mode == VM_MODE_VALUE);
    switch (VM_TYPE1(word)) {
    // Subtracting from -0.0 flips the sign of zero too: 0.0 gives -0.0, where 0.0 - 0.0 would give
    // 0.0.
    case VM_DOUBLE: VM_Write(sp, -0.0 - VM_Read<double>(sp)); break;
    case VM_FLOAT: VM_Write(sp, -VM_Read<float>(sp)); break;
    case VM_INT:
    // Unsigned subtraction avoids signed overflow, so -2147483648 negates to itself.
    case VM_BOOL: VM_Write(sp, VM_Wrap32(0u - static_cast<uint32_t>(VM_Read<int32_t>(sp)))); break;
    case VM_LONG: VM_Write(sp, VM_Wrap64(0u - static_cast<uint64_t>(VM_Read<int64_t>(sp)))); break;
    case VM_STRING: VM_Error(context, "DoNeg :: Execution Engine - Cannot operate on string type"); break;
    case VM_VARIABLE: {
        RValue v = VM_Read<RValue>(sp);
        switch (v.Kind()) {
        case VALUE_REAL:
        // A boolean keeps its number in val.real and its kind is not touched: true, held as 1.0,
        // becomes a boolean holding -1.0.
        case VALUE_BOOL: v.val.real = -0.0 - v.val.real; break;
        case VALUE_INT32: v.val.v32 = VM_Wrap32(0u - static_cast<uint32_t>(v.val.v32)); break;
        case VALUE_INT64: v.val.v64 = VM_Wrap64(0u - static_cast<uint64_t>(v.val.v64)); break;
        case VALUE_STRING: VM_Error(context, "DoNeg :1: Execution Engine - Cannot operate on string type"); break;
        case VALUE_ARRAY: VM_Error(context, "DoNeg :1: illegal array use"); break;
        case VALUE_PTR: VM_Error(context, "DoNeg :1: illegal pointer use"); break;
        case VALUE_UNDEFINED: VM_Error(context, "DoNeg :1: undefined value"); break;
        default: VM_Error(context, "DoNeg :1: Malformed variable"); break;
        }
        VM_Write(sp, v);
        break;
    }
    default: break;
    }
    return sp;
}

uint8_t* DoNot(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    int mode = VM_Mode(word);
    if (mode == VM_MODE_OBJECT || mode == VM_MODE_VALUE) return VM_NotObject(word, sp, context, mode == VM_MODE_VALUE);
    // The complement is bitwise on the truncated integer: 5.7 becomes 5, then -6.0.
    auto invertDouble = [](double d) { return static_cast<double>(~VM_TruncToInt64(d)); };
    switch (VM_TYPE1(word)) {
    case VM_DOUBLE: VM_Write(sp, invertDouble(VM_Read<double>(sp))); break;
    // Floats go through 32 bits, not the 64 used for doubles.
    case VM_FLOAT: VM_Write(sp, static_cast<float>(~VM_TruncToInt32(VM_Read<float>(sp)))); break;
    case VM_INT: VM_Write(sp, ~VM_Read<int32_t>(sp)); break;
    case VM_LONG: VM_Write(sp, ~VM_Read<int64_t>(sp)); break;
    // The one logical case in this switch: 0 gives 1, anything else 0. A boolean inside a variable
    // is complemented as a number instead, 1.0 giving -2.0.
    case VM_BOOL: VM_Write(sp, static_cast<int32_t>(VM_Read<int32_t>(sp) == 0)); break;
    case VM_STRING: VM_Error(context, "DoNot :: Execution Engine - Cannot operate on string type"); break;
    case VM_VARIABLE: {
        RValue v = VM_Read<RValue>(sp);
        switch (v.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: v.val.real = invertDouble(v.val.real); break;
        case VALUE_INT32: v.val.v32 = ~v.val.v32; break;
        case VALUE_INT64: v.val.v64 = ~v.val.v64; break;
        case VALUE_STRING: VM_Error(context, "DoNot :: Execution Engine - Cannot operate on string type"); break;
        case VALUE_ARRAY: VM_Error(context, "DoNot :: illegal array use"); break;
        // Pointers and undefined values land here, while DoNeg reports each with its own message.
        default: VM_Error(context, "DoNot :: Malformed variable"); break;
        }
        VM_Write(sp, v);
        break;
    }
    default: break;
    }
    return sp;
}
