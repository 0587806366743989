// Ends a game a benchmark started in its own process, as the runner's exit
// does, and frees what the game loaded, so that the next repetition starts
// from an empty runner.
#pragma once

#include "Files/IO/SaveArea.h"
#include "Files/Run/MessagePump.h"
#include "Files/Run/Relaunch.h"
#include "Files/Run/RoomTransitions.h"
#include "Files/Run/StartUp.h"
#include "Files/Runner/RunnerForm.h"
#include "Platform/MemoryManager.h"

inline void Bench_EndGame() {
    g_RunningFlag = 0;
    Run_GameEnd();
    Runner_PreShutdown();
    Runner_Shutdown();
    MessagePump_Reset();
    Game_FreeData();
    SaveArea_Reset();
    Run_FreeGlobals();
    MEM_FREE(g_GameFileName);
    g_GameFileName = nullptr;
}
