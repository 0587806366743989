// The time a peer program (python3, lua5.4) takes for the work a benchmark
// compares against: the command prints its own time for the work in
// seconds, which becomes the benchmark's time (UseManualTime).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

inline void Bench_PeerTime(benchmark::State& state, const std::string& command) {
    double seconds = -1;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        if (fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
        pclose(pipe);
    }
    if (seconds < 0) {
        state.SkipWithError("the peer program is not installed");
        return;
    }
    for (auto _ : state) state.SetIterationTime(seconds);
}
