// cARRAY_CLASS<T>: a growable array of owned objects (null slots allowed).
// Elements are made with MEM_NEW; emptying the array deletes them
// (destructor, then release to the memory manager). Not locked.
#pragma once

#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "Platform/MemoryManager.h"

template <typename T>
class cARRAY_CLASS {
public:
    cARRAY_CLASS() = default;
    ~cARRAY_CLASS() { SetLength(0); }
    cARRAY_CLASS(const cARRAY_CLASS&) = delete;
    cARRAY_CLASS& operator=(const cARRAY_CLASS&) = delete;

    // n equal to the length does nothing. n > 0: the slot block is
    // reallocated to n pointers; elements beyond a shorter length are not
    // deleted (they stay alive, owned by whoever still holds them). n <= 0:
    // every element is deleted once and the block released.
    //
    // No element is ever deleted twice: slots cut off by a shorter length
    // are cleared, so growing back (the block never shrinks) cannot bring
    // their old pointers back; emptying clears the array before it deletes,
    // so a destructor that reaches into the array finds it empty; a pointer
    // held by two slots is deleted once; and an owner that deletes an
    // element itself first takes it out with Detach or Forget.
    void SetLength(int32_t n) {
        if (n < 0) n = 0;
        if (n == m_length) return;
        if (n == 0) {
            DeleteAll();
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
    // The element at index; null outside 0..length-1.
    T* Get(int32_t index) const { return InRange(index) ? m_items[index] : nullptr; }
    T* operator[](int32_t index) const { return Get(index); }

    // Stores p at index (the array takes ownership). The previous element
    // of the slot is not deleted: callers replacing an element delete it first.
    bool Set(int32_t index, T* p) {
        if (!InRange(index)) return false;
        m_items[index] = p;
        return true;
    }

    // Takes the element out of its slot without deleting it; the caller owns it.
    T* Detach(int32_t index) {
        T* p = Get(index);
        if (p != nullptr) m_items[index] = nullptr;
        return p;
    }

    // Clears every slot that holds p, without deleting it: for an owner that
    // deletes the element itself.
    void Forget(const T* p) {
        if (p == nullptr) return;
        for (int32_t i = 0; i < m_length; ++i) {
            if (m_items[i] == p) m_items[i] = nullptr;
        }
    }

    // Deletes the element at index (once, whatever other slots hold it) and clears its slot.
    void Delete(int32_t index) {
        T* p = Get(index);
        if (p == nullptr) return;
        Forget(p);
        MemoryManager_Delete(p);
    }

private:
    bool InRange(int32_t index) const { return index >= 0 && index < m_length; }

    void ClearSlots(int32_t from, int32_t to) {
        std::memset(static_cast<void*>(m_items + from), 0, sizeof(T*) * static_cast<size_t>(to - from));
    }

    void DeleteAll() {
        T** items = m_items;
        int32_t length = m_length;
        m_items = nullptr;
        m_length = 0;
        std::unordered_set<T*> deleted;
        for (int32_t i = 0; i < length; ++i) {
            T* p = items[i];
            items[i] = nullptr;
            if (p == nullptr || !deleted.insert(p).second) continue;
            MemoryManager_Delete(p);
        }
        MemoryManager::Free(items);
    }

    int32_t m_length = 0;
    T** m_items = nullptr;
};
