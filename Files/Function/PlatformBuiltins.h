// The platform-service builtins: URLs, system queries, hashes, analytics,
// game switches, and the per-step pause event; the push builtins and the
// queue of script calls that platform callbacks ask for.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

// The "Quib.." family; the object runtime's entry builtins follow it.
void InitQuibFunctions();
// The read-only os_ and browser_ builtin variables (the builtin-variable
// table calls this once the start-up installed it).
void Platform_RegisterOSVariables();

// The main window lost the focus: os_is_paused reads 1 for the next step.
void Platform_SetPauseEvent();
// Once per step, in the input stage: the achievement posts, then the pause event.
void Platform_Tick();
extern uint8_t g_OSPaused;

// The "Shaders.." group's push family.
void InitPushFunctions();
void Push_ProcessEvents();
// Any thread may queue a call of a script with copies of the arguments; the
// asynchronous stage of the next step runs it.
void Platform_QueueScriptCall(int32_t script, int argc, const RValue* args);
void Platform_RunQueuedScriptCalls();
// Drops every queued call (at the end of a run).
void Platform_ClearQueuedScriptCalls();

// The achievement builtins and those of services that exist only on other
// platforms, registered by InitQuibFunctions; the tablet features of one
// such platform register last of all, after the object runtime's entries.
void RegisterDisplayInputFunctions();
void InitIAPFunctions();
void RegisterAchievementFunctions();
void RegisterNoEffectFunctions();
void InitWin8Functions();

// The miscellaneous family's desktop builtins, each called at its place in
// that family's registration.
void RegisterWindowHandleFunctions();
void RegisterPriorityAndTitleFunctions();
void RegisterClipboardFunctions();
// The runner's shutdown: saves the achievement cache and empties what this
// family keeps for the next run in the process.
void Platform_Shutdown();
