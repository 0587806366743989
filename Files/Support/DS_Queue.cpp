#include "Files/Support/DS_Queue.h"

#include "Files/Support/DS_TextFormat.h"
#include "Files/Support/DS_Value.h"
#include "Platform/MemoryManager.h"

CDS_Queue::~CDS_Queue() {
    ReleaseAll();
    MEM_FREE(m_values);
}

void CDS_Queue::Grow(int32_t slots) {
    m_values = DsSlots_Grow(m_values, &m_storage, slots);
    m_capacity = slots;
}

void CDS_Queue::ReleaseAll() {
    for (int32_t i = 0; i < m_storage; ++i) DsSlot_Release(&m_values[i]);
}

void CDS_Queue::Enqueue(const RValue* value) {
    if (m_end >= m_capacity) Grow(m_end + 16);
    DsSlot_Store(&m_values[m_end], value);
    ++m_end;
}

RValue* CDS_Queue::Dequeue() {
    const int32_t h = m_head;
    const int32_t e = m_end;
    if (h == e) return nullptr;
    m_head = h + 1;
    if (h + 1 <= 16 || e / 2 >= h + 1) return &m_values[h];
    // More than half of the used slots lie before the head: move the rest
    // down. The moved range ends below slot h, so the value handed out
    // stays intact there.
    for (int32_t i = 0; i <= e - h - 2; ++i) DsSlot_Store(&m_values[i], &m_values[h + 1 + i]);
    m_end = e - h - 1;
    m_head = 0;
    return &m_values[h];
}

RValue* CDS_Queue::Head() { return Empty() ? nullptr : &m_values[m_head]; }
RValue* CDS_Queue::Tail() { return Empty() ? nullptr : &m_values[m_end - 1]; }

void CDS_Queue::Clear() {
    // The storage stays for the next enqueue; every slot in it is released,
    // also those beyond the capacity a copy may have left.
    ReleaseAll();
    m_end = 0;
    m_head = 0;
    m_capacity = 0;
}

void CDS_Queue::Copy(const CDS_Queue* source) {
    if (source == nullptr) {
        Clear();
        return;
    }
    if (source == this) return;
    m_end = source->m_end;
    m_head = source->m_head;
    Grow(source->m_capacity);
    for (int32_t i = 0; i < source->m_capacity; ++i) DsSlot_Store(&m_values[i], &source->m_values[i]);
}

char* CDS_Queue::WriteToString() const {
    DsFormWriter form(DS_FORM_QUEUE);
    form.Int32(m_end);
    form.Int32(m_head);
    form.Int32(m_capacity);
    form.Values(m_values, m_capacity);
    return form.ToHex();
}

bool CDS_Queue::ReadFromString(const char* text, bool legacy) {
    DsFormReader form;
    int32_t end = 0, head = 0, slots = 0;
    if (!form.Begin(text, DS_FORM_QUEUE) || !form.Int32(&end) || !form.Int32(&head) || !form.Count(&slots)) {
        return false;
    }
    if (head < 0 || head > end || end > slots) return false;
    RValue* values = DsSlots_New(slots);
    if (!form.Values(values, slots, legacy)) {
        DsSlots_Free(values, slots);
        return false;
    }
    ReleaseAll();
    MEM_FREE(m_values);
    m_values = values;
    m_storage = slots;
    m_capacity = slots;
    m_end = end;
    m_head = head;
    return true;
}
