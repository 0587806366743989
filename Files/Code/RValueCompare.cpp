// Equality and hashing of values: the key operations of variable lists and
// the other keyed tables.
#include <cmath>
#include <cstring>

#include "Files/Code/RValue.h"
#include "Platform/CRC32.h"

double g_MathEpsilon = 0.00001;

bool RValue_Equals(const RValue* a, const RValue* b) {
    if (a->Kind() != b->Kind()) return false;
    switch (a->Kind()) {
    case VALUE_REAL:
        return std::fabs(a->val.real - b->val.real) <= g_MathEpsilon;
    case VALUE_STRING: {
        const RefString* x = a->val.str;
        const RefString* y = b->val.str;
        if (x == y) return true;
        if (x == nullptr || y == nullptr) return false;
        if (x->text == nullptr || y->text == nullptr) return x->text == y->text;
        // The lengths are the texts' own: texts of two lengths differ.
        return x->length == y->length && memcmp(x->text, y->text, static_cast<size_t>(x->length)) == 0;
    }
    case VALUE_UNDEFINED:
        return true;
    case VALUE_ARRAY: {
        const RefArray* x = a->val.arr;
        const RefArray* y = b->val.arr;
        if (x == y) return true;
        return x != nullptr && y != nullptr && x->rows == y->rows;
    }
    case VALUE_PTR:
    case VALUE_OBJECT:
        // Pointers compare whole on this platform.
        return a->val.ptr == b->val.ptr;
    case VALUE_INT32:
        return a->val.v32 == b->val.v32;
    case VALUE_INT64:
        return a->val.v64 == b->val.v64;
    default:
        return false;
    }
}

int32_t RValue_Hash(const RValue* value) {
    switch (value->Kind()) {
    case VALUE_REAL: {
        // Truncation of a double outside the int32 range is undefined in
        // C++; such keys (and NaN) hash to 0.
        double d = value->val.real;
        if (!(d > -2147483649.0 && d < 2147483648.0)) return 0;
        return static_cast<int32_t>(d);
    }
    case VALUE_STRING:
        if (value->val.str == nullptr) return 0;
        if (value->val.str->text == nullptr) return static_cast<int32_t>(CRC32_OfData(nullptr, 0));
        return static_cast<int32_t>(CRC32_OfData(value->val.str->text, static_cast<size_t>(value->val.str->length)));
    case VALUE_ARRAY:
        return value->val.arr == nullptr ? 0
                                         : static_cast<int32_t>(reinterpret_cast<uintptr_t>(value->val.arr->rows));
    case VALUE_UNDEFINED:
        return 0;
    default:
        return static_cast<int32_t>(static_cast<uint32_t>(value->val.v64 & 0xFFFFFFFFu));
    }
}
