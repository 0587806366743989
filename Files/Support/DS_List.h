// ds_list: the growable array of values, searched and sorted with
// DsValue_Compare, shuffled with the script random generator, and owner of
// the lists and maps whose ids it holds marked. Values keep their positions
// in one slot array: reading, writing and adding at the end cost the same at
// any size, inserting and deleting move the values after the position, a
// search walks from the front, and a sort gives the order of an insertion
// sort in n log n (DS_ListSort.h).
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CDS_List {
public:
    CDS_List() = default;
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;
    // Clear (marked children are destroyed), then the storage is freed.
    virtual ~CDS_List();

    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    int32_t Capacity() const { return m_capacity; }
    // The stored value (not a copy), or null outside the list.
    RValue* GetValue(int32_t position);
    void Add(const RValue* value);
    // Room for this many values (a list about to be filled to a known size).
    void Reserve(int32_t slots) {
        if (slots > m_capacity) Grow(slots);
    }
    void Insert(int32_t position, const RValue* value);
    // previous (when given) receives a copy of the slot's value before the store.
    void Set(int32_t position, const RValue* value, RValue* previous = nullptr);
    void Replace(int32_t position, const RValue* value);
    void Delete(int32_t position);
    int32_t FindIndex(const RValue* value) const;
    void Sort(bool ascending);
    void Shuffle();
    void Clear();
    void Copy(const CDS_List* source);
    // ORs a mark bit into the kind word of the value at the position; false
    // outside the list.
    bool Mark(int32_t position, uint32_t mark);

    char* WriteToString() const;
    bool ReadFromString(const char* text, bool legacy);

private:
    void Grow(int32_t slots);
    void ClearValues(bool destroyChildren);

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_values = nullptr;
    int32_t m_storage = 0;
};
