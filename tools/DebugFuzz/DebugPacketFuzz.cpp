// libFuzzer target over the debugger's request reader: arbitrary bytes as
// one request (its length word set to the bytes given, so that the
// commands' own readers are reached). Nothing may crash, read out of
// bounds or leak a block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Debug/DebugWire.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/Debug_Watch.h"
#include "Files/javascript/JSThrow.h"
#include "Files/Run/RunnerFlags.h"
#include "Platform/MemoryManager.h"
#include "tools/SaveFuzz/BlocksOutsidePools.h"

namespace {
// The first error a watch throws names its properties ("name", "message")
// in the run-time name table, which keeps them for the run: made once here
// so that no input is charged for them.
void NameErrorProperties() {
    static bool named = false;
    if (named) return;
    named = true;
    const bool nonFatal = g_ErrorsNonFatal;
    g_ErrorsNonFatal = true;
    JS_ThrowTypeError("");
    g_ErrorsNonFatal = nonFatal;
    g_ErrorOccurred = false;
    JS_ClearException();
    CollectScriptObjects();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Requests the reader refuses are logged; a headless run keeps the
    // consoles off the standard streams, as fuzzing needs millions of them.
    g_Headless = true;
    std::vector<uint8_t> request(data, data + size);
    if (request.size() >= 12)
        for (int b = 0; b < 4; ++b) request[8 + size_t(b)] = uint8_t(request.size() >> (8 * b));
    NameErrorProperties();
    CollectScriptObjects();
    const int64_t blocks = BlocksInUseOutsidePools();
    bool watchFailed = false;
    bool handled = false;
    {
        DebugWriter reply;
        handled = Debug_HandleRequest(request.data(), int64_t(request.size()), reply);
        static const std::string kUnable = "Unable to evaluate";
        const std::vector<uint8_t>& bytes = reply.Bytes();
        watchFailed = std::search(bytes.begin(), bytes.end(), kUnable.begin(), kUnable.end()) != bytes.end();
    }
    Debug_TakeOutput();
    // Kept for the run on purpose: the stand-in self of watches, and the
    // pools (emptied by the count) of stack blocks, locals and variable nodes.
    // A watch that ran made the stand-in (no game code is running here), so
    // its release tells whether one did.
    const int64_t withScratch = MemoryManager::BlocksInUse();
    Debug_FreeWatchScratch();
    const bool watchRan = MemoryManager::BlocksInUse() < withScratch;
    CollectScriptObjects();
    // A watch that failed ended its run as a fatal error ends one: the
    // entries on its stack where it stopped stay unreleased (their types
    // are not known mid-instruction), so only other requests must give
    // back every block. A request refused after its watches ran loses their
    // answers with the rest of the reply: whether one failed is not known.
    const bool failureUnknown = watchRan && !handled;
    if (!watchFailed && !failureUnknown && BlocksInUseOutsidePools() != blocks) __builtin_trap();
    return 0;
}
