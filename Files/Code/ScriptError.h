// Runtime error reporting: one report that says where the error happened,
// which script frames led there, and what went wrong.
#pragma once

#include "Files/Code/RValue.h"

struct VMExecContext;

extern bool g_ErrorsNonFatal;     // quiet mode: errors only set g_ErrorOccurred
extern bool g_ErrorOccurred;
extern bool g_ErrorTerminating;   // a fatal error is ending the game
extern bool g_ShowErrorDialog;    // cleared by "-noerrors"
extern bool g_LaunchedByPlayer;   // fatal errors end this game, not the process
extern RefString* g_LastError;

void VM_Error(VMExecContext* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Builtin_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ReportScriptError(const char* text, bool fatal);
void ShowErrorMessage(const char* report, bool fatal);

// Where VM_Error and Builtin_Error end the process. Tests install a hook
// that records the exit code and returns instead, so the erring code goes on
// as it does for a player who launched the game from another one.
using ScriptErrorExitHook = void (*)(int exitCode);
void ScriptError_SetExitHook(ScriptErrorExitHook hook);
