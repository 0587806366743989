/*
 * Keeps values in order in one growing array. m_count slots are in use, m_capacity decides when to
 * grow, and m_storage is the block length handed to the slot helpers for growing and freeing.
 * Insert and Delete shift records bitwise, so they reset the slot left behind instead of releasing
 * it. Emptying goes through ClearValues, whose flag says whether marked children are destroyed
 * with the values.
 */
#include "Files/Support/DS_List.h"

#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Support/DS_ListSort.h"
#include "Files/Support/DS_TextFormat.h"
#include "Files/Support/DS_Value.h"
#include "Platform/MemoryManager.h"

CDS_List::~CDS_List() {
    Clear();
    DsSlots_Free(m_values, m_storage);
}

void CDS_List::Grow(int32_t slots) {
    m_values = DsSlots_Grow(m_values, &m_storage, slots);
    m_capacity = slots;
}

RValue* CDS_List::GetValue(int32_t position) {
    if (position < 0 || position >= m_count) return nullptr;
    return &m_values[position];
}

// A full list with capacity 144 grows by 18 slots to 162.
void CDS_List::Add(const RValue* value) {
    // 16 more slots up to 128, then an eighth more each time.
    if (m_count >= m_capacity) Grow(m_count + (m_capacity / 8 > 16 ? m_capacity / 8 : 16));
    DsSlot_Store(&m_values[m_count], value);
    ++m_count;
}

void CDS_List::Insert(int32_t position, const RValue* value) {
    // The position just past the last value is allowed and appends.
    if (position < 0 || position > m_count) return;
    if (m_count >= m_capacity) Grow(m_count + 16);
    // Hold a copy first: the value may live in this list's storage.
    RValue held;
    RValue_Copy(&held, value);
    // Slot records move whole; their references travel with them.
    memmove(&m_values[position + 1], &m_values[position], sizeof(RValue) * static_cast<size_t>(m_count - position));
    // This slot still shows the record that moved up, so it is reset without a release. The held
    // copy then passes into it, reference included, which is why held is not freed.
    RValue_InitReal(&m_values[position], 0.0);
    m_values[position] = held;
    ++m_count;
}

void CDS_List::Set(int32_t position, const RValue* value, RValue* previous) {
    if (position < 0) return;
    // Grows whenever the slot written is the last one the storage has,
    // also when it is already in the list.
    const int32_t needed = position + 1;
    if (needed >= m_capacity) Grow(needed + 16);
    // Setting beyond the end lengthens the list: position 5 in a list of 2 makes the count 6.
    if (position >= m_count) m_count = needed;
    if (previous != nullptr) RValue_Assign(previous, &m_values[position]);
    DsSlot_Store(&m_values[position], value);
}

void CDS_List::Replace(int32_t position, const RValue* value) {
    if (position < 0 || position >= m_count) return;
    DsSlot_Store(&m_values[position], value);
}

void CDS_List::Delete(int32_t position) {
    if (position < 0 || position >= m_count) return;
    DsSlot_Release(&m_values[position]);
    memmove(&m_values[position], &m_values[position + 1], sizeof(RValue) * static_cast<size_t>(m_count - position - 1));
    // The last slot still shows the record that moved down; releasing it here would drop a
    // reference the list still uses.
    RValue_InitReal(&m_values[m_count - 1], 0.0);
    --m_count;
}

int32_t CDS_List::FindIndex(const RValue* value) const {
    for (int32_t i = 0; i < m_count; ++i) {
        if (DsValue_Compare(&m_values[i], value, g_DsPrecision) == 0) return i;
    }
    return -1;
}

void CDS_List::Sort(bool ascending) { DsList_SortValues(m_values, m_count, ascending, g_DsPrecision); }

void CDS_List::Shuffle() {
    const int32_t rounds = m_count * 8;
    for (int32_t r = 0; r < rounds; ++r) {
        int32_t a = static_cast<int32_t>(Random_Int(m_count));
        int32_t b = static_cast<int32_t>(Random_Int(m_count));
        RValue t = m_values[a];
        m_values[a] = m_values[b];
        m_values[b] = t;
    }
}

bool CDS_List::Mark(int32_t position, uint32_t mark) {
    RValue* slot = GetValue(position);
    if (slot == nullptr) return false;
    slot->kind |= mark;
    return true;
}

void CDS_List::ClearValues(bool destroyChildren) {
    for (int32_t i = 0; i < m_count; ++i) {
        RValue* v = &m_values[i];
        if (destroyChildren && (v->kind & VALUE_MARK_BITS) != 0) DsValue_DestroyMarkedChild(v);
        // Strips the marks so that the release sees the plain kind. This must follow the child
        // test, which reads them.
        v->kind &= 0x0000FFFFu;
        DsSlot_Release(v);
    }
    m_count = 0;
}

void CDS_List::Clear() { ClearValues(true); }

void CDS_List::Copy(const CDS_List* source) {
    if (source == nullptr) {
        Clear();
        return;
    }
    // Has to come before ClearValues, which would empty the very list being copied.
    if (source == this) return;
    // The old values go without destroying what they marked: a copy shares
    // children, it does not take them over.
    ClearValues(false);
    m_count = source->m_count;
    Grow(source->m_capacity);
    // Covers the source's whole capacity, so the spare slots are copied too.
    for (int32_t i = 0; i < source->m_capacity; ++i) DsSlot_Store(&m_values[i], &source->m_values[i]);
}

char* CDS_List::WriteToString() const {
    DsFormWriter form(DS_FORM_LIST);
    form.Int32(m_count);
    form.Values(m_values, m_count);
    return form.ToHex();
}

bool CDS_List::ReadFromString(const char* text, bool legacy) {
    DsFormReader form;
    int32_t count = 0;
    if (!form.Begin(text, DS_FORM_LIST) || !form.Count(&count)) return false;
    // Read into a separate array first, so a bad text leaves the list untouched.
    RValue* values = DsSlots_New(count);
    if (!form.Values(values, count, legacy)) {
        DsSlots_Free(values, count);
        return false;
    }
    // Destroys the old marked children before the new array takes over. Capacity then equals the
    // count, so the next Add grows.
    Clear();
    DsSlots_Free(m_values, m_storage);
    m_values = values;
    m_storage = count;
    m_capacity = count;
    m_count = count;
    return true;
}
