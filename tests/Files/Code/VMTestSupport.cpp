/*
 * Gives the virtual-machine tests their builtins, their error capture and a way to run an assembly
 * program. The environment registers the builtins and hooks once for the whole test process, while
 * the VMTest fixture resets error state, log and epsilon around each test. Run assembles a
 * program, executes one code entry and gathers the result, exit codes and last report into a
 * VMRunResult. It clears neither the exit codes nor g_TestLog, so a second Run in one test still
 * sees what the first left unless the test resets them.
 */
#include "VMTestSupport.h"

#include <cstdio>
#include <cstring>

#include "Files/Code/Code.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSRuntime.h"
#include "Files/javascript/JSThrow.h"
#include "Platform/MemoryManager.h"

std::string g_TestLog;

namespace {

std::vector<int> s_exitCodes;
void RecordExit(int code) { s_exitCodes.push_back(code); }

// A missing argument reads as real 0, so the caller need not check argc.
void Arg(RValue* args, int argc, int i, RValue* out) {
    if (i < argc) RValue_Copy(out, &args[i]);
    else RValue_InitReal(out, 0.0);
}

void MakeInt32(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitInt32(&r, argc ? QBGetInt32(args, 0) : 0);
}
void MakeInt64(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitInt64(&r, argc ? QBGetInt64(args, 0) : 0);
}
void MakeBool(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    // Reads val.real without converting, so the argument must be of a kind that keeps its number
    // there, such as a real or a bool.
    RValue_InitBool(&r, argc ? args[0].val.real != 0.0 : false);
}
void MakeArray(RValue& r, CInstance*, CInstance*, int, RValue*) {
    RValue one;
    RValue_InitReal(&one, 1.0);
    // RValue_ArraySet works on what r already holds, so r gets a defined kind first.
    RValue_InitUndefined(&r);
    RValue_ArraySet(&r, &one, 0);
}
// Points at the result slot itself, so its address may differ from run to run.
void MakePtr(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_InitPtr(&r, &r); }
void MakeUndefined(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_InitUndefined(&r); }
void MakeUnset(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_InitUnset(&r); }
void MakeNull(RValue& r, CInstance*, CInstance*, int, RValue*) {
    RValue_InitUndefined(&r);
    // Only the kind is overwritten. VMDescribe has no case for it and prints it as "kind" with its
    // number.
    r.kind = VALUE_NULL;
}
void Log(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    for (int i = 0; i < argc; ++i) {
        char* text = RValue_ToText(&args[i]);
        g_TestLog += text ? text : "";
        MEM_FREE(text);
        g_TestLog += i + 1 < argc ? "," : ";";
    }
    // A call without arguments still leaves its mark in the log.
    if (argc == 0) g_TestLog += ";";
    // Answers the first argument, or real 0 without one, so a logged value can be used further.
    Arg(args, argc, 0, &r);
}
void Sum(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    double s = 0;
    for (int i = 0; i < argc; ++i) s += QBGetReal(args, i);
    RValue_InitReal(&r, s);
}

// Registered with three arguments, it reads all three whatever the call
// passed: logs the call's count and the three, and answers the third.
void Third(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    g_TestLog += std::to_string(argc) + ":" + VMDescribe(args[0]) + "," + VMDescribe(args[1]) + "," +
                 VMDescribe(args[2]) + ";";
    RValue_Copy(&r, &args[2]);
}

class Environment : public testing::Environment {
    void SetUp() override {
        Function_RegisterVMBuiltins();
        Function_Add("t_int32", MakeInt32, 1, false);
        Function_Add("t_int64", MakeInt64, 1, false);
        Function_Add("t_bool", MakeBool, 1, false);
        Function_Add("t_array", MakeArray, 0, false);
        Function_Add("t_ptr", MakePtr, 0, false);
        Function_Add("t_undefined", MakeUndefined, 0, false);
        Function_Add("t_unset", MakeUnset, 0, false);
        Function_Add("t_null", MakeNull, 0, false);
        Function_Add("t_log", Log, -1, false);
        Function_Add("t_sum", Sum, -1, false);
        Function_Add("t_third", Third, 3, false);
        JS_RegisterVMBuiltins();
        BuiltinVariable_RegisterArguments();
        // RecordExit only stores the code and returns, which lets a test go on and check it.
        ScriptError_SetExitHook(RecordExit);
        g_Headless = true;
    }
    void TearDown() override {
        Function_FreeAll();
        BuiltinVariables_Free();
    }
};
// The initialiser runs before main, early enough for the test framework, which owns the object and
// deletes it.
[[maybe_unused]] testing::Environment* const s_environment = testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

// Seventeen significant digits tell any two different doubles apart: 0.1 prints as
// real:0.10000000000000001.
std::string VMDescribe(const RValue& v) {
    char buffer[64];
    switch (v.Kind()) {
    case VALUE_REAL: snprintf(buffer, sizeof buffer, "real:%.17g", v.val.real); return buffer;
    case VALUE_BOOL: snprintf(buffer, sizeof buffer, "bool:%.17g", v.val.real); return buffer;
    case VALUE_INT32: snprintf(buffer, sizeof buffer, "int32:%d", v.val.v32); return buffer;
    case VALUE_INT64: snprintf(buffer, sizeof buffer, "int64:%lld", static_cast<long long>(v.val.v64)); return buffer;
    case VALUE_STRING: return std::string("string:") + (RValue_GetString(&v) ? RValue_GetString(&v) : "<null>");
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_UNSET: return "unset";
    case VALUE_ARRAY: return "array";
    case VALUE_PTR: return "ptr";
    default: snprintf(buffer, sizeof buffer, "kind%u", v.Kind()); return buffer;
    }
}

void VMTest::ResetErrors() {
    s_exitCodes.clear();
    g_ErrorTerminating = false;
    g_ErrorOccurred = false;
    g_ErrorsNonFatal = false;
    // Storing the returned value drops the old report, which Run would otherwise pick up as its
    // own.
    g_LastError = RefString_ReleaseOrNull(g_LastError);
    JS_ClearException();
}

void VMTest::SetUp() {
    ResetErrors();
    g_TestLog.clear();
    // Typed comparisons depend on this: 1.999995 differs from 2 by 0.000005, which is within it.
    g_MathEpsilon = 0.00001;
    JS_InitCoreObjects();
}

void VMTest::TearDown() {
    delete m_module;
    m_module = nullptr;
    ResetErrors();
    JS_FreeCoreObjects();
}

AsmModule* VMTest::Load(const std::string& program) {
    // Loading or running again deletes the previous module, so pointers into it, such as a CCode
    // from Find, must not be kept.
    delete m_module;
    m_module = nullptr;
    std::string error;
    m_module = Asm_LoadText(program, &error);
    // A failed load marks the test as failed but does not stop it; the caller then receives null.
    EXPECT_TRUE(m_module) << error;
    return m_module;
}

VMRunResult VMTest::Run(const std::string& program, const std::string& entry) {
    VMRunResult r;
    delete m_module;
    m_module = Asm_LoadText(program, &r.loadError);
    if (!m_module) return r;
    CCode* code = m_module->Find(entry);
    if (!code) {
        r.loadError = "no code " + entry;
        return r;
    }
    RValue result;
    RValue_InitUndefined(&result);
    Code_Execute(code, nullptr, nullptr, &result, 0);
    // The text is taken before RValue_Free releases the result.
    r.value = VMDescribe(result);
    RValue_Free(&result);
    r.exitCodes = s_exitCodes;
    if (g_LastError && g_LastError->text) r.report = g_LastError->text;
    // An exception no handler caught is reported with its text.
    const std::string uncaught = "Unable to find a handler for exception ";
    if (size_t at = r.report.find(uncaught); at != std::string::npos) {
        r.thrown = r.report.substr(at + uncaught.size());
        // Keeps the first line only: "TypeError: msg\nmore" becomes "TypeError: msg". Without a
        // newline, find gives npos and the whole rest stays.
        r.thrown = r.thrown.substr(0, r.thrown.find('\n'));
    }
    return r;
}
