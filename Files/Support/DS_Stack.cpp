/*
 * Keeps the values in one slot array whose live part is the first m_count slots. Push stores at
 * the count and raises it, while Pop only lowers it, so popped values linger above the count until
 * overwritten or cleared.
 */
#include "Files/Support/DS_Stack.h"

#include "Files/Support/DS_TextFormat.h"
#include "Files/Support/DS_Value.h"
#include "Platform/MemoryManager.h"

CDS_Stack::~CDS_Stack() { Clear(); }

void CDS_Stack::Grow(int32_t slots) {
    m_values = DsSlots_Grow(m_values, &m_storage, slots);
    m_capacity = slots;
}

void CDS_Stack::Push(const RValue* value) {
    // Grows 16 slots past the count: a push onto 16 full slots makes 32.
    if (m_count >= m_capacity) Grow(m_count + 16);
    DsSlot_Store(&m_values[m_count], value);
    ++m_count;
}

RValue* CDS_Stack::Pop() {
    if (m_count == 0) return nullptr;
    --m_count;
    return &m_values[m_count];
}

RValue* CDS_Stack::Top() { return m_count == 0 ? nullptr : &m_values[m_count - 1]; }

void CDS_Stack::Clear() {
    // Popped values above the count still hold references: release the
    // whole storage, not only the live part.
    DsSlots_Free(m_values, m_storage);
    m_values = nullptr;
    m_storage = 0;
    m_count = 0;
    m_capacity = 0;
}

void CDS_Stack::Copy(const CDS_Stack* source) {
    if (source == nullptr) {
        Clear();
        return;
    }
    if (source == this) return;
    m_count = source->m_count;
    Grow(source->m_capacity);
    // Runs to the capacity, not the count, so popped values are copied too.
    for (int32_t i = 0; i < source->m_capacity; ++i) DsSlot_Store(&m_values[i], &source->m_values[i]);
}

char* CDS_Stack::WriteToString() const {
    DsFormWriter form(DS_FORM_STACK);
    form.Int32(m_count);
    // Only live values are written; a stack of 5 reads back with capacity 5.
    form.Values(m_values, m_count);
    return form.ToHex();
}

bool CDS_Stack::ReadFromString(const char* text, bool legacy) {
    DsFormReader form;
    int32_t count = 0;
    if (!form.Begin(text, DS_FORM_STACK) || !form.Count(&count)) return false;
    RValue* values = DsSlots_New(count);
    if (!form.Values(values, count, legacy)) {
        DsSlots_Free(values, count);
        return false;
    }
    // Must precede the assignments, because it frees whatever m_values points to.
    Clear();
    m_values = values;
    m_storage = count;
    m_capacity = count;
    m_count = count;
    return true;
}
