#include "Platform/MemoryManager.h"
#include "Platform/MemoryManagerGrow.h"
#include "Platform/MemoryManagerStats.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "Files/Base/Console.h"
#include "Files/Run/RunnerFlags.h"
#include "Host/Dialogs/Dialogs.h"

namespace {

// The counts are kept per thread, each written only by its own thread with
// plain loads and stores, and summed when read: an allocation costs no
// atomic read-modify-write and no lock. A thread that ends hands its counts
// to the retired totals; one that still frees after its end (in another
// thread-local's destructor, or the main thread's static destructors)
// counts straight into the retired totals.
struct ThreadCounts {
    std::atomic<int64_t> bytes{0};
    std::atomic<int64_t> blocks{0};
    std::atomic<int64_t> handedOut{0};
    ThreadCounts* next = nullptr;
    ThreadCounts* prev = nullptr;
};

std::mutex g_countsLock;  // the list of live threads' counts and the retired totals
ThreadCounts* g_liveCounts = nullptr;
std::atomic<int64_t> g_retiredBytes{0};
std::atomic<int64_t> g_retiredBlocks{0};
std::atomic<int64_t> g_retiredHandedOut{0};

enum class CountsState : uint8_t { Unregistered, Live, Ended };
thread_local constinit ThreadCounts t_counts;
thread_local constinit CountsState t_countsState = CountsState::Unregistered;

void Retire(ThreadCounts& c) {
    g_retiredBytes.fetch_add(c.bytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
    g_retiredBlocks.fetch_add(c.blocks.load(std::memory_order_relaxed), std::memory_order_relaxed);
    g_retiredHandedOut.fetch_add(c.handedOut.load(std::memory_order_relaxed), std::memory_order_relaxed);
    c.bytes.store(0, std::memory_order_relaxed);
    c.blocks.store(0, std::memory_order_relaxed);
    c.handedOut.store(0, std::memory_order_relaxed);
}

// Constructed on a thread's first allocation; its destructor runs when the
// thread ends.
struct ThreadCountsOwner {
    ThreadCountsOwner() {
        std::lock_guard<std::mutex> lock(g_countsLock);
        t_counts.next = g_liveCounts;
        if (g_liveCounts) g_liveCounts->prev = &t_counts;
        g_liveCounts = &t_counts;
        t_countsState = CountsState::Live;
    }
    ~ThreadCountsOwner() {
        std::lock_guard<std::mutex> lock(g_countsLock);
        Retire(t_counts);
        if (t_counts.prev) t_counts.prev->next = t_counts.next;
        else g_liveCounts = t_counts.next;
        if (t_counts.next) t_counts.next->prev = t_counts.prev;
        t_countsState = CountsState::Ended;
    }
};

void AddTo(std::atomic<int64_t>& counter, int64_t delta) {
    counter.store(counter.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

void Count(int64_t bytes, int64_t blocks, int64_t handedOut) {
    if (t_countsState != CountsState::Live) [[unlikely]] {
        if (t_countsState == CountsState::Unregistered) {
            thread_local ThreadCountsOwner owner;
        }
        if (t_countsState == CountsState::Ended) {
            g_retiredBytes.fetch_add(bytes, std::memory_order_relaxed);
            g_retiredBlocks.fetch_add(blocks, std::memory_order_relaxed);
            g_retiredHandedOut.fetch_add(handedOut, std::memory_order_relaxed);
            return;
        }
    }
    AddTo(t_counts.bytes, bytes);
    AddTo(t_counts.blocks, blocks);
    AddTo(t_counts.handedOut, handedOut);
}

int64_t Sum(std::atomic<int64_t> ThreadCounts::*field, const std::atomic<int64_t>& retired) {
    std::lock_guard<std::mutex> lock(g_countsLock);
    int64_t total = retired.load(std::memory_order_relaxed);
    for (const ThreadCounts* c = g_liveCounts; c; c = c->next) total += (c->*field).load(std::memory_order_relaxed);
    return total;
}

// The package and other files read whole register their memory here, once
// at load and once at unload; every release asks whether a pointer lies
// inside one. Readers take no lock: a sequence number, odd while a writer
// changes the table, tells them to read again.
struct ForeignRange {
    std::atomic<const uint8_t*> base{nullptr};
    std::atomic<size_t> size{0};
};
constexpr int kMaxForeignRanges = 16;
ForeignRange g_foreign[kMaxForeignRanges];
std::atomic<int> g_foreignCount{0};
std::atomic<uint32_t> g_foreignSequence{0};
std::mutex g_foreignWriteLock;

bool InForeignRange(const void* p) {
    auto* b = static_cast<const uint8_t*>(p);
    for (;;) {
        const uint32_t before = g_foreignSequence.load(std::memory_order_acquire);
        const int count = g_foreignCount.load(std::memory_order_relaxed);
        if (count == 0 && (before & 1) == 0) return false;
        bool inside = false;
        for (int i = 0; i < count && !inside; ++i) {
            const uint8_t* base = g_foreign[i].base.load(std::memory_order_relaxed);
            const size_t size = g_foreign[i].size.load(std::memory_order_relaxed);
            inside = b >= base && b < base + size;
        }
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((before & 1) == 0 && g_foreignSequence.load(std::memory_order_relaxed) == before) return inside;
    }
}

// Runs the change with the sequence odd, under the writers' lock.
template <typename Change>
void ChangeForeignRanges(Change change) {
    std::lock_guard<std::mutex> lock(g_foreignWriteLock);
    g_foreignSequence.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    change();
    g_foreignSequence.fetch_add(1, std::memory_order_release);
}

MemoryBlockHeader* HeaderOf(const void* p) {
    return reinterpret_cast<MemoryBlockHeader*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(p)) - sizeof(MemoryBlockHeader));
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

// Giving a very large block back unmaps each of its pages, which takes long
// enough to be seen in a frame (a tenth of a second and more for a
// gigabyte): such a block goes back on a short thread of its own. That
// thread first drops the pages a few megabytes at a time, as the process's
// map is held while pages go and the main thread may be waiting to map
// something of its own; the release that follows finds them gone.
constexpr int32_t kFreeAsideBytes = 64 * 1024 * 1024;
constexpr uintptr_t kFreeAsidePiece = 8 * 1024 * 1024;

void DropPagesInPieces(MemoryBlockHeader* h, int32_t size) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(h + 1) + page - 1) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(h + 1) + static_cast<uintptr_t>(size)) / page * page;
    for (uintptr_t at = begin; at < end; at += kFreeAsidePiece)
        madvise(reinterpret_cast<void*>(at), std::min(kFreeAsidePiece, end - at), MADV_DONTNEED);
}

void ReturnToSystem(MemoryBlockHeader* h, int32_t size) {
    if (size >= kFreeAsideBytes) {
        try {
            std::thread([h, size] {
                DropPagesInPieces(h, size);
                std::free(h);
            }).detach();
            return;
        } catch (const std::system_error&) {
            // No thread to be had: given back here after all.
        }
    }
    std::free(h);
}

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
    Count(static_cast<int64_t>(size), 1, 1);
    return h + 1;
}

void Free(void* p) {
    if (p == nullptr || InForeignRange(p)) return;
    CheckHeader(p, "release");
    MemoryBlockHeader* h = HeaderOf(p);
    Count(-static_cast<int64_t>(h->size), -1, 0);
    h->marker1 = 0;  // a second release of the same block is caught above
    h->marker2 = 0;
    ReturnToSystem(h, h->size);
}


namespace {
void* Grow(void* p, size_t size, const char* file, int line, bool clear) {
    if (p == nullptr) return size == 0 ? nullptr : Alloc(size, file, line, clear);
    if (InForeignRange(p)) StopOnForeignPointer("reallocation");
    CheckHeader(p, "reallocation");
    size_t oldSize = static_cast<size_t>(HeaderOf(p)->size);
    if (size <= oldSize) return p;
    if (size > static_cast<size_t>(INT32_MAX) - sizeof(MemoryBlockHeader)) {
        OutOfMemoryHandler(static_cast<int64_t>(size));
    }
    // Grown in place where the C library can (large blocks move by
    // remapping pages rather than copying them); cleared, the new tail reads
    // as zero as a fresh block would.
    void* raw = std::realloc(HeaderOf(p), size + sizeof(MemoryBlockHeader));
    if (raw == nullptr) OutOfMemoryHandler(static_cast<int64_t>(size));
    auto* h = static_cast<MemoryBlockHeader*>(raw);
    h->size = static_cast<int32_t>(size);
    if (clear) std::memset(reinterpret_cast<uint8_t*>(h + 1) + oldSize, 0, size - oldSize);
    Count(static_cast<int64_t>(size - oldSize), 0, 1);
    return h + 1;
}
}  // namespace

void* ReAlloc(void* p, size_t size, const char* file, int line) { return Grow(p, size, file, line, true); }

void* ReAllocUncleared(void* p, size_t size, const char* file, int line) {
    return Grow(p, size, file, line, false);
}

void* ShrinkTo(void* p, size_t size) {
    if (p == nullptr || size == 0 || InForeignRange(p)) return p;
    CheckHeader(p, "reallocation");
    const size_t oldSize = static_cast<size_t>(HeaderOf(p)->size);
    if (size >= oldSize) return p;
    void* raw = std::realloc(HeaderOf(p), size + sizeof(MemoryBlockHeader));
    if (raw == nullptr) return p;  // the block stands as it was
    auto* h = static_cast<MemoryBlockHeader*>(raw);
    h->size = static_cast<int32_t>(size);
    Count(-static_cast<int64_t>(oldSize - size), 0, 0);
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
    ChangeForeignRanges([&] {
        const int count = g_foreignCount.load(std::memory_order_relaxed);
        if (count >= kMaxForeignRanges) return;
        g_foreign[count].base.store(static_cast<const uint8_t*>(base), std::memory_order_relaxed);
        g_foreign[count].size.store(size, std::memory_order_relaxed);
        g_foreignCount.store(count + 1, std::memory_order_relaxed);
    });
}

void UnregisterForeignRange(const void* base) {
    ChangeForeignRanges([&] {
        const int count = g_foreignCount.load(std::memory_order_relaxed);
        for (int i = 0; i < count; ++i) {
            if (g_foreign[i].base.load(std::memory_order_relaxed) != base) continue;
            const int last = count - 1;
            g_foreign[i].base.store(g_foreign[last].base.load(std::memory_order_relaxed), std::memory_order_relaxed);
            g_foreign[i].size.store(g_foreign[last].size.load(std::memory_order_relaxed), std::memory_order_relaxed);
            g_foreignCount.store(last, std::memory_order_relaxed);
            return;
        }
    });
}

void MakePages(void* p, size_t size) {
#ifdef MADV_POPULATE_WRITE
    constexpr uintptr_t kPage = 4096;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + size) & ~(kPage - 1);
    if (begin < end) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)p, (void)size;
#endif
}

void AdviseLargePages(void* p, size_t size) {
#ifdef MADV_HUGEPAGE
    if (size < kLargestSlab) return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kLargePage - 1) & ~uintptr_t(kLargePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + size) & ~uintptr_t(kLargePage - 1);
    if (begin < end) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p, (void)size;
#endif
}

int64_t BytesInUse() { return Sum(&ThreadCounts::bytes, g_retiredBytes); }
int64_t BlocksInUse() { return Sum(&ThreadCounts::blocks, g_retiredBlocks); }
int64_t BlocksHandedOut() { return Sum(&ThreadCounts::handedOut, g_retiredHandedOut); }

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
