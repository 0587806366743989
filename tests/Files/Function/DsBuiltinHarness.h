// Calls the ds_* builtins by name through the builtin-function table, as the
// interpreter does: current function name set, result cleared to the real
// 0, argument values owned by the caller. Error reports are recorded, and
// every test leaves the container tables empty.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptError.h"
#include "Files/Function/Function_DataStructures.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Support/DS_Tables.h"
#include "tests/Files/Support/DsTestValues.h"

namespace dstest {

class DsBuiltinTest : public ::testing::Test {
protected:
    static BuiltinHandler Find(const char* name) {
        for (int pass = 0; pass < 2; ++pass) {
            for (int32_t i = 0; i < Function_Count(); ++i) {
                const BuiltinFunction* f = Function_Get(i);
                if (f != nullptr && std::strcmp(f->name, name) == 0) return f->handler;
            }
            if (pass == 0 && !Registered()) RegisterDataStructureFunctions();
        }
        return nullptr;
    }

    static bool Registered() {
        for (int32_t i = 0; i < Function_Count(); ++i) {
            const BuiltinFunction* f = Function_Get(i);
            if (f != nullptr && std::strcmp(f->name, "ds_exists") == 0) return true;
        }
        return false;
    }

    static Val Call(const char* name, std::vector<Val> args = {}) {
        BuiltinHandler handler = Find(name);
        EXPECT_NE(handler, nullptr) << name;
        Val result;
        if (handler == nullptr) return result;
        g_CurrentFunctionName = name;
        std::vector<RValue> raw(args.size());
        for (size_t i = 0; i < args.size(); ++i) RValue_Copy(&raw[i], args[i].p());
        handler(result.v, nullptr, nullptr, int(raw.size()), raw.data());
        for (RValue& r : raw) RValue_Free(&r);
        return result;
    }

    static void SetUpTestSuite() { Find("ds_exists"); }

    void SetUp() override {
        g_Headless = true;
        g_ShowErrorDialog = false;
        g_ErrorsNonFatal = false;
        g_ErrorTerminating = false;
        ScriptError_SetExitHook([](int) {});
        TakeLastError();
    }

    void TearDown() override {
        ScriptError_SetExitHook(nullptr);
        TakeLastError();
        RefString_Release(g_LastError);
        g_LastError = nullptr;
        DsTables_FreeAll();
    }

    // The last error report ("" when none), cleared by reading. The report
    // code releases the previous text unconditionally, so an empty record
    // stands in for "none" while a test runs.
    static std::string TakeLastError() {
        std::string text = g_LastError != nullptr && g_LastError->text != nullptr ? g_LastError->text : "";
        if (g_LastError != nullptr) RefString_Release(g_LastError);
        g_LastError = RefString_New("");
        g_ErrorTerminating = false;
        return text;
    }

    static bool Reported(const char* message) { return TakeLastError().find(message) != std::string::npos; }

    static double Real(const Val& v) {
        EXPECT_EQ(v.v.Kind(), uint32_t(VALUE_REAL));
        return v.v.val.real;
    }
    static bool IsUndefined(const Val& v) { return v.v.Kind() == VALUE_UNDEFINED; }
};

}  // namespace dstest
