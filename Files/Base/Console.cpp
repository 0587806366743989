#include "Files/Base/Console.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Files/Run/RunnerFlags.h"
#include "Host/Dialogs/Dialogs.h"

constinit TConsole g_OutputConsole(1);
constinit TConsole g_ErrorConsole(0);

namespace {

// Worker threads log too: the file names and the debugger sink are read
// under this lock, and each line is written whole.
std::mutex g_consoleLock;
// By selector; plain arrays so that they are ready (empty) before any
// static initialiser logs.
char g_logFile[2][4096];
std::atomic<bool> g_debuggerLinkActive{false};
ConsoleDebugSink g_debugSink = nullptr;

}  // namespace

void TConsole::Output(const char* format, ...) {
    va_list args;
    va_start(args, format);
    OutputV(format, args);
    va_end(args);
}

void TConsole::OutputV(const char* format, va_list args) {
    if (format == nullptr) return;
    // Both consoles print on the standard output, in the order written;
    // their log files keep them apart.
    FILE* stream = stdout;
    std::lock_guard<std::mutex> lock(g_consoleLock);
    // The standard stream gets the whole text; only the debugger and the log
    // file get the 4096-byte buffer (cut to fit, NUL included).
    if (!g_Headless) {
        va_list whole;
        va_copy(whole, args);
        std::vfprintf(stream, format, whole);
        va_end(whole);
    }
    char buffer[kConsoleBufferSize];
    std::vsnprintf(buffer, sizeof buffer, format, args);

    if (g_debuggerLinkActive.load() && g_debugSink != nullptr) g_debugSink(buffer);
    const char* logFile = g_logFile[m_selector == 1 ? 1 : 0];
    if (logFile[0] != '\0') {
        // One open and close per line: the file stays complete if the game crashes.
        if (FILE* f = std::fopen(logFile, "a+")) {
            std::fwrite(buffer, 1, std::strlen(buffer), f);
            std::fclose(f);
        }
    }
    std::fflush(stream);
}

void Console_SetLogFile(int selector, const char* path) {
    std::lock_guard<std::mutex> lock(g_consoleLock);
    std::snprintf(g_logFile[selector == 1 ? 1 : 0], sizeof g_logFile[0], "%s", path ? path : "");
}

void Console_ReportFailure(const char* text) {
    if (text == nullptr) return;
    std::lock_guard<std::mutex> lock(g_consoleLock);
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
}

void Console_SetDebuggerLinkActive(bool active) { g_debuggerLinkActive.store(active); }

void Console_SetDebugSink(ConsoleDebugSink sink) {
    std::lock_guard<std::mutex> lock(g_consoleLock);
    g_debugSink = sink;
}

void Console_Shutdown() {}
