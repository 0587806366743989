// 10^6 map sets and gets, and 10^6 list appends and reads, beside the same
// work on std::unordered_map and std::vector. The map keeps its
// fixed 4,096 buckets, so its chains grow with the number of distinct keys:
// the argument is that number.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "Files/Code/RValue.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"

namespace {

// Passes of each write loop and each read loop. It must not be below the key count, or the read
// loops would look up keys that were never set.
constexpr int kOperations = 1000000;

void BM_DsMapSetGet(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Made inside the timed loop, so each iteration starts from an empty map and also pays for
        // tearing it down.
        CDS_Map map;
        RValue key, value;
        RValue_InitReal(&key, 0);
        RValue_InitReal(&value, 0);
        for (int i = 0; i < kOperations; ++i) {
            // Keys cycle through 0 to keys - 1: with 1,000 keys, i = 1,234 sets key 234 again, and
            // its last write is at i = 999,234. With 1,000,000 keys each is set once.
            key.val.real = i % keys;
            value.val.real = i;
            map.Set(&key, &value);
        }
        double sum = 0;
        for (int i = 0; i < kOperations; ++i) {
            key.val.real = i % keys;
            // The result is used without a null check because the loop above has set every key
            // looked up here.
            sum += map.Find(&key)->value.val.real;
        }
        // Makes the sum count as used, so the compiler cannot drop the reads.
        benchmark::DoNotOptimize(sum);
    }
    // One set and one get per pass make 2,000,000 items an iteration.
    state.SetItemsProcessed(state.iterations() * 2 * kOperations);
}
// Over 4,096 buckets, 1,000 keys average about 0.24 a chain and 1,000,000 about 244.
BENCHMARK(BM_DsMapSetGet)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_StdUnorderedMapSetGet(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::unordered_map<double, double> map;
        // The int keys convert to double, matching the real keys of the ds_map run.
        for (int i = 0; i < kOperations; ++i) map[i % keys] = i;
        double sum = 0;
        for (int i = 0; i < kOperations; ++i) sum += map.find(i % keys)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kOperations);
}
BENCHMARK(BM_StdUnorderedMapSetGet)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// String keys, as most game maps have them.
void BM_DsMapStringSetGet(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    std::vector<RValue> names(keys);
    // Built before the timed loop, so that making the strings is not measured.
    for (int i = 0; i < keys; ++i) RValue_InitString(&names[i], ("key" + std::to_string(i)).c_str());
    for (auto _ : state) {
        CDS_Map map;
        RValue value;
        RValue_InitReal(&value, 0);
        for (int i = 0; i < kOperations; ++i) {
            value.val.real = i;
            map.Set(&names[i % keys], &value);
        }
        double sum = 0;
        for (int i = 0; i < kOperations; ++i) sum += map.Find(&names[i % keys])->value.val.real;
        benchmark::DoNotOptimize(sum);
    }
    // Freed only after the last iteration, since each one uses the same keys again.
    for (RValue& n : names) RValue_Free(&n);
    state.SetItemsProcessed(state.iterations() * 2 * kOperations);
}
BENCHMARK(BM_DsMapStringSetGet)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_StdUnorderedMapStringSetGet(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    std::vector<std::string> names(keys);
    for (int i = 0; i < keys; ++i) names[i] = "key" + std::to_string(i);
    for (auto _ : state) {
        std::unordered_map<std::string, double> map;
        // The first pass over the names inserts; later passes find the key and overwrite its
        // number.
        for (int i = 0; i < kOperations; ++i) map[names[i % keys]] = i;
        double sum = 0;
        for (int i = 0; i < kOperations; ++i) sum += map.find(names[i % keys])->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kOperations);
}
BENCHMARK(BM_StdUnorderedMapStringSetGet)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_DsListAddRead(benchmark::State& state) {
    for (auto _ : state) {
        CDS_List list;
        RValue value;
        RValue_InitReal(&value, 0);
        for (int i = 0; i < kOperations; ++i) {
            value.val.real = i;
            list.Add(&value);
        }
        double sum = 0;
        // Reads in index order. The sum is 499,999,500,000, which a double holds exactly.
        for (int i = 0; i < kOperations; ++i) sum += list.GetValue(i)->val.real;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kOperations);
}
BENCHMARK(BM_DsListAddRead)->Unit(benchmark::kMillisecond);

void BM_StdVectorAddRead(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<double> list;
        // Nothing is reserved, so the vector's regrowth is part of the time.
        for (int i = 0; i < kOperations; ++i) list.push_back(i);
        double sum = 0;
        for (int i = 0; i < kOperations; ++i) sum += list[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kOperations);
}
BENCHMARK(BM_StdVectorAddRead)->Unit(benchmark::kMillisecond);

}  // namespace
