// The two-dimensional script array: element read and write, growth, and the
// copy-on-write that lets a = b share storage until somebody other than the
// owner writes.
#include <cstring>

#include "Files/Code/RValue.h"
#include "Files/Code/RValueInternal.h"
#include "Files/Code/ScriptError.h"
#include "Platform/MemoryManager.h"

ArrayIndexError g_ArrayIndexError = {false, 0, 0, 0, 0};
int64_t g_ArrayElementArrays = 0;

namespace {

void RecordIndexError(const RefArray* array, int32_t row, int32_t column) {
    g_ArrayIndexError.flag = true;
    g_ArrayIndexError.row = row;
    g_ArrayIndexError.column = column;
    g_ArrayIndexError.rowCount = array != nullptr ? array->rowCount : 0;
    g_ArrayIndexError.rowLength =
        (array != nullptr && row >= 0 && row < array->rowCount) ? array->rows[row].length : -1;
}

// A copy of the value with its own reference, for stores whose source may be
// freed or moved by the store itself (a[i] = a, or an element of a row that grows).
RValue HoldCopy(const RValue* source) {
    RValue held;
    held.val.v64 = source->val.v64;
    held.flags = source->flags & ~static_cast<uint32_t>(VALUE_FLAG_OWNED);
    held.kind = source->kind;
    RValue_RetainPayload(&held);
    return held;
}

void ReleaseHeld(RValue* held) {
    // Never an owner (owner is only ever set to a lasting value), so this
    // drops exactly the reference HoldCopy took.
    RValue_Free(held);
}

}  // namespace

RefArray* RefArray_New(const RValue* owner) {
    RefArray* array = static_cast<RefArray*>(MEM_ALLOC_CLEAR(sizeof(RefArray)));
    array->count = 1;
    array->owner = owner;
    return array;
}

RefArray* RefArray_Clone(const RefArray* array, const RValue* owner) {
    if (array == nullptr) return nullptr;
    RefArray* clone = RefArray_New(owner);
    clone->rowCount = array->rowCount;
    if (array->rowCount > 0) {
        clone->rows = static_cast<ArrayRow*>(MEM_ALLOC_CLEAR(sizeof(ArrayRow) * static_cast<size_t>(array->rowCount)));
    }
    for (int32_t r = 0; r < array->rowCount; ++r) {
        const ArrayRow& from = array->rows[r];
        ArrayRow& to = clone->rows[r];
        to.length = from.length;
        if (from.length <= 0) continue;
        to.items = static_cast<RValue*>(MEM_ALLOC_CLEAR(sizeof(RValue) * static_cast<size_t>(from.length)));
        for (int32_t c = 0; c < from.length; ++c) RValue_Copy(&to.items[c], &from.items[c]);
    }
    return clone;
}

bool RValue_ArrayGet(RValue* out, RValue* src, int32_t index) {
    if (src->Kind() != VALUE_ARRAY) {
        if (index != ARRAY_INDEX_NONE) Builtin_Error("trying to index a variable which is not an array");
        RValue_Assign(out, src);
        return true;
    }
    RefArray* array = src->val.arr;
    if (array != nullptr && array->owner == nullptr) array->owner = src;
    if (index == ARRAY_INDEX_NONE) {
        RValue_Assign(out, src);
        return true;
    }
    int32_t row = index / ARRAY_ROW_STRIDE;
    int32_t column = index % ARRAY_ROW_STRIDE;
    if (array != nullptr && row >= 0 && row < array->rowCount && column >= 0 && column < array->rows[row].length) {
        RValue_Assign(out, &array->rows[row].items[column]);
        return true;
    }
    RecordIndexError(array, row, column);
    RValue_Free(out);
    RValue_InitReal(out, 0.0);
    return false;
}

bool RefArray_SetElement(RValue* arrayValue, const RValue* src, int32_t index) {
    RValue held = HoldCopy(src);
    if ((held.kind & KIND_MASK) == VALUE_ARRAY) ++g_ArrayElementArrays;
    if (arrayValue->Kind() != VALUE_ARRAY) {
        RValue_Free(arrayValue);
        arrayValue->kind = VALUE_ARRAY;
    }
    RefArray* array = arrayValue->val.arr;
    if (array == nullptr) {
        array = RefArray_New(arrayValue);
        arrayValue->val.arr = array;
    }
    int32_t row = index / ARRAY_ROW_STRIDE;
    int32_t column = index % ARRAY_ROW_STRIDE;
    if (row >= array->rowCount) {
        array->rows = static_cast<ArrayRow*>(MemoryManager::ReAllocGeometric(
            array->rows, sizeof(ArrayRow) * (static_cast<size_t>(row) + 1), __FILE__, __LINE__));
        array->rowCount = row + 1;
    }
    if (row < 0 || column < 0) {
        RecordIndexError(array, row, column);
        ReleaseHeld(&held);
        return false;
    }
    ArrayRow& target = array->rows[row];
    if (column >= target.length) {
        // Rows grow geometrically: filling an array one element at a time
        // must not copy the row on every store. The spare elements are
        // zero-filled, which reads as the real 0 once the length reaches them.
        target.items = static_cast<RValue*>(MemoryManager::ReAllocGeometric(
            target.items, sizeof(RValue) * (static_cast<size_t>(column) + 1), __FILE__, __LINE__));
        target.length = column + 1;
    }
    RValue_Assign(&target.items[column], &held);
    ReleaseHeld(&held);
    return true;
}

void RValue_ArraySet(RValue* dst, const RValue* src, int32_t index) {
    if (index == ARRAY_INDEX_NONE) {
        if (src->Kind() == VALUE_ARRAY && src->val.arr != nullptr && src->val.arr->owner == nullptr) {
            src->val.arr->owner = src;
        }
        RValue_Assign(dst, src);
        return;
    }
    RValue held = HoldCopy(src);
    if (dst->Kind() != VALUE_ARRAY) {
        RValue_Free(dst);
        dst->val.v64 = 0;
        dst->kind = VALUE_ARRAY;
    }
    RefArray* array = dst->val.arr;
    if (array == nullptr) {
        dst->val.arr = RefArray_New(dst);
    } else if (array->owner != dst && array->count != 1) {
        // Copy on write: the other holders keep the shared storage. Shared
        // storage without an owner is copied too, so a write through one
        // holder never shows through another that is not the owner.
        --array->count;
        dst->val.arr = RefArray_Clone(array, dst);
    }
    if (dst->val.arr->owner == nullptr) dst->val.arr->owner = dst;
    RefArray_SetElement(dst, &held, index);
    ReleaseHeld(&held);
}
