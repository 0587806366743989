// Placement construction in manager blocks, so that typed records are
// counted like every other allocation.
#pragma once
#include <new>
#include <utility>

template <typename T, typename... Args>
T* MemoryManager_New(const char* file, int line, Args&&... args) {
    void* p = MemoryManager::Alloc(sizeof(T), file, line, true);
    return new (p) T(std::forward<Args>(args)...);
}

template <typename T>
void MemoryManager_Delete(T* p) {
    if (p == nullptr) return;
    p->~T();
    MemoryManager::Free(p);
}
