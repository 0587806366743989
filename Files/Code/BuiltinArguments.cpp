// The builtin variables that read and write the running script's
// arguments: argument[i], argument0 ... argument15 and argument_count.
#include <utility>

#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Variable/BuiltinVariable.h"

namespace {

// The table of names in RegisterNumbered must have this many entries.
constexpr int32_t kArgumentSlots = 16;

bool GetArgument(CInstance*, int32_t index, RValue* out) {
    if (index == ARRAY_INDEX_NONE) index = 0;
    // A refused read leaves out as it was and still returns true; the error report is the only
    // signal. The check precedes the release of out for that reason.
    if (index < 0 || index >= g_ScriptArgCount || !g_ScriptArguments) {
        ReportScriptError("illegal access of argument, argument is not provided to script", true);
        return true;
    }
    RValue_Free(out);
    RValue_Copy(out, &g_ScriptArguments[index]);
    return true;
}

bool SetArgument(CInstance*, int32_t index, const RValue* value) {
    // An index outside the 16 slots falls back to argument 0, so writing argument[16] sets
    // argument[0].
    if (index < 0 || index >= kArgumentSlots) index = 0;
    // The argument area holds exactly the passed arguments: a write past
    // them has nowhere to go and is refused as a read past them is.
    if (index >= g_ScriptArgCount || !g_ScriptArguments) {
        ReportScriptError("illegal access of argument, argument is not provided to script", true);
        return true;
    }
    RValue_Assign(&g_ScriptArguments[index], value);
    return true;
}

// Unlike argument[i], reading a numbered argument that was not passed gives undefined and reports
// no error.
template <int N>
bool GetArgumentN(CInstance*, int32_t index, RValue* out) {
    RValue_Free(out);
    if (N >= g_ScriptArgCount || !g_ScriptArguments) {
        RValue_InitUndefined(out);
        return true;
    }
    if (index == ARRAY_INDEX_NONE) {
        RValue_Copy(out, &g_ScriptArguments[N]);
        return true;
    }
    // With an index the argument itself is taken as an array: argument2[5] is element 5 of the
    // third argument.
    return RValue_ArrayGet(out, &g_ScriptArguments[N], index);
}

template <int N>
bool SetArgumentN(CInstance*, int32_t index, const RValue* value) {
    // A write to an argument that was not passed is dropped without a report.
    if (N >= g_ScriptArgCount || !g_ScriptArguments) return true;
    if (index == ARRAY_INDEX_NONE) RValue_Assign(&g_ScriptArguments[N], value);
    else RValue_ArraySet(&g_ScriptArguments[N], value, index);
    return true;
}

bool GetArgumentCount(CInstance*, int32_t, RValue* out) {
    RValue_Free(out);
    RValue_InitReal(out, g_ScriptArgCount);
    return true;
}

// The comma fold runs from left to right, so the names are registered in number order.
template <int... N>
void RegisterNumbered(std::integer_sequence<int, N...>) {
    static const char* const names[] = {"argument0", "argument1", "argument2", "argument3", "argument4", "argument5",
                                        "argument6", "argument7", "argument8", "argument9", "argument10", "argument11",
                                        "argument12", "argument13", "argument14", "argument15"};
    (BuiltinVariable_Register(names[N], GetArgumentN<N>, SetArgumentN<N>), ...);
}

}  // namespace

int32_t g_BuiltinArgument0 = -1;

void BuiltinVariable_RegisterArguments() {
    BuiltinVariable_Register("argument", GetArgument, SetArgument);
    // The count has to be taken between these two registrations: it is then the number of
    // variables that precede argument0.
    g_BuiltinArgument0 = BuiltinVariable_Count();
    RegisterNumbered(std::make_integer_sequence<int, kArgumentSlots>{});
    // Registered with no setter, unlike the arguments themselves.
    BuiltinVariable_Register("argument_count", GetArgumentCount, nullptr);
}
