// ds_priority: an unsorted bag of (value, priority) pairs in two parallel
// slot arrays. Adding is constant time; every minimum, maximum and search
// scans all pairs with DsValue_Compare. Removing a pair moves the last pair
// into its place, which decides how ties come out.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CDS_Priority {
public:
    CDS_Priority() = default;
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;
    virtual ~CDS_Priority();

    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    int32_t Capacity() const { return m_valueCapacity; }
    const RValue* ValueAt(int32_t i) const { return &m_values[i]; }
    const RValue* PriorityAt(int32_t i) const { return &m_priorities[i]; }

    void Add(const RValue* value, const RValue* priority);
    void ChangePriority(const RValue* value, const RValue* priority);
    RValue* FindPriority(const RValue* value);
    RValue* FindMin();
    RValue* FindMax();
    // out becomes the real 0, then a copy of the value removed (kind word whole).
    void DeleteMin(RValue* out);
    void DeleteMax(RValue* out);
    void DeleteValue(const RValue* value);
    void Clear();
    void Copy(const CDS_Priority* source);

    char* WriteToString() const;
    bool ReadFromString(const char* text, bool legacy);

private:
    int32_t Best(int32_t sign) const;
    int32_t IndexOf(const RValue* value) const;
    void RemoveBest(int32_t best, RValue* out);

    int32_t m_count = 0;
    int32_t m_valueCapacity = 0;
    RValue* m_values = nullptr;
    int32_t m_priorityCapacity = 0;
    RValue* m_priorities = nullptr;
    int32_t m_valueStorage = 0;
    int32_t m_priorityStorage = 0;
};
