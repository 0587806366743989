/*
 * Keeps an open-addressed hash table from function object to native routine, with linear probing.
 * One static table serves the whole process; the first function kept registers MarkKept as a
 * collector root, and JS_ForgetKeptNatives undoes that. Single entries are never removed, so a
 * probe may stop at the first empty slot.
 */
#include "Files/javascript/JSNativeFunctions.h"

#include <cstddef>
#include <vector>

#include "Files/Code/VMGarbage.h"
#include "Files/Object/QBObjectBase.h"

namespace {

struct Table {
    std::vector<JSKeptNative> slots;  // a power of two long; function null: empty
    size_t count = 0;
    bool rooted = false;
};

Table& Kept() {
    static Table table;
    return table;
}

size_t SlotOf(const QBObjectBase* function, size_t mask) {
    // Objects are at least 8-byte aligned: the low bits say nothing.
    uint64_t h = reinterpret_cast<uintptr_t>(function) >> 3;
    // The multiplication spreads the address upwards, so the index is taken from the high half.
    h *= 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 32) & mask;
}

JSKeptNative* Find(const Table& t, const QBObjectBase* function) {
    // Null marks an empty slot, so it must not be searched for.
    if (t.slots.empty() || !function) return nullptr;
    const size_t mask = t.slots.size() - 1;
    // Ends because at least half of the slots are empty.
    for (size_t i = SlotOf(function, mask);; i = (i + 1) & mask) {
        const JSKeptNative& s = t.slots[i];
        if (s.function == function) return const_cast<JSKeptNative*>(&s);
        if (!s.function) return nullptr;
    }
}

void Place(Table& t, const JSKeptNative& record) {
    const size_t mask = t.slots.size() - 1;
    size_t i = SlotOf(record.function, mask);
    while (t.slots[i].function) i = (i + 1) & mask;
    t.slots[i] = record;
}

void MarkKept(void*) {
    for (const JSKeptNative& s : Kept().slots)
        if (s.function) VM_GarbageMarkObject(const_cast<QBObjectBase*>(s.function));
}

}  // namespace

void JS_KeepNativeFunction(const QBObjectBase* function, BuiltinHandler routine) {
    Table& t = Kept();
    if (!function) return;
    if (!t.rooted) {
        VM_AddGarbageRoots(MarkKept, nullptr);
        t.rooted = true;
    }
    if (JSKeptNative* s = Find(t, function)) {
        s->routine = routine;
        return;
    }
    // Grows before inserting: with 256 slots the 128th function still fits, the 129th (258 > 256)
    // doubles the table. Every record is placed anew because the mask changes.
    if ((t.count + 1) * 2 > t.slots.size()) {
        std::vector<JSKeptNative> old;
        old.swap(t.slots);
        t.slots.assign(old.empty() ? 256 : old.size() * 2, JSKeptNative{nullptr, nullptr, -1});
        for (const JSKeptNative& s : old)
            if (s.function) Place(t, s);
    }
    Place(t, JSKeptNative{function, routine, -1});
    ++t.count;
}

void JS_KeptNativeSetBuiltin(const QBObjectBase* function, int32_t index) {
    if (JSKeptNative* s = Find(Kept(), function)) s->builtin = index;
}

// The record's address holds only until the table next grows or is cleared.
const JSKeptNative* JS_KeptNative(const QBObjectBase* function) { return Find(Kept(), function); }

void JS_ForgetKeptNatives() {
    Table& t = Kept();
    if (t.rooted) VM_RemoveGarbageRoots(MarkKept, nullptr);
    t.rooted = false;
    t.slots.clear();
    t.slots.shrink_to_fit();
    t.count = 0;
}
