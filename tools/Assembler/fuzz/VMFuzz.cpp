// libFuzzer target: load, verify and run random code records. Every input is
// outside input to the interpreter: it must end with a result or an error,
// never with a crash, a leak of memory-manager blocks or a read out of
// bounds.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMHandlers.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/javascript/JSThrow.h"
#include "Platform/MemoryManager.h"
#include "tools/Assembler/fuzz/VMFuzzInput.h"
#include "tools/SaveFuzz/BlocksOutsidePools.h"

namespace {

const char* const kStrings[] = {"a", "bc", "", "12", "true"};
int32_t StringCount() { return 5; }
const char* StringText(int32_t index) { return index >= 0 && index < 5 ? kStrings[index] : nullptr; }

// Loops end after this many pumps (4096 branches each), or sooner when they
// have made a lot of data (arrays grow to whatever index the code writes).
// Both caps are low because the sanitizers' allocator keeps what a run
// freed: strings grown one size after another leave a cached region per
// size, so 16 pumps and 128 MB reached 1.5 GB and 10 s on one input; at 4
// and 32 MB that input takes 0.3 GB and 2 s, under the 1 GB that .ci/fuzz
// allows the target.
//
// The pump is let in every 64 branches rather than every 4096 (the branch
// counter is moved on at each): one turn of a loop can be long (an element
// set that copies a shared array of megabytes), and 4096 such turns before
// the first look took a minute on one input.
constexpr uint32_t kBranchesPerPump = 64;
constexpr int kPumpsPerRun = 4 * 4096 / kBranchesPerPump;
constexpr int64_t kBytesPerRun = 32LL * 1024 * 1024;
// And a run chain ends after a second: copies of a shared array that stays
// under the byte cap can still take that long in a few turns.
constexpr auto kTimePerRun = std::chrono::seconds(1);
std::chrono::steady_clock::time_point s_runStart;
int s_pumps = 0;
void PumpAfterFewBranches() { g_VMBranchCount |= 0xFFFu & ~(kBranchesPerPump - 1); }
// Past the budget every run of the chain ends, not only the one that let
// the pump in: runs nested through script_execute that branch too little to
// pump themselves would otherwise go on starting new ones (a tree of them
// grows exponentially).
void StopLongRuns() {
    PumpAfterFewBranches();
    if (++s_pumps <= kPumpsPerRun && MemoryManager::BytesInUse() <= kBytesPerRun &&
        std::chrono::steady_clock::now() - s_runStart < kTimePerRun)
        return;
    VM_Error(g_VMCurrentContext, "run too long");
    for (VMExecContext* c = g_VMCurrentContext ? g_VMCurrentContext->outer : nullptr; c; c = c->outer) VM_AbortRun(c);
}

CCode* MakeCode(const VMFuzzRecord& record) {
    CCode* code = MEM_NEW(CCode, -1, false);
    code->name = "fuzz";
    code->bytecode = MEM_NEW(VMBuffer);
    code->bytecode->ownsData = true;
    code->bytecode->size = static_cast<int32_t>(record.length);
    code->bytecode->locals = 4;
    code->localsCount = 4;
    if (record.length) {
        code->bytecode->data = static_cast<uint8_t*>(MEM_ALLOC(record.length));
        memcpy(code->bytecode->data, record.bytes, record.length);
    }
    return code;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_Headless = true;
    g_ErrorsNonFatal = true;  // errors end the run instead of the process
    g_VMStackLimit = 1024 * 1024;
    Function_RegisterVMBuiltins();
    BuiltinVariable_RegisterArguments();
    VMStringSource strings = {StringCount, StringText};
    VM_SetStringSource(&strings);
    // The interpreter keeps one shared record per string constant from its
    // first push on; made here, they are not counted as a run's leftovers.
    for (int32_t i = 0; i < StringCount(); ++i) RefString_Release(VM_StringRecord(i));
    VM_SetMessagePump(StopLongRuns);
    VM_Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<VMFuzzRecord> records = VMFuzz_Split(data, size);
    if (records.empty()) return 0;
    CollectScriptObjects();
    const int64_t blocks = BlocksInUseOutsidePools();
    const int64_t elementArrays = g_ArrayElementArrays;
    CCode* main = MakeCode(records[0]);
    for (size_t i = 1; i < records.size(); ++i) Script_Add("script", MakeCode(records[i]));
    s_pumps = 0;
    s_runStart = std::chrono::steady_clock::now();
    PumpAfterFewBranches();
    RValue result;
    RValue_InitReal(&result, 0.0);
    Code_Execute(main, nullptr, nullptr, &result, 0);
    RValue_Free(&result);
    // A run that ended normally must release everything it made; one that
    // ended in an error may leave its aborted frames' entries behind, and
    // one that stored an array into an array may have made one hold itself
    // (as a[i] = a does), which no count frees.
    bool clean = !g_ErrorOccurred && !g_JSException.pending && g_ArrayElementArrays == elementArrays;
    MEM_DELETE(main);
    Script_FreeAll();
    JS_ClearException();
    g_ErrorOccurred = false;
    g_ErrorTerminating = false;
    g_LastError = RefString_ReleaseOrNull(g_LastError);
    CollectScriptObjects();
    if (clean && BlocksInUseOutsidePools() != blocks) abort();
    return 0;
}
