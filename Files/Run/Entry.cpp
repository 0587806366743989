#include "Files/Run/Entry.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "Files/Base/Console.h"
#include "Files/Code/Code.h"
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/SaveArea.h"
#include "Files/Run/FrameLoop.h"
#include "Files/Run/MessagePump.h"
#include "Files/Run/QuitSignals.h"
#include "Files/Run/Relaunch.h"
#include "Files/Run/RoomTransitions.h"
#include "Files/Run/StartUp.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Run/RunnerOptions.h"
#include "Files/Run/UnpackAtPaths.h"
#include "Files/Runner/OptionsIni.h"
#include "Files/Runner/PackageHeader.h"
#include "Files/Runner/RunnerForm.h"
#include "Host/Window/Window.h"
#include "Platform/MemoryManager.h"

namespace {

// Where the build puts the demo game, beside the runner.
constexpr const char* kDemoPackage = "examples/demo/data.win";

bool Readable(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

// "-headless" runs are unattended: a crash ends the process with exit code
// 1 and a line on the standard output instead of waiting for anyone.
void UnitTestExceptionFilter(int) {
    static const char kText[] = "Exception detected during the unit tests!\n";
    ssize_t ignored = write(STDOUT_FILENO, kText, sizeof kText - 1);
    (void)ignored;
    _exit(1);
}

void InstallHeadlessHandlers() {
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(signal, UnitTestExceptionFilter);
}

std::string PackageDirectory(const char* package) {
    std::string path = package;
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

std::string ProgramDirectory() {
    std::string exe = GetExecutablePath();
    size_t slash = exe.find_last_of('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

}  // namespace

const char* GetExecutablePath() {
    static std::string path = [] {
        char buffer[4096];
        ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        return n > 0 ? std::string(buffer, size_t(n)) : std::string();
    }();
    return path.c_str();
}

void Entry_ChooseGame(const CommandLineArgs& args, const char* programDirectory) {
    std::string directory = programDirectory ? programDirectory : "";
    std::string defaultPackage = directory + "data.win";
    if (!directory.empty() && Readable(defaultPackage.c_str())) {
        MEM_FREE(g_GameFileName);
        g_GameFileName = VM_StrDup(defaultPackage.c_str());
    }
    ParseCommandLine(&args);
    // Started with no game at all, the runner plays the demo built beside it.
    std::string demo = directory + kDemoPackage;
    if (g_GameFileName == nullptr && !directory.empty() && Readable(demo.c_str())) g_GameFileName = VM_StrDup(demo.c_str());
    // With neither, the player is asked for one (a headless run asks no one).
    if (g_GameFileName == nullptr) g_GameFileName = RunnerForm_AskGameFile();
    if (g_GameFileName != nullptr && g_GameFileName[0] != 0) {
        std::string absolute = Path_MakeAbsolute(g_GameFileName);
        MEM_FREE(g_GameFileName);
        g_GameFileName = VM_StrDup(absolute.c_str());
    } else {
        MEM_FREE(g_GameFileName);
        g_GameFileName = nullptr;
    }
}

bool Entry_RunGame() {
    // A quit signal from here to the end of the shutdown has 5 seconds to
    // end the game, its game-end events included.
    QuitSignals_WatchRun(true);
    Runner_InitGlobals();
    const bool started = Runner_StartUp();
    if (g_RunningFlag) Window_TakeFocus();
    while (g_RunningFlag) {
        IO_SnapshotPointers();
        Run_Frame();
        ProcessMessages();
    }
    // The game-end events still run, within what is left of the 5 seconds
    // (a game that loops there ends with the watchdog).
    QuitSignals_Reset();
    VM_RequestQuit(false);
    // A fatal error ended the game: the report also goes to the standard
    // error (a headless run showed no dialog).
    if (g_ErrorTerminating && g_LastError && g_LastError->text) Console_ReportFailure(g_LastError->text);
    Run_GameEnd();
    Runner_PreShutdown();
    // No quit message is posted here: the window goes with the shutdown, and
    // a quit left queued would end the next game of a relaunch at once.
    Runner_Shutdown();
    QuitSignals_WatchRun(false);
    MessagePump_Reset();
    return started;
}

int Entry_Main(int argc, char** argv) {
    g_CommandLine.assign(argv, argv + argc);
    QuitSignals_Install();
    if (CommandLine_HasHeadless(g_CommandLine)) InstallHeadlessHandlers();
    std::string programDirectory = ProgramDirectory();
    int exitCode = 0;
    // One pass per game: another game may be queued to run next in the
    // same process.
    do {
        g_RestartFlag = 0;
        Entry_ChooseGame(g_CommandLine, programDirectory.c_str());
        // Files shipped flat are unpacked beside the game they came with,
        // never in whatever directory the runner was started from.
        if (g_FirstRun && g_GameFileName) UnpackAtPaths(PackageDirectory(g_GameFileName).c_str());
        const bool started = Entry_RunGame();
        // Ended by Ctrl+C or SIGTERM: once the game has ended, so does the
        // process, with the status a shell gives a process the signal ended.
        if (int signal = QuitSignals_Ending()) {
            exitCode = 128 + signal;
            break;
        }
        // A fatal error is a failure of the run, headless or not; a game
        // started by another one ends instead, and the other game runs again.
        if ((!started || g_ErrorTerminating) && !g_LaunchedByPlayer) {
            exitCode = 1;
            break;
        }
        Runner_PrepareRelaunch();
        Run_FreeGlobals();
        g_FirstRun = 0;
    } while (g_RestartFlag);
    Game_FreeData();
    SaveArea_Reset();
    Run_FreeGlobals();
    RunnerFlags_FreeTexts();
    Console_Shutdown();
    return exitCode;
}
