#include "Files/Run/Entry.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "Files/Base/Console.h"
#include "Files/Code/ScriptError.h"
#include "Files/IO/SaveArea.h"
#include "Files/Run/Relaunch.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Run/RunnerOptions.h"
#include "Files/Run/UnpackAtPaths.h"
#include "Files/Runner/OptionsIni.h"
#include "Files/Runner/PackageHeader.h"
#include "Files/Runner/RunnerForm.h"
#include "Platform/MemoryManager.h"

namespace {

char* CopyText(const std::string& text) {
    char* out = static_cast<char*>(MEM_ALLOC(text.size() + 1));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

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

std::string ProgramDirectory() {
    std::string exe = GetExecutablePath();
    size_t slash = exe.find_last_of('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

void ReportFailure(const char* text) {
    // Shown only when a display exists; logged in every case.
    if (MessageBox_ShowUtf8(text) == 1) g_OutputConsole.Output("%s\n", text);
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
    std::string defaultPackage = std::string(programDirectory ? programDirectory : "") + "data.win";
    if (programDirectory && programDirectory[0] && Readable(defaultPackage.c_str())) {
        MEM_FREE(g_GameFileName);
        g_GameFileName = CopyText(defaultPackage);
    }
    ParseCommandLine(&args);
    if (g_GameFileName != nullptr && g_GameFileName[0] != 0) {
        std::string absolute = Path_MakeAbsolute(g_GameFileName);
        MEM_FREE(g_GameFileName);
        g_GameFileName = CopyText(absolute);
    } else {
        MEM_FREE(g_GameFileName);
        g_GameFileName = nullptr;
    }
}

bool Entry_LoadGame() {
    if (g_GameFileName == nullptr || !Readable(g_GameFileName)) {
        char text[4200];
        std::snprintf(text, sizeof text, "Unable to find game!!: %s", g_GameFileName ? g_GameFileName : "");
        ReportFailure(text);
        return false;
    }
    // The loader frees and replaces g_GameFileName; it gets its own copy.
    std::string path = g_GameFileName;
    if (!Runner_LoadPackage(path.c_str())) {
        ReportFailure(Loader_Error());
        return false;
    }
    RunnerForm_ReadWindowsOptions(g_OptionsIniFile);
    // A save area handed over by the game that launched this one is kept.
    std::string kept = GetSavePrePend();
    SaveArea_Configure(g_Gen8Header.projectName, g_GameFileName);
    if (!kept.empty()) SaveArea_SetDirectories(GetProgramDirectory(), kept.c_str(), SaveArea_WorkingDirectory());
    return true;
}

int Entry_Main(int argc, char** argv) {
    g_CommandLine.assign(argv, argv + argc);
    UnpackAtPaths(".");
    if (CommandLine_HasHeadless(g_CommandLine)) InstallHeadlessHandlers();
    std::string programDirectory = ProgramDirectory();
    int exitCode = 0;
    // One pass per game: another game may be queued to run next in the
    // same process.
    do {
        g_RestartFlag = 0;
        Entry_ChooseGame(g_CommandLine, programDirectory.c_str());
        if (!Entry_LoadGame() && !g_LaunchedByPlayer) {
            // A game started by another one ends instead, and the other
            // game runs again.
            exitCode = 1;
            break;
        }
        // The start-up sequence, the frame loop and the shutdown run here
        // once they exist; until then a loaded game ends at once.
        Game_FreeData();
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
