// The interpreter on four whole programs (bench/vm/*.asm): a summing loop,
// recursive fib through script calls, an array fill and sum, and string
// building, each written twice: in the fast local forms (NAME.asm) and in
// the general forms (NAME_general.asm: push.v local.x, constants pushed and
// compared as doubles). bench/vm/*.lua are the same algorithms as idiomatic
// Lua, for lua5.4 (bench/vm/compare-lua.sh times all three side by side).
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Files/Code/Function.h"
#include "Files/Code/VM.h"
#include "Files/Variable/BuiltinVariable.h"
#include "tools/Assembler/Assembler.h"

namespace {

void RegisterOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    Function_RegisterVMBuiltins();
    BuiltinVariable_RegisterArguments();
    VM_Init();
}

void RunProgram(benchmark::State& state, const char* name) {
    RegisterOnce();
    std::ifstream file(std::string(RUNNER_SOURCE_DIR) + "/bench/vm/" + name + ".asm");
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    AsmModule* module = Asm_LoadText(text.str(), &error);
    if (!module) {
        state.SkipWithError(error.c_str());
        return;
    }
    CCode* main = module->Find("main");
    for (auto _ : state) {
        RValue result;
        RValue_InitReal(&result, 0.0);
        Code_Execute(main, nullptr, nullptr, &result, 0);
        benchmark::DoNotOptimize(result.val.v64);
        RValue_Free(&result);
    }
    delete module;
}

void BM_SumLoop(benchmark::State& state) { RunProgram(state, "sum"); }
void BM_SumLoopGeneral(benchmark::State& state) { RunProgram(state, "sum_general"); }
void BM_RecursiveFib(benchmark::State& state) { RunProgram(state, "fib"); }
void BM_RecursiveFibGeneral(benchmark::State& state) { RunProgram(state, "fib_general"); }
void BM_ArrayFillAndSum(benchmark::State& state) { RunProgram(state, "array"); }
void BM_ArrayFillAndSumGeneral(benchmark::State& state) { RunProgram(state, "array_general"); }
void BM_StringConcatenation(benchmark::State& state) { RunProgram(state, "concat"); }
void BM_StringConcatenationGeneral(benchmark::State& state) { RunProgram(state, "concat_general"); }

BENCHMARK(BM_SumLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumLoopGeneral)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecursiveFib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecursiveFibGeneral)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayFillAndSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayFillAndSumGeneral)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringConcatenation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringConcatenationGeneral)->Unit(benchmark::kMillisecond);

}  // namespace
