// A script that calls itself without end, run until it reaches the
// call-depth limit and the run ends with "Stack overflow": the time a
// runaway recursion takes to be stopped. Also a recursion of fixed depth,
// whose time per call shows that growing the stack stays linear in the
// depth.
#include <benchmark/benchmark.h>

#include <string>

#include "Files/Base/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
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
    // The report is counted, not ended on: the run unwinds and the next
    // iteration starts.
    ScriptError_SetExitHook([](int) {});
}

// down(n) calls down(n - 1) until n is 0; with a negative n it never stops.
const char* kProgram = R"(
.script down
    push.v builtin.argument0
    push.e 0
    set.i.v eq
    bf deeper
    push.e 0
    conv.i.v
    ret.v
deeper:
    push.v builtin.argument0
    push.e 1
    sub.i.v
    call.i down 1
    ret.v
.code main
    push.v builtin.argument0
    call.i down 1
    ret.v
)";

void Recurse(benchmark::State& state, double depth) {
    RegisterOnce();
    std::string error;
    AsmModule* module = Asm_LoadText(kProgram, &error);
    if (!module) {
        state.SkipWithError(error.c_str());
        return;
    }
    CCode* main = module->Find("main");
    for (auto _ : state) {
        RValue argument, result;
        RValue_InitReal(&argument, depth);
        RValue_InitReal(&result, 0.0);
        g_ErrorTerminating = false;
        VM_ExecuteCode(main, nullptr, nullptr, &result, nullptr, 1, &argument, 0, nullptr);
        RValue_Free(&argument);
        RValue_Free(&result);
    }
    state.counters["overflowed"] = g_ErrorTerminating ? 1 : 0;
    g_ErrorTerminating = false;
    delete module;
}

void BM_RecursionToTheDepthLimit(benchmark::State& state) { Recurse(state, -1); }
void BM_RecursionOfDepth(benchmark::State& state) { Recurse(state, double(state.range(0))); }

BENCHMARK(BM_RecursionToTheDepthLimit)->Unit(benchmark::kSecond)->Iterations(1);
// Depths within the call-depth limit.
BENCHMARK(BM_RecursionOfDepth)->Arg(10000)->Arg(40000)->Arg(90000)->Unit(benchmark::kMillisecond);

}  // namespace
