// cARRAY_SLOTS<T, Release>: the slot block shared by the pointer arrays.
// A growable array of T* (null slots allowed); emptying hands each distinct
// pointer once to Release::Free, which decides what, if anything, to release.
// Not locked: main thread only.
#pragma once

#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "Platform/MemoryManager.h"

template <typename T, typename Release>
class cARRAY_SLOTS {
public:
    cARRAY_SLOTS() = default;
    ~cARRAY_SLOTS() { SetLength(0); }
    cARRAY_SLOTS(const cARRAY_SLOTS&) = delete;
    cARRAY_SLOTS& operator=(const cARRAY_SLOTS&) = delete;

    // n equal to the length does nothing. n > 0: the slot block is
    // reallocated to n pointers; pointers beyond a shorter length are not
    // released (whoever still holds them owns them). n <= 0: every distinct
    // pointer goes once to Release::Free and the block is released.
    //
    // Nothing is released twice: slots cut off by a shorter length are
    // cleared, so growing back (the block never shrinks) cannot bring their
    // old pointers back; emptying clears the array before it releases, so a
    // destructor that reaches into the array finds it empty; and a pointer
    // held by two slots is released once.
    void SetLength(int32_t n) {
        if (n < 0) n = 0;
        if (n == m_length) return;
        if (n == 0) {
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
    // The pointer at index; null outside 0..length-1.
    T* Get(int32_t index) const { return InRange(index) ? m_items[index] : nullptr; }
    T* operator[](int32_t index) const { return Get(index); }

    // Stores p at index. The previous pointer of the slot is not released:
    // callers replacing one release it first.
    bool Set(int32_t index, T* p) {
        if (!InRange(index)) return false;
        m_items[index] = p;
        return true;
    }

protected:
    bool InRange(int32_t index) const { return index >= 0 && index < m_length; }

    int32_t m_length = 0;
    T** m_items = nullptr;

private:
    void ClearSlots(int32_t from, int32_t to) {
        std::memset(static_cast<void*>(m_items + from), 0, sizeof(T*) * static_cast<size_t>(to - from));
    }

    void ReleaseAll() {
        T** items = m_items;
        int32_t length = m_length;
        m_items = nullptr;
        m_length = 0;
        std::unordered_set<T*> released;
        for (int32_t i = 0; i < length; ++i) {
            T* p = items[i];
            items[i] = nullptr;
            if (p == nullptr || !released.insert(p).second) continue;
            Release::Free(p);
        }
        MemoryManager::Free(items);
    }
};
