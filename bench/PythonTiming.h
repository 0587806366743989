// Python beside a benchmark, in the same run: the best of five runs of a
// snippet inside one python3, the set-up excluded, in seconds; -1 when
// python3 is missing or the snippet fails.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <unistd.h>

// setup runs once; the timed body may read what it made and the number n.
inline double Python_BestSeconds(const std::string& setup, const std::string& body, long n) {
    const std::string program = "import time\nn = " + std::to_string(n) + "\n" + setup +
                                "\ndef run():\n" + body +
                                "\nbest = 1e9\nfor _ in range(5):\n    t = time.perf_counter(); run()\n"
                                "    best = min(best, time.perf_counter() - t)\nprint(best)\n";
    const std::string path = "/tmp/python_timing_" + std::to_string(::getpid()) + ".py";
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return -1;
    std::fputs(program.c_str(), f);
    std::fclose(f);
    double seconds = -1;
    if (FILE* pipe = popen(("python3 " + path + " 2>/dev/null").c_str(), "r")) {
        if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
        pclose(pipe);
    }
    std::remove(path.c_str());
    return seconds;
}

// Reports Python's seconds as the benchmark's own (manual) time.
inline void Python_Report(benchmark::State& state, double seconds) {
    if (seconds < 0) {
        state.SkipWithError("python3 unavailable");
        return;
    }
    for (auto _ : state) state.SetIterationTime(seconds);
}
