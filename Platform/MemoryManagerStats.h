// The tracking allocator's count of blocks handed out (MemoryManager.h
// keeps the live counts).
#pragma once

#include <cstdint>

namespace MemoryManager {

// Every block handed out or grown so far, freed or not: work that runs in a
// steady state leaves it where it was.
int64_t BlocksHandedOut();

}  // namespace MemoryManager
