/*
 * Turns a failure in a script or builtin into a report, shows it, and ends the game or process
 * when it is fatal. VM_Error and Builtin_Error only set a flag while errors are non-fatal;
 * otherwise the message is formatted, ReportScriptError adds the place and call stack, and
 * ShowErrorMessage stores, prints and offers it in a dialog. The exit step follows once the report
 * is done. Window, room and input work goes through optional host callbacks, each tested before
 * use. The first fatal report sets a latch that silences later ones.
 */
#include "Files/Code/ScriptError.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code.h"
#include "Files/Code/ErrStreamConsole.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMHandlers.h"
#include "Files/Run/RunnerFlags.h"
#include "Platform/MemoryManager.h"

bool g_ErrorsNonFatal = false;
// Set on the non-fatal path alone, whereas g_ErrorOccurredVariable is set with each report that
// ShowErrorMessage stores.
bool g_ErrorOccurred = false;
bool g_ErrorTerminating = false;
bool g_ShowErrorDialog = true;
bool g_LaunchedByPlayer = false;
RefString* g_LastError = nullptr;
bool g_ErrorOccurredVariable = false;

namespace {

constexpr int32_t kMessageSize = 1024;
constexpr int32_t kHeaderSize = 32 * 1024;
// The pending-room values a report sets (frame loop).
constexpr int32_t kRoomEndGame = -100;
constexpr int32_t kRoomStopAfterError = -400;

ScriptErrorExitHook s_exitHook = nullptr;
ScriptErrorHost s_host = {};
// While name is set, every report is worded as a shader compilation error. The pointer is kept,
// not the text, so the name must stay alive until the context is cleared with a null name.
struct {
    const char* name;
    bool fragment;
} s_shaderContext = {};

// Returns when the player launched the game or when the exit hook returns, so code after a fatal
// VM_Error or Builtin_Error can still run. In the player case the end-game room is requested after
// the stop-after-error room that ShowErrorMessage asked for.
void EndProcessOrGame(int exitCode) {
    if (g_LaunchedByPlayer) {
        if (s_host.setPendingRoom) s_host.setPendingRoom(kRoomEndGame);
        return;
    }
    if (s_exitHook) {
        s_exitHook(exitCode);
        return;
    }
    if (s_host.beforeProcessExit) s_host.beforeProcessExit(g_LastError ? g_LastError->text : nullptr);
    exit(exitCode);
}

void Dashes(TErrStreamConsole& out, char c) {
    char line[93];
    memset(line, c, 92);
    line[92] = '\0';
    out.Output("%s\n", line);
}

// An action number ends a "csl_Object_" file name (one file per action).
void TakeActionNumber(const char* file, int* action) {
    if (!file || strncmp(file, "csl_Object_", 11) != 0) return;
    size_t n = strlen(file);
    size_t start = n;
    while (start > 0 && file[start - 1] >= '0' && file[start - 1] <= '9') --start;
    // The digits are counted back from the end: "csl_Object_3_12" gives 12. A name without final
    // digits leaves the action as it was.
    if (start < n) *action = atoi(file + start);
}

// Reports the formatted message as a fatal error, then ends the game (or the
// process) with the exit code.
void ReportFatal(int exitCode, const char* format, va_list args) {
    char text[kMessageSize];
    // Longer messages are cut to 1023 characters and the NUL.
    vsnprintf(text, sizeof text, format, args);
    ReportScriptError(text, true);
    EndProcessOrGame(exitCode);
}

}  // namespace

void ScriptError_SetExitHook(ScriptErrorExitHook hook) { s_exitHook = hook; }
// The table is copied, so the caller's struct need not outlive the call; null removes all
// callbacks.
void ScriptError_SetHost(const ScriptErrorHost* host) { s_host = host ? *host : ScriptErrorHost{}; }

void ScriptError_SetShaderContext(const char* shaderName, bool fragmentShader) {
    s_shaderContext.name = shaderName;
    s_shaderContext.fragment = fragmentShader;
}

void VM_Error(VMExecContext* context, const char* format, ...) {
    if (g_ErrorsNonFatal) {
        // The run ends at once; its loop unwinds the script frames so that
        // their locals and arguments are released.
        VM_AbortRun(context);
        g_ErrorOccurred = true;
        return;
    }
    va_list args;
    va_start(args, format);
    ReportFatal(-1, format, args);
    va_end(args);
}

// Unlike VM_Error, this does not abort the run in non-fatal mode, so the builtin goes on and must
// return something usable. The exit code also differs: 1 here, -1 there.
void Builtin_Error(const char* format, ...) {
    if (g_ErrorsNonFatal) {
        g_ErrorOccurred = true;
        return;
    }
    va_list args;
    va_start(args, format);
    ReportFatal(1, format, args);
    va_end(args);
}

void ReportScriptError(const char* text, bool fatal) {
    if (!text) text = "";
    const char* prefix = fatal ? "FATAL " : "";
    VMExecContext* context = g_VMCurrentContext;
    int action = 1;
    int line = -1;
    char* file = nullptr;
    const CCode* running = context ? context->code : nullptr;
    if (running && running->lineTable) {
        line = Code_LineAt(running, context->instructionOffset, &file);
        TakeActionNumber(file, &action);
    }
    // May point into file, which is therefore freed only after the report is built.
    const char* where = file ? file : (running && running->name ? running->name : "");

    // The stack text is built before the header, because walking the callers can still change the
    // action number the header prints.
    TErrStreamConsole stack;
    if (context && context->callDepth > 0) {
        Dashes(stack, '-');
        stack.Output("stack frame is\n%s (line %d)\n", where, line);
        const VMCallFrame* frame = context->frame;
        for (int depth = context->callDepth; depth > 0 && frame && frame->callerCode; --depth) {
            const CCode* caller = frame->callerCode;
            if (caller->lineTable) {
                char* callerFile = nullptr;
                int callerLine = Code_LineAt(caller, frame->callerPc, &callerFile);
                const char* callerName = callerFile ? callerFile : (caller->name ? caller->name : "");
                stack.Output("called from - %s (line %d) - %s\n", callerName, callerLine,
                             Code_SourceLineAt(caller, frame->callerPc));
                // Callers are visited from the innermost outward, so the outermost file with an
                // action number decides: 2 followed by 5 reports action 5.
                TakeActionNumber(callerFile, &action);
                MEM_FREE(callerFile);
            } else {
                stack.Output("%s\n", caller->name ? caller->name : "");
            }
            frame = frame->callerFrame;
        }
    }

    ScriptErrorLocation location;
    if (s_host.describeLocation) s_host.describeLocation(&location);
    // Applied after the host's description, so a shader context overrides the event the host
    // named.
    if (s_shaderContext.name) {
        location.eventType = SCRIPT_ERROR_EVENT_SHADER;
        location.shaderName = s_shaderContext.name;
        location.fragmentShader = s_shaderContext.fragment;
    }
    char* header = static_cast<char*>(MEM_ALLOC(kHeaderSize));
    if (location.eventType == SCRIPT_ERROR_EVENT_SHADER) {
        snprintf(header, kHeaderSize, "%s%s\n\n\n%s\n",
                 location.fragmentShader ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                         : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ",
                 location.shaderName ? location.shaderName : "", text);
    } else if (location.eventType == SCRIPT_ERROR_EVENT_TIMELINE) {
        snprintf(header, kHeaderSize, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", prefix,
                 action, location.timeStep, location.objectName ? location.objectName : "", text);
    } else {
        snprintf(header, kHeaderSize, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", prefix, action,
                 location.eventName ? location.eventName : "", location.objectName ? location.objectName : "", text);
    }

    TErrStreamConsole report;
    Dashes(report, '#');
    report.Output("%s\n", header);
    if (context) {
        if (running && running->lineTable) {
            report.Output(" at %s (line %d) - %s\n", where, line, Code_SourceLineAt(running, context->instructionOffset));
        } else {
            report.Output("at %s\n", running && running->name ? running->name : "");
        }
    }
    Dashes(report, '#');
    // Passed as an argument, not as the format, since source lines in it may contain percent
    // signs.
    report.Output("%s", stack.Text());
    MEM_FREE(header);
    MEM_FREE(file);

    if (!g_ErrorTerminating) ShowErrorMessage(report.Text(), fatal);
}

void ShowErrorMessage(const char* report, bool fatal) {
    if (g_ErrorTerminating) return;
    if (!report) report = "";
    // fatal can only be raised from here on, by the host or by the dialog's answer; an ignored
    // dialog never lowers it.
    if (s_host.allErrorsFatal && s_host.allErrorsFatal()) fatal = true;
    if (!g_Headless) {
        if (s_host.leaveFullScreen) s_host.leaveFullScreen();
        if (g_ShowErrorDialog && ShowErrorDialog(report, !fatal)) fatal = true;
    }
    if (s_host.clearInput) s_host.clearInput();
    RefString_ReleaseOrNull(g_LastError);
    g_LastError = RefString_New(report);
    if (!g_ErrorsNonFatal) g_ErrorConsole.Output("ERROR!!! :: %s\n", report);
    g_ErrorOccurredVariable = true;
    if (fatal) {
        // Set before the host is called, so an error raised inside these callbacks returns at the
        // top instead of reporting again.
        g_ErrorTerminating = true;
        if (s_host.setPendingRoom) s_host.setPendingRoom(kRoomStopAfterError);
        if (s_host.postQuit) s_host.postQuit();
    }
}

char* ScriptError_DialogText(const char* report) {
    if (!report) report = "";
    // Two bytes per character cover a lone line feed becoming CR LF, and 256 leaves room for the
    // rule line. Tabs grow to seven spaces, so a text with very many is cut: 100 tabs get 456
    // bytes. The caller frees the block.
    size_t limit = 2 * strlen(report) + 256;
    char* out = static_cast<char*>(MEM_ALLOC(limit));
    size_t n = 0;
    auto put = [&](const char* s) {
        // Stopping one short of limit keeps the last byte for the NUL.
        for (; *s && n + 1 < limit; ++s) out[n++] = *s;
    };
    put("\r\n___________________________________________\r\n");
    for (const char* p = report; *p && n + 1 < limit; ++p) {
        // Two equal characters are two line ends, so the blank line in "\n\n" survives.
        if (*p == '\r' || *p == '\n') {
            // A CR LF or LF CR pair ends one line.
            if ((p[1] == '\r' || p[1] == '\n') && p[1] != p[0]) ++p;
            put("\r\n");
        } else if (*p == '\t') {
            put("       ");
        } else {
            out[n++] = *p;
        }
    }
    out[n] = '\0';
    return out;
}

// Returns true to abort. A debugger that takes the report counts as continuing; with no dialog to
// ask, the answer is abort unless the error is ignorable.
bool ShowErrorDialog(const char* report, bool ignorable) {
    if (s_host.leaveFullScreen) s_host.leaveFullScreen();
    char* text = ScriptError_DialogText(report);
    bool abort = false;
    if (s_host.debuggerTakesReport && s_host.debuggerTakesReport(text)) {
        abort = false;
    } else if (s_host.runDialog) {
        abort = s_host.runDialog(text, ignorable);
    } else {
        // No window layer yet: the report is on the error console already;
        // say plainly that nobody was asked.
        g_OutputConsole.Output("Error dialog not available; continuing as if %s was chosen\n",
                               ignorable ? "Ignore" : "Abort");
        abort = !ignorable;
    }
    // Freed once the callbacks return, so they must not keep the pointer.
    MEM_FREE(text);
    return abort;
}
