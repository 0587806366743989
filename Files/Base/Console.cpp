#include "Files/Base/Console.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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
// The runner's own standard output or error (1, 2) when the log file is
// that stream ("-output /dev/stdout", or the file the shell redirected it
// to), else -1. Such a log is written through the inherited descriptor:
// opening the file anew would write at its end through an offset of its
// own, while the shell and the runner's other writes go on at the shared
// offset and overwrite those lines.
int g_logStream[2] = {-1, -1};
std::atomic<bool> g_debuggerLinkActive{false};
ConsoleDebugSink g_debugSink = nullptr;

int StreamNamed(const char* path) {
    struct stat file;
    if (path[0] == '\0' || stat(path, &file) != 0) return -1;
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat stream;
        if (fstat(fd, &stream) == 0 && stream.st_dev == file.st_dev && stream.st_ino == file.st_ino) return fd;
    }
    return -1;
}

void WriteAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        length -= size_t(n);
    }
}

// Whether the whole formatted text, of length bytes, ends with a line
// break (asked only of a text too long for the line buffer, so seldom).
bool EndsLine(const char* format, va_list args, int length) {
    std::string whole(size_t(length) + 1, '\0');
    std::vsnprintf(whole.data(), whole.size(), format, args);
    return whole[size_t(length) - 1] == '\n';
}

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
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    // A cut text that ended its line still ends it: without its line break
    // the next message would run on into it in the log and the debugger's text.
    if (length >= int(sizeof buffer) && EndsLine(format, again, length)) buffer[sizeof buffer - 2] = '\n';
    va_end(again);

    if (g_debuggerLinkActive.load() && g_debugSink != nullptr) g_debugSink(buffer);
    const int log = m_selector == 1 ? 1 : 0;
    const char* logFile = g_logFile[log];
    if (const int fd = g_logStream[log]; fd >= 0) {
        // After what this process's own stream buffers hold, so the lines keep their order.
        std::fflush(fd == STDOUT_FILENO ? stdout : stderr);
        WriteAll(fd, buffer, std::strlen(buffer));
    } else if (logFile[0] != '\0') {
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
    const int log = selector == 1 ? 1 : 0;
    std::snprintf(g_logFile[log], sizeof g_logFile[0], "%s", path ? path : "");
    g_logStream[log] = StreamNamed(g_logFile[log]);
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
