// cARRAY_MEMORY<T>: a growable array of pointers, each either an owned
// manager block (a name copy) or a pointer into the loaded game package.
// Emptying releases only the owned blocks, told apart with
// MemoryManager::IsAllocated (the package's memory is a registered foreign
// range). Not locked: main thread only.
#pragma once

#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "Platform/MemoryManager.h"

template <typename T>
class cARRAY_MEMORY {
public:
    cARRAY_MEMORY() = default;
    ~cARRAY_MEMORY() { SetLength(0); }
    cARRAY_MEMORY(const cARRAY_MEMORY&) = delete;
    cARRAY_MEMORY& operator=(const cARRAY_MEMORY&) = delete;

    // n > 0: the slot block is reallocated to n pointers; nothing is
    // released. Slots cut off by a shorter length are cleared so that growing
    // back within the kept block cannot bring back (and later release) their
    // old pointers. n <= 0: each owned block is released once, every slot
    // cleared, and the slot block released.
    void SetLength(int32_t n) {
        if (n <= 0) {
            ReleaseAll();
            return;
        }
        if (n < m_length) ClearSlots(n, m_length);
        int32_t old = m_length;
        MemoryManager::ReAllocPtr(reinterpret_cast<void**>(&m_items), sizeof(T*) * static_cast<size_t>(n), __FILE__,
                                  __LINE__);
        m_length = n;
        if (n > old) ClearSlots(old, n);
    }

    int32_t GetLength() const { return m_length; }
    T* Get(int32_t index) const { return InRange(index) ? m_items[index] : nullptr; }
    T* operator[](int32_t index) const { return Get(index); }
    // Stores p at index; the previous pointer of the slot is not released.
    bool Set(int32_t index, T* p) {
        if (!InRange(index)) return false;
        m_items[index] = p;
        return true;
    }

private:
    bool InRange(int32_t index) const { return index >= 0 && index < m_length; }

    void ClearSlots(int32_t from, int32_t to) {
        std::memset(static_cast<void*>(m_items + from), 0, sizeof(T*) * static_cast<size_t>(to - from));
    }

    void ReleaseAll() {
        T** items = m_items;
        int32_t length = m_length;
        m_items = nullptr;
        m_length = 0;
        std::unordered_set<const void*> released;
        for (int32_t i = 0; i < length; ++i) {
            T* p = items[i];
            items[i] = nullptr;
            if (p == nullptr || !MemoryManager::IsAllocated(p)) continue;
            if (!released.insert(p).second) continue;
            MemoryManager::Free(const_cast<void*>(static_cast<const void*>(p)));
        }
        MemoryManager::Free(items);
    }

    int32_t m_length = 0;
    T** m_items = nullptr;
};
