// script_execute: runs a script whose index is only known at run time.
#include <cstring>

#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Script/Script_Main.h"
#include "Files/javascript/JSFunction.h"

namespace {
constexpr int kMaxScriptArguments = 16;
}

void F_ScriptExecute(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    if (argc < 1) {
        ReportScriptError("Trying to execute non-existing script.", false);
        return;
    }
    // A function value of the object runtime is called like any function value.
    if (g_ObjectRuntimeMode && args[0].Kind() == VALUE_OBJECT && JS_IsCallable(args[0])) {
        JS_CallValue(reinterpret_cast<QBObjectBase*>(self), result, args[0], argc - 1, args + 1);
        return;
    }
    // One index for the existence check and the run: a script index of 1.7
    // must not pass as 1 and then run script 2.
    int32_t index = QBGetInt32(args, 0);
    if (!Script_Exists(index)) {
        ReportScriptError("Trying to execute non-existing script.", false);
        return;
    }
    int count = (argc < kMaxScriptArguments ? argc : kMaxScriptArguments) - 1;
    RValue copied[kMaxScriptArguments];
    for (int i = 0; i < count; ++i) RValue_Copy(&copied[i], &args[i + 1]);
    RValue scriptResult;
    RValue_InitReal(&scriptResult, 0.0);
    g_ErrorOccurred = false;
    Script_Perform(index, self, other, count, &scriptResult, copied);
    if (g_ErrorOccurred && g_LastError && g_LastError->text) ReportScriptError(g_LastError->text, false);
    RValue_Free(&result);
    RValue_Copy(&result, &scriptResult);
    RValue_Free(&scriptResult);
    for (int i = 0; i < count; ++i) RValue_Free(&copied[i]);
}

void Function_RegisterVMBuiltins() { Function_Add("script_execute", F_ScriptExecute, -1, false); }
