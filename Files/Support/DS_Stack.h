// ds_stack: last in, first out. Pop hands out the address of the slot it
// vacated; the value stays there until the slot is written again, so the
// caller copies it before the next push.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CDS_Stack {
public:
    CDS_Stack() = default;
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;
    virtual ~CDS_Stack();

    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    int32_t Capacity() const { return m_capacity; }
    void Push(const RValue* value);
    RValue* Pop();
    RValue* Top();
    void Clear();
    void Copy(const CDS_Stack* source);
    // Slot i of the storage (0 <= i < Capacity()), for the text form.
    const RValue* Slot(int32_t i) const { return &m_values[i]; }

    // Text form: a new manager text owned by the caller.
    char* WriteToString() const;
    // False, with the stack untouched, when the text is not a whole stack.
    bool ReadFromString(const char* text, bool legacy);

private:
    void Grow(int32_t slots);

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_values = nullptr;
    int32_t m_storage = 0;  // slots allocated; capacity may be below it after a copy
};
