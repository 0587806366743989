// The questions a game asks about its world, played through the real
// runner (a package written by the package writer, no frame limiter, no
// display) in worlds of 1,000, 10,000 and 100,000 instances at a constant
// density: 16 x 16 boxes at random places, one box to 1,024 square pixels.
//
// - collide: every box moves (speed 0.5, a random direction) and its
//   object has a collision event with itself; the ms a frame, beside the
//   same world without the event.
// - each_place_meeting: every box calls place_meeting(x + 1, y, obj_box) in
//   its step; the ms a frame, beside the same world with an empty step.
// - one search: an instance calls the search 1,000 times a step, each time
//   at another random point (standing there first for the searches that
//   measure from it); the µs a call, above the same loop without the call,
//   timed around the loop.
//
// lua5.4 runs bench/instance_grid.lua in the same run: the same worlds in a
// uniform grid of 32-pixel cells, the pairs of overlapping boxes found a
// frame and a box query at a random point.
//
// Each figure is the least of five batches of frames. SEARCH_SIZES=1000,10000
// chooses the sizes; SEARCH_ONLY=name runs the rooms whose name holds it;
// SEARCH_FRAMES=N makes a batch N frames (4).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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
#include "Files/Run/FrameLoop.h"
#include "Files/Run/MessagePump.h"
#include "Files/Run/RoomTransitions.h"
#include "Files/Run/RunState.h"
#include "Files/Run/StartUp.h"
#include "Files/Runner/RunnerForm.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int kCallsPerStep = 1000;
constexpr int kBatches = 5;

// bench_loop(0) and bench_loop(1) bracket a probe's loop: the thread's
// CPU time between them is added up.
double g_loopMs = 0, g_loopStart = 0;

double ThreadMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void BenchLoop(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (QBGetInt32(args, 0) == 0) g_loopStart = ThreadMilliseconds();
    else g_loopMs += ThreadMilliseconds() - g_loopStart;
    RValue_InitReal(&result, 0);
}

std::vector<int> Sizes() {
    const char* text = getenv("SEARCH_SIZES");
    std::vector<int> sizes;
    for (const char* p = text ? text : "1000,10000,100000"; *p;) {
        char* end = nullptr;
        long n = strtol(p, &end, 10);
        if (end == p) break;
        if (n > 0) sizes.push_back(int(n));
        p = *end == ',' ? end + 1 : end;
    }
    return sizes;
}

int FramesARoom() {
    const char* text = getenv("SEARCH_FRAMES");
    int n = text ? atoi(text) : 0;
    return n > 0 ? n : 4;
}

bool Chosen(const std::string& room) {
    const char* only = getenv("SEARCH_ONLY");
    return !only || !*only || room.find(only) != std::string::npos || room.find("base") != std::string::npos;
}

// Assembler text, a line at a time.
struct Asm {
    std::string text;
    Asm& operator<<(const std::string& line) {
        text += "    " + line + "\n";
        return *this;
    }
    void Label(const std::string& name) { text += name + ":\n"; }
    void Real(double v) { *this << "push.d " + std::to_string(v) << "conv.d.v"; }
    void Int(int v) { *this << "push.i " + std::to_string(v) << "conv.i.v"; }
    void Object(const std::string& name) { *this << "push.e " + name << "conv.i.v"; }
    void Random(double below) {
        Real(below);
        *this << "call.i random 1";
    }
};

// A search and the pushes of its arguments (last first) around the point
// (local.px, local.py); the searches that measure from the searching
// instance have it stand there first.
struct Search {
    const char* name;
    const char* builtin;
    int argc;
    void (*push)(Asm&);
    bool fromSelf = false;
};

void PushBool(Asm& a, bool b) { a.Int(b ? 1 : 0); }
void PushAround(Asm& a, const char* scope, int dx, int dy) {
    a << std::string("push.v ") + scope + "y";
    if (dy) a << "push.e " + std::to_string(dy) << "add.i.v";
    a << std::string("push.v ") + scope + "x";
    if (dx) a << "push.e " + std::to_string(dx) << "add.i.v";
}
void PushXY(Asm& a, int dx, int dy) { PushAround(a, "local.p", dx, dy); }

const Search kSearches[] = {
    {"place_meeting", "place_meeting", 3, [](Asm& a) { a.Object("obj_box"); PushXY(a, 0, 0); }},
    {"instance_place", "instance_place", 3, [](Asm& a) { a.Object("obj_box"); PushXY(a, 0, 0); }},
    {"place_free", "place_free", 2, [](Asm& a) { PushXY(a, 0, 0); }},
    {"place_empty", "place_empty", 2, [](Asm& a) { PushXY(a, 0, 0); }},
    {"collision_point", "collision_point", 5,
     [](Asm& a) { PushBool(a, true); PushBool(a, false); a.Object("obj_box"); PushXY(a, 0, 0); }},
    {"collision_rectangle", "collision_rectangle", 7,
     [](Asm& a) { PushBool(a, true); PushBool(a, false); a.Object("obj_box"); PushXY(a, 20, 20); PushXY(a, 0, 0); }},
    {"collision_circle", "collision_circle", 6,
     [](Asm& a) { PushBool(a, true); PushBool(a, false); a.Object("obj_box"); a.Real(12); PushXY(a, 0, 0); }},
    {"collision_line", "collision_line", 7,
     [](Asm& a) { PushBool(a, true); PushBool(a, false); a.Object("obj_box"); PushXY(a, 40, 30); PushXY(a, 0, 0); }},
    {"instance_position", "instance_position", 3, [](Asm& a) { a.Object("obj_box"); PushXY(a, 0, 0); }},
    {"position_meeting", "position_meeting", 3, [](Asm& a) { a.Object("obj_box"); PushXY(a, 0, 0); }},
    {"instance_nearest", "instance_nearest", 3, [](Asm& a) { a.Object("obj_box"); PushXY(a, 0, 0); }},
    {"instance_furthest", "instance_furthest", 3, [](Asm& a) { a.Object("obj_box"); PushXY(a, 0, 0); }},
    {"distance_to_object", "distance_to_object", 1, [](Asm& a) { a.Object("obj_box"); }, true},
    {"mp_potential_step", "mp_potential_step", 4,
     [](Asm& a) { PushBool(a, true); a.Real(4); PushXY(a, 40, 30); }, true},
    {"mp_linear_step", "mp_linear_step", 4, [](Asm& a) { PushBool(a, true); a.Real(4); PushXY(a, 40, 30); },
     true},
};

// "for (local.i = 0; local.i < count; ++local.i) body"
void Loop(Asm& a, const std::string& counter, int count, const std::string& body) {
    a.Real(0);
    a << "pop.v.v local." + counter;
    a.Label("top_" + counter);
    a << "push.v local." + counter << "push.i " + std::to_string(count) << "set.i.v lt"
      << "bf end_" + counter;
    a.text += body;
    a << "push.v local." + counter << "push.e 1" << "add.i.v" << "pop.v.v local." + counter << "b top_" + counter;
    a.Label("end_" + counter);
}

struct Room {
    std::string name;
    std::string boxObject;    // the object of the world's instances
    std::string probeObject;  // the one instance that searches, or empty
};

// The package for one world size: each room spawns the same world.
std::string Game(int n, std::vector<Room>& rooms) {
    const double side = std::floor(std::sqrt(double(n) * 1024.0));
    auto spawn = [&](const Room& room) {
        Asm a;
        a.Int(7);
        a << "call.i random_set_seed 1" << "popz.v";
        a.Real(0);
        a << "pop.v.v global.hits";
        Asm body;
        body.Object(room.boxObject);
        body.Random(side);
        body.Random(side);
        body << "call.i instance_create 3" << "popz.v";
        Loop(a, "i", n, body.text);
        if (!room.probeObject.empty()) {
            a.Object(room.probeObject);
            a.Real(0);
            a.Real(0);
            a << "call.i instance_create 3" << "popz.v";
        }
        a << "exit.i";
        return a.text;
    };
    std::string asmText, objects, roomText;
    // The boxes: plain (solid, for place_free), moving with and without a
    // collision event, and calling place_meeting or not.
    {
        Asm hit;
        hit << "push.v global.hits" << "push.e 1" << "add.i.v" << "pop.v.v global.hits" << "exit.i";
        Asm drift;
        drift.Random(360);
        drift << "pop.v.v self.direction";
        drift.Real(0.5);
        drift << "pop.v.v self.speed" << "exit.i";
        Asm meet;
        meet.Object("obj_box");
        PushAround(meet, "self.", 1, 0);
        meet << "call.i place_meeting 3" << "popz.v" << "exit.i";
        asmText += ".code hit\n" + hit.text + ".code drift\n" + drift.text + ".code meet\n" + meet.text +
                   ".code idle\n    exit.i\n";
        objects += "[object obj_box]\nsprite = spr_box\nvisible = false\nsolid = true\n"
                   "[object obj_mover]\nsprite = spr_box\nvisible = false\nevent create 0 = drift\n"
                   "[object obj_collider]\nsprite = spr_box\nvisible = false\nevent create 0 = drift\n"
                   "event collision obj_collider = hit\n"
                   "[object obj_meeter]\nsprite = spr_box\nvisible = false\nparent = obj_box\nevent step 0 = meet\n"
                   "[object obj_idler]\nsprite = spr_box\nvisible = false\nparent = obj_box\nevent step 0 = idle\n";
    }
    rooms.push_back({"collide_base", "obj_mover", ""});
    rooms.push_back({"collide", "obj_collider", ""});
    rooms.push_back({"each_place_meeting_base", "obj_idler", ""});
    rooms.push_back({"each_place_meeting", "obj_meeter", ""});
    // The probes: the loop of random places, with and without the search.
    auto probe = [&](const std::string& name, const Search* s) {
        Asm body;
        body.Random(side);
        body << "pop.v.v local.px";
        body.Random(side);
        body << "pop.v.v local.py";
        if (s && s->fromSelf) {
            body << "push.v local.px" << "pop.v.v self.x" << "push.v local.py" << "pop.v.v self.y";
        }
        if (s) {
            s->push(body);
            body << "call.i " + std::string(s->builtin) + " " + std::to_string(s->argc) << "popz.v";
        }
        Asm a;
        a.Int(0);
        a << "call.i bench_loop 1" << "popz.v";
        Loop(a, "k", kCallsPerStep, body.text);
        a.Int(1);
        a << "call.i bench_loop 1" << "popz.v" << "exit.i";
        asmText += ".code probe_" + name + "\n.locals k px py\n" + a.text;
        objects += "[object obj_probe_" + name + "]\nsprite = spr_box\nvisible = false\nevent step 0 = probe_" + name + "\n";
        rooms.push_back({"search_" + name, "obj_box", "obj_probe_" + name});
    };
    probe("base", nullptr);
    for (const Search& s : kSearches) probe(s.name, &s);
    for (const Room& room : rooms) {
        asmText += ".code spawn_" + room.name + "\n.locals i\n" + spawn(room);
        roomText += "[room " + room.name + "]\nsize = " + std::to_string(int(side)) + " " + std::to_string(int(side)) +
                    "\nspeed = 1000000\ncode = spawn_" + room.name + "\n";
    }
    return "[header]\nversion = 15\n[asm]\n" + asmText +
           "[sprite spr_box]\nsize = 16 16\nbbox = 0 0 15 15\nframes = -1\n" + objects +
           "[room room_start]\nspeed = 1000000\n" + roomText;
}

struct Cost {
    double wall = 0, cpu = 0;
};

// ms a frame over the room's frames.
Cost FrameCost(int frames) {
    auto wall = std::chrono::steady_clock::now();
    double cpu = ThreadMilliseconds();
    for (int f = 0; f < frames && g_RunningFlag; ++f) {
        IO_SnapshotPointers();
        Run_Frame();
        ProcessMessages();
    }
    double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count();
    return {elapsed / frames, (ThreadMilliseconds() - cpu) / frames};
}

bool WriteGame(const std::string& text, const std::string& path) {
    // The game calls bench_loop: the writer's process knows it too.
    Function_Add("bench_loop", BenchLoop, 1, false);
    return Bench_WriteGame(text, path);
}

// Plays every chosen room of the world of n instances and prints its cost.
void PlayWorld(benchmark::State& state, int n) {
    char dir[] = "/tmp/instance-search-XXXXXX";
    if (!mkdtemp(dir)) return state.SkipWithError("no temporary directory");
    const std::string path = std::string(dir) + "/game.win";
    std::vector<Room> rooms;
    if (!WriteGame(Game(n, rooms), path)) return state.SkipWithError("the package writer refused the game");
    g_GameFileName = static_cast<char*>(MEM_ALLOC(path.size() + 1));
    memcpy(g_GameFileName, path.c_str(), path.size() + 1);
    Runner_InitGlobals();
    Function_Add("bench_loop", BenchLoop, 1, false);
    if (!Runner_StartUp()) return state.SkipWithError("the game did not start");
    g_FrameLimiter = false;
    FrameCost(2);
    const int frames = FramesARoom();
    Cost base[2];  // collide, each_place_meeting
    double baseLoop = 0;  // the search loop without a search, ms a step
    for (size_t r = 0; r < rooms.size(); ++r) {
        const Room& room = rooms[r];
        if (!Chosen(room.name)) continue;
        Run_GotoRoom(int32_t(r + 1));
        FrameCost(2);
        // The least of a few batches: what other programs on the machine
        // add to a batch is never less than nothing.
        Cost c = {1e300, 1e300};
        double loop = 1e300;
        for (int batch = 0; batch < kBatches; ++batch) {
            g_loopMs = 0;
            Cost b = FrameCost(frames);
            c = {std::min(c.wall, b.wall), std::min(c.cpu, b.cpu)};
            loop = std::min(loop, g_loopMs / frames);
        }
        const int family = room.name.rfind("collide", 0) == 0 ? 0 : room.name.rfind("each", 0) == 0 ? 1 : 2;
        if (room.name.find("base") != std::string::npos) {
            if (family < 2) base[family] = c;
            else baseLoop = loop;
            printf("%7d  %-26s %10.3f ms a frame (CPU %.3f)\n", n, room.name.c_str(), c.wall, c.cpu);
        } else if (family < 2) {
            printf("%7d  %-26s %10.3f ms a frame (CPU %.3f), %.3f above the same world without it\n", n,
                   room.name.c_str(), c.wall, c.cpu, c.cpu - base[family].cpu);
            state.counters[std::to_string(n) + "_" + room.name + "_ms"] = c.cpu;
        } else {
            const double us = (loop - baseLoop) * 1000.0 / kCallsPerStep;
            printf("%7d  %-26s %10.3f µs a call (CPU)\n", n, room.name.c_str(), us);
            state.counters[std::to_string(n) + "_" + room.name + "_us"] = us;
        }
        fflush(stdout);
    }
    Bench_EndGame();
    unlink(path.c_str());
    rmdir(dir);
}

void BM_InstanceSearches(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    for (auto _ : state)
        for (int n : Sizes()) PlayWorld(state, n);
}
BENCHMARK(BM_InstanceSearches)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same worlds in lua5.4 with a uniform grid, in the same run.
void BM_Lua54Grid(benchmark::State& state) {
    const std::string script = std::string(RUNNER_SOURCE_DIR) + "/bench/instance_grid.lua";
    for (auto _ : state) {
        for (int n : Sizes()) {
            std::string command = "lua5.4 " + script + " " + std::to_string(n) + " 2>&1";
            FILE* pipe = popen(command.c_str(), "r");
            if (!pipe) return state.SkipWithError("lua5.4 unavailable");
            char line[256];
            while (fgets(line, sizeof line, pipe)) fputs(line, stdout);
            pclose(pipe);
        }
    }
}
BENCHMARK(BM_Lua54Grid)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
