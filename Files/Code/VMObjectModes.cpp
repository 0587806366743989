/*
 * Runs operators by JavaScript's conversion rules instead of by the entries' types. Each of the
 * four entry points takes its operands off the VM stack as RValues, raises a ReferenceError if one
 * is unset, converts them through the JS calls, then computes on doubles or 32-bit integers, or
 * joins strings. The stack grows downwards, so a result is pushed by lowering the pointer. After a
 * failure the returned pointer has the operands popped and nothing pushed in their place, with the
 * exception already raised.
 */
#include "Files/Code/VMObjectModes.h"

#include <cmath>
#include <cstring>

#include "Files/Code/VM.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMStack.h"
#include "Files/Code/VMStringJoin.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSThrow.h"
#include "Platform/MemoryManager.h"

namespace {

// The NaN these operators write.
double OperatorNaN() {
    // A full exponent and a full fraction with the sign clear: one fixed bit pattern, where a NaN
    // out of arithmetic may carry another sign or payload. It is copied as bytes so that the
    // pattern arrives unchanged.
    uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double d;
    memcpy(&d, &bits, sizeof d);
    return d;
}

// Error texts of one operator: the unset pair goes into ReferenceErrors, the other pair into
// TypeErrors when a numeric conversion fails. Add's primitive and string conversions pass their
// own texts at the call.
struct BinaryTexts {
    const char* leftUnset;
    const char* rightUnset;
    const char* leftNotNumber;
    const char* rightNotNumber;
};

// The tables are static, so the returned pointer stays valid after the call.
const BinaryTexts* TextsFor(int slot) {
    static const BinaryTexts add = {"could not find variable before '+' operator", "could not find variable after '+' operator",
                                    "Could not convert left-hand-side of add operator to a number",
                                    "Could not convert right-hand-side of add operator to a number"};
    static const BinaryTexts sub = {"could not find variable before '-'", "could not find variable after '-'",
                                    "Could not convert left-hand-side of subtraction operator to a number",
                                    "Could not convert right-hand-side of subtraction operator to a number"};
    static const BinaryTexts mul = {"could not find lhs variable on multiply", "could not find lhs variable on multiply",
                                    "Could not convert left-hand-side of '*' operator to a number",
                                    "Could not convert right-hand-side of '*' operator to a number"};
    static const BinaryTexts div = {"could not find lhs variable on div", "could not find lhs variable on div",
                                    "Could not convert left-hand-side of '/' operator to a number",
                                    "Could not convert right-hand-side of '/' operator to a number"};
    static const BinaryTexts mod = {"could not find lhs variable on mod", "could not find lhs variable on mod",
                                    "Could not convert left-hand-side of '%' operator to a number",
                                    "Could not convert right-hand-side of '%' operator to a number"};
    static const BinaryTexts band = {"could not find variable before '&'", "could not find variable after '&'",
                                     "DoAnd - could not convert lhs expr to a number", "DoAnd - could not convert rhs expr to a number"};
    static const BinaryTexts bor = {"could not find variable before '|'", "could not find variable after '|'",
                                    "DoOr - could not convert lhs expr to a number", "DoOr - could not convert rhs expr to a number"};
    static const BinaryTexts bxor = {"could not find variable before '^'", "could not find variable after '^'",
                                     "DoXor - could not convert lhs expr to a number", "DoXor - could not convert rhs expr to a number"};
    static const BinaryTexts shl = {"could not find variable before '<<'", "could not find variable after '<<'",
                                    "DoShl - could not convert lhs expr to a number", "DoShl - could not convert rhs expr to a number"};
    static const BinaryTexts shr = {"could not find variable before '>>'", "could not find variable after '>>'",
                                    "DoShr - could not convert lhs expr to a number", "DoShr - could not convert rhs expr to a number"};
    // A slot not listed gets shr's texts, just as the integer switch in VM_BinaryObject falls
    // through to the signed right shift.
    switch (slot) {
    case SLOT_ADD: return &add;
    case SLOT_SUB: return &sub;
    case SLOT_MUL: return &mul;
    case SLOT_DIV: return &div;
    case SLOT_MOD: return &mod;
    case SLOT_AND: return &band;
    case SLOT_OR: return &bor;
    case SLOT_XOR: return &bxor;
    case SLOT_SHL: return &shl;
    default: return &shr;
    }
}

// Unset is a kind apart from undefined: an undefined operand passes this test and goes on to the
// conversions.
bool IsUnset(const RValue& v) { return v.Kind() == VALUE_UNSET; }

// A conversion's status: 1 throws the caller's TypeError, anything else but 0
// means an exception is already on its way.
bool Converted(int32_t status, const char* typeError) {
    if (status == JS_STATUS_OK) return true;
    if (status == JS_STATUS_FAILED) JS_ThrowTypeError(typeError);
    return false;
}

// Reads the real without looking at the kind, so it must only be given a value that was set to a
// real or filled by a numeric conversion.
double NumberOf(const RValue& v) { return v.val.real; }

// Primitives are themselves; objects go through the object runtime's
// conversions, which turn them into their primitive forms.
int32_t ToPrimitive(RValue& out, const RValue& in) {
    // Arrays and pointers report failure without throwing, which leaves the TypeError to
    // Converted. Callers pass an undefined out, so overwriting it loses nothing.
    switch (in.Kind()) {
    case VALUE_ARRAY:
    case VALUE_PTR:
        return JS_STATUS_FAILED;
    case VALUE_OBJECT:
        RValue_InitUnset(&out);
        return F_JS_ToPrimitive(out, in, -1);  // no hint
    default:
        RValue_Copy(&out, &in);
        return JS_STATUS_OK;
    }
}

// Pushes a 16-byte variable entry below p and returns its address as the new stack top.
uint8_t* PushReal(uint8_t* p, double d) {
    RValue v;
    RValue_InitReal(&v, d);
    p -= 16;
    VM_Write(p, v);
    return p;
}

// The arithmetic operators on two reals: every conversion gives a real
// back as it is, so the result is the operation itself.
double RealArithmetic(int slot, double x, double y) {
    switch (slot) {
    case SLOT_ADD: return x + y;
    case SLOT_SUB: return x - y;
    case SLOT_MUL: return x * y;
    case SLOT_DIV: return x / y;
    default:
        // The order matters: an infinite x is caught here before the test for an infinite y, so
        // infinity % infinity is NaN while 5 % infinity is 5. Returning x for a zero keeps the
        // sign of -0. In fmod the result takes the sign of x: -7 % 3 gives -1.
        if (std::isnan(x) || std::isnan(y) || std::isinf(x) || y == 0.0) return OperatorNaN();
        if (std::isinf(y) || x == 0.0) return x;
        return std::fmod(x, y);
    }
}

}  // namespace

// Tries two reals first, then takes one of three routes: add, the other arithmetic, or 32-bit
// integer work. Each route sets ok only once result is complete, and all of them meet at the
// shared frees at the end.
uint8_t* VM_BinaryObject(int slot, uint32_t word, uint8_t* sp, VMExecContext* context) {
    const BinaryTexts* texts = TextsFor(slot);
    RValue right, left;
    uint8_t* bottom = VM_ReadOperands(word, sp, &left, &right);
    bool arithmetic = slot == SLOT_ADD || slot == SLOT_SUB || slot == SLOT_MUL || slot == SLOT_DIV || slot == SLOT_MOD;
    // Reals hold no references, so this path can return without reaching the frees below.
    if (arithmetic && left.Kind() == VALUE_REAL && right.Kind() == VALUE_REAL)
        return PushReal(bottom, RealArithmetic(slot, left.val.real, right.val.real));

    // Set up before any branch, because the frees at the end run on these four whether or not a
    // conversion filled them.
    RValue a, b, pa, pb;
    RValue_InitReal(&a, 0.0);
    RValue_InitReal(&b, 0.0);
    RValue_InitUndefined(&pa);
    RValue_InitUndefined(&pb);
    bool ok = false;
    RValue result;
    RValue_InitReal(&result, 0.0);
    // With both sides unset only the left one is reported.
    if (IsUnset(left)) {
        JS_ThrowReferenceError(texts->leftUnset);
    } else if (IsUnset(right)) {
        JS_ThrowReferenceError(texts->rightUnset);
    } else if (slot == SLOT_ADD) {
        // The left side is converted completely before the right, and a failure on the left skips
        // the right, so at most one exception is raised here.
        if (Converted(ToPrimitive(pa, left), "Could not convert left-hand-side of add operator to a primitive") &&
            Converted(ToPrimitive(pb, right), "Could not convert right-hand-side of add operator to a primitive")) {
            // Decided on the primitives, not on the operands: an object whose primitive form is a
            // string also joins. 1 + "2" gives "12", while 1 + true goes on to the numbers and
            // gives 2.
            if (pa.Kind() == VALUE_STRING || pb.Kind() == VALUE_STRING) {
                RValue sa, sb;
                RValue_InitUndefined(&sa);
                RValue_InitUndefined(&sb);
                if (Converted(JS_ToString(sa, pa), "Could not convert left-hand-side of add operator to a string") &&
                    Converted(JS_ToString(sb, pb), "Could not convert right-hand-side of add operator to a string")) {
                    // A string on the left is joined as its own record: the
                    // copies the conversions made of it go first, so that
                    // its count says who else holds it (VMStringJoin.h).
                    RValue_Free(&pa);
                    // The conversion gave back left's own record, so this second reference is
                    // dropped. The one in left keeps the record alive through the join.
                    if (left.Kind() == VALUE_STRING && sa.Kind() == VALUE_STRING && sa.val.str == left.val.str)
                        RValue_Free(&sa);
                    // Falls back to left's record for an sa given up just above; otherwise sa
                    // holds text made by the conversion, such as "1" for the number 1.
                    RefString* a = sa.Kind() == VALUE_STRING ? sa.val.str : left.val.str;
                    RefString* b = sb.Kind() == VALUE_STRING ? sb.val.str : nullptr;
                    // A null result means that nothing was joined; it becomes a RangeError and ok
                    // stays false.
                    if (RefString* joined = VM_JoinStrings(a, b, context, context->codeBytes + context->pc)) {
                        // The result takes over the joined string's reference, so it must not be
                        // released here.
                        result.val.str = joined;
                        result.kind = VALUE_STRING;
                        ok = true;
                    } else {
                        JS_ThrowRangeError("Invalid string length");
                    }
                }
                RValue_Free(&sa);
                RValue_Free(&sb);
            } else if (Converted(JS_ToNumber(a, pa), texts->leftNotNumber) &&
                       Converted(JS_ToNumber(b, pb), texts->rightNotNumber)) {
                RValue_InitReal(&result, NumberOf(a) + NumberOf(b));
                ok = true;
            }
        }
    } else if (slot == SLOT_SUB || slot == SLOT_MUL || slot == SLOT_DIV || slot == SLOT_MOD) {
        // No strings are joined on this route: "7" - 2 converts both sides and gives 5.
        if (Converted(JS_ToNumber(a, left), texts->leftNotNumber) && Converted(JS_ToNumber(b, right), texts->rightNotNumber)) {
            RValue_InitReal(&result, RealArithmetic(slot, NumberOf(a), NumberOf(b)));
            ok = true;
        }
    } else {
        // Bitwise work on 32-bit integers; shr's right side and both sides
        // of the unsigned shift convert as unsigned.
        bool unsignedShift = slot == SLOT_SHR && (word & 0x8000u);
        // The converted integers are read back as reals below, which is why they pass through
        // int64: an unsigned value such as 4294967295 would not fit a direct cast to int32.
        int32_t sa = unsignedShift ? JS_ToUint32(a, left) : JS_ToInt32(a, left);
        if (Converted(sa, texts->leftNotNumber)) {
            int32_t sb = slot == SLOT_SHR ? JS_ToUint32(b, right) : JS_ToInt32(b, right);
            if (Converted(sb, texts->rightNotNumber)) {
                double x = NumberOf(a), y = NumberOf(b);
                // Only the low five bits count, so a shift by 33 shifts by 1 and a shift by -1
                // shifts by 31. This also keeps the C++ shifts below their width of 32.
                uint32_t count = static_cast<uint32_t>(static_cast<int64_t>(y)) & 31;
                double r;
                if (unsignedShift) {
                    // With x = -1 and a count of 28, the left side converts to 4294967295 and the
                    // result is 15; the signed shift would give -1.
                    r = static_cast<double>(static_cast<uint32_t>(static_cast<int64_t>(x)) >> count);
                } else {
                    int32_t xi = static_cast<int32_t>(static_cast<int64_t>(x));
                    int32_t yi = static_cast<int32_t>(static_cast<int64_t>(y));
                    switch (slot) {
                    case SLOT_AND: r = xi & yi; break;
                    case SLOT_OR: r = xi | yi; break;
                    case SLOT_XOR: r = xi ^ yi; break;
                    // Shifted as unsigned because bits may move into or past the sign: 1 << 31
                    // comes out as -2147483648.
                    case SLOT_SHL: r = static_cast<int32_t>(static_cast<uint32_t>(xi) << count); break;
                    default: r = xi >> count; break;
                    }
                }
                RValue_InitReal(&result, r);
                ok = true;
            }
        }
    }
    // Reached on success and failure alike. The result is left out, since its reference moves to
    // the stack entry written below.
    RValue_Free(&a);
    RValue_Free(&b);
    RValue_Free(&pa);
    RValue_Free(&pb);
    RValue_Free(&left);
    RValue_Free(&right);
    if (!ok) return bottom;
    bottom -= 16;
    VM_Write(bottom, result);
    return bottom;
}

// Add that converts both sides to numbers and never joins: "1" + "2" gives 3 here, where
// VM_BinaryObject gives "12".
uint8_t* VM_AddValueMode(uint32_t word, uint8_t* sp, VMExecContext*) {
    RValue right, left, a, b;
    RValue_InitReal(&a, 0.0);
    RValue_InitReal(&b, 0.0);
    uint8_t* bottom = VM_ReadOperands(word, sp, &left, &right);
    bool ok = false;
    if (IsUnset(left)) {
        JS_ThrowReferenceError("could not find variable before '+'");
    } else if (IsUnset(right)) {
        JS_ThrowReferenceError("could not find variable after '+'");
    } else if (Converted(JS_ToNumber(a, left), "Could not convert left-hand-side of add operator to a number # 2") &&
               Converted(JS_ToNumber(b, right), "Could not convert right-hand-side of add operator to a number # 2")) {
        ok = true;
    }
    // Taken before a and b are freed. After a failure it is computed from whatever they hold,
    // starting from 0.0, and then dropped.
    double sum = NumberOf(a) + NumberOf(b);
    RValue_Free(&a);
    RValue_Free(&b);
    RValue_Free(&left);
    RValue_Free(&right);
    return ok ? PushReal(bottom, sum) : bottom;
}

// Both modes convert the operand to a number, but only the object mode negates it: "5" gives -5
// there and 5 in value mode.
uint8_t* VM_NegObject(uint32_t word, uint8_t* sp, VMExecContext*, bool valueMode) {
    RValue operand, number;
    RValue_InitUndefined(&operand);
    RValue_InitReal(&number, 0.0);
    uint8_t* bottom = const_cast<uint8_t*>(RValue_FromStackEntry(&operand, static_cast<int>(VM_TYPE1(word)), sp));
    bool ok = false;
    if (IsUnset(operand)) {
        JS_ThrowReferenceError(valueMode ? "could not find lhs variable in unary - #2" : "could not find lhs variable in unary-");
    } else {
        ok = Converted(JS_ToNumber(number, operand), "Unary - could not convert expr to a number");
    }
    double x = NumberOf(number);
    RValue_Free(&number);
    RValue_Free(&operand);
    if (!ok) return bottom;
    // A NaN is replaced by the fixed pattern, since negating it would flip its sign bit.
    if (!valueMode) x = std::isnan(x) ? OperatorNaN() : -x;
    return PushReal(bottom, x);
}

// The two modes push entries of different sizes: a 4-byte bool for the logical not, a 16-byte real
// for the bitwise one. VM_ResultEntryType names the same types and has to change along with this.
uint8_t* VM_NotObject(uint32_t word, uint8_t* sp, VMExecContext*, bool valueMode) {
    RValue operand, number;
    RValue_InitUndefined(&operand);
    RValue_InitReal(&number, 0.0);
    uint8_t* bottom = const_cast<uint8_t*>(RValue_FromStackEntry(&operand, static_cast<int>(VM_TYPE1(word)), sp));
    // Stays at the popped position unless one of the branches pushes something.
    uint8_t* out = bottom;
    if (IsUnset(operand)) {
        JS_ThrowReferenceError(valueMode ? "could not find lhs variable in binary not" : "could not find lhs variable in logical not");
    } else if (!valueMode) {
        int32_t b = JS_ToBoolean(operand) ? 0 : 1;
        out -= 4;
        VM_Write(out, b);
    } else if (Converted(JS_ToInt32(number, operand), "Unary ~ could not convert expr to a number")) {
        // ~5 gives -6; the complement is taken on 32 bits and pushed as a real.
        out = PushReal(bottom, static_cast<double>(~static_cast<int32_t>(static_cast<int64_t>(NumberOf(number)))));
    }
    RValue_Free(&number);
    RValue_Free(&operand);
    return out;
}
