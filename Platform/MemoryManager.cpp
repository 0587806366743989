#include "Platform/MemoryManager.h"
#include "Platform/MemoryManagerStats.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "Files/Base/Console.h"
#include "Files/Run/RunnerFlags.h"
#include "Host/Dialogs/Dialogs.h"

namespace {

std::atomic<int64_t> g_bytesInUse{0};
std::atomic<int64_t> g_bytesTotal{0};
std::atomic<int64_t> g_bytesWindow{0};
std::atomic<int64_t> g_blocksInUse{0};
std::atomic<int64_t> g_blocksHandedOut{0};

struct ForeignRange {
    const uint8_t* base;
    size_t size;
};
constexpr int kMaxForeignRanges = 16;
ForeignRange g_foreign[kMaxForeignRanges];
int g_foreignCount = 0;
std::mutex g_foreignLock;

bool InForeignRange(const void* p) {
    std::lock_guard<std::mutex> lock(g_foreignLock);
    auto* b = static_cast<const uint8_t*>(p);
    for (int i = 0; i < g_foreignCount; ++i) {
        if (b >= g_foreign[i].base && b < g_foreign[i].base + g_foreign[i].size) return true;
    }
    return false;
}

MemoryBlockHeader* HeaderOf(const void* p) {
    return reinterpret_cast<MemoryBlockHeader*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(p)) - sizeof(MemoryBlockHeader));
}

void Count(int64_t bytes, int64_t blocks) {
    g_bytesInUse.fetch_add(bytes, std::memory_order_relaxed);
    g_bytesTotal.fetch_add(bytes, std::memory_order_relaxed);
    g_bytesWindow.fetch_add(bytes, std::memory_order_relaxed);
    g_blocksInUse.fetch_add(blocks, std::memory_order_relaxed);
}

// A block whose markers are gone was overwritten or never ours; handing it
// to free() would corrupt the heap further, so stop here instead.
void CheckHeader(const void* p, const char* what) {
    const MemoryBlockHeader* h = HeaderOf(p);
    if (h->marker1 != MemoryManager::kMarker1 || h->marker2 != MemoryManager::kMarker2) {
        MemoryManager::StopOnForeignPointer(what);
    }
}

void NewHandler() { OutOfMemoryHandler(-1); }

// Installed before main so that a failed operator new ends up where a failed
// manager allocation does.
struct InstallHandler {
    InstallHandler() { std::set_new_handler(NewHandler); }
} g_installHandler;

}  // namespace

namespace MemoryManager {

void* Alloc(size_t size, const char*, int, bool clear) {
    if (size == 0) return nullptr;
    if (size > static_cast<size_t>(INT32_MAX) - sizeof(MemoryBlockHeader)) {
        OutOfMemoryHandler(static_cast<int64_t>(size));
    }
    void* raw = clear ? std::calloc(1, size + sizeof(MemoryBlockHeader))
                      : std::malloc(size + sizeof(MemoryBlockHeader));
    if (raw == nullptr) OutOfMemoryHandler(static_cast<int64_t>(size));
    auto* h = static_cast<MemoryBlockHeader*>(raw);
    h->size = static_cast<int32_t>(size);
    h->marker1 = kMarker1;
    h->marker2 = kMarker2;
    h->reserved = 0;
    Count(static_cast<int64_t>(size), 1);
    g_blocksHandedOut.fetch_add(1, std::memory_order_relaxed);
    return h + 1;
}

void Free(void* p) {
    if (p == nullptr || InForeignRange(p)) return;
    CheckHeader(p, "release");
    MemoryBlockHeader* h = HeaderOf(p);
    Count(-static_cast<int64_t>(h->size), -1);
    h->marker1 = 0;  // a second release of the same block is caught above
    h->marker2 = 0;
    std::free(h);
}

void* ReAlloc(void* p, size_t size, const char* file, int line) {
    if (p == nullptr) return size == 0 ? nullptr : Alloc(size, file, line, true);
    if (InForeignRange(p)) StopOnForeignPointer("reallocation");
    CheckHeader(p, "reallocation");
    size_t oldSize = static_cast<size_t>(HeaderOf(p)->size);
    if (size <= oldSize) return p;
    if (size > static_cast<size_t>(INT32_MAX) - sizeof(MemoryBlockHeader)) {
        OutOfMemoryHandler(static_cast<int64_t>(size));
    }
    // Grown in place where the C library can (large blocks move by
    // remapping pages rather than copying them); the new tail reads as zero
    // as a fresh block would.
    g_blocksHandedOut.fetch_add(1, std::memory_order_relaxed);
    void* raw = std::realloc(HeaderOf(p), size + sizeof(MemoryBlockHeader));
    if (raw == nullptr) OutOfMemoryHandler(static_cast<int64_t>(size));
    auto* h = static_cast<MemoryBlockHeader*>(raw);
    h->size = static_cast<int32_t>(size);
    std::memset(reinterpret_cast<uint8_t*>(h + 1) + oldSize, 0, size - oldSize);
    Count(static_cast<int64_t>(size - oldSize), 0);
    return h + 1;
}

void* ReAllocPtr(void** pp, size_t size, const char* file, int line) {
    *pp = ReAlloc(*pp, size, file, line);
    return *pp;
}

void StopOnForeignPointer(const char* what) {
    std::fprintf(stderr, "MemoryManager: %s of a block it did not allocate\n", what);
    std::fflush(stderr);
    std::abort();
}

void* ReAllocGeometric(void* p, size_t size, const char* file, int line) {
    size_t current = BlockSize(p);
    if (size <= current) return p;
    size_t doubled = current * 2;
    size_t limit = static_cast<size_t>(INT32_MAX) - sizeof(MemoryBlockHeader);
    if (doubled > limit) doubled = limit;
    return ReAlloc(p, size > doubled ? size : doubled, file, line);
}

bool IsAllocated(const void* p) { return p != nullptr && !InForeignRange(p); }

void RegisterForeignRange(const void* base, size_t size) {
    std::lock_guard<std::mutex> lock(g_foreignLock);
    if (g_foreignCount < kMaxForeignRanges) {
        g_foreign[g_foreignCount++] = {static_cast<const uint8_t*>(base), size};
    }
}

void UnregisterForeignRange(const void* base) {
    std::lock_guard<std::mutex> lock(g_foreignLock);
    for (int i = 0; i < g_foreignCount; ++i) {
        if (g_foreign[i].base == base) {
            g_foreign[i] = g_foreign[--g_foreignCount];
            return;
        }
    }
}

int64_t BytesInUse() { return g_bytesInUse.load(std::memory_order_relaxed); }
int64_t BlocksInUse() { return g_blocksInUse.load(std::memory_order_relaxed); }
int64_t BlocksHandedOut() { return g_blocksHandedOut.load(std::memory_order_relaxed); }
int64_t BytesInUseTotal() { return g_bytesTotal.load(std::memory_order_relaxed); }
int64_t BytesInUsePeakWindow() { return g_bytesWindow.load(std::memory_order_relaxed); }

void DumpMemory() {
    int64_t bytes = BytesInUse();
    g_OutputConsole.Output("Total memory used = %d(0x%08lx) bytes\n", static_cast<int>(bytes),
                           static_cast<unsigned long>(bytes));
}


}  // namespace MemoryManager

void OutOfMemoryHandler(int64_t size) {
    if (!g_Headless) Dialogs_ShowFatalMessage("Out of Memory!", "Fatal Memory Error");
    std::printf("Out of Memory allocating %lld bytes\n", static_cast<long long>(size));
    std::fflush(stdout);
    std::_Exit(-1);
}
