// A world step through the real runner: a package written by the package
// writer, started, stepped and ended the way the runner plays it (no frame
// limiter, no display). Its first room is empty; its second creates 10,000
// instances in its creation code, each with a small step event
// (x = x + 1; if (x > 600) x = 0). Reported: the creation of the 10,000
// instances (the room change), the step of the empty room, the step of the
// full one, and the difference, in ms: wall-clock time, and this thread's
// CPU time, which on a shared machine is the figure other programs do not
// stretch.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

#include "BenchGameEnd.h"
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

// Wall-clock and thread CPU time, in ms.
struct Cost {
    double wall = 0, cpu = 0;
};

struct Clock {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = ThreadMilliseconds();
    static double ThreadMilliseconds() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }
    Cost Since(int divisor = 1) const {
        double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count();
        return {elapsed / divisor, (ThreadMilliseconds() - cpu) / divisor};
    }
};

// ms per frame over Frames() frames.
Cost StepCost() {
    const int frames = Frames();
    Clock start;
    for (int f = 0; f < frames && g_RunningFlag; ++f) {
        IO_SnapshotPointers();
        Run_Frame();
        ProcessMessages();
    }
    return start.Since(frames);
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
    Cost empty, full, creation;
    for (auto _ : state) {
        g_GameFileName = static_cast<char*>(MEM_ALLOC(path.size() + 1));
        memcpy(g_GameFileName, path.c_str(), path.size() + 1);
        Runner_InitGlobals();
        if (!Runner_StartUp()) {
            state.SkipWithError("the game did not start");
            return;
        }
        // Start-up sets the limiter from the game's options; unpaced frames
        // leave no sleep and no spin before the next frame to be counted.
        g_FrameLimiter = false;
        StepCost();  // warm: the first frames enter the room
        empty = StepCost();
        Clock start;
        Run_GotoRoom(1);
        creation = start.Since();
        StepCost();
        full = StepCost();
        Bench_EndGame();
    }
    unlink(path.c_str());
    rmdir(dir);
    state.counters["create_ms"] = creation.wall;
    state.counters["create_cpu_ms"] = creation.cpu;
    state.counters["empty_step_ms"] = empty.wall;
    state.counters["full_step_ms"] = full.wall;
    state.counters["step_above_empty_ms"] = full.wall - empty.wall;
    state.counters["step_above_empty_cpu_ms"] = full.cpu - empty.cpu;
    printf("10000 instances: created in %.2f ms (%.2f ms of CPU); %.3f ms a step above an empty room (%.3f against "
           "%.3f; CPU %.3f: %.3f against %.3f)\n",
           creation.wall, creation.cpu, full.wall - empty.wall, full.wall, empty.wall, full.cpu - empty.cpu, full.cpu,
           empty.cpu);
}
BENCHMARK(BM_WorldStep10000Instances)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
