// ini_open of a file beside the package holding one section of n keys, or
// n sections of one key each (n = 5,000, 20,000, 100,000 and 200,000; the
// "bytes" counter gives the file's size): the file read and parsed as the
// builtin does it. Then the same files opened, every key read back by
// name, and the ini freed, as a game reading its settings or level data
// does. Each size warms up for a second first: the first open of a size
// pays for the fresh pages the heap takes from the system, which on a
// virtual machine costs more than the parse.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Files/IO/IniFile.h"
#include "Files/IO/SaveArea.h"
#include "Linux/FileSystem.h"
#include "Platform/MemoryManager.h"

namespace {

enum Shape { kKeysInOneSection, kSectionsOfOneKey };

std::string Name(const char* stem, int64_t i) { return stem + std::to_string(i); }

std::string IniText(Shape shape, int64_t n) {
    std::string text;
    if (shape == kKeysInOneSection) {
        text = "[settings]\n";
        for (int64_t i = 0; i < n; ++i) text += Name("key", i) + "=value" + std::to_string(i) + "\n";
    } else {
        for (int64_t i = 0; i < n; ++i) text += "[" + Name("section", i) + "]\nkey=value" + std::to_string(i) + "\n";
    }
    return text;
}

// A package folder of its own in /tmp holding the file, and an empty save
// area beside it (the reader looks there first).
class IniFolder {
public:
    IniFolder() {
        char pattern[] = "/tmp/ini_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        m_Directory = pattern;
        SaveArea_SetDirectories(m_Directory.c_str(), (m_Directory + "/save").c_str(), m_Directory.c_str());
    }
    ~IniFolder() {
        SaveArea_Reset();
        Directory_DeleteTree(m_Directory.c_str());
    }
    void Write(const char* name, const std::string& text) const {
        FILE* f = std::fopen((m_Directory + "/" + name).c_str(), "wb");
        if (f == nullptr) std::abort();
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }

private:
    std::string m_Directory;
};

CIniFile* Open(const char* name) {
    CIniFile* ini = MEM_NEW(CIniFile, name, false);
    ini->Load();
    return ini;
}

void BM_IniOpen(benchmark::State& state, Shape shape) {
    const int64_t n = state.range(0);
    IniFolder folder;
    const std::string text = IniText(shape, n);
    folder.Write("big.ini", text);
    for (auto _ : state) {
        CIniFile* ini = Open("big.ini");
        benchmark::DoNotOptimize(ini);
        state.PauseTiming();
        MEM_DELETE(ini);
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(text.size());
}

void BM_IniOpenAndReadEveryKey(benchmark::State& state, Shape shape) {
    const int64_t n = state.range(0);
    IniFolder folder;
    folder.Write("big.ini", IniText(shape, n));
    const bool oneSection = shape == kKeysInOneSection;
    for (auto _ : state) {
        CIniFile* ini = Open("big.ini");
        int64_t found = 0;
        for (int64_t i = 0; i < n; ++i) {
            const std::string section = oneSection ? "settings" : Name("section", i);
            const std::string key = oneSection ? Name("key", i) : "key";
            found += ini->ReadString(section.c_str(), key.c_str(), nullptr) != nullptr;
        }
        if (found != n) state.SkipWithError("a key was not found");
        MEM_DELETE(ini);
    }
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(5000)->Arg(20000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1);
}

BENCHMARK_CAPTURE(BM_IniOpen, keys_in_one_section, kKeysInOneSection)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_IniOpen, sections_of_one_key, kSectionsOfOneKey)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_IniOpenAndReadEveryKey, keys_in_one_section, kKeysInOneSection)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_IniOpenAndReadEveryKey, sections_of_one_key, kSectionsOfOneKey)->Apply(Sizes);

}  // namespace
