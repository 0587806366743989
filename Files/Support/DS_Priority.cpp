/*
 * Keeps value and priority pairs in two parallel arrays and answers minimum, maximum and value
 * searches by scan or by index. Every query ends in a position from Best or IndexOf, which the
 * public methods then read, change or remove. The indexes are built at the first query that can
 * use them and then updated with each edit, or dropped. Two tallies, of priorities that are not
 * numbers and of integer values, decide whether an index may answer, so each edit must take a pair
 * out of the count before touching its slots and put it back afterwards.
 */
#include "Files/Support/DS_Priority.h"

#include "Files/Support/DS_TextFormat.h"
#include "Files/Support/DS_Value.h"
#include "Platform/MemoryManager.h"

CDS_Priority::~CDS_Priority() { Clear(); }

namespace {

// Up to this many pairs a query scans them; past it the indexes are built.
constexpr int32_t kScannedPairs = 32;

}  // namespace

// Reads the slots as they are now: called with -1 after the value has changed, it would look for
// the wrong key and leave the old entry in the value index.
void CDS_Priority::Count(int32_t position, int32_t sign) {
    if (!DsPriority_IsNumber(&m_priorities[position])) m_otherPriorities += sign;
    if (DsPriority_ValueNeedsScan(&m_values[position])) m_scannedValues += sign;
    if (m_valueIndex.Built()) {
        if (sign > 0) m_valueIndex.Insert(position, &m_values[position]);
        else m_valueIndex.Erase(position, &m_values[position]);
    }
}

void CDS_Priority::Recount() {
    // The indexes go first, so that the loop below only renews the tallies and does not update an
    // index of the former contents.
    m_order.Drop();
    m_valueIndex.Drop();
    m_otherPriorities = m_scannedValues = 0;
    for (int32_t i = 0; i < m_count; ++i) Count(i, 1);
}

void CDS_Priority::Add(const RValue* value, const RValue* priority) {
    if (m_count >= m_valueCapacity) {
        int32_t slots = m_count + 16;
        m_values = DsSlots_Grow(m_values, &m_valueStorage, slots);
        m_priorities = DsSlots_Grow(m_priorities, &m_priorityStorage, slots);
        m_valueCapacity = slots;
        m_priorityCapacity = slots;
    }
    // The count is raised before the order is told, as Set expects a count that includes the new
    // pair when it has to enlarge its tree.
    const int32_t at = m_count++;
    DsSlot_Store(&m_values[at], value);
    DsSlot_Store(&m_priorities[at], priority);
    Count(at, 1);
    if (m_order.Built()) {
        if (DsPriority_IsNumber(&m_priorities[at])) m_order.Set(at, &m_priorities[at], m_count);
        else m_order.Drop();
    }
}

int32_t CDS_Priority::IndexOf(const RValue* value) {
    if (m_count > kScannedPairs && m_scannedValues == 0) {
        if (!m_valueIndex.Built()) m_valueIndex.Build(m_values, m_count);
        int32_t found = -1;
        // True with found still -1 is a definite miss; false means the index cannot judge this
        // kind of value, so the scan decides.
        if (m_valueIndex.Find(m_values, value, g_DsPrecision, &found)) return found;
    }
    for (int32_t i = 0; i < m_count; ++i) {
        if (DsValue_Compare(&m_values[i], value, g_DsPrecision) == 0) return i;
    }
    return -1;
}

void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority) {
    // Only the first pair with an equal value changes; later duplicates keep their priorities.
    const int32_t i = IndexOf(value);
    if (i < 0) return;
    Count(i, -1);
    DsSlot_Store(&m_priorities[i], priority);
    Count(i, 1);
    if (m_order.Built()) {
        if (DsPriority_IsNumber(&m_priorities[i])) m_order.Set(i, &m_priorities[i], m_count);
        else m_order.Drop();
    }
}

RValue* CDS_Priority::FindPriority(const RValue* value) {
    const int32_t i = IndexOf(value);
    // Points into the live array, so it does not outlast a change that moves or frees the slots.
    return i >= 0 ? &m_priorities[i] : nullptr;
}

// The priority order needs no update here, since it depends on priorities and positions alone.
void CDS_Priority::ReplaceValueAt(int32_t i, const RValue* value) {
    if (i < 0 || i >= m_count) return;
    Count(i, -1);
    RValue_Assign(&m_values[i], value);
    Count(i, 1);
}

// sign -1: lowest priority; +1: highest. The pair a scan from position 0
// picks, moving to each later pair whose priority compares before (after)
// the best one's; among equal priorities the lowest position wins.
int32_t CDS_Priority::Best(int32_t sign) {
    // Callers rule out an empty queue first, because the scan below would answer position 0 even
    // then.
    if (m_count > kScannedPairs && m_otherPriorities == 0) {
        if (!m_order.Built()) m_order.Build(m_priorities, m_count);
        return m_order.Best(m_priorities, m_count, sign < 0, g_DsPrecision);
    }
    int32_t best = 0;
    for (int32_t i = 1; i < m_count; ++i) {
        int32_t c = DsValue_Compare(&m_priorities[i], &m_priorities[best], g_DsPrecision);
        if ((sign < 0 && c < 0) || (sign > 0 && c > 0)) best = i;
    }
    return best;
}

RValue* CDS_Priority::FindMin() { return m_count == 0 ? nullptr : &m_values[Best(-1)]; }
RValue* CDS_Priority::FindMax() { return m_count == 0 ? nullptr : &m_values[Best(1)]; }

// out (when given) receives the value. DeleteMin and DeleteMax move the
// last pair's slot records into the hole and leave the real 0 behind;
// DeleteValue copies the last pair into it and leaves the last slots as
// they are, or undefined when the hole was the last pair.
void CDS_Priority::RemoveAt(int32_t position, RValue* out) {
    const int32_t last = m_count - 1;
    Count(position, -1);
    // The last pair is about to change position, so it leaves the count under its old one.
    // Removing position 1 of five uncounts 1 and 4, then counts 1 again once the pair has moved.
    if (position != last) Count(last, -1);
    // The copy must be taken before the release below gives up the slot's contents.
    if (out != nullptr) RValue_Assign(out, &m_values[position]);
    DsSlot_Release(&m_values[position]);
    DsSlot_Release(&m_priorities[position]);
    if (out != nullptr) {
        m_values[position] = m_values[last];
        m_priorities[position] = m_priorities[last];
        if (position != last) {
            // The records were moved without a copy, so the last slots are overwritten without a
            // release; releasing them would free what the filled hole now owns.
            RValue_InitReal(&m_values[last], 0.0);
            RValue_InitReal(&m_priorities[last], 0.0);
        } else {
            m_values[last].kind = VALUE_REAL;
            m_priorities[last].kind = VALUE_REAL;
        }
    } else if (position != last) {
        DsSlot_Store(&m_values[position], &m_values[last]);
        DsSlot_Store(&m_priorities[position], &m_priorities[last]);
    }
    --m_count;
    if (position != last) Count(position, 1);
    if (m_order.Built()) {
        // No number check is needed: a built order means every live priority is a number, as Add
        // and ChangePriority drop it otherwise.
        if (position != last) m_order.Set(position, &m_priorities[position], m_count);
        // Relies on the count already being lowered, as it then equals the position of the leaf to
        // clear.
        m_order.RemoveLast(m_count);
    }
}

void CDS_Priority::DeleteMin(RValue* out) {
    // Set before the emptiness check, so an empty queue answers 0.
    RValue_Free(out);
    RValue_InitReal(out, 0.0);
    if (m_count > 0) RemoveAt(Best(-1), out);
}

void CDS_Priority::DeleteMax(RValue* out) {
    RValue_Free(out);
    RValue_InitReal(out, 0.0);
    if (m_count > 0) RemoveAt(Best(1), out);
}

void CDS_Priority::DeleteValue(const RValue* value) {
    const int32_t i = IndexOf(value);
    // The null out selects the copying branch of RemoveAt, and only the first matching pair goes.
    if (i >= 0) RemoveAt(i, nullptr);
}

void CDS_Priority::Clear() {
    // Frees by storage size rather than by count, since slots past the last pair can still hold
    // values.
    DsSlots_Free(m_values, m_valueStorage);
    DsSlots_Free(m_priorities, m_priorityStorage);
    m_values = nullptr;
    m_priorities = nullptr;
    m_count = m_valueCapacity = m_priorityCapacity = m_valueStorage = m_priorityStorage = 0;
    Recount();
}

void CDS_Priority::Copy(const CDS_Priority* source) {
    if (source == nullptr) {
        Clear();
        return;
    }
    // A copy onto itself would store each slot from itself, so it stops here.
    if (source == this) return;
    m_count = source->m_count;
    m_values = DsSlots_Grow(m_values, &m_valueStorage, source->m_valueCapacity);
    m_valueCapacity = source->m_valueCapacity;
    // Runs to the capacity, not the count, so leftovers behind the last pair are copied too.
    for (int32_t i = 0; i < m_valueCapacity; ++i) DsSlot_Store(&m_values[i], &source->m_values[i]);
    m_priorities = DsSlots_Grow(m_priorities, &m_priorityStorage, source->m_priorityCapacity);
    m_priorityCapacity = source->m_priorityCapacity;
    for (int32_t i = 0; i < m_priorityCapacity; ++i) DsSlot_Store(&m_priorities[i], &source->m_priorities[i]);
    Recount();
}

char* CDS_Priority::WriteToString() const {
    DsFormWriter form(DS_FORM_PRIORITY);
    form.Int32(m_count);
    // Priorities come before values, and ReadFromString must read them in the same order.
    form.Values(m_priorities, m_count);
    form.Values(m_values, m_count);
    return form.ToHex();
}

bool CDS_Priority::ReadFromString(const char* text, bool legacy) {
    DsFormReader form;
    int32_t count = 0;
    if (!form.Begin(text, DS_FORM_PRIORITY) || !form.Count(&count)) return false;
    // Parsing fills fresh arrays, so a malformed text returns false with the queue's own pairs
    // untouched.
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
    // Both arrays hold exactly count slots, so the next Add grows them.
    m_count = m_valueCapacity = m_priorityCapacity = m_valueStorage = m_priorityStorage = count;
    Recount();
    return true;
}
