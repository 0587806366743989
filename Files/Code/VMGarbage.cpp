// Mark and sweep over the object slot table. Marking walks an explicit work
// list rather than recursing, so a long chain of objects cannot exhaust the
// native stack; arrays are followed too, since an array cell is as good a
// reference as an object cell.
#include "Files/Code/VMGarbage.h"

#include <climits>
#include <cstdint>

#include "Files/Code/VM.h"
#include "Files/Object/QBObjectBase.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableList.h"
#include "Platform/MemoryManager.h"

namespace {

template <typename T>
struct Stack {
    T* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    void Push(T item) {
        if (count == capacity) {
            capacity = capacity ? capacity * 2 : 64;
            items = static_cast<T*>(MEM_REALLOC(items, sizeof(T) * size_t(capacity)));
        }
        items[count++] = item;
    }
    T Pop() { return items[--count]; }
    void Free() { MEM_FREE(items); }
};

// Arrays already followed in this collection: an open-addressed set.
struct ArraySet {
    const RefArray** slots = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;

    static uint32_t Hash(const RefArray* a) {
        uint64_t p = reinterpret_cast<uintptr_t>(a);
        return uint32_t((p >> 4) * 0x9E3779B97F4A7C15ull >> 32);
    }
    // False when the array was there already.
    bool Insert(const RefArray* a) {
        if (2 * (count + 1) > capacity) Grow();
        uint32_t mask = uint32_t(capacity - 1);
        for (uint32_t i = Hash(a) & mask;; i = (i + 1) & mask) {
            if (slots[i] == a) return false;
            if (slots[i]) continue;
            slots[i] = a;
            ++count;
            return true;
        }
    }
    void Grow() {
        const RefArray** old = slots;
        int32_t oldCapacity = capacity;
        capacity = capacity ? capacity * 2 : 64;
        slots = static_cast<const RefArray**>(MEM_ALLOC_CLEAR(sizeof(RefArray*) * size_t(capacity)));
        count = 0;
        for (int32_t i = 0; i < oldCapacity; ++i)
            if (old[i]) Insert(old[i]);
        MEM_FREE(old);
    }
    void Free() { MEM_FREE(slots); }
};

struct Marking {
    char* bytes;
    int32_t length;
    Stack<QBObjectBase*> objects;
    Stack<const RefArray*> arrays;
    ArraySet seen;
};

// Set for the length of one collection's marking.
Marking* g_Marking = nullptr;

struct RootEnumerator {
    VMGarbageRoots enumerate;
    void* context;
};
RootEnumerator* g_Roots = nullptr;
int32_t g_RootCount = 0;
int32_t g_LastFreed = 0;

void FollowObject(QBObjectBase* object) {
    for (int32_t i = 0; i < object->count; ++i) VM_GarbageMarkValue(&object->cells[i]);
    if (object->properties && object->properties->Count() > 0) {
        for (CVariableListNode* n = object->properties->First(); n; n = n->next) {
            VM_GarbageMarkValue(&n->key);
            VM_GarbageMarkValue(&n->value);
        }
    }
    // The scope chain runs through the outer links: an object's outer scope
    // is read whenever the object is.
    if (object->outerScope) VM_GarbageMarkObject(object->outerScope);
    // A prototype the object holds in its own field, as its entry would hold it.
    if ((object->jsHeld & kHeldPrototype) && object->jsPrototype) VM_GarbageMarkObject(object->jsPrototype);
}

void FollowArray(const RefArray* array) {
    for (int32_t r = 0; r < array->rowCount; ++r) {
        const ArrayRow& row = array->rows[r];
        for (int32_t c = 0; c < row.length; ++c) VM_GarbageMarkValue(&row.items[c]);
    }
}

void Drain(Marking& m) {
    while (m.objects.count > 0 || m.arrays.count > 0) {
        if (m.objects.count > 0) FollowObject(m.objects.Pop());
        else FollowArray(m.arrays.Pop());
    }
}

// Generations only grow; before the counter would overflow every object
// is set back so that the count can start again.
void NextGeneration() {
    if (g_GCMarkGeneration == INT32_MAX) {
        for (int32_t i = 0; i < g_ObjectSlotTable.capacity; ++i)
            if (QBObjectBase* o = g_ObjectSlotTable.entries[i]) o->markGeneration = 0;
        g_GCMarkGeneration = 0;
    }
    ++g_GCMarkGeneration;
}

void MarkRoots() {
    VM_GarbageMarkObject(g_GlobalObject);
    for (QBObjectBase* o = g_ScopeChain; o; o = o->outerScope) VM_GarbageMarkObject(o);
    for (int32_t i = 0; i < g_ObjectSlotTable.capacity; ++i) {
        QBObjectBase* o = g_ObjectSlotTable.entries[i];
        if (o && o->objectKind == OBJECT_KIND_INSTANCE) VM_GarbageMarkObject(o);
    }
    VM_GarbageMarkContainers();
    for (int32_t i = 0; i < g_RootCount; ++i) g_Roots[i].enumerate(g_Roots[i].context);
}

}  // namespace

void VM_GarbageMarkObject(QBObjectBase* object) {
    Marking* m = g_Marking;
    if (!m || !object) return;
    // The byte map decides for registered objects; the generation stands in
    // for the rest (it may be stale after the counter started again).
    int32_t slot = object->slotIndex;
    if (slot >= 0 && slot < m->length) {
        if (m->bytes[slot]) return;
        m->bytes[slot] = 1;
    } else if (object->markGeneration == g_GCMarkGeneration) {
        return;
    }
    object->markGeneration = g_GCMarkGeneration;
    m->objects.Push(object);
}

void VM_GarbageMarkValue(const RValue* value) {
    Marking* m = g_Marking;
    if (!m || !value) return;
    switch (value->Kind()) {
    case VALUE_OBJECT:
    case VALUE_ACCESSOR:
        VM_GarbageMarkObject(value->val.obj);
        return;
    case VALUE_ARRAY:
        if (value->val.arr && m->seen.Insert(value->val.arr)) m->arrays.Push(value->val.arr);
        return;
    default:
        return;
    }
}

void VM_CollectGarbage() {
    g_LastFreed = 0;
    if (!g_ObjectRuntimeMode || g_VMCurrentContext || g_Marking) return;
    NextGeneration();
    Marking marking = {};
    marking.length = g_ObjectSlotTable.capacity;
    marking.bytes = static_cast<char*>(MEM_ALLOC_CLEAR(size_t(marking.length) + 1));
    g_Marking = &marking;
    MarkRoots();
    Drain(marking);
    g_Marking = nullptr;

    // Freeing releases cells but never another object, so the table can be
    // swept in one pass. The root enumerators may not have grown it.
    int32_t length = marking.length < g_ObjectSlotTable.capacity ? marking.length : g_ObjectSlotTable.capacity;
    for (int32_t i = 0; i < length; ++i) {
        QBObjectBase* o = g_ObjectSlotTable.entries[i];
        if (!o || marking.bytes[i] || o->objectKind == OBJECT_KIND_INSTANCE) continue;
        QBObjectBase_Free(o);
        ++g_LastFreed;
    }
    MEM_FREE(marking.bytes);
    marking.objects.Free();
    marking.arrays.Free();
    marking.seen.Free();
    // No code runs now, so nothing needs the pool warm.
    QBObjectBase_DrainPool();
}

void VM_AddGarbageRoots(VMGarbageRoots enumerate, void* context) {
    if (!enumerate) return;
    g_Roots = static_cast<RootEnumerator*>(MEM_REALLOC(g_Roots, sizeof(RootEnumerator) * size_t(g_RootCount + 1)));
    g_Roots[g_RootCount++] = {enumerate, context};
}

void VM_RemoveGarbageRoots(VMGarbageRoots enumerate, void* context) {
    for (int32_t i = 0; i < g_RootCount; ++i) {
        if (g_Roots[i].enumerate != enumerate || g_Roots[i].context != context) continue;
        for (int32_t k = i + 1; k < g_RootCount; ++k) g_Roots[k - 1] = g_Roots[k];
        if (--g_RootCount == 0) {
            MEM_FREE(g_Roots);
            g_Roots = nullptr;
        }
        return;
    }
}

int32_t VM_GarbageLastFreed() { return g_LastFreed; }
