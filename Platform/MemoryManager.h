// The runner's tracking allocator. Every block carries a 16-byte header and
// the manager keeps exact counts of the bytes and blocks in use; blocks never
// shrink, and running out of memory ends the process.
#pragma once

#include <cstddef>
#include <cstdint>

struct MemoryBlockHeader {
    int32_t size;      // requested size, kept for the block's whole life
    uint32_t marker1;  // 0xDEADC0DE
    uint32_t marker2;  // 0xBAADB00B
    uint32_t reserved; // 0
};
static_assert(sizeof(MemoryBlockHeader) == 16, "the header keeps blocks 16-byte aligned");

namespace MemoryManager {

constexpr uint32_t kMarker1 = 0xDEADC0DEu;
constexpr uint32_t kMarker2 = 0xBAADB00Bu;

// size 0 gives null and changes nothing; clear zero-fills the block.
void* Alloc(size_t size, const char* file, int line, bool clear);
// null is ignored; memory inside a foreign range (the loaded package) is left alone.
void Free(void* p);
// Grows p to size (zero-filling the new bytes); never shrinks. A pointer the
// manager did not allocate stops the program.
void* ReAlloc(void* p, size_t size, const char* file, int line);
void* ReAllocPtr(void** pp, size_t size, const char* file, int line);
// A block whose markers are gone was overwritten or never ours: handing it
// on would corrupt the heap further, so the program stops with this message.
[[noreturn]] void StopOnForeignPointer(const char* what);
// The size a block keeps (blocks never shrink); 0 for null. Containers that
// grow geometrically read their capacity from it; inline, since an array
// appending one element at a time asks for every element.
inline size_t BlockSize(const void* p) {
    if (p == nullptr) return 0;
    const MemoryBlockHeader* h = static_cast<const MemoryBlockHeader*>(p) - 1;
    if (h->marker1 != kMarker1 || h->marker2 != kMarker2) StopOnForeignPointer("size query");
    return static_cast<size_t>(h->size);
}
// Grows p to hold at least size bytes, at least doubling it when it must
// grow, so that appending one element at a time stays linear.
void* ReAllocGeometric(void* p, size_t size, const char* file, int line);
// True for a block this manager handed out. Pointers into a registered
// foreign range are never ours, whatever bytes stand in front of them.
bool IsAllocated(const void* p);

// The loaded game package (and other files read whole) register their
// memory here so that tables holding "copy or package pointer" can tell the two apart.
void RegisterForeignRange(const void* base, size_t size);
void UnregisterForeignRange(const void* base);

// For slabs of many small records handed out in turn: makes the pages of
// [p, p + size) at once, one call instead of a fault every 4 KB as each is
// first written (faults were most of making an object in a game that
// makes a million). Pages only partly inside are left to fault. Only a
// hint: nothing changes where the system declines it.
void MakePages(void* p, size_t size);
// The largest slab a set of slabs grows to (once it holds twice as much).
constexpr size_t kLargestSlab = 16u << 20;
constexpr size_t kLargePage = 2u << 20;
// For a slab of kLargestSlab bytes or more (a set of slabs makes one once
// it holds twice as much): asks that the whole 2 MB stretches of
// [p, p + size) be made as large pages, a fault (and a TLB entry) every
// 2 MB where there would be one every 4 KB. The last large page's unused
// rest (up to 2 MB a set) stays small against the 32 MB and more the set
// holds; smaller blocks are left as they are. Only a hint, as above.
void AdviseLargePages(void* p, size_t size);
// The next span of a slab to make at once: as much as a game that takes
// slots one by one soon writes, and little enough that what it has not
// taken yet costs next to nothing.
constexpr size_t kMakePagesSpan = 256u << 10;

int64_t BytesInUse();
int64_t BlocksInUse();

void DumpMemory();

}  // namespace MemoryManager

// Ends the process: "Out of Memory!" box (unless headless), a line on stdout, exit -1.
[[noreturn]] void OutOfMemoryHandler(int64_t size);

#define MEM_ALLOC(size) MemoryManager::Alloc((size), __FILE__, __LINE__, false)
#define MEM_ALLOC_CLEAR(size) MemoryManager::Alloc((size), __FILE__, __LINE__, true)
#define MEM_REALLOC(p, size) MemoryManager::ReAlloc((p), (size), __FILE__, __LINE__)
#define MEM_FREE(p) MemoryManager::Free(p)

// Objects built in manager memory (records with constructors).
template <typename T, typename... Args>
T* MemoryManager_New(const char* file, int line, Args&&... args);
#include "Platform/MemoryManagerNew.inl"
#define MEM_NEW(T, ...) MemoryManager_New<T>(__FILE__, __LINE__ __VA_OPT__(,) __VA_ARGS__)
#define MEM_DELETE(p) MemoryManager_Delete(p)
