#include "Files/javascript/JSElements.h"

#include <cstring>
#include <new>

#include "Files/javascript/JSObject.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr uint32_t kEWC = VALUE_FLAG_ENUMERABLE | VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE;

void SetUnset(RValue* cells, int64_t from, int64_t to) {
    for (int64_t i = from; i < to; ++i) RValue_InitUnset(&cells[i]);
}

// Moves n cells as whole values. A script array's storage knows the value
// that owns it (and writes in place through it alone) by that value's
// address, which moves with it: when the cells may hold script arrays
// (arrays), each is told its new address.
void MoveCells(RValue* to, const RValue* from, int64_t n, bool arrays) {
    if (n <= 0 || to == from) return;
    std::memmove(static_cast<void*>(to), from, sizeof(RValue) * size_t(n));
    for (int64_t i = 0; arrays && i < n; ++i)
        if (to[i].Kind() == VALUE_ARRAY && to[i].val.arr && to[i].val.arr->owner == &from[i]) to[i].val.arr->owner = &to[i];
}

}  // namespace

JSElementStorage::JSElementStorage() : QBObjectBase(0, VALUE_UNSET) { objectKind = OBJECT_KIND_ELEMENTS; }

JSElementStorage::~JSElementStorage() {
    for (int32_t i = 0; i < count; ++i) RValue_Free(&cells[i]);
    if (cells) QBObjectBase_GiveCells(cells - front, front + capacity);
    cells = nullptr;
    count = capacity = front = 0;
}

bool JSElementStorage::IsPlainElement(const RValue& v) {
    return v.flags == kEWC && v.Kind() != VALUE_UNSET && v.Kind() != VALUE_ACCESSOR && !JS_IsAccessorObject(v);
}

bool JSElementStorage::IsPlain() {
    if (m_plain) return true;
    for (int32_t i = 0; i < count; ++i)
        if (!IsPlainElement(cells[i])) return false;
    m_plain = true;
    return true;
}

void JSElementStorage::Rebuild(int64_t before, int64_t after) {
    RValue* block = QBObjectBase_TakeCells(static_cast<int32_t>(before + after));
    RValue* moved = block + before;
    MoveCells(moved, cells, count, m_arrays);
    SetUnset(moved, count, after);
    if (cells) QBObjectBase_GiveCells(cells - front, front + capacity);
    cells = moved;
    front = static_cast<int32_t>(before);
    capacity = static_cast<int32_t>(after);
}

void JSElementStorage::Reserve(int64_t n, bool exact) {
    if (n <= capacity) return;
    int64_t block = int64_t(front) + capacity;
    if (front > 0) {
        // The room at the front goes behind the elements. It is enough when
        // it leaves them half their number again to grow into: moving them
        // costs less than the appends it makes room for.
        MoveCells(cells - front, cells, count, m_arrays);
        cells -= front;
        SetUnset(cells, count, block);
        capacity = static_cast<int32_t>(block);
        front = 0;
        if (n <= capacity && (exact || capacity - count >= count / 2)) return;
    }
    int64_t grown = int64_t(capacity) * 3 / 2;
    if (exact || grown < n) grown = n;
    if (capacity <= kSlabCellLimit) {
        // A block of a slab does not grow where it is.
        Rebuild(0, grown);
        return;
    }
    uintptr_t old = reinterpret_cast<uintptr_t>(cells);
    cells = static_cast<RValue*>(MEM_REALLOC(cells, sizeof(RValue) * size_t(grown)));
    if (m_arrays && reinterpret_cast<uintptr_t>(cells) != old)
        for (int32_t i = 0; i < count; ++i)
            if (cells[i].Kind() == VALUE_ARRAY && cells[i].val.arr &&
                reinterpret_cast<uintptr_t>(cells[i].val.arr->owner) == old + sizeof(RValue) * size_t(i))
                cells[i].val.arr->owner = &cells[i];
    SetUnset(cells, capacity, grown);
    capacity = static_cast<int32_t>(grown);
}

void JSElementStorage::Remove(int32_t at, int32_t n) {
    if (n <= 0) return;
    int32_t after = count - at - n;
    if (at < after) {
        // The elements before the gap move up over it; cells moves on.
        MoveCells(cells + n, cells, at, m_arrays);
        cells += n;
        front += n;
        capacity -= n;
    } else {
        MoveCells(cells + at, cells + at + n, after, m_arrays);
        SetUnset(cells, count - n, count);
    }
    count -= n;
    if (count == 0 && front > 0) {
        // Nothing to move: all the room is at the back again.
        cells -= front;
        SetUnset(cells, 0, front);
        capacity += front;
        front = 0;
    }
}

void JSElementStorage::Open(int32_t at, int32_t n) {
    if (n <= 0) return;
    bool frontSide = at < count - at;
    // Room at the front is made (a new block, every cell of it written)
    // once opening there has come often enough to pay for it; until then
    // the elements after at move up, within the block the array has.
    if (frontSide && front < n && m_frontOpenings < kOpeningsBeforeRoom) {
        ++m_frontOpenings;
        frontSide = false;
    }
    if (frontSide) {
        if (front < n) {
            m_frontOpenings = 0;
            Rebuild(int64_t(n) + count / 2 + 4, int64_t(capacity) > count ? capacity : count);
        }
        // The elements before at move down into the front room.
        cells -= n;
        front -= n;
        capacity += n;
        MoveCells(cells, cells + n, at, m_arrays);
    } else {
        Reserve(int64_t(count) + n);
        MoveCells(cells + at + n, cells + at, count - at, m_arrays);
    }
    SetUnset(cells, at, at + n);
    count += n;
}

void JSElementStorage::Store(int32_t index, const RValue& v) {
    if (v.Kind() == VALUE_ARRAY) m_arrays = true;
    RValue copy;
    RValue_Copy(&copy, &v);
    RValue_Free(&cells[index]);
    cells[index] = copy;
    cells[index].flags = kEWC;
    if (!IsPlainElement(cells[index])) m_plain = false;
}

void JSElementStorage::Reverse() {
    for (int32_t lower = 0, upper = count - 1; lower < upper; ++lower, --upper) {
        RValue held = cells[lower];
        cells[lower] = cells[upper];
        cells[upper] = held;
    }
    for (int32_t i = 0; m_arrays && i < count; ++i)
        if (cells[i].Kind() == VALUE_ARRAY && cells[i].val.arr && cells[i].val.arr->owner == &cells[count - 1 - i])
            cells[i].val.arr->owner = &cells[i];
}

JSElementStorage* JS_NewElementStorage() {
    JSElementStorage* storage = new (QBObjectBase_TakeSlot(sizeof(JSElementStorage))) JSElementStorage();
    storage->slotIndex = g_ObjectSlotTable.Add(storage);
    return storage;
}

JSElementStorage* JS_ArrayElements(QBObjectBase* object) {
    RValue* cell = object ? object->Cell(1) : nullptr;
    if (!cell) return nullptr;
    if (cell->Kind() == VALUE_OBJECT)
        return cell->val.obj && cell->val.obj->objectKind == OBJECT_KIND_ELEMENTS
                   ? static_cast<JSElementStorage*>(cell->val.obj)
                   : nullptr;
    // An array nothing has read or written yet has no storage: it is made now.
    if (cell->Kind() != VALUE_UNSET || !JS_HasClass(object, "Array")) return nullptr;
    JSElementStorage* made = JS_NewElementStorage();
    RValue_InitObject(cell, made);
    return made;
}
