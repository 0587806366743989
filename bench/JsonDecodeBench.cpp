// json_decode of a leaderboard answer, {"scores": [{"name": "ANA0", "score":
// 100000}, ...]}, with 1,000, 4,000 and 40,000 objects (147 KB and 1.5 MB
// for the last two):
// the text parsed into nested maps and lists and the result destroyed, as a
// game does with each answer. Beside it, Python's json.loads of the same
// text in the same run (best of five inside one python3, the parse and the
// release of the result), what the decoded maps hold and how far the
// process grew. Then 100,000 string keys inserted into
// one map and each looked up.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Files/Code/RValue.h"
#include "Files/IO/JsonToMap.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Services.h"
#include "Files/Support/DS_Tables.h"
#include "Platform/MemoryManager.h"
#include "PythonTiming.h"

namespace {

std::string ScoresBody(int objects) {
    std::string text = "{\"scores\": [";
    for (int i = 0; i < objects; ++i) {
        if (i > 0) text += ", ";
        text += "{\"name\": \"ANA" + std::to_string(i) + "\", \"score\": " + std::to_string(100000 - i) + "}";
    }
    return text + "]}";
}

// A size line of /proc/self/status (VmRSS, VmHWM), in MB.
double StatusMegabytes(const char* field) {
    double kb = 0;
    if (FILE* f = fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t n = strlen(field);
        while (fgets(line, sizeof line, f) != nullptr) {
            if (strncmp(line, field, n) == 0) kb = atof(line + n);
        }
        fclose(f);
    }
    return kb / 1024.0;
}

// Lets the kernel's peak resident size start again from the current size.
void ResetPeakResident() {
    if (FILE* f = fopen("/proc/self/clear_refs", "w")) {
        fputs("5", f);
        fclose(f);
    }
}

// As json_decode does it.
int32_t Decode(const std::string& text) { return Json_DecodeText(text.c_str(), text.size()); }

void BM_JsonDecodeAndDestroy(benchmark::State& state) {
    const std::string text = ScoresBody(static_cast<int>(state.range(0)));
    // The process's growth is taken on the first decode of each size only:
    // later ones reuse what the allocator kept.
    static std::set<int64_t> measured;
    static std::map<int64_t, double> growth;
    double held = 0;
    for (auto _ : state) {
        const bool first = measured.insert(state.range(0)).second;
        if (first) ResetPeakResident();
        const double before = StatusMegabytes("VmRSS:");
        const int64_t inUse = MemoryManager::BytesInUse();
        int32_t map = Decode(text);
        held = double(MemoryManager::BytesInUse() - inUse) / (1024.0 * 1024.0);
        DsMap_Destroy(map);
        if (first) growth[state.range(0)] = StatusMegabytes("VmHWM:") - before;
    }
    state.counters["bytes"] = double(text.size());
    // What the decoded result holds by the memory manager's count, and how
    // far the process's resident size rose above where it stood (the peak,
    // the parse's own tree included) on the first decode.
    state.counters["held_MB"] = held;
    state.counters["peak_growth_MB"] = growth[state.range(0)];
}
BENCHMARK(BM_JsonDecodeAndDestroy)->Arg(1000)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Python's time for the same text, reported as this benchmark's own time.
void BM_PythonJsonLoads(benchmark::State& state) {
    const std::string text = ScoresBody(static_cast<int>(state.range(0)));
    char path[] = "/tmp/json_bench_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size())) {
        state.SkipWithError("cannot write the body");
        return;
    }
    close(fd);
    const double seconds = Python_BestSeconds("import json\ntext = open('" + std::string(path) + "').read()",
                                              "    v = json.loads(text); del v", 0);
    unlink(path);
    Python_Report(state, seconds);
}
BENCHMARK(BM_PythonJsonLoads)->Arg(1000)->Arg(4000)->Arg(40000)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kMillisecond);

// 100,000 distinct string keys added to one default map, then each found.
void BM_DsMapHundredThousandStringKeys(benchmark::State& state) {
    constexpr int kKeys = 100000;
    std::vector<RValue> names(kKeys);
    for (int i = 0; i < kKeys; ++i) RValue_InitString(&names[i], ("player_" + std::to_string(i)).c_str());
    RValue value;
    RValue_InitReal(&value, 0);
    for (auto _ : state) {
        CDS_Map map;
        for (int i = 0; i < kKeys; ++i) {
            value.val.real = i;
            map.Add(&names[i], &value);
        }
        double sum = 0;
        for (int i = 0; i < kKeys; ++i) sum += map.Find(&names[i])->value.val.real;
        benchmark::DoNotOptimize(sum);
    }
    for (RValue& n : names) RValue_Free(&n);
    state.SetItemsProcessed(state.iterations() * 2 * kKeys);
}
BENCHMARK(BM_DsMapHundredThousandStringKeys)->Unit(benchmark::kMillisecond);

}  // namespace
