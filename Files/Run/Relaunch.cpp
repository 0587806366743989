/*
 * Decides which game, if any, runs next in this process. While a game runs, it can queue a
 * successor, and the three queued texts are the state shared between that call and the end of the
 * run. The end-of-run step then turns the queue, or else the exit package, into a new command
 * line, raises the restart flag and empties what it used, so one request leads to one relaunch.
 */
#include "Files/Run/Relaunch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code.h"
#include "Files/Code/ScriptError.h"
#include "Files/IO/SaveArea.h"
#include "Files/Run/CommandLine.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Runner/RunnerForm.h"
#include "Linux/FileSystem.h"
#include "Platform/MemoryManager.h"

uint8_t g_RunningFlag = 0;
uint8_t g_RestartFlag = 0;
uint8_t g_FirstRun = 1;

char* g_PlayerRunGame = nullptr;
char* g_PlayerReturnGame = nullptr;
char* g_PlayerSaveArea = nullptr;

namespace {

std::string s_firstGame;

// Takes the pointer by reference so the owner is left null; the null tests at the end of a run
// depend on that.
void FreeText(char*& text) {
    MEM_FREE(text);
    text = nullptr;
}

// Inside the working directory or the user's data directory, judged on the
// path with its links resolved.
bool AllowedForRelaunch(const char* path) {
    // Both sides are compared with links resolved: a link in the working directory that leads to
    // /opt/x is judged as /opt/x. A path that resolves to nothing is refused.
    std::string real = Path_Canonical(Path_MakeAbsolute(path));
    if (real.empty()) return false;
    std::string working = Path_Canonical(File_GetCurrentDirectory());
    if (!working.empty() && Path_IsInside(real, working)) return true;
    std::string data = Run_UserDataDirectory();
    if (data.empty()) return false;
    std::string realData = Path_Canonical(data);
    return !realData.empty() && Path_IsInside(real, realData);
}

}  // namespace

std::string Run_UserDataDirectory() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative value is ignored and HOME is tried instead; HOME=/home/u gives
    // /home/u/.local/share.
    if (data != nullptr && data[0] == '/') return Path_MakeAbsolute(data);
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return Path_MakeAbsolute((std::string(home) + "/.local/share").c_str());
    return std::string();
}

void Runner_KeepFirstGame(const char* path) {
    if (s_firstGame.empty() && path) s_firstGame = path;
}

const char* Runner_FirstGame() { return s_firstGame.empty() ? nullptr : s_firstGame.c_str(); }

bool Runner_QueuePlayerRun(const char* game, const char* returnGame, const char* saveArea) {
    if (game == nullptr || game[0] == 0) return false;
    // All paths are checked before anything is freed, so a refused request leaves an earlier queue
    // as it was.
    for (const char* path : {game, returnGame, saveArea}) {
        if (path == nullptr || path[0] == 0) continue;
        if (!AllowedForRelaunch(path)) {
            g_OutputConsole.Output("WARNING: refusing to run a game from outside the game's directories: %s\n", path);
            return false;
        }
    }
    FreeText(g_PlayerRunGame);
    FreeText(g_PlayerReturnGame);
    FreeText(g_PlayerSaveArea);
    g_PlayerRunGame = VM_StrDup(Path_MakeAbsolute(game).c_str());
    if (returnGame && returnGame[0]) g_PlayerReturnGame = VM_StrDup(Path_MakeAbsolute(returnGame).c_str());
    if (saveArea && saveArea[0]) g_PlayerSaveArea = VM_StrDup(Path_MakeAbsolute(saveArea).c_str());
    return true;
}

void Runner_PrepareRelaunch() {
    if (g_PlayerRunGame != nullptr) {
        g_CommandLine = {"-game", g_PlayerRunGame};
        if (g_PlayerReturnGame != nullptr) {
            g_CommandLine.insert(g_CommandLine.end(), {"-exit", g_PlayerReturnGame});
            std::printf("-game \"%s\" -exit \"%s\"\n", g_PlayerRunGame, g_PlayerReturnGame);
            g_LaunchedByPlayer = true;
        }
        g_RestartFlag = 1;
        // The next game saves where the queueing game asked.
        SaveArea_SetDirectories(GetProgramDirectory(), g_PlayerSaveArea ? g_PlayerSaveArea : "",
                                SaveArea_WorkingDirectory());
        // Freed only now, since the command line and the save area above read these texts.
        FreeText(g_PlayerRunGame);
        FreeText(g_PlayerReturnGame);
        FreeText(g_PlayerSaveArea);
        return;
    }
    // Reached only with no game queued; until then the exit package stays set for a later run.
    if (g_ExitGameFile != nullptr) {
        g_ErrorTerminating = false;
        g_CommandLine = {"-game", g_ExitGameFile};
        g_LaunchedByPlayer = false;
        g_RestartFlag = 1;
        FreeText(g_ExitGameFile);
        // The next game computes its own save area.
        SaveArea_Reset();
    }
}

void Run_FreeGlobals() {
    MEM_FREE(g_GameFileName);
    g_GameFileName = nullptr;
    CommandLine_ClearParameters();
}
