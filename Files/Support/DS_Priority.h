// ds_priority: an unsorted bag of (value, priority) pairs in two parallel
// slot arrays, kept as games and the text form see them: adding appends,
// and removing a pair moves the last pair into its place, which decides how
// ties come out. The minimum and maximum are the pairs a scan of every pair
// with DsValue_Compare picks, and a search by value finds the first pair
// whose value compares equal. Queues of more than a few pairs answer these
// from indexes (DS_PriorityIndex.h) in logarithmic time: the minimum and
// maximum while every priority is a real or a boolean, a search while no
// value is an integer (and for reals, booleans and texts sought); otherwise
// they scan. Adding, changing and removing a pair keep the indexes at a
// logarithmic cost.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"
#include "Files/Support/DS_PriorityIndex.h"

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
    // Stores a value at a position below Size() (the debugger's edits).
    void ReplaceValueAt(int32_t i, const RValue* value);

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
    int32_t Best(int32_t sign);
    int32_t IndexOf(const RValue* value);
    void RemoveAt(int32_t position, RValue* out);
    // The pair at the position joins (or leaves) the live pairs the
    // indexes and the counts below describe.
    void Count(int32_t position, int32_t sign);
    void Recount();

    int32_t m_count = 0;
    int32_t m_valueCapacity = 0;
    RValue* m_values = nullptr;
    int32_t m_priorityCapacity = 0;
    RValue* m_priorities = nullptr;
    int32_t m_valueStorage = 0;
    int32_t m_priorityStorage = 0;

    DsPriorityOrder m_order;
    DsPriorityValues m_valueIndex;
    int32_t m_otherPriorities = 0;  // live priorities that are neither reals nor booleans
    int32_t m_scannedValues = 0;    // live values a search must scan for (integers)
};
