// Calls builtins of the script library the way the interpreter does: by
// name from the builtin-function table, with the current function name
// set, the result cleared to real 0 and owning argument values. Errors are
// recorded instead of ending the process.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptError.h"
#include "Files/Function/DateBuiltins.h"
#include "Files/Function/DsMapSecureBuiltins.h"
#include "Files/Function/MathBuiltins.h"
#include "Files/Run/RunnerFlags.h"

// An owning script value.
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
    static V Int64(int64_t i) { V x; RValue_InitInt64(&x.v, i); return x; }
    static V Int32(int32_t i) { V x; RValue_InitInt32(&x.v, i); return x; }
    static V Bool(bool b) { V x; RValue_InitBool(&x.v, b); return x; }
    static V Undefined() { V x; RValue_InitUndefined(&x.v); return x; }
    static V Ptr(void* p) { V x; RValue_InitPtr(&x.v, p); return x; }
    // A one-row array of reals.
    static V Array(std::vector<double> items) {
        V x;
        x.v.kind = VALUE_ARRAY;
        x.v.val.arr = RefArray_New(&x.v);
        for (size_t i = 0; i < items.size(); ++i) {
            V item(items[i]);
            RefArray_SetElement(&x.v, &item.v, int32_t(i));
        }
        return x;
    }

    uint32_t Kind() const { return v.Kind(); }
    double Real() const {
        EXPECT_TRUE(v.Kind() == VALUE_REAL) << "kind " << v.Kind();
        return v.val.real;
    }
    std::string Str() const {
        EXPECT_EQ(v.Kind(), uint32_t(VALUE_STRING));
        const char* text = RValue_GetString(&v);
        return text ? text : "";
    }
};

class BuiltinTest : public ::testing::Test {
protected:
    static BuiltinHandler Find(const char* name) {
        for (int pass = 0; pass < 2; ++pass) {
            for (int32_t i = 0; i < Function_Count(); ++i) {
                const BuiltinFunction* f = Function_Get(i);
                if (f && std::strcmp(f->name, name) == 0) return f->handler;
            }
            // Registered once per process; the table outlives the tests.
            RegisterMathFunctions();
            RegisterDateFunctions();
            RegisterDsMapSecureFunctions();
        }
        return nullptr;
    }

    static V Call(const char* name, std::vector<V> args = {}) {
        BuiltinHandler handler = Find(name);
        EXPECT_NE(handler, nullptr) << name;
        V result;
        if (handler == nullptr) return result;
        g_CurrentFunctionName = name;
        std::vector<RValue> raw(args.size());
        for (size_t i = 0; i < args.size(); ++i) RValue_Copy(&raw[i], &args[i].v);
        handler(result.v, nullptr, nullptr, int(raw.size()), raw.data());
        for (RValue& r : raw) RValue_Free(&r);
        return result;
    }

    // The table is made outside any test, so no test's block count sees it.
    static void SetUpTestSuite() { Find("abs"); }

    void SetUp() override {
        g_Headless = true;
        g_ShowErrorDialog = false;
        g_ErrorsNonFatal = false;
        g_ErrorTerminating = false;
        s_exitCodes.clear();
        ScriptError_SetExitHook([](int code) { s_exitCodes.push_back(code); });
        TakeLastError();
    }

    void TearDown() override {
        ScriptError_SetExitHook(nullptr);
        TakeLastError();
        if (g_LastError) RefString_Release(g_LastError);
        g_LastError = nullptr;
    }

    // The last error report's text ("" when none), cleared by reading. The
    // reporter releases the previous report before keeping a new one, so an
    // empty report always stands in its place.
    static std::string TakeLastError() {
        std::string text = g_LastError && g_LastError->text ? g_LastError->text : "";
        if (g_LastError) RefString_Release(g_LastError);
        g_LastError = RefString_New("");
        g_ErrorTerminating = false;
        return text;
    }

    static inline std::vector<int> s_exitCodes;
};
