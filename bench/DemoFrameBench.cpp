// The demo's frame as the player gets it: the package the build wrote
// (build/examples/demo/data.win, or DEMO_GAME), started and played through
// the real start-up and frame loop with its frame limiter on, at room speed
// 60, in a window of the offscreen video driver (software GL) with the null
// sound device. After a second of warm-up (the first room entered, the
// rasterizer's threads started), DEMO_FRAMES frames (600 by default) are
// timed. Reported: the process's CPU time per frame (getrusage, every
// thread: the frame, the rasterizer's threads, the sound mixer), that time
// split between the frame's thread, the rasterizer's threads and the rest
// (each thread's run time as the scheduler counts it), and the intervals
// between the ends of successive frames, median and spread.
// Nothing is pressed, so the rooms take turns every two seconds as they do
// when the demo is left alone.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "BenchGameEnd.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/SaveArea.h"
#include "Files/Run/FrameLoop.h"
#include "Files/Run/MessagePump.h"
#include "Files/Run/Relaunch.h"
#include "Files/Run/RoomTransitions.h"
#include "Files/Run/RunState.h"
#include "Files/Run/StartUp.h"
#include "Files/Runner/RunnerForm.h"
#include "Linux/Timing.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int kWarmUpFrames = 60;

int Frames() {
    const char* text = getenv("DEMO_FRAMES");
    int n = text ? atoi(text) : 0;
    return n > 1 ? n : 600;
}

std::string DemoPackage() {
    const char* given = getenv("DEMO_GAME");
    return given ? given : std::string(RUNNER_BINARY_DIR) + "/examples/demo/data.win";
}

// User and system time of every thread of the process, in microseconds.
double ProcessCpuMicroseconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto us = [](const timeval& t) { return double(t.tv_sec) * 1e6 + double(t.tv_usec); };
    return us(u.ru_utime) + us(u.ru_stime);
}

// Run time in microseconds of the process's threads so far: this thread,
// the software rasterizer's ("llvmpipe-N") and every other. A thread that
// ended meanwhile is not counted.
struct ThreadTimes {
    double frame = 0, rasterizer = 0, other = 0;
};

ThreadTimes ThreadCpuMicroseconds() {
    ThreadTimes times;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return times;
    const std::string self = std::to_string(gettid());
    while (dirent* e = readdir(tasks)) {
        if (e->d_name[0] == '.') continue;
        const std::string dir = std::string("/proc/self/task/") + e->d_name;
        std::ifstream stat(dir + "/schedstat"), comm(dir + "/comm");
        double nanoseconds = 0;
        std::string name;
        if (!(stat >> nanoseconds)) continue;
        std::getline(comm, name);
        double& into = self == e->d_name                   ? times.frame
                       : name.rfind("llvmpipe", 0) == 0 ? times.rasterizer
                                                          : times.other;
        into += nanoseconds / 1000;
    }
    closedir(tasks);
    return times;
}

double Percentile(const std::vector<double>& sorted, double p) {
    return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
}

void PlayFrame() {
    IO_SnapshotPointers();
    Run_Frame();
    ProcessMessages();
}

void BM_DemoIdleFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    const std::string path = DemoPackage();
    if (access(path.c_str(), R_OK) != 0) {
        state.SkipWithError(("no demo package at " + path).c_str());
        return;
    }
    const int frames = Frames();
    std::vector<double> intervals;
    double cpuPerFrame = 0;
    ThreadTimes threads;
    for (auto _ : state) {
        g_GameFileName = static_cast<char*>(MEM_ALLOC(path.size() + 1));
        memcpy(g_GameFileName, path.c_str(), path.size() + 1);
        Runner_InitGlobals();
        if (!Runner_StartUp()) {
            state.SkipWithError("the demo did not start");
            return;
        }
        for (int f = 0; f < kWarmUpFrames && g_RunningFlag; ++f) PlayFrame();
        intervals.clear();
        int64_t previous = Timing_Time();
        const double cpuStart = ProcessCpuMicroseconds();
        const ThreadTimes threadsStart = ThreadCpuMicroseconds();
        for (int f = 0; f < frames && g_RunningFlag; ++f) {
            PlayFrame();
            const int64_t now = Timing_Time();
            intervals.push_back(double(now - previous));
            previous = now;
        }
        cpuPerFrame = (ProcessCpuMicroseconds() - cpuStart) / double(intervals.size());
        const ThreadTimes threadsEnd = ThreadCpuMicroseconds();
        const double n = double(intervals.size());
        threads = {(threadsEnd.frame - threadsStart.frame) / n, (threadsEnd.rasterizer - threadsStart.rasterizer) / n,
                   (threadsEnd.other - threadsStart.other) / n};
        Bench_EndGame();
    }
    if (intervals.size() < 2) {
        state.SkipWithError("the demo ended before its frames were timed");
        return;
    }
    // The first interval runs from before the timed frames began.
    intervals.erase(intervals.begin());
    std::vector<double> sorted = intervals;
    std::sort(sorted.begin(), sorted.end());
    const double median = Percentile(sorted, 0.5), p1 = Percentile(sorted, 0.01), p10 = Percentile(sorted, 0.1),
                 p90 = Percentile(sorted, 0.9), p99 = Percentile(sorted, 0.99);
    state.counters["cpu_ms_per_frame"] = cpuPerFrame / 1000;
    state.counters["median_ms"] = median / 1000;
    state.counters["p10_ms"] = p10 / 1000;
    state.counters["p90_ms"] = p90 / 1000;
    state.counters["frame_thread_ms"] = threads.frame / 1000;
    state.counters["rasterizer_ms"] = threads.rasterizer / 1000;
    printf("demo, %zu frames at speed 60: %.3f ms of process CPU a frame (threads: the frame's %.3f, the "
           "rasterizer's %.3f, others %.3f); frame intervals (ms) median %.3f, p1 %.3f, p10 %.3f, p90 %.3f, p99 %.3f, "
           "longest %.3f\n",
           intervals.size() + 1, cpuPerFrame / 1000, threads.frame / 1000, threads.rasterizer / 1000,
           threads.other / 1000, median / 1000, p1 / 1000, p10 / 1000, p90 / 1000, p99 / 1000, sorted.back() / 1000);
}
BENCHMARK(BM_DemoIdleFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
