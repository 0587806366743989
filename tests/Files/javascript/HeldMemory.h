// t_held: a builtin a test game calls to note the memory manager's count of
// bytes in use at that point, so a test can compare what a game holds after
// ten thousand and after a million repetitions of the same work.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Code/Function.h"
#include "Platform/MemoryManager.h"

namespace gamerun {

inline std::vector<int64_t>& Held() {
    static std::vector<int64_t> held;
    return held;
}

inline void T_Held(RValue&, CInstance*, CInstance*, int, RValue*) { Held().push_back(MemoryManager::BytesInUse()); }

}  // namespace gamerun
