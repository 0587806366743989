// The value side of the real, ptr and int64 conversions.
#include <cstdlib>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RealTruncate.h"
#include "Files/Code/ScriptError.h"

namespace {

// Builtin_Error can return, for instance while errors are non-fatal, so the conversions below
// still hand back 0 after calling this. A null function name is replaced, as it goes to a %s.
void ReportIncorrectType() {
    Builtin_Error("%s argument incorrect type", g_CurrentFunctionName != nullptr ? g_CurrentFunctionName : "");
}

}  // namespace

double RValue_ToReal(const RValue* value) {
    switch (value->Kind()) {
    case VALUE_REAL:
        return value->val.real;
    case VALUE_STRING: {
        const char* text = RValue_GetString(value);
        // strtod takes the longest leading number: "12abc" gives 12, and text that starts with no
        // number gives 0.
        return text == nullptr ? 0.0 : strtod(text, nullptr);
    }
    case VALUE_PTR:
        // The whole address: pointers are 64 bits wide here.
        return static_cast<double>(reinterpret_cast<uintptr_t>(value->val.ptr));
    case VALUE_INT32:
        return value->val.v32;
    case VALUE_INT64:
        // Beyond 53 bits the number is rounded to a double that can hold it.
        return static_cast<double>(value->val.v64);
    default:
        ReportIncorrectType();
        return 0.0;
    }
}

intptr_t RValue_ToPtr(const RValue* value) {
    switch (value->Kind()) {
    case VALUE_REAL:
        // The fraction is dropped toward zero, so -2.7 gives -2; NaN gives 0 and a real outside
        // the int64 range gives INT64_MIN.
        return static_cast<intptr_t>(Real_TruncateToInt64(value->val.real));
    case VALUE_STRING: {
        // Hexadecimal, with or without "0x"; too many digits saturate.
        const char* text = RValue_GetString(value);
        return text == nullptr ? 0 : static_cast<intptr_t>(strtoull(text, nullptr, 16));
    }
    case VALUE_PTR:
        return reinterpret_cast<intptr_t>(value->val.ptr);
    case VALUE_INT32:
        return value->val.v32;
    case VALUE_INT64:
        return static_cast<intptr_t>(value->val.v64);
    default:
        ReportIncorrectType();
        return 0;
    }
}

int64_t RValue_ToInt64(const RValue* value) {
    switch (value->Kind()) {
    case VALUE_REAL:
        return Real_TruncateToInt64(value->val.real);
    case VALUE_STRING: {
        const char* text = RValue_GetString(value);
        // Decimal, where RValue_ToPtr reads base 16: "10" gives 10 here and 16 there, and "0x10"
        // stops at the x and gives 0. Too many digits saturate.
        return text == nullptr ? 0 : static_cast<int64_t>(strtoll(text, nullptr, 10));
    }
    case VALUE_PTR:
        return static_cast<int64_t>(reinterpret_cast<intptr_t>(value->val.ptr));
    case VALUE_INT32:
        return value->val.v32;
    case VALUE_INT64:
        return value->val.v64;
    default:
        ReportIncorrectType();
        return 0;
    }
}
