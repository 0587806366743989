// Plays a game written by the package writer in this process through the
// real start-up, frame loop and shutdown, so that a test can install test
// sprites and read what the game logged with t_log(value).
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/SaveArea.h"
#include "Files/Run/FrameLoop.h"
#include "Files/Run/MainWindow.h"
#include "Files/Run/MessagePump.h"
#include "Files/Run/Relaunch.h"
#include "Files/Run/RoomTransitions.h"
#include "Files/Run/RunState.h"
#include "Files/Run/StartUp.h"
#include "Files/Runner/RunnerForm.h"
#include "Files/Run/RunTestSupport.h"
#include "Platform/MemoryManager.h"

namespace worldgame {

inline std::string& GameLog() {
    static std::string log;
    return log;
}

inline void T_Log(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    for (int i = 0; i < argc; ++i) {
        char* text = RValue_ToText(&args[i]);
        GameLog() += text ? text : "";
        MEM_FREE(text);
    }
    GameLog() += ";";
}

class WorldGameTest : public RunTest {
protected:
    // The start-up fills the builtin table and the shutdown empties it: a
    // table other suites of this program left behind goes before the tests
    // count their blocks.
    static void SetUpTestSuite() { Function_FreeAll(); }

    void SetUp() override {
        RunTest::SetUp();
        if (access(Writer().c_str(), X_OK) != 0) GTEST_SKIP() << "the package writer is not built";
        GameLog().clear();
        ScriptError_SetExitHook([](int) {});
        g_FrameLimiter = false;
    }

    void TearDown() override {
        if (m_started) Finish();
        ScriptError_SetExitHook(nullptr);
        g_ErrorTerminating = false;
        g_WindowActive = false;
        RunTest::TearDown();
    }

    static std::string Writer() {
        return std::string(getenv("RUNNER_BINARY_DIR")) + "/tools/PackageWriter/package-writer";
    }

    bool Write(const std::string& description, const std::string& name) {
        Touch(name + ".txt", description.c_str());
        pid_t pid = fork();
        if (pid == 0) {
            std::string writer = Writer();
            execl(writer.c_str(), writer.c_str(), (name + ".txt").c_str(), "-o", name.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // Writes the game and starts it up to its first room.
    bool Start(const std::string& description) {
        if (!Write(description, "game.win")) return false;
        std::string path = Path("game.win");
        g_GameFileName = static_cast<char*>(MEM_ALLOC(path.size() + 1));
        std::memcpy(g_GameFileName, path.c_str(), path.size() + 1);
        Runner_InitGlobals();
        Function_Add("t_log", T_Log, -1, false);
        m_started = true;
        g_WindowActive = true;
        return Runner_StartUp();
    }

    int Frames(int n) {
        int ran = 0;
        for (; ran < n && g_RunningFlag; ++ran) {
            IO_SnapshotPointers();
            Run_Frame();
            ProcessMessages();
        }
        return ran;
    }

    void Finish() {
        g_RunningFlag = 0;
        Run_GameEnd();
        Runner_PreShutdown();
        Runner_Shutdown();
        MessagePump_Reset();
        Game_FreeData();
        SaveArea_Reset();
        Run_FreeGlobals();
        m_started = false;
    }

    std::string Take() {
        std::string out = GameLog();
        GameLog().clear();
        return out;
    }

    bool m_started = false;
};

}  // namespace worldgame
