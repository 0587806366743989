// The miscellaneous family's registration, in the order the table holds
// it. The platform builtins that stand between these groups (window
// handles, program priority and caption, clipboard) come from the
// platform family's file.
#include "Files/Extension/Function_External.h"
#include "Files/Function/DateBuiltins.h"
#include "Files/Function/PlatformBuiltins.h"
#include "Files/Function/Function_Event.h"
#include "Files/Runner/PackageHeader.h"

namespace {

struct MiscRegistration {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
};

constexpr MiscRegistration kEventFunctions[] = {
    {"event_inherited", F_EventInherited, 0},
    {"event_perform", F_EventPerform, 2},
    {"event_user", F_EventUser, 1},
    {"event_perform_object", F_EventPerformObject, 3},
};

constexpr MiscRegistration kDebugFunctions[] = {
    {"show_debug_message", F_ShowDebugMessage, 1},
    {"show_debug_overlay", F_ShowDebugOverlay, 1},
};

constexpr MiscRegistration kAlarmAndVariableFunctions[] = {
    {"alarm_set", F_AlarmSet, 2},
    {"alarm_get", F_AlarmGet, 1},
    {"variable_global_exists", F_VariableGlobalExists, 1},
    {"variable_global_get", F_VariableGlobalGet, 1},
    {"variable_global_array_get", F_VariableGlobalArrayGet, 2},
    {"variable_global_array2_get", F_VariableGlobalArray2Get, 3},
    {"variable_global_set", F_VariableGlobalSet, 2},
    {"variable_global_array_set", F_VariableGlobalArraySet, 3},
    {"variable_global_array2_set", F_VariableGlobalArray2Set, 4},
    {"variable_local_exists", F_VariableLocalExists, 1},
    {"variable_local_get", F_VariableLocalGet, 1},
    {"variable_local_array_get", F_VariableLocalArrayGet, 2},
    {"variable_local_array2_get", F_VariableLocalArray2Get, 3},
    {"variable_local_set", F_VariableLocalSet, 2},
    {"variable_local_array_set", F_VariableLocalArraySet, 3},
    {"variable_local_array2_set", F_VariableLocalArray2Set, 4},
};

template <typename Table>
void AddAll(const Table& table) {
    for (const MiscRegistration& entry : table) Function_Add(entry.name, entry.handler, entry.argumentCount, false);
}

}  // namespace

void RegisterMiscFunctions() {
    AddAll(kEventFunctions);
    // A package that forbids external calls (or a game launched by another)
    // has no external_* names at all.
    if (!g_NoExternalCalls) RegisterExternalFunctions();
    RegisterWindowHandleFunctions();
    AddAll(kDebugFunctions);
    RegisterPriorityAndTitleFunctions();
    AddAll(kAlarmAndVariableFunctions);
    RegisterClipboardFunctions();
    RegisterDateFunctions();
}
