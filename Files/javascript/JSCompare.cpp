#include "Files/javascript/JSCompare.h"

#include <cmath>
#include <cstring>

#include "Files/javascript/JSConversions.h"

namespace {

bool IsNumeric(uint32_t kind) {
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}
bool IsNullish(uint32_t kind) { return kind == VALUE_UNDEFINED || kind == VALUE_NULL; }

double Number(const RValue& v) {
    switch (v.Kind()) {
    case VALUE_INT32: return v.val.v32;
    case VALUE_INT64: return static_cast<double>(v.val.v64);
    case VALUE_REAL:
    case VALUE_BOOL: return v.val.real;
    default: {
        RValue out;
        RValue_InitReal(&out, std::nan(""));
        JS_ToNumber(out, v);
        double d = out.val.real;
        RValue_Free(&out);
        return d;
    }
    }
}

const char* Text(const RValue& v) {
    const char* t = RValue_GetString(&v);
    return t ? t : "";
}

}  // namespace

bool JS_StrictEquals(const RValue& x, const RValue& y) {
    uint32_t kx = x.Kind(), ky = y.Kind();
    if (IsNumeric(kx) && IsNumeric(ky)) {
        // A bool is its own type to strict equality.
        if ((kx == VALUE_BOOL) != (ky == VALUE_BOOL)) return false;
        return Number(x) == Number(y);
    }
    if (kx != ky) return false;
    switch (kx) {
    case VALUE_UNDEFINED:
    case VALUE_NULL: return true;
    case VALUE_STRING: return strcmp(Text(x), Text(y)) == 0;
    default: return x.val.ptr == y.val.ptr;
    }
}

int32_t JS_AbstractEquals(double& out, const RValue& x, const RValue& y) {
    uint32_t kx = x.Kind(), ky = y.Kind();
    bool equal;
    if (IsNullish(kx) || IsNullish(ky)) {
        equal = IsNullish(kx) && IsNullish(ky);
    } else if (kx == VALUE_STRING && ky == VALUE_STRING) {
        equal = strcmp(Text(x), Text(y)) == 0;
    } else if ((IsNumeric(kx) || kx == VALUE_STRING) && (IsNumeric(ky) || ky == VALUE_STRING)) {
        equal = Number(x) == Number(y);
    } else {
        equal = kx == ky && x.val.ptr == y.val.ptr;
    }
    out = equal ? 1.0 : 0.0;
    return 0;
}

int32_t JS_AbstractRelationalCompare(RValue& result, const RValue& x, const RValue& y, bool) {
    RValue_Free(&result);
    if (x.Kind() == VALUE_STRING && y.Kind() == VALUE_STRING) {
        RValue_InitReal(&result, strcmp(Text(x), Text(y)) < 0 ? 1.0 : 0.0);
        return 0;
    }
    double a = Number(x), b = Number(y);
    if (std::isnan(a) || std::isnan(b)) {
        RValue_InitUndefined(&result);
        return 0;
    }
    RValue_InitReal(&result, a < b ? 1.0 : 0.0);
    return 0;
}
