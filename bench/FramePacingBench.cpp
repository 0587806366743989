// Frame pacing: 300 frames of a room at speed 60 through the real frame
// loop (no display), with the interval between the starts of successive
// frames reported as its median and spread. The target is 16667 us. Beside
// the pacing, the process's CPU time per frame: an idle frame that waits
// out its time asleep costs little of it.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Files/Room/Room.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/FrameLoop.h"
#include "Files/Run/Relaunch.h"
#include "Files/Run/RunState.h"
#include "Linux/Timing.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int kFrames = 300;

double CpuMicroseconds() {
    struct timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

void BM_FramePacingAtSpeed60(benchmark::State& state) {
    Timing_Init();
    CRoom* room = MEM_NEW(CRoom);
    room->speed = 60;
    Room_SetCurrent(room);
    Run_InitEventDefaults();
    std::vector<double> intervals;
    double cpu = 0;
    for (auto _ : state) {
        intervals.clear();
        g_RunningFlag = 1;
        Run_EnterMainLoop();
        int64_t previous = Timing_Time();
        const double cpuStart = CpuMicroseconds();
        for (int f = 0; f < kFrames; ++f) {
            Run_Frame();
            int64_t now = Timing_Time();
            intervals.push_back(double(now - previous));
            previous = now;
        }
        cpu = CpuMicroseconds() - cpuStart;
    }
    g_RunningFlag = 0;
    Room_SetCurrent(nullptr);
    room->Clear();
    MEM_DELETE(room);
    // The first interval runs from before the loop started.
    intervals.erase(intervals.begin());
    std::vector<double> sorted = intervals;
    std::sort(sorted.begin(), sorted.end());
    double mean = 0;
    for (double v : intervals) mean += v;
    mean /= double(intervals.size());
    double variance = 0;
    for (double v : intervals) variance += (v - mean) * (v - mean);
    state.counters["median_us"] = sorted[sorted.size() / 2];
    state.counters["stddev_us"] = std::sqrt(variance / double(intervals.size()));
    state.counters["p10_us"] = sorted[sorted.size() / 10];
    state.counters["p90_us"] = sorted[sorted.size() * 9 / 10];
    state.counters["cpu_us_per_frame"] = cpu / kFrames;
}
BENCHMARK(BM_FramePacingAtSpeed60)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
