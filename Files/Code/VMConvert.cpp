// conv: converts the top entry from one data type to another, typed or by
// the object runtime's boolean and number conversions.
#include <cctype>
#include <cstdarg>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMHandlers.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMNumbers.h"
#include "Files/Code/VMStack.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSThrow.h"
#include "Platform/MemoryManager.h"

namespace {

// The leading decimal number of a text, as the C library reads one, but
// without its hexadecimal, infinity and NaN forms.
double LeadingDouble(const char* text) {
    // A null text reads as zero here. WriteTarget passes null when the source has no string or the
    // string has no characters.
    if (!text) return 0.0;
    const char* p = text;
    while (isspace(static_cast<unsigned char>(*p))) ++p;
    // The span from here to p is what gets parsed, sign included but leading spaces left out.
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (isdigit(static_cast<unsigned char>(*p))) ++p;
    if (*p == '.') {
        ++p;
        while (isdigit(static_cast<unsigned char>(*p))) ++p;
    }
    // No digit was found: either nothing follows the sign, as in "abc" or "inf", or there is a
    // lone point. For "5" the second test also sees p one past digits, but the character there is
    // not a point, so the number stands.
    if (p == digits || (p == digits + 1 && *digits == '.')) return 0.0;
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') ++e;
        // The exponent joins the span only if a digit follows it. "2e5x" reads as 200000, while
        // "2ex" leaves p before the e and reads as 2.
        if (isdigit(static_cast<unsigned char>(*e))) {
            p = e;
            while (isdigit(static_cast<unsigned char>(*p))) ++p;
        }
    }
    // Copying the span cuts off the rest of the text, which strtod would otherwise read too:
    // "0x10" scans as "0" and must not become 16.
    char buffer[128];
    size_t n = static_cast<size_t>(p - start);
    // A span this long can go to strtod in place. A hexadecimal prefix would have ended the scan
    // after its first zero, so it cannot reach this length.
    if (n >= sizeof buffer) return strtod(start, nullptr);
    memcpy(buffer, start, n);
    buffer[n] = '\0';
    return strtod(buffer, nullptr);
}

// Reads decimal digits up to the first other character, so "12.9" gives 12 and text without a
// leading number gives 0. strtoll clamps at the int64 limits; the callers narrow the result
// afterwards.
int64_t LeadingInteger(const char* text) {
    if (!text) return 0;
    return strtoll(text, nullptr, 10);
}

// A finite double beyond the float range becomes an infinity of the same sign, since casting such
// a value is not defined by the language: 1e39 gives positive infinity. NaN and the infinities
// fail the first test and go through the cast.
float DoubleToFloat(double d) {
    if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return d > 0 ? HUGE_VALF : -HUGE_VALF;
    return static_cast<float>(d);
}

// Builds a new string from one formatted number. The 64 bytes hold the longest text asked for
// here, an int64 of 19 digits with its sign; vsnprintf would cut off anything longer.
RefString* Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
RefString* Format(const char* format, ...) {
    char buffer[64];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return RefString_New(buffer);
}

// A source entry resolved to the type its value stands for.
struct Source {
    // Selects which of the fields below holds the value. VM_INT and VM_BOOL both use i. DoConv
    // zeroes the whole struct first, so s is null unless the source is a string.
    int type;
    double d;
    float f;
    int32_t i;
    int64_t l;
    RefString* s;
};

// Converts src and stores it below bottom, which must point just past the popped source entry, as
// the stack grows downwards. Returns the new top. The entry's size follows the target: 4 bytes for
// float, int and bool, 16 for a variable, 8 for the others. In the inner switches the default case
// is a string source.
uint8_t* WriteTarget(uint8_t* bottom, int target, const Source& src) {
    // Borrowed from src.s, so the string has to stay alive until the conversion is done.
    const char* text = src.s && src.s->text ? src.s->text : nullptr;
    double d = 0.0;
    int32_t i = 0;
    int64_t l = 0;
    RefString* s = nullptr;
    RValue v;
    switch (target) {
    case VM_DOUBLE:
        switch (src.type) {
        case VM_DOUBLE: d = src.d; break;
        case VM_FLOAT: d = std::trunc(static_cast<double>(src.f)); break;
        case VM_INT: d = src.i; break;
        case VM_LONG: d = static_cast<double>(src.l); break;
        case VM_BOOL: d = src.i ? 1.0 : 0.0; break;
        default: d = LeadingDouble(text); break;
        }
        bottom -= 8;
        VM_Write(bottom, d);
        return bottom;
    case VM_FLOAT: {
        float f;
        switch (src.type) {
        case VM_DOUBLE: f = DoubleToFloat(src.d); break;
        case VM_FLOAT: f = src.f; break;
        case VM_INT: f = static_cast<float>(src.i); break;
        case VM_LONG: f = static_cast<float>(src.l); break;
        case VM_BOOL: f = src.i ? 1.0f : 0.0f; break;
        default: f = DoubleToFloat(LeadingDouble(text)); break;
        }
        bottom -= 4;
        VM_Write(bottom, f);
        return bottom;
    }
    case VM_INT:
    case VM_BOOL:
        if (target == VM_INT) {
            switch (src.type) {
            case VM_DOUBLE: i = VM_TruncToInt32(src.d); break;
            case VM_FLOAT: i = VM_TruncToInt32(src.f); break;
            case VM_INT: i = src.i; break;
            // Keeps the low 32 bits instead of clamping: 4294967301 becomes 5. Text in the default
            // case wraps the same way after it has been read as 64 bits.
            case VM_LONG: i = static_cast<int32_t>(static_cast<uint32_t>(src.l)); break;
            case VM_BOOL: i = src.i ? 1 : 0; break;
            default: i = static_cast<int32_t>(static_cast<uint32_t>(LeadingInteger(text))); break;
            }
        } else {
            switch (src.type) {
            // The threshold is strict: 0.5 itself is false, and so are NaN and negative numbers.
            // The integer cases likewise need a value above zero, so -1 is false, while a bool
            // source counts any nonzero value as true.
            case VM_DOUBLE: i = src.d > 0.5; break;
            case VM_FLOAT: i = src.f > 0.5f; break;
            case VM_INT: i = src.i > 0; break;
            case VM_LONG: i = src.l > 0; break;
            case VM_BOOL: i = src.i != 0; break;
            // The match is exact and case-sensitive: "True" and "1" both give false, as does a
            // missing text.
            default: i = text && strcmp(text, "true") == 0; break;
            }
        }
        bottom -= 4;
        VM_Write(bottom, i);
        return bottom;
    case VM_LONG:
        switch (src.type) {
        case VM_DOUBLE: l = VM_TruncToInt64(src.d); break;
        case VM_FLOAT: l = VM_TruncToInt64(src.f); break;
        case VM_INT: l = src.i; break;
        case VM_LONG: l = src.l; break;
        case VM_BOOL: l = src.i ? 1 : 0; break;
        default: l = static_cast<int32_t>(static_cast<uint32_t>(LeadingInteger(text))); break;
        }
        bottom -= 8;
        VM_Write(bottom, l);
        return bottom;
    case VM_VARIABLE:
        switch (src.type) {
        case VM_DOUBLE: RValue_InitReal(&v, src.d); break;
        case VM_FLOAT: RValue_InitReal(&v, src.f); break;
        case VM_INT: RValue_InitReal(&v, src.i); break;
        // Numbers are stored in a variable as reals, so a long beyond 2^53 may be rounded.
        case VM_LONG: RValue_InitReal(&v, static_cast<double>(src.l)); break;
        case VM_BOOL: RValue_InitBool(&v, src.i != 0); break;
        default:
            // Clears the full 64 bits before the pointer is stored, so no old bits remain in the
            // value.
            v.val.v64 = 0;
            v.val.str = src.s;  // the reference moves into the value
            v.flags = 0;
            v.kind = VALUE_STRING;
            break;
        }
        bottom -= 16;
        VM_Write(bottom, v);
        return bottom;
    default:  // string
        switch (src.type) {
        // %g keeps six significant digits: 1234567.0 becomes "1.23457e+06".
        case VM_DOUBLE: s = Format("%g", src.d); break;
        case VM_FLOAT: s = Format("%g", static_cast<double>(src.f)); break;
        case VM_INT: s = Format("%d", src.i); break;
        case VM_LONG: s = Format("%lld", static_cast<long long>(src.l)); break;
        case VM_BOOL: s = RefString_New(src.i ? "true" : "false"); break;
        default: s = src.s; break;  // unchanged
        }
        bottom -= 8;
        VM_Write(bottom, s);
        return bottom;
    }
}

// Relies on the order of the type codes: those numbered after VM_STRING are refused.
bool Convertible(int type) { return type <= VM_STRING; }

// Pops the entry into v and pushes a 4-byte 0 or 1. For an unset variable it throws and returns
// with the entry popped and no result pushed.
uint8_t* ConvertToBoolean(uint32_t word, uint8_t* sp) {
    RValue v;
    RValue_InitUndefined(&v);
    uint8_t* bottom = const_cast<uint8_t*>(RValue_FromStackEntry(&v, static_cast<int>(VM_TYPE1(word)), sp));
    if (v.Kind() == VALUE_UNSET) {
        JS_ThrowReferenceError("could not find lhs variable on conv");
        return bottom;
    }
    int32_t b = JS_ToBoolean(v) ? 1 : 0;
    RValue_Free(&v);
    bottom -= 4;
    VM_Write(bottom, b);
    return bottom;
}

// Pops the entry and pushes a 16-byte value holding the number. If the conversion does not
// succeed, the entry is gone and nothing replaces it.
uint8_t* ConvertToNumber(uint32_t word, uint8_t* sp) {
    RValue v, out;
    RValue_InitUndefined(&v);
    // Given a valid value up front because the failure path frees out even when JS_ToNumber was
    // not called.
    RValue_InitReal(&out, 0.0);
    uint8_t* bottom = const_cast<uint8_t*>(RValue_FromStackEntry(&v, static_cast<int>(VM_TYPE1(word)), sp));
    bool ok = false;
    if (v.Kind() == VALUE_UNSET) {
        JS_ThrowReferenceError("could not find lhs variable on conv");
    } else {
        int32_t status = JS_ToNumber(out, v);
        // A TypeError is raised for this status alone; another status that is not OK drops the
        // result without a second throw.
        if (status == JS_STATUS_FAILED) JS_ThrowTypeError("DoConv - could not convert expr to a number");
        ok = status == JS_STATUS_OK;
    }
    RValue_Free(&v);
    if (!ok) {
        RValue_Free(&out);
        return bottom;
    }
    bottom -= 16;
    VM_Write(bottom, out);
    return bottom;
}

}  // namespace

uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    // These two flag bits choose the object runtime's conversions before the type fields are
    // checked. If both are set, boolean wins.
    if (word & 0x100u) return ConvertToBoolean(word, sp);
    if (word & 0x200u) return ConvertToNumber(word, sp);
    int source = static_cast<int>(VM_TYPE1(word));
    int target = static_cast<int>(VM_TYPE2(word));
    if (!Convertible(source) || !Convertible(target)) {
        VM_Error(context, "DoConv :: Execution Error");
        VM_AbortRun(context);
        return sp;
    }
    Source src = {};
    src.type = source;
    // Steps past the source while sp still marks where it is read. A double turned into a bool
    // thus goes up 8 and down 4, leaving the top at sp + 4. The source is read in full before
    // WriteTarget stores over the same bytes.
    uint8_t* bottom = sp;
    switch (source) {
    case VM_DOUBLE: src.d = VM_Read<double>(sp); bottom += 8; break;
    case VM_FLOAT: src.f = VM_Read<float>(sp); bottom += 4; break;
    case VM_INT:
    case VM_BOOL: src.i = VM_Read<int32_t>(sp); bottom += 4; break;
    case VM_LONG: src.l = VM_Read<int64_t>(sp); bottom += 8; break;
    case VM_STRING: src.s = VM_Read<RefString*>(sp); bottom += 8; break;
    default: {
        RValue v = VM_Read<RValue>(sp);
        bottom += 16;
        switch (v.Kind()) {
        case VALUE_REAL:
        // The payload of a boolean value is read as a real, so converting one that holds 1 to a
        // string gives "1", not "true".
        case VALUE_BOOL: src.type = VM_DOUBLE; src.d = v.val.real; break;
        case VALUE_STRING: src.type = VM_STRING; src.s = v.val.str; break;
        case VALUE_INT32: src.type = VM_INT; src.i = v.val.v32; break;
        case VALUE_INT64: src.type = VM_LONG; src.l = v.val.v64; break;
        case VALUE_UNDEFINED:
        case VALUE_NULL: src.type = VM_BOOL; src.i = v.val.v32; break;
        case VALUE_UNSET:
            // Returns the old sp, so the entry stays on the stack.
            JS_ThrowReferenceError("DoConv :1: Could not find variable");
            return sp;
        default: {
            VM_Error(context, v.Kind() == VALUE_ARRAY ? "DoConv :1: illegal array use"
                              : v.Kind() == VALUE_PTR ? "DoConv :1: illegal pointer use"
                                                      : "DoConv :1: Malformed variable");
            if (target == VM_VARIABLE) {
                VM_Error(context, "DoConv :: Execution Error");
                return sp;  // the value stays as it is
            }
            // Where the report returns, the getters convert what they can.
            RValue* arg = &v;
            switch (target) {
            case VM_DOUBLE: src.type = VM_DOUBLE; src.d = QBGetReal(arg, 0); break;
            case VM_FLOAT: src.type = VM_FLOAT; src.f = QBGetFloat(arg, 0); break;
            case VM_INT: src.type = VM_INT; src.i = QBGetInt32(arg, 0); break;
            case VM_LONG: src.type = VM_LONG; src.l = QBGetInt64(arg, 0); break;
            case VM_BOOL: src.type = VM_BOOL; src.i = QBGetBool(arg, 0); break;
            default: {
                char* text = RValue_ToText(&v);
                src.type = VM_STRING;
                src.s = RefString_New(text ? text : "");
                // The buffer from RValue_ToText belongs to this code, so it is freed once the
                // string has been made.
                MEM_FREE(text);
                break;
            }
            }
            RValue_Free(&v);
            // Returns past the string release below. A string source arises here only for a string
            // target, and then its reference has moved to the stack.
            return WriteTarget(bottom, target, src);
        }
        }
        break;
    }
    }
    // Must run before the release below, as it may still be parsing the string's characters.
    uint8_t* out = WriteTarget(bottom, target, src);
    // A string source that neither moved into a value nor stayed a string
    // is released.
    if (src.type == VM_STRING && target != VM_VARIABLE && target != VM_STRING) RefString_ReleaseOrNull(src.s);
    return out;
}
