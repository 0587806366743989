// Equality and ordering as the object runtime defines them. Objects take
// part through their primitive values; values of different kinds that the
// rules do not bring together are unequal (an int32 1 and a real 1
// included).
#include "Files/javascript/JSCompare.h"

#include <cmath>
#include <cstring>

#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSThrow.h"
#include "Files/javascript/JSUTF16.h"

namespace {

// A null string pointer reads as the empty text, so strcmp and strlen get a valid pointer.
const char* Text(const RValue& v) {
    const char* t = RValue_GetString(&v);
    return t ? t : "";
}

// Valid for the two integer kinds only: whatever is not an int32 is read through the 64-bit
// member.
int64_t IntegerOf(const RValue& v) { return v.Kind() == VALUE_INT32 ? v.val.v32 : v.val.v64; }

// A failed conversion throws with the caller's message; a pending
// exception is handed on.
int32_t Failed(int32_t status, const char* message) {
    if (status == JS_STATUS_FAILED) JS_ThrowTypeError(message);
    return status;
}

}  // namespace

// The kinds must match before values are looked at, so even an int32 1 and an int64 1 are unequal.
bool JS_StrictEquals(const RValue& x, const RValue& y) {
    uint32_t kind = x.Kind();
    if (kind != y.Kind()) return false;
    switch (kind) {
    case VALUE_UNDEFINED:
    case VALUE_NULL: return true;
    case VALUE_REAL:
    case VALUE_BOOL: return x.val.real == y.val.real;  // NaN never equal, +0 == -0
    case VALUE_INT32:
    case VALUE_INT64: return IntegerOf(x) == IntegerOf(y);
    case VALUE_STRING: return strcmp(Text(x), Text(y)) == 0;
    // Objects are equal by identity: two objects with the same contents differ.
    case VALUE_OBJECT: return x.val.obj == y.val.obj;
    // The remaining kinds are unequal even to themselves.
    default: return false;
    }
}

// Each branch converts one side and calls again, until the kinds match or no branch applies. For
// true and "1", the bool first becomes the real 1, then the text becomes 1, and the reals compare
// equal. out keeps 0.0 when no rule fits or a conversion fails.
int32_t JS_AbstractEquals(double& out, const RValue& x, const RValue& y) {
    uint32_t kx = x.Kind(), ky = y.Kind();
    out = 0.0;
    if (kx == ky) {
        out = JS_StrictEquals(x, y) ? 1.0 : 0.0;
        return 0;
    }
    if ((kx == VALUE_UNDEFINED && ky == VALUE_NULL) || (kx == VALUE_NULL && ky == VALUE_UNDEFINED)) {
        out = 1.0;
        return 0;
    }
    RValue converted;
    // Has to hold a valid value from the start, since it is freed at the end even when no branch
    // fills it.
    RValue_InitReal(&converted, 0.0);
    int32_t status = 0;
    if (kx == VALUE_REAL && ky == VALUE_STRING) {
        status = Failed(JS_ToNumber(converted, y), "Failed to convert right-hand-side of == to a number.");
        if (status == 0) status = JS_AbstractEquals(out, x, converted);
    } else if (kx == VALUE_STRING && ky == VALUE_REAL) {
        status = Failed(JS_ToNumber(converted, x), "Failed to convert left-hand-side of == to a number.");
        if (status == 0) status = JS_AbstractEquals(out, converted, y);
    } else if (kx == VALUE_BOOL) {
        RValue_InitReal(&converted, x.val.real);
        status = JS_AbstractEquals(out, converted, y);
    } else if (ky == VALUE_BOOL) {
        RValue_InitReal(&converted, y.val.real);
        status = JS_AbstractEquals(out, x, converted);
    } else if ((kx == VALUE_REAL || kx == VALUE_STRING) && ky == VALUE_OBJECT) {
        RValue_InitUnset(&converted);
        status = Failed(F_JS_ToPrimitive(converted, y, VALUE_REAL), "Failed to convert right-hand-side of == to a primitive.");
        if (status == 0) status = JS_AbstractEquals(out, x, converted);
    } else if (kx == VALUE_OBJECT && (ky == VALUE_REAL || ky == VALUE_STRING)) {
        RValue_InitUnset(&converted);
        status = Failed(F_JS_ToPrimitive(converted, x, VALUE_REAL), "Failed to convert left-hand-side of == to a primitive.");
        if (status == 0) status = JS_AbstractEquals(out, converted, y);
    }
    RValue_Free(&converted);
    return status;
}

// The conversions may run script code, so leftFirst decides whose code runs first. result is
// overwritten before x and y are read and must not be either of them.
int32_t JS_AbstractRelationalCompare(RValue& result, const RValue& x, const RValue& y, bool leftFirst) {
    RValue_Free(&result);
    RValue_InitReal(&result, 0.0);
    RValue px, py;
    RValue_InitUnset(&px);
    RValue_InitUnset(&py);
    const char* failure = "Comparison failed to convert left argument to primitive value.";
    int32_t status;
    if (leftFirst) {
        status = F_JS_ToPrimitive(px, x, VALUE_REAL);
        if (status == 0) status = F_JS_ToPrimitive(py, y, VALUE_REAL);
    } else {
        status = F_JS_ToPrimitive(py, y, VALUE_REAL);
        if (status == 0) status = F_JS_ToPrimitive(px, x, VALUE_REAL);
    }
    bool less = false;
    // Text order applies only when both sides are strings: "10" is less than "9", while "10"
    // against the number 9 compares as 10 < 9 and is not less.
    if (status == 0 && px.Kind() == VALUE_STRING && py.Kind() == VALUE_STRING) {
        const char* a = Text(px);
        const char* b = Text(py);
        size_t la = strlen(a), lb = strlen(b);
        // Equal texts end here as well, and are not less.
        if (strncmp(a, b, lb) == 0) less = false;  // py is a prefix of px
        else if (strncmp(a, b, la) == 0) less = true;
        else {
            UTF8Cursor ca, cb;
            ca.Init(a, static_cast<int64_t>(la));
            cb.Init(b, static_cast<int64_t>(lb));
            uint32_t x = 0, y = 0;
            // These x and y hide the parameters. They are left holding the last pair decoded, and
            // that pair decides the order.
            while (!ca.AtEnd() && !cb.AtEnd() && (x = ca.Next()) == (y = cb.Next())) {
            }
            less = x < y;
        }
    } else if (status == 0) {
        RValue nx, ny;
        RValue_InitReal(&nx, 0.0);
        RValue_InitReal(&ny, 0.0);
        status = JS_ToNumber(nx, px);
        if (status == 0) status = JS_ToNumber(ny, py);
        double a = nx.val.real, b = ny.val.real;
        if (status == 0 && (std::isnan(a) || std::isnan(b))) {
            // Undefined marks a comparison with NaN; the kind check before the return keeps it
            // from being overwritten with 0.0 or 1.0.
            RValue_InitUndefined(&result);
        } else {
            less = a < b;
        }
    }
    RValue_Free(&px);
    RValue_Free(&py);
    if (status != 0) return Failed(status, failure);
    if (result.Kind() == VALUE_REAL) result.val.real = less ? 1.0 : 0.0;
    return 0;
}
