// cARRAY_STRUCTURE<T>: a growable array of plain records in one manager
// block. Nothing is released per element. Not locked: main thread only.
#pragma once

#include <cstdint>
#include <type_traits>

#include "Platform/MemoryManager.h"

template <typename T>
class cARRAY_STRUCTURE {
    static_assert(std::is_trivially_copyable_v<T>, "cARRAY_STRUCTURE holds plain records only");

public:
    cARRAY_STRUCTURE() = default;
    ~cARRAY_STRUCTURE() { SetLength(0); }
    cARRAY_STRUCTURE(const cARRAY_STRUCTURE&) = delete;
    cARRAY_STRUCTURE& operator=(const cARRAY_STRUCTURE&) = delete;

    // n > 0: the block is reallocated to n records. The memory manager never
    // shrinks, so a shorter length keeps the block, and growing back within
    // it shows the records that were there; growing past the block's size
    // zero-fills the new records. n <= 0: the block is released.
    void SetLength(int32_t n) {
        if (n > 0) {
            MemoryManager::ReAllocPtr(reinterpret_cast<void**>(&m_items), sizeof(T) * static_cast<size_t>(n),
                                      __FILE__, __LINE__);
            m_length = n;
        } else {
            MemoryManager::Free(m_items);
            m_items = nullptr;
            m_length = 0;
        }
    }

    int32_t GetLength() const { return m_length; }
    // The record at index; a zero record outside 0..length-1.
    T Get(int32_t index) const { return InRange(index) ? m_items[index] : T{}; }
    bool Set(int32_t index, const T& value) {
        if (!InRange(index)) return false;
        m_items[index] = value;
        return true;
    }
    // Unchecked access for callers that have checked the index.
    T& operator[](int32_t index) { return m_items[index]; }
    const T& operator[](int32_t index) const { return m_items[index]; }
    T* Data() const { return m_items; }

private:
    bool InRange(int32_t index) const { return index >= 0 && index < m_length; }

    int32_t m_length = 0;
    T* m_items = nullptr;
};
