// set (typed comparisons with the math epsilon, and the object runtime's
// comparison kinds) and popz.
#include <cmath>
#include <cstring>

#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMCompareReal.h"
#include "Files/Code/VMHandlers.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMNumbers.h"
#include "Files/Code/VMStack.h"
#include "Files/javascript/JSCompare.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSThrow.h"

namespace {

// Undefined is a type of its own that matches nothing.
constexpr int kUndefinedType = 8;
// Given to a float entry, an unknown entry type and a malformed variable. Like undefined it is
// neither numeric nor a string, so a comparison with it is true for CMP_NE alone.
constexpr int kNoType = 9;

// One operand brought to a common form. type says which of d, i, l or text holds the operand; the
// other number fields stay zero. text only points into the string held by value or typedString, so
// it can be used until ReleaseSide runs. At most one of variable and typedString is set, and that
// one names what has to be released.
struct Side {
    int type;
    double d;
    int32_t i;
    int64_t l;
    bool hasRecord;
    const char* text;
    RValue value;
    bool variable;
    RefString* typedString;
};

// Decodes the entry at p and returns the bytes it takes, so that the caller can step to the next
// operand; an unknown type takes 0. A variable is sorted again by the kind it holds, so a real in
// a variable ends up with the same type as a plain double entry.
int32_t ReadSide(const uint8_t* p, int type, Side* s, const char* malformed, VMExecContext* context) {
    *s = Side{};
    s->type = type;
    RValue_InitUndefined(&s->value);
    switch (type) {
    case VM_DOUBLE: s->d = VM_Read<double>(p); return 8;
    case VM_FLOAT: s->type = kNoType; return 4;
    case VM_INT:
    case VM_BOOL: s->i = VM_Read<int32_t>(p); return 4;
    case VM_LONG: s->l = VM_Read<int64_t>(p); return 8;
    case VM_STRING:
        s->typedString = VM_Read<RefString*>(p);
        s->hasRecord = s->typedString != nullptr;
        s->text = s->typedString ? s->typedString->text : nullptr;
        return 8;
    case VM_VARIABLE: break;
    default: s->type = kNoType; return 0;
    }
    // Set before the kind is looked at, so a malformed variable is still freed by ReleaseSide.
    s->variable = true;
    s->value = VM_Read<RValue>(p);
    const RValue& v = s->value;
    switch (v.Kind()) {
    case VALUE_REAL:
    // A bool held in a variable becomes a double here. Only a plain bool entry keeps VM_BOOL, and
    // with it the special rules for bool against string and bool against double.
    case VALUE_BOOL: s->type = VM_DOUBLE; s->d = v.val.real; break;
    case VALUE_STRING:
        s->type = VM_STRING;
        s->hasRecord = v.val.str != nullptr;
        s->text = v.val.str ? v.val.str->text : nullptr;
        break;
    // References compare by the low 32 bits of their address, as integers.
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_OBJECT: s->type = VM_INT; s->i = static_cast<int32_t>(static_cast<uint32_t>(v.val.v64)); break;
    case VALUE_INT32: s->type = VM_INT; s->i = v.val.v32; break;
    case VALUE_INT64: s->type = VM_LONG; s->l = v.val.v64; break;
    case VALUE_UNDEFINED: s->type = kUndefinedType; break;
    default:
        VM_Error(context, "%s", malformed);
        s->type = kNoType;
        break;
    }
    return 16;
}

void ReleaseSide(Side* s) {
    if (s->variable) RValue_Free(&s->value);
    else if (s->typedString) RefString_Release(s->typedString);
}

bool Numeric(int t) { return t == VM_DOUBLE || t == VM_INT || t == VM_LONG || t == VM_BOOL; }

bool CompareSign(int kind, int c) {
    switch (kind) {
    case CMP_LT: return c < 0;
    case CMP_LE: return c <= 0;
    case CMP_EQ: return c == 0;
    case CMP_NE: return c != 0;
    case CMP_GE: return c >= 0;
    default: return c > 0;
    }
}

// Unsigned bytes up to the shorter text's end. A value without text equals
// an empty text or another value without text; against a non-empty text the
// pair counts as left greater, whichever side lacks the text.
int CompareTexts(const Side& l, const Side& r) {
    bool lt = l.text != nullptr, rt = r.text != nullptr;
    if (!lt || !rt) {
        const char* present = lt ? l.text : r.text;
        if (!present || !*present) return 0;
        return 1;
    }
    int c = strcmp(l.text, r.text);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Two strings compare by their text. Numeric pairs, and a bool with a string, are reduced to the
// difference left minus right, which VM_CompareReal judges against zero for the kind. The order of
// the branches matters: bool with string has to come before the numeric test, which would turn the
// string away, and bool with double before the general double case.
bool TypedCompare(int kind, const Side& l, const Side& r) {
    int lt = l.type, rt = r.type;
    if (lt == VM_STRING && rt == VM_STRING) return CompareSign(kind, CompareTexts(l, r));
    double d;
    if ((lt == VM_BOOL && rt == VM_STRING) || (lt == VM_STRING && rt == VM_BOOL)) {
        // The string counts as 1 when it has a record and 0 when it has none, whatever its text
        // says: "0" equals true.
        int32_t a = lt == VM_BOOL ? l.i : (l.hasRecord ? 1 : 0);
        int32_t b = rt == VM_BOOL ? r.i : (r.hasRecord ? 1 : 0);
        d = VM_Wrap32(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    } else if (!Numeric(lt) || !Numeric(rt)) {
        // Two undefined values land here as well, so undefined == undefined is false and undefined
        // != undefined is true.
        return kind == CMP_NE;
    } else if ((lt == VM_DOUBLE && rt == VM_BOOL) || (lt == VM_BOOL && rt == VM_DOUBLE)) {
        double a = lt == VM_DOUBLE ? l.d : l.i, b = rt == VM_DOUBLE ? r.d : r.i;
        // The fraction of the difference is dropped: 1.5 against true gives 0.5, which becomes 0,
        // so the two compare as equal.
        d = VM_TruncToInt32(a - b);
    } else if (lt == VM_DOUBLE || rt == VM_DOUBLE) {
        double a = lt == VM_DOUBLE ? l.d : lt == VM_LONG ? static_cast<double>(l.l) : l.i;
        // A 64-bit integer beyond 2^53 is rounded by this conversion, so neighbouring values can
        // compare as equal to the same double.
        double b = rt == VM_DOUBLE ? r.d : rt == VM_LONG ? static_cast<double>(r.l) : r.i;
        d = a - b;
    } else if (lt == VM_LONG || rt == VM_LONG) {
        int64_t a = lt == VM_LONG ? l.l : l.i, b = rt == VM_LONG ? r.l : r.i;
        d = VM_IntDifference64(a, b);
    } else {
        d = VM_IntDifference32(l.i, r.i);
    }
    return VM_CompareReal(kind, d);
}

uint8_t* PushBool(uint8_t* p, bool b) {
    p -= 4;
    VM_Write(p, static_cast<int32_t>(b ? 1 : 0));
    return p;
}

// The object runtime's comparisons of two reals, as its conversions and
// comparison rules come out for them: exact, and a NaN equals nothing and
// orders with nothing.
bool RealObjectCompare(int kind, double l, double r) {
    switch (kind) {
    case CMP_JS_LT: return l < r;
    case CMP_JS_GT: return l > r;
    case CMP_JS_LE: return l <= r;
    case CMP_JS_GE: return l >= r;
    case CMP_JS_EQ:
    case CMP_JS_SEQ: return l == r;
    default: return l != r;  // CMP_JS_NE, CMP_JS_SNE
    }
}

// Takes both operands off the stack, answers by group of kinds and frees both on every path that
// may own something. The tests with <= rely on the order of the CMP_JS_ constants: relational
// kinds first, then the loose equality pair, then the strict pair. After an error has been raised
// no answer is pushed and the stack is left at bottom.
uint8_t* ObjectCompare(int kind, uint32_t word, uint8_t* sp, VMExecContext*) {
    RValue right, left;
    uint8_t* bottom = VM_ReadOperands(word, sp, &left, &right);
    // Two reals own nothing, so this path returns without freeing them.
    if (kind != CMP_JS_IN && left.Kind() == VALUE_REAL && right.Kind() == VALUE_REAL)
        return PushBool(bottom, RealObjectCompare(kind, left.val.real, right.val.real));
    bool lu = left.Kind() == VALUE_UNSET, ru = right.Kind() == VALUE_UNSET;
    bool ok = true, answer = false;
    if (kind <= CMP_JS_GE) {
        if (lu || ru) {
            JS_ThrowReferenceError("could not find lhs variable on assignment");
            ok = false;
        } else {
            RValue outcome;
            RValue_InitUndefined(&outcome);
            // One "less than" serves four kinds: a > b is b < a, a <= b is not (b < a), and a >= b
            // is not (a < b). The last argument tells the runtime whether the operands are in
            // script order.
            bool swap = kind == CMP_JS_GT || kind == CMP_JS_LE;
            int32_t status = swap ? JS_AbstractRelationalCompare(outcome, right, left, false)
                                  : JS_AbstractRelationalCompare(outcome, left, right, true);
            ok = status == 0;
            // An undefined outcome means the two have no order, as when one converts to NaN.
            // answer then stays false for all four kinds; negating it would make "abc" >= 1 true.
            if (ok && outcome.Kind() != VALUE_UNDEFINED) {
                bool less = outcome.val.real != 0.0;
                answer = (kind == CMP_JS_LT || kind == CMP_JS_GT) ? less : !less;
            }
            RValue_Free(&outcome);
        }
    } else if (kind == CMP_JS_IN) {
        if (lu || ru) {
            JS_ThrowReferenceError(lu ? "could not find variable before 'in'" : "could not find variable after 'in'");
            ok = false;
        } else if (right.Kind() != VALUE_OBJECT) {
            JS_ThrowTypeError("right-hand side of in operator must be an object");
            ok = false;
        } else {
            RValue name, found;
            // Unset from the start, so that the free below is valid even if the conversion stores
            // nothing.
            RValue_InitUnset(&name);
            int32_t status = JS_ToString(name, left);
            if (status == JS_STATUS_OK) {
                JS_GetProperty(right.val.obj, found, RValue_GetString(&name));
                // A property that exists but holds undefined still counts as found.
                answer = found.Kind() != VALUE_UNSET;
            } else {
                if (status == JS_STATUS_FAILED) JS_ThrowTypeError("could not convert left-hand side of in operator to a string");
                ok = false;
            }
            RValue_Free(&name);
        }
    } else if (kind <= CMP_JS_NE) {
        if (lu || ru) {
            JS_ThrowReferenceError(lu ? "could not find variable before comparison" : "could not find variable after comparison");
            ok = false;
        } else {
            double equal = 0.0;
            ok = JS_AbstractEquals(equal, left, right) == 0;
            // Comparing the two truths flips the result for CMP_JS_NE: unequal operands give false
            // == false, which is true.
            answer = (equal != 0.0) == (kind == CMP_JS_EQ);
        }
    } else {
        if (lu || ru) {
            JS_ThrowReferenceError(lu ? "could not find variable before '==='/'!=='" : "could not find variable after '==='/'!=='");
            ok = false;
        } else {
            answer = JS_StrictEquals(left, right) == (kind == CMP_JS_SEQ);
        }
    }
    RValue_Free(&left);
    RValue_Free(&right);
    return ok ? PushBool(bottom, answer) : bottom;
}

}  // namespace

// The right operand is on top and described by the first type, the left one lies above it in
// memory. p moves past both before the 4-byte answer is pushed: an int against a variable takes 4
// + 16 bytes, so the answer lands at sp + 16.
uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    int kind = VM_Mode(word);
    if (kind >= CMP_JS_LT) return ObjectCompare(kind, word, sp, context);
    Side right, left;
    uint8_t* p = sp;
    p += ReadSide(p, static_cast<int>(VM_TYPE1(word)), &right, "DoSet :1: Malformed variable", context);
    p += ReadSide(p, static_cast<int>(VM_TYPE2(word)), &left, "DoSet :2: Malformed variable", context);
    // Kind 0 is no comparison the format defines; it compares as unequal.
    bool answer = kind >= CMP_LT ? TypedCompare(kind, left, right) : false;
    // Only after the comparison, which reads text belonging to these strings.
    ReleaseSide(&right);
    ReleaseSide(&left);
    return PushBool(p, answer);
}

// Drops the top entry by returning sp moved up by its size, releasing what a string or variable
// entry holds. A word whose top byte is 0xFF is a break word and goes to DoBreak.
uint8_t* DoPopNull(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context) {
    if (word >= 0xFF000000u) return DoBreak(word, sp, operand, context);
    switch (VM_TYPE1(word)) {
    case VM_DOUBLE:
    case VM_LONG: return sp + 8;
    case VM_FLOAT:
    case VM_INT:
    case VM_BOOL: return sp + 4;
    case VM_STRING:
        RefString_ReleaseOrNull(VM_Read<RefString*>(sp));
        return sp + 8;
    case VM_VARIABLE: {
        RValue v = VM_Read<RValue>(sp);
        // An unset variable raises an error, yet its 16 bytes are popped all the same.
        if (v.Kind() == VALUE_UNSET) JS_ThrowReferenceError("DoPopNull : Could not find variable");
        else RValue_Free(&v);
        return sp + 16;
    }
    default: return sp;
    }
}
