#include "Files/Support/DS_Priority.h"

#include "Files/Support/DS_TextFormat.h"
#include "Files/Support/DS_Value.h"
#include "Platform/MemoryManager.h"

CDS_Priority::~CDS_Priority() { Clear(); }

void CDS_Priority::Add(const RValue* value, const RValue* priority) {
    if (m_count >= m_valueCapacity) {
        int32_t slots = m_count + 16;
        m_values = DsSlots_Grow(m_values, &m_valueStorage, slots);
        m_priorities = DsSlots_Grow(m_priorities, &m_priorityStorage, slots);
        m_valueCapacity = slots;
        m_priorityCapacity = slots;
    }
    DsSlot_Store(&m_values[m_count], value);
    DsSlot_Store(&m_priorities[m_count], priority);
    ++m_count;
}

int32_t CDS_Priority::IndexOf(const RValue* value) const {
    for (int32_t i = 0; i < m_count; ++i) {
        if (DsValue_Compare(&m_values[i], value, g_DsPrecision) == 0) return i;
    }
    return -1;
}

void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority) {
    int32_t i = IndexOf(value);
    if (i >= 0) DsSlot_Store(&m_priorities[i], priority);
}

RValue* CDS_Priority::FindPriority(const RValue* value) {
    int32_t i = IndexOf(value);
    return i >= 0 ? &m_priorities[i] : nullptr;
}

// sign -1: lowest priority; +1: highest. Among equal priorities the lowest
// position wins.
int32_t CDS_Priority::Best(int32_t sign) const {
    int32_t best = 0;
    for (int32_t i = 1; i < m_count; ++i) {
        int32_t c = DsValue_Compare(&m_priorities[i], &m_priorities[best], g_DsPrecision);
        if ((sign < 0 && c < 0) || (sign > 0 && c > 0)) best = i;
    }
    return best;
}

RValue* CDS_Priority::FindMin() { return m_count == 0 ? nullptr : &m_values[Best(-1)]; }
RValue* CDS_Priority::FindMax() { return m_count == 0 ? nullptr : &m_values[Best(1)]; }

void CDS_Priority::RemoveBest(int32_t best, RValue* out) {
    RValue_Assign(out, &m_values[best]);
    DsSlot_Release(&m_values[best]);
    DsSlot_Release(&m_priorities[best]);
    const int32_t last = m_count - 1;
    // The last pair's records move into the hole, references and all; the
    // vacated last slots become the real 0.
    m_values[best] = m_values[last];
    m_priorities[best] = m_priorities[last];
    if (best != last) {
        RValue_InitReal(&m_values[last], 0.0);
        RValue_InitReal(&m_priorities[last], 0.0);
    } else {
        m_values[last].kind = VALUE_REAL;
        m_priorities[last].kind = VALUE_REAL;
    }
    --m_count;
}

void CDS_Priority::DeleteMin(RValue* out) {
    RValue_Free(out);
    RValue_InitReal(out, 0.0);
    if (m_count > 0) RemoveBest(Best(-1), out);
}

void CDS_Priority::DeleteMax(RValue* out) {
    RValue_Free(out);
    RValue_InitReal(out, 0.0);
    if (m_count > 0) RemoveBest(Best(1), out);
}

void CDS_Priority::DeleteValue(const RValue* value) {
    int32_t i = IndexOf(value);
    if (i < 0) return;
    DsSlot_Release(&m_values[i]);
    DsSlot_Release(&m_priorities[i]);
    const int32_t last = m_count - 1;
    if (i != last) {
        DsSlot_Store(&m_values[i], &m_values[last]);
        DsSlot_Store(&m_priorities[i], &m_priorities[last]);
    }
    --m_count;
}

void CDS_Priority::Clear() {
    DsSlots_Free(m_values, m_valueStorage);
    DsSlots_Free(m_priorities, m_priorityStorage);
    m_values = nullptr;
    m_priorities = nullptr;
    m_count = m_valueCapacity = m_priorityCapacity = m_valueStorage = m_priorityStorage = 0;
}

void CDS_Priority::Copy(const CDS_Priority* source) {
    if (source == nullptr) {
        Clear();
        return;
    }
    if (source == this) return;
    m_count = source->m_count;
    m_values = DsSlots_Grow(m_values, &m_valueStorage, source->m_valueCapacity);
    m_valueCapacity = source->m_valueCapacity;
    for (int32_t i = 0; i < m_valueCapacity; ++i) DsSlot_Store(&m_values[i], &source->m_values[i]);
    m_priorities = DsSlots_Grow(m_priorities, &m_priorityStorage, source->m_priorityCapacity);
    m_priorityCapacity = source->m_priorityCapacity;
    for (int32_t i = 0; i < m_priorityCapacity; ++i) DsSlot_Store(&m_priorities[i], &source->m_priorities[i]);
}

char* CDS_Priority::WriteToString() const {
    DsFormWriter form(DS_FORM_PRIORITY);
    form.Int32(m_count);
    form.Values(m_priorities, m_count);
    form.Values(m_values, m_count);
    return form.ToHex();
}

bool CDS_Priority::ReadFromString(const char* text, bool legacy) {
    DsFormReader form;
    int32_t count = 0;
    if (!form.Begin(text, DS_FORM_PRIORITY) || !form.Count(&count)) return false;
    RValue* priorities = DsSlots_New(count);
    RValue* values = DsSlots_New(count);
    if (!form.Values(priorities, count, legacy) || !form.Values(values, count, legacy)) {
        DsSlots_Free(priorities, count);
        DsSlots_Free(values, count);
        return false;
    }
    Clear();
    m_priorities = priorities;
    m_values = values;
    m_count = m_valueCapacity = m_priorityCapacity = m_valueStorage = m_priorityStorage = count;
    return true;
}
