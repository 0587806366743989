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

// Set by every shown report; the builtin variable error_occurred reads it.
extern bool g_ErrorOccurredVariable;

// Where the running code belongs, for the report's header. Event dispatch
// fills it (current event type and number, the owning object or timeline);
// the shader compiler reports with eventType -1.
constexpr int32_t SCRIPT_ERROR_EVENT_SHADER = -1;
constexpr int32_t SCRIPT_ERROR_EVENT_TIMELINE = 100000;
struct ScriptErrorLocation {
    int32_t eventType = 0;
    int32_t timeStep = 0;                       // timeline moments
    const char* eventName = "<undefined>";      // the event's display name
    const char* objectName = "<undefined>";     // the object, or the timeline's name
    bool fragmentShader = false;                // shader failures
    const char* shaderName = "";
};

// While a shader's compile error is reported, the report names the shader
// and the failing program in place of the event; null name ends it.
void ScriptError_SetShaderContext(const char* shaderName, bool fragmentShader);

// What the report's consequences reach in other subsystems. Every member may
// be null: that consequence is then skipped (headless tools, tests).
struct ScriptErrorHost {
    void (*describeLocation)(ScriptErrorLocation* location);
    bool (*allErrorsFatal)();          // the game option that makes every error fatal
    void (*leaveFullScreen)();
    void (*clearInput)();              // keyboard and mouse state
    void (*setPendingRoom)(int32_t room);
    void (*postQuit)();
    // The remote debugger takes the report instead of the dialog when it
    // answers true (it then holds the game while it is paused).
    bool (*debuggerTakesReport)(const char* text);
    // The modal error dialog; true when the player chose Abort.
    bool (*runDialog)(const char* displayText, bool ignorable);
    // Runs just before a fatal error ends the process: the report reaches
    // the standard error of a headless run, and what the game wrote through
    // files still open is written out.
    void (*beforeProcessExit)(const char* report);
};
void ScriptError_SetHost(const ScriptErrorHost* host);

bool ShowErrorDialog(const char* report, bool ignorable);
// The dialog's text: "\r\n" line ends, tabs as seven spaces (caller frees).
char* ScriptError_DialogText(const char* report);
