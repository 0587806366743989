// A world step through the real runner: a package written by the package
// writer, started, stepped and ended the way the runner plays it (no frame
// limiter, no display). Its first room is empty; its second creates 10,000
// instances in its creation code, each with a small step event
// (x = x + 1; if (x > 600) x = 0). Reported: the creation of the 10,000
// instances (the room change), the step of the empty room, the step of the
// full one, and the difference, in ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/SaveArea.h"
#include "Files/Run/FrameLoop.h"
#include "Files/Run/MessagePump.h"
#include "Files/Run/Relaunch.h"
#include "Files/Run/RoomTransitions.h"
#include "Files/Run/RunState.h"
#include "Files/Run/StartUp.h"
#include "Files/Runner/RunnerForm.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Platform/MemoryManager.h"
#include "tools/PackageWriter/PackageText.h"
#include "tools/PackageWriter/PackageWriter.h"

namespace {

constexpr int kInstances = 10000;
// WORLD_STEP_FRAMES sets fewer frames, for runs under a profiler.
int Frames() {
    const char* text = getenv("WORLD_STEP_FRAMES");
    int n = text ? atoi(text) : 0;
    return n > 0 ? n : 200;
}

const char* kGame = R"([header]
version = 15
[asm]
.code spawn
.locals i
    push.d 0
    conv.d.v
    pop.v.v local.i
loop:
    push.v local.i
    push.i 10000
    set.i.v lt
    bf done
    push.i 0
    conv.i.v
    push.v local.i
    push.e 10
    conv.i.v
    rem.v.v
    push.v local.i
    call.i instance_create 3
    popz.v
    push.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b loop
done:
    exit.i
.code mover_step
    push.v self.x
    push.e 1
    add.i.v
    pop.v.v self.x
    push.v self.x
    push.i 600
    set.i.v gt
    bf end
    push.e 0
    conv.i.v
    pop.v.v self.x
end:
    exit.i
[object obj_mover]
event step 0 = mover_step
[room room_empty]
speed = 1000000
[room room_full]
speed = 1000000
code = spawn
)";

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// ms per frame over kFrames frames.
double StepCost() {
    const int frames = Frames();
    auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames && g_RunningFlag; ++f) {
        IO_SnapshotPointers();
        Run_Frame();
        ProcessMessages();
    }
    return Milliseconds(std::chrono::steady_clock::now() - start) / frames;
}

bool WriteGame(const std::string& path) {
    // x names the builtin variable only when the writer's process knows it.
    BuiltinVariable_Init();
    packagewriter::PackageDesc desc;
    std::string error;
    if (!packagewriter::ParseDescription(kGame, ".", desc, error) || !packagewriter::WritePackageFile(desc, path, error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    return true;
}

void BM_WorldStep10000Instances(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    char dir[] = "/tmp/world-step-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    std::string path = std::string(dir) + "/game.win";
    if (!WriteGame(path)) {
        state.SkipWithError("the package writer refused the game");
        return;
    }
    double empty = 0, full = 0, creation = 0;
    for (auto _ : state) {
        g_GameFileName = static_cast<char*>(MEM_ALLOC(path.size() + 1));
        memcpy(g_GameFileName, path.c_str(), path.size() + 1);
        g_FrameLimiter = false;
        Runner_InitGlobals();
        if (!Runner_StartUp()) {
            state.SkipWithError("the game did not start");
            return;
        }
        StepCost();  // warm: the first frames enter the room
        empty = StepCost();
        auto start = std::chrono::steady_clock::now();
        Run_GotoRoom(1);
        creation = Milliseconds(std::chrono::steady_clock::now() - start);
        StepCost();
        full = StepCost();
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
    unlink(path.c_str());
    rmdir(dir);
    state.counters["create_ms"] = creation;
    state.counters["empty_step_ms"] = empty;
    state.counters["full_step_ms"] = full;
    state.counters["step_above_empty_ms"] = full - empty;
    printf("10000 instances: created in %.2f ms; %.3f ms a step above an empty room (%.3f against %.3f)\n", creation,
           full - empty, full, empty);
}
BENCHMARK(BM_WorldStep10000Instances)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
