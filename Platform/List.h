// List<T>: a growable list of T* with set semantics on insert.
// Not locked: main thread only.
#pragma once

#include <cstdint>

#include "Platform/MemoryManager.h"

template <typename T>
class List {
public:
    static constexpr int32_t kInitialCapacity = 32;

    // The item array is allocated at the first insertion, so that global
    // lists made by static initialisers cost nothing until used.
    explicit List(int32_t capacity = kInitialCapacity) : m_capacity(capacity > 0 ? capacity : 1) {}
    ~List() { MemoryManager::Free(m_items); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    // When the list is full its capacity doubles first, even when p is
    // already present; then the index of p, or p appended at index count.
    int32_t AddUnique(T* p) {
        if (m_items == nullptr) {
            Reserve(m_capacity);
        } else if (m_count == m_capacity) {
            Reserve(m_capacity * 2);
        }
        int32_t found = IndexOf(p);
        if (found >= 0) return found;
        m_items[m_count] = p;
        return m_count++;
    }

    int32_t IndexOf(const T* p) const {
        for (int32_t i = 0; i < m_count; ++i) {
            if (m_items[i] == p) return i;
        }
        return -1;
    }

    // Reads outside 0..count-1 give null.
    T* Get(int32_t index) const { return (index >= 0 && index < m_count) ? m_items[index] : nullptr; }
    T* operator[](int32_t index) const { return Get(index); }

    // Count to 0; the capacity (and its block) stay.
    void Clear() { m_count = 0; }

    int32_t Count() const { return m_count; }
    int32_t Capacity() const { return m_capacity; }
    T** begin() const { return m_items; }
    T** end() const { return m_items + m_count; }

private:
    void Reserve(int32_t capacity) {
        MemoryManager::ReAllocPtr(reinterpret_cast<void**>(&m_items), sizeof(T*) * static_cast<size_t>(capacity),
                                  __FILE__, __LINE__);
        m_capacity = capacity;
    }

    T** m_items = nullptr;
    int32_t m_capacity;
    int32_t m_count = 0;
};
