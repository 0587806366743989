// libFuzzer target over the debugger's request reader: arbitrary bytes as
// one request (its length word set to the bytes given, so that the
// commands' own readers are reached). Nothing may crash, read out of
// bounds or leak a block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Files/Code/VM.h"
#include "Files/Debug/DebugWire.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/Debug_Watch.h"
#include "Platform/MemoryManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> request(data, data + size);
    if (request.size() >= 12)
        for (int b = 0; b < 4; ++b) request[8 + size_t(b)] = uint8_t(request.size() >> (8 * b));
    const int64_t blocks = MemoryManager::BlocksInUse();
    {
        DebugWriter reply;
        Debug_HandleRequest(request.data(), int64_t(request.size()), reply);
    }
    Debug_TakeOutput();
    // Kept for the run on purpose: the stand-in self of watches and the
    // interpreter's pools of stack blocks and locals.
    Debug_FreeWatchScratch();
    VM_ReleasePools();
    if (MemoryManager::BlocksInUse() != blocks) __builtin_trap();
    return 0;
}
