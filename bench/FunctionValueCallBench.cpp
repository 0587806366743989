// Calls of a script in one event of a game compiled for the object
// runtime, played through the real runner: a plain script call beside the
// calls through a function value, a method, a function value whose code
// reads its arguments object, and Function.prototype.call. The room's
// creation code makes the calls (f(i, 2), a + b) between two marks, which
// take this thread's CPU time, the wall-clock time, the memory manager's
// bytes in use and the process's resident size. Reported per call, and the
// growth of the memory over the calls. FUNCTION_CALLS=N makes N calls (a
// million by default).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchGameEnd.h"
#include "BenchGameWrite.h"
#include "Files/Code/Function.h"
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

namespace {

int Calls() {
    const char* text = getenv("FUNCTION_CALLS");
    int n = text ? atoi(text) : 0;
    return n > 0 ? n : 1000000;
}

struct Mark {
    double cpuMs = 0, wallMs = 0;
    int64_t heldBytes = 0;
    long residentKb = 0;
};
std::vector<Mark> g_marks;

long ResidentKilobytes() {
    long pages = 0, resident = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (f) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// b_mark(): where the calls start and end.
void B_Mark(RValue&, CInstance*, CInstance*, int, RValue*) {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    Mark m;
    m.cpuMs = double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    m.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    m.heldBytes = MemoryManager::BytesInUse();
    m.residentKb = ResidentKilobytes();
    g_marks.push_back(m);
}

const char* kSum = "    push.v builtin.argument0\n    push.v builtin.argument1\n    add.v.v\n    ret.v\n";
// arguments[0] + arguments[1]
const char* kSumOfArguments =
    "    .locals arguments\n    push.i 0\n    conv.i.v\n    push.v local.arguments\n    push.v -10.k\n"
    "    push.i 1\n    conv.i.v\n    push.v local.arguments\n    push.v -10.k\n    add.v.v\n    ret.v\n";
// The arguments i and 2, pushed last first.
const char* kArguments = "    push.e 2\n    conv.i.v\n    push.v local.i\n";

struct Way {
    const char* name;
    const char* body;  // of the script f(a, b)
    std::string call;  // with the arguments on the stack, leaves the result
};

std::string Game(const Way& way, int calls) {
    return std::string("[header]\nversion = 15\noption_flags = 0x8000\n[asm]\n") +
           // The compiler gives the name "prototype" slot 0: the first code names it first.
           ".code slot_names\n    call.i @@This@@ 0\n    push.v -9.prototype\n    popz.v\n    exit.i\n"
           ".script f\n" + way.body +
           ".code calls\n    .locals f o i r\n    push.i 100000\n    conv.i.v\n    call.i @@script_ref@@ 1\n"
           "    pop.v.v local.f\n    push.v local.f\n    push.s \"f\"\n    conv.s.v\n    call.i @@NewObject@@ 2\n"
           "    pop.v.v local.o\n    push.i 0\n    conv.i.v\n    pop.v.v local.i\n    call.i b_mark 0\n    popz.v\n"
           "top:\n    push.v local.i\n    push.i " + std::to_string(calls) + "\n    set.i.v lt\n    bf done\n" + kArguments +
           way.call + "    pop.v.v local.r\n    push.v local.i\n    push.e 1\n    add.i.v\n    pop.v.v local.i\n    b top\n"
           "done:\n    call.i b_mark 0\n    popz.v\n    exit.i\n"
           "[room room_empty]\nspeed = 1000000\n[room room_calls]\nspeed = 1000000\ncode = calls\n";
}


void PlayCalls(benchmark::State& state, const Way& way) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    char dir[] = "/tmp/function-calls-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const int calls = Calls();
    const std::string path = std::string(dir) + "/game.win";
    if (!Bench_WriteGame(Game(way, calls), path)) {
        state.SkipWithError("the package writer refused the game");
        return;
    }
    for (auto _ : state) {
        g_marks.clear();
        g_GameFileName = static_cast<char*>(MEM_ALLOC(path.size() + 1));
        memcpy(g_GameFileName, path.c_str(), path.size() + 1);
        Runner_InitGlobals();
        Function_Add("b_mark", B_Mark, 0, false);
        if (!Runner_StartUp()) {
            state.SkipWithError("the game did not start");
            return;
        }
        g_FrameLimiter = false;
        for (int f = 0; f < 3 && g_RunningFlag; ++f) {
            IO_SnapshotPointers();
            Run_Frame();
            ProcessMessages();
        }
        Run_GotoRoom(1);
        Bench_EndGame();
    }
    unlink(path.c_str());
    rmdir(dir);
    if (g_marks.size() != 2) {
        state.SkipWithError("the calls did not run");
        return;
    }
    const Mark& a = g_marks[0];
    const Mark& b = g_marks[1];
    const double cpuNs = (b.cpuMs - a.cpuMs) * 1e6 / calls, wallNs = (b.wallMs - a.wallMs) * 1e6 / calls;
    const double heldMb = double(b.heldBytes - a.heldBytes) / (1024.0 * 1024.0);
    const double residentMb = double(b.residentKb - a.residentKb) / 1024.0;
    state.counters["cpu_ns_per_call"] = cpuNs;
    state.counters["wall_ns_per_call"] = wallNs;
    state.counters["held_growth_MB"] = heldMb;
    state.counters["resident_growth_MB"] = residentMb;
    printf("%-26s %d calls: %8.1f ns a call (CPU), %8.1f ns (wall); memory held grew %.2f MB, resident %.2f MB\n",
           way.name, calls, cpuNs, wallNs, heldMb, residentMb);
}

const Way kPlain{"plain script call", kSum, "    call.i f 2\n"};
const Way kValue{"function value", kSum, "    call.i @@This@@ 0\n    push.v local.f\n    call.v 2\n"};
const Way kMethod{"method", kSum, "    push.v local.o\n    push.v local.o\n    push.v -9.f\n    call.v 2\n"};
const Way kReadsArguments{"value reading arguments", kSumOfArguments,
                          "    call.i @@This@@ 0\n    push.v local.f\n    call.v 2\n"};
// f.call(undefined, i, 2): the this-value argument is pushed last.
const Way kCallMethod{"Function.prototype.call", kSum,
                      "    call.i @@This@@ 0\n    push.v local.f\n    push.v local.f\n    push.v -9.call\n    call.v 3\n"};

void BM_PlainScriptCall(benchmark::State& state) { PlayCalls(state, kPlain); }
void BM_FunctionValueCall(benchmark::State& state) { PlayCalls(state, kValue); }
void BM_MethodCall(benchmark::State& state) { PlayCalls(state, kMethod); }
void BM_FunctionValueReadingArguments(benchmark::State& state) { PlayCalls(state, kReadsArguments); }
void BM_FunctionPrototypeCall(benchmark::State& state) { PlayCalls(state, kCallMethod); }

BENCHMARK(BM_PlainScriptCall)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FunctionValueCall)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MethodCall)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FunctionValueReadingArguments)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FunctionPrototypeCall)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
