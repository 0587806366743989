// Games written by the package writer and played in this process through
// the real start-up, frame loop and shutdown, so that a test can install
// test services, push window events between frames and read what the game
// logged. The game logs with t_log(value, ...); t_alarm(i, steps) and
// t_create(object) stand in for builtins of other families.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics_API/ReadBack.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/SaveArea.h"
#include "Files/Object/Instance.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/FrameLoop.h"
#include "Files/Run/GameCommandsInstances.h"
#include "Files/Run/MainWindow.h"
#include "Files/Run/MessagePump.h"
#include "Files/Run/Relaunch.h"
#include "Files/Run/RoomTransitions.h"
#include "Files/Run/RunState.h"
#include "Files/Run/RunTestSupport.h"
#include "Files/Run/StartUp.h"
#include "Files/Runner/RunnerForm.h"
#include "Platform/MemoryManager.h"
#include "support/ChildProcess.h"
#include "support/GameScript.h"

namespace gamerun {

inline std::string& Log() {
    static std::string log;
    return log;
}

inline void T_Log(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    for (int i = 0; i < argc; ++i) {
        char* text = RValue_ToText(&args[i]);
        Log() += text ? text : "";
        MEM_FREE(text);
    }
    Log() += ";";
}
inline void T_Alarm(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    if (self) self->SetAlarm(QBGetInt32(args, 0), QBGetInt32(args, 1));
}
// t_pixel(x, y) logs the back buffer's pixel as 0xRRGGBB in hex, read
// straight from the device after what the game drew reached it.
inline void T_Pixel(RValue&, CInstance*, CInstance*, int, RValue* args) {
    FlushBatch();
    int32_t bw = 0, bh = 0;
    GR_GetBackbufferSize(bw, bh);
    int32_t w = 1, h = 1;
    uint32_t* p = ReadBackBuffer(bw, bh, QBGetInt32(args, 0), QBGetInt32(args, 1), w, h);
    char text[16];
    std::snprintf(text, sizeof text, "%06x;", p ? p[0] & 0xFFFFFFu : 0xDEADu);
    MEM_FREE(p);
    Log() += text;
}
// t_error("text", ...) logs "E" when the last error report held every
// text, else what it held; either way the report is forgotten.
inline void T_Error(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    std::string report = g_LastError && g_LastError->text ? g_LastError->text : "";
    bool all = !report.empty();
    for (int i = 0; i < argc; ++i) all = all && report.find(QBGetString(args, i)) != std::string::npos;
    Log() += all ? "E;" : "not [" + report + "];";
    g_LastError = RefString_ReleaseOrNull(g_LastError);
}
inline void T_Create(RValue&, CInstance*, CInstance*, int, RValue* args) {
    Command_InstanceCreate(QBGetInt32(args, 0), 0, 0);
}

class GameRunTest : public RunTest {
protected:
    bool m_started = false;

    // The start-up fills the builtin table and the shutdown empties it: a
    // table other suites of this program left behind goes before the tests
    // count their blocks.
    static void SetUpTestSuite() { Function_FreeAll(); }

    void SetUp() override {
        RunTest::SetUp();
        if (!ProgramBuilt(kPackageWriterProgram)) GTEST_SKIP() << "the package writer is not built";
        Log().clear();
        ScriptError_SetExitHook([](int) {});
        // The games here run past their first room, as a windowed run does.
        g_Headless = false;
        Run_SetHeadlessExit([] { ADD_FAILURE() << "a headless run would have ended here"; });
        g_FrameLimiter = false;
    }

    void TearDown() override {
        if (m_started) Finish();
        ScriptError_SetExitHook(nullptr);
        Run_SetHeadlessExit(nullptr);
        g_ErrorTerminating = false;
        // A game's error_occurred is its own: a report shown by one test's
        // game must not show in the next one's.
        g_ErrorOccurredVariable = false;
        g_WindowActive = false;
        RunTest::TearDown();
    }

    // A suite's own test builtins, entered with t_log before the game loads.
    virtual void AddTestBuiltins() {}

    // Writes the description to a package; false when the writer refused it.
    bool Write(const std::string& description, const std::string& name) {
        Touch(name + ".txt", description.c_str());
        // The suites' own builtins (t_log, ...) are added as the game loads.
        ProgramOutcome written =
            RunProgram({BuiltProgram(kPackageWriterProgram), name + ".txt", "-o", name, "--host-calls", "t_"});
        // The writer's reason, where a test that expected a package can show it.
        if (written.exitCode != 0) std::fputs(written.output.c_str(), stderr);
        return written.exitCode == 0;
    }

    // Writes and starts the game up to its first room; false when start-up failed.
    bool Start(const std::string& description) {
        if (!Write(description, "game.win")) return false;
        return StartPackage(Path("game.win"));
    }

    // Starts a package already written (the demo the build writes) the same way.
    bool StartPackage(const std::string& path) {
        g_GameFileName = static_cast<char*>(MEM_ALLOC(path.size() + 1));
        std::memcpy(g_GameFileName, path.c_str(), path.size() + 1);
        Runner_InitGlobals();
        Function_Add("t_log", T_Log, -1, false);
        Function_Add("t_alarm", T_Alarm, 2, false);
        Function_Add("t_create", T_Create, 1, false);
        AddTestBuiltins();
        m_started = true;
        // Played in a window that has the focus, unless a test says otherwise.
        g_WindowActive = true;
        return Runner_StartUp();
    }

    // Runs up to n frames while the game runs; answers how many ran.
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

    // The log since the last call.
    std::string Take() {
        std::string out = Log();
        Log().clear();
        return out;
    }
};

// Games written the same way and played by the runner executable itself.
class RunnerExecutableTest : public GameRunTest {
protected:
    void SetUp() override {
        GameRunTest::SetUp();
        if (IsSkipped()) return;
        if (!ProgramBuilt(kRunnerProgram)) GTEST_SKIP() << "the runner executable is not built";
    }
};

// Games whose printed values go to the test's own log (t_log) rather than
// to show_debug_message, so that Take() reads them.
class LoggedGameTest : public GameRunTest {
protected:
    void SetUp() override {
        GameRunTest::SetUp();
        if (IsSkipped()) return;
        gamescript::Printer() = "t_log";
    }
    void TearDown() override {
        GameRunTest::TearDown();
        gamescript::Printer() = "show_debug_message";
    }
};

}  // namespace gamerun
