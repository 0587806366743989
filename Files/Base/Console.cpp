#include "Files/Base/Console.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "Files/Run/RunnerFlags.h"
#include "Host/Dialogs/Dialogs.h"

TConsole g_OutputConsole(1);
TConsole g_ErrorConsole(0);

namespace {

// Worker threads log too: the file names and the debugger sink are read
// under this lock, and each line is written whole.
std::mutex g_consoleLock;
std::string g_logFile[2];  // by selector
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
    char buffer[kConsoleBufferSize];
    std::vsnprintf(buffer, sizeof buffer, format, args);

    FILE* stream = m_selector == 1 ? stdout : stderr;
    std::lock_guard<std::mutex> lock(g_consoleLock);
    if (!g_Headless) std::fputs(buffer, stream);
    if (g_debuggerLinkActive.load() && g_debugSink != nullptr) g_debugSink(buffer);
    const std::string& logFile = g_logFile[m_selector == 1 ? 1 : 0];
    if (!logFile.empty()) {
        // One open and close per line: the file stays complete if the game crashes.
        if (FILE* f = std::fopen(logFile.c_str(), "a+")) {
            std::fwrite(buffer, 1, std::strlen(buffer), f);
            std::fclose(f);
        }
    }
    std::fflush(stream);
}

void Console_SetLogFile(int selector, const char* path) {
    std::lock_guard<std::mutex> lock(g_consoleLock);
    g_logFile[selector == 1 ? 1 : 0] = path ? path : "";
}

void Console_SetDebuggerLinkActive(bool active) { g_debuggerLinkActive.store(active); }

void Console_SetDebugSink(ConsoleDebugSink sink) {
    std::lock_guard<std::mutex> lock(g_consoleLock);
    g_debugSink = sink;
}

void Console_Shutdown() {}
