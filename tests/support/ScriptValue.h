// An owning script value for tests: made from a C++ value, copied and
// released by the value rules, and read back with a check of its kind, so a
// result of the wrong kind fails the test instead of reading a number out
// of a string.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Code/RValue.h"

struct V {
    RValue v;

    V() { RValue_InitReal(&v, 0); }
    V(double d) { RValue_InitReal(&v, d); }
    V(int i) { RValue_InitReal(&v, i); }
    V(const char* s) { RValue_InitString(&v, s); }
    V(const std::string& s) { RValue_InitString(&v, s.c_str()); }
    V(const V& o) { RValue_Copy(&v, &o.v); }
    V& operator=(const V& o) {
        if (this != &o) RValue_Assign(&v, &o.v);
        return *this;
    }
    ~V() { RValue_Free(&v); }

    static V Int32(int32_t i) { V x; RValue_InitInt32(&x.v, i); return x; }
    static V Int64(int64_t i) { V x; RValue_InitInt64(&x.v, i); return x; }
    static V Bool(bool b) { V x; RValue_InitBool(&x.v, b); return x; }
    static V Undefined() { V x; RValue_InitUndefined(&x.v); return x; }
    static V Ptr(void* p) { V x; RValue_InitPtr(&x.v, p); return x; }
    // A one-row array of reals.
    static V Array(const std::vector<double>& items) {
        V x;
        x.v.kind = VALUE_ARRAY;
        x.v.val.arr = RefArray_New(&x.v);
        for (size_t i = 0; i < items.size(); ++i) {
            V item(items[i]);
            RefArray_SetElement(&x.v, &item.v, int32_t(i));
        }
        return x;
    }

    RValue* p() { return &v; }
    const RValue* p() const { return &v; }
    uint32_t Kind() const { return v.Kind(); }

    // The real it holds; any other kind fails the test and reads as NaN,
    // which no expected number equals.
    double Real() const {
        EXPECT_EQ(v.Kind(), uint32_t(VALUE_REAL)) << "kind " << v.Kind();
        return v.Kind() == VALUE_REAL ? v.val.real : std::nan("");
    }
    // The text it holds; any other kind fails the test.
    std::string Str() const {
        EXPECT_EQ(v.Kind(), uint32_t(VALUE_STRING)) << "kind " << v.Kind();
        const char* text = RValue_GetString(&v);
        return text ? text : "";
    }
};
