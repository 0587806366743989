// The debugger's page of a ds_map (50 entries from a start position, as the
// data-structure request writes it) for maps of 1,000 to 1,000,000 string
// keys: a walk over the whole map for comparison ("walk_ms"), the first
// request of a map ("first_ms"), then requests for its last
// page, its middle page and its first page ("last_us", "middle_us",
// "first_page_us", each the mean of 200), and the last page again after
// each of 200 changes to the map, one key added and one deleted ("changed_us",
// the change included). Beside it, Python skipping to the same page of a
// dict of the same size (itertools.islice over its items).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "Files/Debug/DebugWire.h"
#include "Files/Debug/Debug_Records.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Services.h"
#include "Files/Support/DS_Tables.h"
#include "Platform/MemoryManager.h"
#include "PythonTiming.h"

namespace {

constexpr int kPage = 50, kRequests = 200;

void SetKey(CDS_Map* map, const std::string& name, double number) {
    RValue key, value;
    RValue_InitString(&key, name.c_str());
    RValue_InitReal(&value, number);
    map->Set(&key, &value);
    RValue_Free(&key);
    RValue_Free(&value);
}

void DeleteKey(CDS_Map* map, const std::string& name) {
    RValue key;
    RValue_InitString(&key, name.c_str());
    map->Delete(&key);
    RValue_Free(&key);
}

double Microseconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - since).count();
}

// Mean microseconds of a page request from start (after each change, when given).
template <typename Change>
double PageMicroseconds(int32_t id, int32_t start, Change change) {
    const auto begin = std::chrono::steady_clock::now();
    size_t bytes = 0;
    for (int k = 0; k < kRequests; ++k) {
        change(k);
        DebugWriter w;
        VMDebug_WriteDsPage(w, 1, id, start);
        bytes += w.Size();
    }
    benchmark::DoNotOptimize(bytes);
    return Microseconds(begin) / kRequests;
}

void BM_DebugMapPage(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        CDS_Map* map = MEM_NEW(CDS_Map);
        for (int i = 0; i < n; ++i) SetKey(map, "k" + std::to_string(i), i);
        const int32_t id = DsMap_Publish(map);
        auto none = [](int) {};
        // A walk over the whole map, as a page far into it once cost.
        const auto walk = std::chrono::steady_clock::now();
        int32_t walked = 0;
        for (const DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->Next(e)) ++walked;
        benchmark::DoNotOptimize(walked);
        state.counters["walk_ms"] = Microseconds(walk) / 1000;
        // The same kind of change to a map that has not been paged yet.
        const auto plain = std::chrono::steady_clock::now();
        for (int k = 0; k < kRequests; ++k) {
            SetKey(map, "plain" + std::to_string(k), k);
            DeleteKey(map, "k" + std::to_string(k * 7 + 3));
        }
        state.counters["unpaged_change_us"] = Microseconds(plain) / kRequests;
        const auto first = std::chrono::steady_clock::now();
        DebugWriter w;
        VMDebug_WriteDsPage(w, 1, id, n - kPage);
        state.counters["first_ms"] = Microseconds(first) / 1000;
        state.counters["last_us"] = PageMicroseconds(id, n - kPage, none);
        state.counters["middle_us"] = PageMicroseconds(id, n / 2, none);
        state.counters["first_page_us"] = PageMicroseconds(id, 0, none);
        state.counters["changed_us"] = PageMicroseconds(id, n - kPage, [&](int k) {
            SetKey(map, "new" + std::to_string(k), k);
            DeleteKey(map, "k" + std::to_string(k * 7));
        });
        DsMap_Destroy(id);
    }
    DsTables_FreeAll();
}
BENCHMARK(BM_DebugMapPage)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(
    benchmark::kMillisecond);

// Python: a dict of the same keys, and the last page taken by skipping.
void BM_PythonDictPage(benchmark::State& state) {
    const double seconds = Python_BestSeconds(
        "import itertools\nd = {'k%d' % i: i for i in range(n)}",
        "    for _ in range(10): list(itertools.islice(d.items(), n - 50, n))", long(state.range(0)));
    Python_Report(state, seconds < 0 ? seconds : seconds / 10);
}
BENCHMARK(BM_PythonDictPage)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kMillisecond);

}  // namespace
