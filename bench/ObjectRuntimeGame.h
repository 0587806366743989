// Games compiled for the object runtime (or plain games, PlainGame), played
// through the real runner's start-up and first frames (their work is the
// first room's creation code), which time their own phases:
// bench_mark("phase") ends a phase and starts the next, and the benchmark
// reads the CPU time of this thread and the wall time each phase took; the
// code ends with bench_mark("end"). Also a few assembler pieces to write
// such games with.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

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

namespace runtimegame {

struct Phase {
    std::string name;
    double cpuMs = 0, wallMs = 0;
    double value = 0;  // bench_mark's second argument: a count the game made, for a check
    int64_t heldBytes = 0;  // the growth of the bytes in use over the phase
};

struct Marks {
    std::vector<Phase> phases;
    double cpu = 0;
    std::chrono::steady_clock::time_point wall;
    int64_t held = 0;

    static double ThreadMs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }
    void Start() {
        phases.clear();
        cpu = ThreadMs();
        wall = std::chrono::steady_clock::now();
        held = MemoryManager::BytesInUse();
    }
    void End(const char* name, double value) {
        double nowCpu = ThreadMs();
        auto now = std::chrono::steady_clock::now();
        int64_t nowHeld = MemoryManager::BytesInUse();
        phases.push_back({name ? name : "", nowCpu - cpu, std::chrono::duration<double, std::milli>(now - wall).count(),
                          value, nowHeld - held});
        cpu = nowCpu;
        wall = now;
        held = nowHeld;
    }
    const Phase* Find(const std::string& name) const {
        for (const Phase& p : phases)
            if (p.name == name) return &p;
        return nullptr;
    }
};

inline Marks& TheMarks() {
    static Marks marks;
    return marks;
}

// The count may be a comparison's bool (real() of a bool is an error).
inline void BenchMark(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    double value = 0;
    if (argc > 1) value = args[1].Kind() == VALUE_BOOL ? args[1].val.real : RValue_ToReal(&args[1]);
    TheMarks().End(argc > 0 ? RValue_GetString(&args[0]) : "", value);
}

// Writes the game and plays its start-up (the first room's creation code)
// and up to frames frames, until the game marks "end"; false with the
// reason in the state when it could not. With gameEndMs, the end of the
// game (its room's end and every instance's deletion) is timed there, in
// ms of this thread's CPU. addBuiltins: the benchmark's own builtins,
// entered with bench_mark.
inline bool Play(benchmark::State& state, const std::string& description, int frames = 3,
                 double* gameEndMs = nullptr, const std::function<void()>& addBuiltins = {}) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    char dir[] = "/tmp/object-runtime-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary directory");
        return false;
    }
    std::string path = std::string(dir) + "/game.win";
    BuiltinVariable_Init();
    packagewriter::PackageDesc desc;
    std::string error;
    if (!packagewriter::ParseDescription(description, ".", desc, error) ||
        !packagewriter::WritePackageFile(desc, path, error)) {
        state.SkipWithError(error.c_str());
        rmdir(dir);
        return false;
    }
    g_GameFileName = static_cast<char*>(MEM_ALLOC(path.size() + 1));
    std::memcpy(g_GameFileName, path.c_str(), path.size() + 1);
    Runner_InitGlobals();
    Function_Add("bench_mark", BenchMark, -1, false);
    if (addBuiltins) addBuiltins();
    ScriptError_SetExitHook([](int) {});
    TheMarks().Start();
    bool started = Runner_StartUp();
    // The room's creation code runs as the first frames enter the room.
    g_FrameLimiter = false;
    for (int frame = 0; started && frame < frames && g_RunningFlag && !TheMarks().Find("end"); ++frame) {
        IO_SnapshotPointers();
        Run_Frame();
        ProcessMessages();
    }
    if (gameEndMs) {
        const double before = Marks::ThreadMs();
        g_RunningFlag = 0;
        Run_GameEnd();
        *gameEndMs = Marks::ThreadMs() - before;
    }
    Bench_EndGame();
    ScriptError_SetExitHook(nullptr);
    unlink(path.c_str());
    rmdir(dir);
    if (!started) state.SkipWithError("the game did not start");
    return started;
}

// Reports a phase as counters: its ms (CPU of this thread, and wall), its
// ns of CPU per operation and the MB by which the bytes in use grew. A count the game gave with the phase must be
// the one expected (negative: none to check).
inline void Report(benchmark::State& state, const std::string& phase, double operations, double count = -1) {
    const Phase* p = TheMarks().Find(phase);
    if (!p) {
        state.SkipWithError(("the game logged no phase " + phase).c_str());
        return;
    }
    if (count >= 0 && p->value != count) {
        state.SkipWithError(("phase " + phase + " counted " + std::to_string(p->value)).c_str());
        return;
    }
    state.counters[phase + "_ms"] = p->cpuMs;
    state.counters[phase + "_wall_ms"] = p->wallMs;
    state.counters[phase + "_held_MB"] = double(p->heldBytes) / 1e6;
    if (operations > 0) state.counters[phase + "_ns_per_op"] = p->cpuMs * 1e6 / operations;
}

// Assembler text of a game compiled for the object runtime whose first room
// runs main as its creation code.
inline std::string Game(const std::string& locals, const std::string& main) {
    return "[header]\nversion = 15\noption_flags = 0x8000\n[asm]\n"
           ".code slot_names\n    call.i @@This@@ 0\n    push.v -9.prototype\n    popz.v\n    exit.i\n"
           ".code main\n    .locals " + locals + "\n" + main + "    exit.i\n[room room_one]\ncode = main\n";
}

// The same for a game of plain bytecode (no object runtime: its instances
// carry no property accessors).
inline std::string PlainGame(const std::string& locals, const std::string& main) {
    return "[header]\nversion = 15\n[asm]\n.code main\n    .locals " + locals + "\n" + main +
           "    exit.i\n[room room_one]\ncode = main\n";
}

inline std::string Num(double d) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", d);
    return std::string("    push.d ") + text + "\n    conv.d.v\n";
}
inline std::string Str(const std::string& text) { return "    push.s \"" + text + "\"\n    conv.s.v\n"; }
inline std::string Local(const std::string& name) { return "    push.v local." + name + "\n"; }
inline std::string Let(const std::string& name, const std::string& value) {
    return value + "    pop.v.v local." + name + "\n";
}
inline std::string Call(const std::string& function, int argc) {
    return "    call.i " + function + " " + std::to_string(argc) + "\n";
}
inline std::string Mark(const std::string& phase) { return Str(phase) + Call("bench_mark", 1) + "    popz.v\n"; }
// The phase ends with the value of local name as its count.
inline std::string Mark(const std::string& phase, const std::string& name) {
    return Local(name) + Str(phase) + Call("bench_mark", 2) + "    popz.v\n";
}
// name(args...) for a builtin; the first argument ends on top.
inline std::string Builtin(const std::string& name, const std::vector<std::string>& args) {
    std::string code;
    for (auto it = args.rbegin(); it != args.rend(); ++it) code += *it;
    return code + Call(name, int(args.size()));
}
// total += value, with local total.
inline std::string AddTo(const std::string& total, const std::string& value) {
    return Let(total, Local(total) + value + "    add.v.v\n");
}
// object.name(args...) with the object in local holder.
inline std::string Method(const std::string& holder, const std::string& name, const std::vector<std::string>& args) {
    std::string code;
    for (auto it = args.rbegin(); it != args.rend(); ++it) code += *it;
    return code + Local(holder) + Local(holder) + "    push.v -9." + name + "\n    call.v " +
           std::to_string(args.size()) + "\n";
}
// for (i = 0; i < limit; i++) body, with limit's code run before each turn.
inline std::string For(const std::string& tag, const std::string& i, const std::string& limit,
                       const std::string& body) {
    return Let(i, Num(0)) + tag + "_top:\n" + Local(i) + limit + "    set.v.v lt\n    bf " + tag + "_end\n" + body +
           Local(i) + Num(1) + "    add.v.v\n" + "    pop.v.v local." + i + "\n    b " + tag + "_top\n" + tag +
           "_end:\n";
}

}  // namespace runtimegame
