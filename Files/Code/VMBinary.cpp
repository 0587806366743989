// The typed mode of the binary operators: add, sub, mul, div, rem, mod, and,
// or, xor, shl and shr. One engine reads the operands, resolves variables,
// reports operand errors and places the result; each operator contributes
// its pair table and its messages.
#include <cmath>
#include <cstring>

#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMBinary.h"
#include "Files/Code/VMHandlers.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMNumbers.h"
#include "Files/Code/VMOperand.h"
#include "Files/Code/VMStack.h"
#include "Files/Code/VMStringJoin.h"
#include "Platform/MemoryManager.h"

namespace {

enum : int { D = VM_DOUBLE, I = VM_INT, L = VM_LONG, B = VM_BOOL, S = VM_STRING };
// Packs two types into one int that can serve as a case label. The right type must stay below 16,
// or it would run into the left one's bits.
constexpr int Pair(int left, int right) { return (left << 4) | right; }

// One operator's error texts. The arrays right and left are indexed by the operand's problem code,
// so their order must match those codes. A null string message lets a string operand through to
// PairResult.
struct Messages {
    const char* right[4];  // array, pointer, undefined, malformed
    const char* left[4];
    const char* rightStringVariable;  // null: strings go to the pair table
    const char* rightStringTyped;
    const char* leftStringVariable;
    const char* leftStringTyped;
    const char* unsupported;
    const char* divideByZero;
};

#define SIDE(op, mark)                                                                                  \
    {op " " mark " illegal array use", op " " mark " illegal pointer use", op " " mark " undefined value", \
     op " " mark " Malformed variable"}
#define STRINGS(op, mark) op " " mark " Execution Engine - Cannot operate on string type"

// Strings pass the operand check here because two strings join. A string with a number is turned
// down later by PairResult and gets the last text.
const Messages kAdd = {SIDE("DoAdd", ":1:"), SIDE("DoAdd", ":2:"), nullptr, nullptr, nullptr, nullptr,
                       "DoAdd :: Execution Error", nullptr};
const Messages kSub = {SIDE("DoSub", ":1:"), SIDE("DoSub", ":2:"), STRINGS("DoSub", "::"), STRINGS("DoSub", "::"),
                       STRINGS("DoSub", "::"), STRINGS("DoSub", "::"), "DoSub:: Execution Error", nullptr};
// Strings pass the operand check here because a number times a string repeats the string.
const Messages kMul = {{"illegal array use", "illegal pointer use", "undefined value", "Variable is malformed"},
                       {"Variable is malformed", "illegal pointer use", "undefined value", "Variable is malformed"},
                       nullptr, nullptr, nullptr, nullptr, "DoMul :: Execution Error", nullptr};
const Messages kDiv = {SIDE("DoDiv", ":1:"), SIDE("DoDiv", ":2:"), STRINGS("DoDiv", ":1:"), STRINGS("DoDiv", "::"),
                       STRINGS("DoDiv", "::"), STRINGS("DoDiv", "::"), "DoDiv :: Execution Error", "DoDiv :: Divide by zero"};
const Messages kRem = {SIDE("DoRem", ":1:"), SIDE("DoRem", ":2:"), STRINGS("DoRem", ":1:"), STRINGS("DoRem", "::"),
                       STRINGS("DoRem", "::"), STRINGS("DoRem", "::"), "DoRem :: Execution Error", "DoRem :: Divide by zero"};
const Messages kMod = {SIDE("DoMod", ":1:"), SIDE("DoMod", ":2:"), STRINGS("DoMod", ":1:"), STRINGS("DoMod", "::"),
                       STRINGS("DoMod", "::"), STRINGS("DoMod", "::"), "DoMod :: Execution Error", "DoMod :: Divide by zero"};
const Messages kAnd = {SIDE("DoAnd", ":1:"), SIDE("DoAnd", ":2:"), STRINGS("DoAnd", ":1:"), STRINGS("DoAnd", "::"),
                       STRINGS("DoAnd", ":2:"), STRINGS("DoAnd", "::"), "DoAnd :: Execution Error", nullptr};
const Messages kOr = {SIDE("DoOr", ":1:"), SIDE("DoOr", ":2:"), STRINGS("DoOr", ":1:"), STRINGS("DoOr", "::"),
                      STRINGS("DoOr", ":2:"), STRINGS("DoOr", ":2:"), "DoOr :: Execution Error", nullptr};
const Messages kXor = {SIDE("DoXor", ":1:"), SIDE("DoXor", ":2:"), STRINGS("DoXor", ":1:"), STRINGS("DoXor", ":1:"),
                       STRINGS("DoXor", ":2:"), STRINGS("DoXor", ":2:"), "DoXor :: Execution Error", nullptr};
const Messages kShl = {SIDE("DoShl", "::"), SIDE("DoShl", ":2:"), STRINGS("DoShl", "::"), STRINGS("DoShl", "::"),
                       STRINGS("DoShl", ":2:"), STRINGS("DoShl", ":2:"), "DoShl :: Execution Error", nullptr};
const Messages kShr = {SIDE("DoShr", ":1:"), SIDE("DoShr", ":2:"), STRINGS("DoShr", ":1:"), STRINGS("DoShr", ":1:"),
                       STRINGS("DoShr", ":2:"), STRINGS("DoShr", ":2:"), "DoShr :: Execution Error", nullptr};

// Longer results than this are refused: a count from the game's code must
// not ask the memory manager for more than a string can hold.
constexpr size_t kMaxStringBytes = size_t(1) << 30;

bool IsNumber(int t) { return t == D || t == I || t == L; }

// The nine numeric pairs of add, sub, mul and div: double when either side
// is a double, else long when either is a long, else int.
int NumericResult(int left, int right) {
    // Bools and strings are no numbers here; -1 tells the caller that the pair is unsupported.
    if (!IsNumber(left) || !IsNumber(right)) return -1;
    if (left == D || right == D) return D;
    if (left == L || right == L) return L;
    return I;
}

// Gives the result type of an operator for two operand types, or -1 when it does not take them.
// Compute relies on this check and does not repeat it.
int PairResult(int slot, int left, int right) {
    switch (slot) {
    case SLOT_ADD:
        if (left == S && right == S) return S;
        return NumericResult(left, right);
    case SLOT_SUB:
    case SLOT_DIV: return NumericResult(left, right);
    case SLOT_MUL:
        // Only the left side can be the repeat count, as a double or an int. A long count, or a
        // string on the left, ends in NumericResult and gives -1.
        if (right == S && (left == D || left == I)) return S;
        return NumericResult(left, right);
    case SLOT_REM:
    case SLOT_MOD: return NumericResult(left, right);
    case SLOT_AND:
    case SLOT_OR:
        // A bool mixes with a double for and and or, but not for xor, which enters below this
        // test. A bool with an int or a long gives -1 for all three.
        if ((left == D && right == B) || (left == B && right == D)) return D;
        [[fallthrough]];
    case SLOT_XOR:
        if (left == B && right == B) return B;
        return NumericResult(left, right);
    case SLOT_SHL:
    case SLOT_SHR:
        if (!IsNumber(left) || !IsNumber(right)) return -1;
        if (left == D || right == D) return D;
        if (left == L || right == L) return L;
        return I;
    default: return -1;
    }
}

// A computed value: type tells which field holds it, and a bool uses i. A string in s is a
// reference that passes to the stack entry written at the end.
struct Result {
    int type = D;
    double d = 0.0;
    int32_t i = 0;
    int64_t l = 0;
    RefString* s = nullptr;
};

// Returns a new string of count copies, an empty one for a count of 0 or less, or null when the
// result would be too long.
RefString* Repeat(const RefString* s, int32_t count) {
    const char* text = s && s->text ? s->text : "";
    size_t n = strlen(text);
    if (count <= 0 || n == 0) return RefString_New("");
    size_t total = n * static_cast<size_t>(count);
    // Dividing back shows whether the product wrapped; count is above 0 by now, so the division is
    // defined. The limit itself is refused too: "ab" repeated 2^29 times makes exactly 2^30 bytes
    // and returns null.
    if (total / static_cast<size_t>(count) != n || total >= kMaxStringBytes) return nullptr;
    RefString* r = VM_NewStringOfLength(static_cast<int32_t>(total));
    for (int32_t k = 0; k < count; ++k) memcpy(r->text + n * k, text, n);
    r->text[total] = '\0';
    return r;
}

// Shifts at 64 bits look at the count's low 8 bits, unsigned; at 32 bits
// at its low 5 bits.
int64_t Shift64(int slot, int64_t value, int64_t count) {
    // A count of 256 becomes 0 and leaves the value alone, while -1 becomes 255 and shifts
    // everything out. Counts from 64 up are answered apart because C++ does not define such a
    // shift.
    uint32_t c = static_cast<uint32_t>(count) & 0xFF;
    if (slot == SLOT_SHL) return c >= 64 ? 0 : VM_Wrap64(static_cast<uint64_t>(value) << c);
    // A right shift keeps the sign, so a negative value shifted out completely ends as -1, not 0.
    return c >= 64 ? (value < 0 ? -1 : 0) : (value >> c);
}
int32_t Shift32(int slot, int32_t value, int64_t count) {
    // The count wraps at 32: 33 shifts by 1, and 32 leaves the value unchanged.
    uint32_t c = static_cast<uint32_t>(count) & 31;
    if (slot == SLOT_SHL) return VM_Wrap32(static_cast<uint32_t>(value) << c);
    return value >> c;
}

int64_t Bitwise64(int slot, int64_t a, int64_t b) {
    switch (slot) {
    case SLOT_AND: return a & b;
    case SLOT_OR: return a | b;
    default: return a ^ b;
    }
}

// Computes a supported pair; false after a divide-by-zero report.
bool Compute(int slot, const VMOperand& l, const VMOperand& r, int type, Result* out, VMExecContext* context,
             const Messages& m) {
    out->type = type;
    int pair = Pair(l.type, r.type);
    // VM_Error can return, so a zero divisor must also stop the computation; the caller then puts
    // a zero of the result type in place.
    auto zero = [&]() {
        VM_Error(context, "%s", m.divideByZero);
        return false;
    };
    switch (slot) {
    case SLOT_ADD:
    case SLOT_SUB:
    case SLOT_MUL:
        if (type == S) {
            if (slot == SLOT_ADD) {
                out->s = VM_JoinStrings(l.s, r.s, context, context->codeBytes + context->pc);
                // After a failed join the result still needs a string record, so an empty one
                // takes its place and the run can go on.
                if (!out->s) {
                    VM_Error(context, "%s", m.unsupported);
                    out->s = RefString_New("");
                }
            } else {
                // PairResult let only an int or a double through as the count. A double loses its
                // fraction: 2.9 times "ab" gives "abab".
                int32_t count = l.type == I ? l.i : VM_TruncToInt32(l.d);
                out->s = Repeat(r.s, count);
                if (!out->s) {
                    VM_Error(context, "%s", m.unsupported);
                    out->s = RefString_New("");
                }
            }
        } else if (type == D) {
            double a = VM_OperandDouble(l), b = VM_OperandDouble(r);
            out->d = slot == SLOT_ADD ? a + b : slot == SLOT_SUB ? a - b : a * b;
        } else if (type == I) {
            // Unsigned arithmetic wraps where signed overflow would be undefined: 2147483647 + 1
            // comes out as -2147483648.
            uint32_t a = static_cast<uint32_t>(l.i), b = static_cast<uint32_t>(r.i);
            out->i = VM_Wrap32(slot == SLOT_ADD ? a + b : slot == SLOT_SUB ? a - b : a * b);
        } else {
            uint64_t a = static_cast<uint64_t>(VM_OperandLong(l)), b = static_cast<uint64_t>(VM_OperandLong(r));
            out->l = VM_Wrap64(slot == SLOT_ADD ? a + b : slot == SLOT_SUB ? a - b : a * b);
        }
        return true;
    case SLOT_DIV:
        if (type == D) {
            // Doubles divide without a zero check: 1.0 / 0.0 gives infinity and no report. Only
            // the int and long cases below report a zero divisor.
            out->d = VM_OperandDouble(l) / VM_OperandDouble(r);
        } else if (type == I) {
            if (r.i == 0) return zero();
            out->i = VM_Div32(l.i, r.i);
        } else {
            int64_t b = VM_OperandLong(r);
            if (b == 0) return zero();
            out->l = VM_Div64(VM_OperandLong(l), b);
        }
        return true;
    case SLOT_REM:
        // Despite its name, this slot yields the whole-number quotient, not a remainder. Doubles
        // are truncated before the division and the quotient is stored as a double: 7.9 and 2.5
        // become 7 / 2, which gives 3.0.
        switch (pair) {
        case Pair(D, D):
            // The test looks at the truncated divisor, since that is what divides: 0.5 counts as
            // zero and is reported.
            if (VM_TruncToInt32(std::fabs(r.d)) == 0) return zero();
            out->d = static_cast<double>(VM_Div64(VM_TruncToInt64(l.d), VM_TruncToInt64(r.d)));
            return true;
        case Pair(D, I):
        case Pair(D, L): {
            int64_t b = VM_OperandLong(r);
            if (b == 0) return zero();
            out->d = static_cast<double>(VM_Div64(VM_TruncToInt64(l.d), b));
            return true;
        }
        case Pair(I, D):
            if (VM_TruncToInt32(std::fabs(r.d)) == 0) return zero();
            out->d = static_cast<double>(VM_Div32(l.i, VM_TruncToInt32(r.d)));
            return true;
        case Pair(L, D):
            if (VM_TruncToInt32(std::fabs(r.d)) == 0) return zero();
            out->d = static_cast<double>(VM_Div64(l.l, VM_TruncToInt64(r.d)));
            return true;
        case Pair(I, I):
            if (r.i == 0) return zero();
            out->i = VM_Div32(l.i, r.i);
            return true;
        // What remains are the pairs with a long on at least one side and no double; they divide
        // at 64 bits.
        default: {
            int64_t b = VM_OperandLong(r);
            if (b == 0) return zero();
            out->l = VM_Div64(VM_OperandLong(l), b);
            return true;
        }
        }
    case SLOT_MOD:
        // The remainder keeps fractions when a double takes part, and fmod gives it the left
        // side's sign: 7.5 and 2.0 leave 1.5, -7.0 and 3.0 leave -1.0. A double divisor closer to
        // zero than 1e-10 is reported as zero.
        if (r.type == D) {
            if (std::fabs(r.d) < 1e-10) return zero();
            out->d = std::fmod(VM_OperandDouble(l), r.d);
        } else if (l.type == D) {
            if (VM_OperandLong(r) == 0) return zero();
            out->d = std::fmod(l.d, VM_OperandDouble(r));
        } else if (type == I) {
            if (r.i == 0) return zero();
            out->i = VM_Rem32(l.i, r.i);
        } else {
            int64_t b = VM_OperandLong(r);
            if (b == 0) return zero();
            out->l = VM_Rem64(VM_OperandLong(l), b);
        }
        return true;
    case SLOT_AND:
    case SLOT_OR:
    case SLOT_XOR:
        if (type == B) {
            bool a = l.i == 1, b = r.i == 1;
            if (slot == SLOT_AND) out->i = a && b;
            else if (slot == SLOT_OR) out->i = a || b;
            else out->i = (l.i != 0) != (r.i != 0);
        } else if (type == D) {
            // Bits are combined on whole numbers, so a double is truncated first and the outcome
            // turned back into a double: 6.9 and 3.0 under and become 6 & 3, giving 2.0.
            auto wide = [](const VMOperand& o) {
                return o.type == D ? VM_TruncToInt64(o.d) : VM_OperandLong(o);
            };
            out->d = static_cast<double>(Bitwise64(slot, wide(l), wide(r)));
        } else if (type == I) {
            // Both ints are sign-extended to 64 bits, so the upper half only repeats the sign and
            // narrowing loses nothing.
            out->i = static_cast<int32_t>(Bitwise64(slot, l.i, r.i));
        } else {
            out->l = Bitwise64(slot, VM_OperandLong(l), VM_OperandLong(r));
        }
        return true;
    case SLOT_SHL:
    case SLOT_SHR: {
        int64_t count = r.type == D ? VM_TruncToInt64(r.d) : VM_OperandLong(r);
        // The width depends on both sides. An int shifted by an int or a double stays at 32 bits,
        // while a long count moves it to 64: 1 shl 33 gives 2 with an int count and 8589934592
        // with a long one.
        if (l.type == I && r.type != L) {
            int32_t v = Shift32(slot, l.i, count);
            // The width of the shift and the type of the result are separate: an int shifted by a
            // double is computed at 32 bits but stored as a double.
            if (type == D) out->d = v; else out->i = v;
        } else {
            int64_t v = Shift64(slot, l.type == D ? VM_TruncToInt64(l.d) : VM_OperandLong(l), count);
            if (type == D) out->d = static_cast<double>(v); else out->l = v;
        }
        return true;
    }
    default: return false;
    }
}

const Messages& MessagesFor(int slot) {
    switch (slot) {
    case SLOT_ADD: return kAdd;
    case SLOT_SUB: return kSub;
    case SLOT_MUL: return kMul;
    case SLOT_DIV: return kDiv;
    case SLOT_REM: return kRem;
    case SLOT_MOD: return kMod;
    case SLOT_AND: return kAnd;
    case SLOT_OR: return kOr;
    case SLOT_XOR: return kXor;
    case SLOT_SHL: return kShl;
    default: return kShr;
    }
}

// Reports an operand's problem; false when the operand cannot take part.
bool CheckOperand(const VMOperand& o, const char* const problems[4], const char* stringVariable,
                  const char* stringTyped, VMExecContext* context) {
    if (o.problem != OPERAND_OK) {
        VM_Error(context, "%s", problems[o.problem]);
        return false;
    }
    // A string read from a variable and one from a typed stack entry have their own messages. A
    // null message means the operator may take strings, and the pair decides.
    if (o.type == S) {
        const char* message = o.variable ? stringVariable : stringTyped;
        if (message) {
            VM_Error(context, "%s", message);
            return false;
        }
    }
    return true;
}

}  // namespace

// Joins two strings held as 16-byte values, the right one at sp and the left one above it. On
// false the stack is untouched, so the caller can still handle the operands another way. On true
// the result lies in the left one's place, at sp + 16.
bool VM_JoinStringsAt(uint8_t* sp, const uint8_t* next, const VMExecContext* context) {
    RValue right = VM_Read<RValue>(sp), left = VM_Read<RValue>(sp + 16);
    if (right.Kind() != VALUE_STRING || left.Kind() != VALUE_STRING) return false;
    RefString* joined = VM_JoinStrings(left.val.str, right.val.str, context, next);
    if (!joined) return false;
    // The operands are released only after the join succeeded, because a false return must leave
    // them whole on the stack.
    RefString_ReleaseOrNull(left.val.str);
    RefString_ReleaseOrNull(right.val.str);
    RValue result;
    // Clearing all eight bytes first leaves no stale bits if a pointer is narrower than the field.
    result.val.v64 = 0;
    result.val.str = joined;
    result.flags = 0;
    result.kind = VALUE_STRING;
    VM_StoreValue(sp + 16, result);
    return true;
}

// Tells which type of stack entry an operator leaves for two entry types. It must agree with what
// VM_BinaryTyped writes, including the double that stands in for an unsupported pair.
int VM_BinaryTypedEntry(int slot, int leftType, int rightType) {
    if (leftType == VM_VARIABLE || rightType == VM_VARIABLE) return VM_VARIABLE;
    int r = PairResult(slot, leftType, rightType);
    return r < 0 ? D : r;
}

// Runs one operator on the two top stack entries and returns the new stack top. Even after an
// error that returns, it pops both operands and pushes one result, so the code that follows finds
// the stack as it expects.
uint8_t* VM_BinaryTyped(int slot, uint32_t word, uint8_t* sp, VMExecContext* context) {
    const Messages& m = MessagesFor(slot);
    // The first type in the word belongs to the top entry, which is the right operand; the second
    // belongs to the left.
    int t1 = static_cast<int>(VM_TYPE1(word)), t2 = static_cast<int>(VM_TYPE2(word));
    VMOperand right, left;
    uint8_t* p = sp;
    p += VM_ReadOperand(p, t1, &right);
    p += VM_ReadOperand(p, t2, &left);
    bool usable = CheckOperand(right, m.right, m.rightStringVariable, m.rightStringTyped, context);
    // The call stands before usable so that the left operand is checked even when the right one
    // has already failed.
    usable = CheckOperand(left, m.left, m.leftStringVariable, m.leftStringTyped, context) && usable;
    int type = usable ? PairResult(slot, left.type, right.type) : -1;
    Result result;
    if (type < 0) {
        VM_Error(context, "%s", m.unsupported);
        result.type = (t1 != VM_VARIABLE && t2 != VM_VARIABLE) ? VM_BinaryTypedEntry(slot, t2, t1) : D;
    } else if (!Compute(slot, left, right, type, &result, context, m)) {
        // Drops anything half computed but keeps the type, so the entry has its usual size and
        // holds zero or an empty string.
        result = Result{};
        result.type = type;
        if (type == S) result.s = RefString_New("");
    }
    // The left operand's kind decides if it came from a variable, otherwise the right one's. It is
    // noted before the operands are released.
    uint32_t decidingKind = left.variable ? left.kind : right.kind;
    VM_ReleaseOperand(&right);
    VM_ReleaseOperand(&left);

    // One variable operand is enough to make the result a full value; only two typed operands
    // leave a typed entry.
    if (t1 == VM_VARIABLE || t2 == VM_VARIABLE) {
        RValue v;
        switch (result.type) {
        case I: RValue_InitInt32(&v, result.i); break;
        case L: RValue_InitInt64(&v, result.l); break;
        case S:
            v.val.v64 = 0;
            v.val.str = result.s;
            v.flags = 0;
            v.kind = VALUE_STRING;
            break;
        case B: RValue_InitReal(&v, result.i); break;
        default:
            RValue_InitReal(&v, result.d);
            // Only the kind changes to bool; the number stays as computed.
            if (decidingKind == VALUE_BOOL) v.kind = VALUE_BOOL;
            break;
        }
        // p stands past both operands and the stack grows downward, so stepping back 16 bytes
        // makes room for one value.
        p -= 16;
        VM_Write(p, v);
        return p;
    }
    // Typed entries differ in size: an int or a bool takes 4 bytes, a long, a double or a string
    // pointer 8.
    switch (result.type) {
    case I:
    case B: p -= 4; VM_Write(p, result.i); break;
    case L: p -= 8; VM_Write(p, result.l); break;
    case S: p -= 8; VM_Write(p, result.s); break;
    default: p -= 8; VM_Write(p, result.d); break;
    }
    return p;
}
