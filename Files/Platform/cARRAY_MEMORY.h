// cARRAY_MEMORY<T>: a growable array of pointers, each either an owned
// manager block (a name copy) or a pointer into the loaded game package.
// Emptying releases only the owned blocks, told apart with
// MemoryManager::IsAllocated (the package's memory is a registered foreign
// range). Not locked: main thread only.
#pragma once

#include "Platform/MemoryManager.h"
#include "Files/Platform/cARRAY_SLOTS.h"

struct cARRAY_FreeOwnedBlock {
    template <typename T>
    static void Free(T* p) {
        if (!MemoryManager::IsAllocated(p)) return;
        MemoryManager::Free(const_cast<void*>(static_cast<const void*>(p)));
    }
};

template <typename T>
class cARRAY_MEMORY : public cARRAY_SLOTS<T, cARRAY_FreeOwnedBlock> {};
