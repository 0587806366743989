// ds_queue: first in, first out, in one slot array with a head and an end.
// Dequeue hands out the address of the old head slot; the value stays there
// until the slot is written again. Also the native work queue of the
// in-app purchase results and the deferred script calls.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CDS_Queue {
public:
    CDS_Queue() = default;
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;
    virtual ~CDS_Queue();

    int32_t Size() const { return m_end - m_head; }
    bool Empty() const { return m_head == m_end; }
    int32_t HeadIndex() const { return m_head; }
    int32_t EndIndex() const { return m_end; }
    int32_t Capacity() const { return m_capacity; }
    const RValue* Slot(int32_t i) const { return &m_values[i]; }

    void Enqueue(const RValue* value);
    RValue* Dequeue();
    RValue* Head();
    RValue* Tail();
    void Clear();
    void Copy(const CDS_Queue* source);

    char* WriteToString() const;
    bool ReadFromString(const char* text, bool legacy);

private:
    void Grow(int32_t slots);
    void ReleaseAll();
    friend struct QueueReader;

    int32_t m_end = 0;
    int32_t m_head = 0;
    int32_t m_capacity = 0;
    RValue* m_values = nullptr;
    int32_t m_storage = 0;  // slots allocated; a clear keeps the storage but zeroes the capacity
};
