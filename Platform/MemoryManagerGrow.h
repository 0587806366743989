// Growing a block whose new bytes the caller is about to write: the tail is
// left as the C library gives it, so a large buffer filled as data arrives
// is never written twice (nor paged in at once by a fill).
#pragma once

#include <cstddef>

namespace MemoryManager {

// As ReAlloc, without zero-filling the new bytes.
void* ReAllocUncleared(void* p, size_t size, const char* file, int line);
// Gives back the tail of a block past size (a buffer grown by doubling, now
// written to its end), where it stands: the C library keeps the bytes
// before it in place. A size of 0 or not below the block's keeps it whole.
void* ShrinkTo(void* p, size_t size);

}  // namespace MemoryManager

#define MEM_REALLOC_UNCLEARED(p, size) MemoryManager::ReAllocUncleared((p), (size), __FILE__, __LINE__)
