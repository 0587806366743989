/*
 * Finds a builtin by name and runs its handler on copies of the arguments. Around each test the
 * fixture sets the global error flags and swaps the exit hook for one that records codes, and
 * TakeLastError hands over a report while resetting the error state for the next call.
 */
#include "support/BuiltinCall.h"

#include <cstring>

#include "Files/Code/ScriptError.h"
#include "Files/Run/RunnerFlags.h"

BuiltinHandler FindBuiltin(const char* name) {
    for (int32_t i = 0; i < Function_Count(); ++i) {
        const BuiltinFunction* f = Function_Get(i);
        if (f != nullptr && std::strcmp(f->name, name) == 0) return f->handler;
    }
    return nullptr;
}

V CallBuiltin(const char* name, const std::vector<V>& args, CInstance* self, CInstance* other) {
    BuiltinHandler handler = FindBuiltin(name);
    EXPECT_NE(handler, nullptr) << name;
    V result;
    // EXPECT_NE records the failure but does not stop the function, so a missing handler must
    // leave here.
    if (handler == nullptr) return result;
    g_CurrentFunctionName = name;
    // The handler may change its arguments; the caller's values stay as they were.
    std::vector<RValue> raw(args.size());
    for (size_t i = 0; i < args.size(); ++i) RValue_Copy(&raw[i], &args[i].v);
    handler(result.v, self, other, int(raw.size()), raw.data());
    for (RValue& r : raw) RValue_Free(&r);
    return result;
}

void BuiltinCallTest::SetUp() {
    g_Headless = true;
    g_ShowErrorDialog = false;
    g_ErrorsNonFatal = false;
    g_ErrorTerminating = false;
    s_exitCodes.clear();
    ScriptError_SetExitHook([](int code) { s_exitCodes.push_back(code); });
    // Called for its effect alone: it drops a report left from before and puts an empty one in
    // place.
    TakeLastError();
}

void BuiltinCallTest::TearDown() {
    ScriptError_SetExitHook(nullptr);
    g_LastError = RefString_ReleaseOrNull(g_LastError);
    g_ErrorTerminating = false;
}

std::string BuiltinCallTest::TakeLastError() {
    // Copied first, because the release below may free the text.
    std::string text = g_LastError != nullptr && g_LastError->text != nullptr ? g_LastError->text : "";
    RefString_ReleaseOrNull(g_LastError);
    g_LastError = RefString_New("");
    g_ErrorTerminating = false;
    return text;
}
