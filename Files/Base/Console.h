// The two debug consoles every subsystem logs through.
#pragma once

#include <cstdarg>

// The console interface: a printf-style Output. The interpreter's
// error-stream console implements it too.
struct tagIConsole {
    virtual ~tagIConsole() = default;
    // True for an error stream; nothing else reads it.
    virtual bool IsErrorStream() { return false; }
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

class TConsole : public tagIConsole {
public:
    // selector 1: the output console, the runner's own log ("-debugoutput"
    // file); selector 0: the error console, the game's log: its
    // show_debug_message lines and runtime errors ("-output" file). Both
    // write to the standard output (unless headless) and echo to the
    // debugger.
    // constexpr so that the two consoles are constant-initialised: static
    // initialisers of other files may log before this file's run.
    explicit constexpr TConsole(int selector) : m_selector(selector) {}
    // Both consoles answer true (the slot is never called).
    bool IsErrorStream() override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void OutputV(const char* format, va_list args);

private:
    // The console's fields in their order: a word that is always 0, then
    // the selector.
    [[maybe_unused]] int m_reserved = 0;
    int m_selector;
};

extern TConsole g_OutputConsole;
extern TConsole g_ErrorConsole;

// The console line buffer: longer output is cut to fit (NUL included), and
// a cut text that ended its line still ends it with its line break.
constexpr int kConsoleBufferSize = 4096;

// Log files named on the command line ("-debugoutput" for the output
// console, "-output" for the error console); null turns logging off.
void Console_SetLogFile(int selector, const char* path);
// Set once the debug server listens: console text is echoed to the debugger.
void Console_SetDebuggerLinkActive(bool active);
// Receives console text while the debugger link is active (the debugger
// installs it; null until then).
using ConsoleDebugSink = void (*)(const char* text);
void Console_SetDebugSink(ConsoleDebugSink sink);
void Console_Shutdown();
// Why a run failed (a load error, a fatal report): written to the standard
// error, which the consoles leave to failures (a headless run leaves every
// other stream quiet), so that an unattended run that failed can be read
// without running it again. A run with a display also shows it in a box.
void Console_ReportFailure(const char* text);

// Shows a topmost message box with an OK button, the text as its message and
// the window caption as its title, after leaving full-screen mode; returns
// the box's result (1 when shown and dismissed, 0 otherwise). A headless run
// (or one where no box can be shown) logs the text on the output console
// instead. Implemented in MessageBox.cpp.
int MessageBox_ShowUtf8(const char* text);
// The caption source: the window builtins install a getter of the current
// window caption (UTF-8, may answer null). Without one the caption is "".
using MessageBoxCaptionGetter = const char* (*)();
void MessageBox_SetCaptionGetter(MessageBoxCaptionGetter getter);
// Called before the box is shown: the renderer installs LeaveFullscreen.
using MessageBoxLeaveFullscreenHook = void (*)();
void MessageBox_SetLeaveFullscreenHook(MessageBoxLeaveFullscreenHook hook);
// Called around the modal box (the remote debugger keeps its link served
// while the box holds the main thread); null for none.
using MessageBoxModalHook = void (*)(bool entering);
void MessageBox_SetModalHook(MessageBoxModalHook hook);
// Every other box or dialog that holds the main thread (questions, text
// input) calls this around its wait, so the same hook runs.
void MessageBox_Modal(bool entering);
