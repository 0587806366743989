// Loading a 50 MB package written by the package writer, beside reading the
// same file: the loader reads the file once into one block and patches it in
// place, so the two should differ by little more than the walk over the code
// chains. "held_beyond_file" is what the loader keeps besides the file's block.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "Files/Run/RunnerFlags.h"
#include "Files/Runner/GamePackage.h"
#include "Files/Runner/PackageNames.h"
#include "Files/Runner/RunnerForm.h"
#include "Platform/MemoryManager.h"
#include "tools/PackageWriter/PackageWriter.h"

namespace {

using namespace packagewriter;

bool AnyFunction(const char*, int32_t* id) {
    *id = 1;
    return true;
}

void Put(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// 2000 code entries of 25 KB: variable uses, calls and arithmetic.
const std::string& BigPackage() {
    static std::string path;
    if (!path.empty()) return path;
    PackageDesc d;
    d.header.version = 16;
    d.options.present = true;
    const int kEntries = 2000, kGroups = 800;
    for (int e = 0; e < kEntries; ++e) {
        CodeDesc c;
        c.name = "gml_Script_s" + std::to_string(e);
        for (int g = 0; g < kGroups; ++g) {
            // push.v self.vN; push.v global.gN; add; pop.v self.vN; call f(1); popz; push.d 1.0
            std::string v = "v" + std::to_string((e + g) % 50), gl = "g" + std::to_string(g % 20);
            c.refs.push_back({CodeRef::Variable, uint32_t(c.bytes.size()), v, -1, 0xA0000000});
            Put(c.bytes, 0xC0050000); Put(c.bytes, 0);
            c.refs.push_back({CodeRef::Variable, uint32_t(c.bytes.size()), gl, -5, 0xA0000000});
            Put(c.bytes, 0xC0050000); Put(c.bytes, 0);
            Put(c.bytes, 0x0C550000);
            c.refs.push_back({CodeRef::Variable, uint32_t(c.bytes.size()), v, -1, 0xA0000000});
            Put(c.bytes, 0x45050000); Put(c.bytes, 0);
            c.refs.push_back({CodeRef::Function, uint32_t(c.bytes.size()), "f" + std::to_string(g % 10), -1, 0});
            Put(c.bytes, 0xD9020001); Put(c.bytes, 0);
            Put(c.bytes, 0x9E000000);
        }
        Put(c.bytes, 0x9C000000);
        d.code.push_back(std::move(c));
        d.scripts.push_back({"s" + std::to_string(e), d.code.back().name});
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!WritePackage(d, bytes, error)) {
        std::fprintf(stderr, "writing the package failed: %s\n", error.c_str());
        std::abort();
    }
    path = "/tmp/runner-bench-package-" + std::to_string(getpid()) + ".win";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
    return path;
}

void BM_ReadFile(benchmark::State& state) {
    const std::string& path = BigPackage();
    uint64_t size = 0;
    for (auto _ : state) {
        uint8_t* data = nullptr;
        char error[256];
        if (!GamePackage_ReadFile(path.c_str(), &data, &size, error, sizeof error)) state.SkipWithError(error);
        benchmark::DoNotOptimize(data);
        MEM_FREE(data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond);

void BM_LoadPackage(benchmark::State& state) {
    const std::string& path = BigPackage();
    g_Headless = true;
    PackageNameBinding binding = Package_NameBinding();
    binding.functionId = AnyFunction;
    Package_SetNameBinding(&binding);
    int64_t held = 0, size = 0;
    for (auto _ : state) {
        int64_t before = MemoryManager::BytesInUse();
        if (!Runner_LoadPackage(path.c_str())) state.SkipWithError(Loader_Error());
        size = int64_t(g_GameData.size);
        held = MemoryManager::BytesInUse() - before - size;
        Game_FreeData();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    state.counters["held_beyond_file"] = double(held);
    Package_SetNameBinding(nullptr);
}
BENCHMARK(BM_LoadPackage)->Unit(benchmark::kMillisecond);

}  // namespace
