// Element reads and writes of arrays held in a local, self or global
// variable, as the dispatch loop runs them without the variable access
// handler. Each does exactly what the handler would for the common case (an
// element in range, a value with nothing but a count to carry) and declines
// everything else, which then runs as written: a declined read or write has
// changed nothing.
#pragma once

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Files/Code/RValue.h"
#include "Files/Code/VMLocals.h"
#include "Files/Code/VMNumbers.h"
#include "Files/Code/VMStack.h"
#include "Files/Code/VMTranslate.h"
#include "Files/Object/Instance.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableNames.h"
#include "Platform/MemoryManager.h"

// conv.v.i of a real as an element index: the truncation VM_TruncToInt32
// gives, through the processor's own conversion, which answers its
// "indefinite" value (the most negative int) only for NaN, values out of
// range and the few whose truncation is that int; those take the careful
// path.
__attribute__((always_inline)) inline int32_t VM_ElementIndex(double d) {
#if defined(__SSE2__)
    int32_t fast = _mm_cvttsd_si32(_mm_set_sd(d));
    if (__builtin_expect(fast != INT32_MIN, 1)) return fast;
#endif
    return VM_TruncToInt32(d);
}

// Where an element step's variable lives (VMStep::array).
enum VMElementScope : int32_t { ELEMENT_LOCAL = 0, ELEMENT_SELF = 1, ELEMENT_GLOBAL = 2 };

// The variable that holds the array: a local cell, a self instance's cell
// or a global cell (first: the cell index); null when there is none. The
// dispatch loop's locals object is always there; the run's self is read
// only for a self variable.
inline RValue* VM_ElementHolder(const VMStep& step, VMLocals* locals, const VMExecContext* context) {
    if (step.array == ELEMENT_LOCAL) [[likely]] return VM_CellOf(locals, step.first);
    if (step.array == ELEMENT_SELF) {
        // Only an instance keeps its variables in cells (QBObjectBase.h).
        CInstance* self = context->self;
        return self && self->count > 0 && self->objectKind == OBJECT_KIND_INSTANCE ? self->Cell(step.first) : nullptr;
    }
    return g_GlobalObject && g_GlobalObject->count > 0 ? g_GlobalObject->Cell(step.first) : nullptr;
}

// Two local cells in one step field (an element's index and array cells):
// cells from 0x8000 up are not packed.
constexpr int32_t kPackedCellLimit = 0x8000;
constexpr int32_t VM_PackCells(int32_t index, int32_t array) { return index | (array << 16); }
inline int32_t VM_PackedIndexCell(int32_t packed) { return packed & 0xFFFF; }
inline int32_t VM_PackedArrayCell(int32_t packed) { return packed >> 16; }

// Where an element arithmetic step's result goes (VMStep::array).
enum VMElementResult : int32_t { ELEMENT_RESULT_STACK = 0, ELEMENT_RESULT_LOCAL = 1, ELEMENT_RESULT_ELEMENT = 2 };

// The row and column of a non-negative index; most arrays have one row.
inline void VM_SplitElementIndex(int32_t index, int32_t* row, int32_t* column) {
    if (index < ARRAY_ROW_STRIDE) return;
    *row = index / ARRAY_ROW_STRIDE;
    *column = index % ARRAY_ROW_STRIDE;
}

// The element of array at index, null outside its rows (a negative index
// included). Most arrays have one row: one unsigned comparison tells an
// index within it, which then takes no division.
__attribute__((always_inline)) inline RValue* VM_ElementIn(const RefArray* array, int32_t index) {
    uint32_t at = static_cast<uint32_t>(index);
    if (at < static_cast<uint32_t>(ARRAY_ROW_STRIDE)) {
        if (array->rowCount <= 0 || index >= array->rows[0].length) return nullptr;
        return &array->rows[0].items[at];
    }
    if (index < 0) return nullptr;
    int32_t row = static_cast<int32_t>(at / ARRAY_ROW_STRIDE), column = static_cast<int32_t>(at % ARRAY_ROW_STRIDE);
    if (row >= array->rowCount || column >= array->rows[row].length) return nullptr;
    return &array->rows[row].items[column];
}

// Kinds whose element read copies the payload as it is: the payload's count,
// if any, is a string's.
inline bool VM_ElementKindReadsPlainly(uint32_t kind) {
    switch (kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_PTR:
    case VALUE_OBJECT:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_UNDEFINED: return true;
    default: return false;
    }
}

// Copies an element of a kind other than a real into the slot, where
// VM_ReadElement finds one: out of line, so that the usual read keeps its
// few registers.
__attribute__((noinline)) inline bool VM_ReadOtherElement(const RValue* element, uint8_t* slot) {
    uint32_t kind = element->kind;
    if (!VM_ElementKindReadsPlainly(kind)) return false;
    uint64_t payload = (kind & KIND_MASK) == VALUE_UNDEFINED ? 0 : element->val.v64;
    if ((kind & KIND_MASK) == VALUE_STRING) RefString_AddRef(element->val.str);
    uint32_t flags = element->flags & ~static_cast<uint32_t>(VALUE_FLAG_OWNED);
    memcpy(slot, &payload, 8);
    memcpy(slot + 8, &flags, 4);
    memcpy(slot + 12, &kind, 4);
    return true;
}

// Reads holder[index] into the stack slot (which holds nothing), as the
// read through the variable access does: the array takes the holder as its
// owner when it has none, and the copy drops the owned mark. False, with
// nothing changed but that owner, for anything else (not an array, out of
// range, an array or unset element).
inline bool VM_ReadElement(RValue* holder, int32_t index, uint8_t* slot) {
    if (!holder || holder->Kind() != VALUE_ARRAY) return false;
    RefArray* array = holder->val.arr;
    if (!array) return false;
    const RValue* element = VM_ElementIn(array, index);
    if (!element) return false;
    uint32_t kind = element->kind;
    if (!array->owner) array->owner = holder;
    if ((kind & KIND_MASK) != VALUE_REAL) return VM_ReadOtherElement(element, slot);
    // The usual element, which carries no count.
    uint32_t flags = element->flags & ~static_cast<uint32_t>(VALUE_FLAG_OWNED);
    VM_Write(slot, element->val.real);
    VM_Write(slot + 8, flags | static_cast<uint64_t>(kind) << 32);
    return true;
}

// Kinds a fast element write takes from the stack: no count, or a string's.
inline bool VM_ElementKindWritesPlainly(uint32_t kind) {
    switch (kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_UNDEFINED: return true;
    default: return false;
    }
}

// The element of the array holder holds (its kind checked, index not
// negative) that a store in place lands in, when the store needs no copy of
// a shared array, no growth beyond the row's zero-filled spare room and
// overwrites only an element whose kind overwrites accepts; else null with
// nothing changed. An array without an owner takes the holder.
template <typename Overwrites>
__attribute__((always_inline)) inline RValue* VM_WritableElementIf(RValue* holder, int32_t index, Overwrites overwrites) {
    RefArray* array = holder->val.arr;
    if (!array || (array->owner != holder && array->count != 1)) return nullptr;
    int32_t row = 0, column = index;
    VM_SplitElementIndex(index, &row, &column);
    if (row >= array->rowCount) return nullptr;
    ArrayRow& items = array->rows[row];
    if (column < items.length) {
        if (!overwrites(items.items[column].kind)) return nullptr;
    } else if (column != items.length || !items.items ||
               MemoryManager::BlockSize(items.items) < sizeof(RValue) * (static_cast<size_t>(column) + 1)) {
        return nullptr;
    } else {
        // One past the end, within the spare room: the real 0 until written.
        items.length = column + 1;
    }
    if (!array->owner) array->owner = holder;
    return &items.items[column];
}

// The element a write of holder[index] lands in, overwriting nothing but a
// value of VM_ElementKindWritesPlainly (VM_WritableElementIf).
inline RValue* VM_WritableElement(RValue* holder, int32_t index) {
    if (!holder || holder->Kind() != VALUE_ARRAY || index < 0) return nullptr;
    return VM_WritableElementIf(holder, index, [](uint32_t kind) { return VM_ElementKindWritesPlainly(kind); });
}

// Moves the value in the stack slot (its reference with it) into the
// element, releasing what the element held.
inline void VM_MoveIntoElement(RValue* element, const uint8_t* slot) {
    if ((element->kind & KIND_MASK) == VALUE_STRING && element->val.str) RefString_Release(element->val.str);
    uint32_t flags = VM_Read<uint32_t>(slot + 8) & ~static_cast<uint32_t>(VALUE_FLAG_OWNED);
    uint32_t kind = VM_Read<uint32_t>(slot + 12);
    element->val.v64 = (kind & KIND_MASK) == VALUE_UNDEFINED ? 0 : VM_Read<uint64_t>(slot);
    element->flags = flags;
    element->kind = kind;
}

// The element index reads, when it is a real; as the read does, an array
// without an owner takes the value that reads it as its owner.
__attribute__((always_inline)) inline const RValue* VM_RealElement(RValue* value, int32_t index) {
    RefArray* array = value->val.arr;
    if (!array) return nullptr;
    const RValue* element = VM_ElementIn(array, index);
    if (!element) return nullptr;
    if (!array->owner) array->owner = value;
    return element->Kind() == VALUE_REAL ? element : nullptr;
}

// The real element at index (a real: conv.v.i of it) of the array holder
// holds, as push.v of the element reads it: null for anything else, with
// nothing changed but the owner the read gives an array that has none.
__attribute__((always_inline)) inline const RValue* VM_RealElementOf(const RValue* index, RValue* holder) {
    if (!index || !holder || index->Kind() != VALUE_REAL || holder->Kind() != VALUE_ARRAY) return nullptr;
    return VM_RealElement(holder, VM_ElementIndex(index->val.real));
}

// The real element push local I; conv.v.i; push.v local.A[] reads (I and A
// packed), as VM_RealElementOf finds it.
__attribute__((always_inline)) inline const RValue* VM_LocalRealElement(VMLocals* locals, int32_t packed) {
    return VM_RealElementOf(VM_LocalCell(locals, VM_PackedIndexCell(packed)), VM_LocalCell(locals, VM_PackedArrayCell(packed)));
}

// Whether an element VM_RealElementOf has just found in holder may be
// written in place as VM_WritableElement would let it: the array is its
// holder's own or held once (the element is a real, in range).
inline bool VM_ElementInPlace(const RValue* holder) {
    const RefArray* array = holder->val.arr;
    return array->owner == holder || array->count == 1;
}
inline bool VM_LocalElementInPlace(VMLocals* locals, int32_t packed) {
    return VM_ElementInPlace(VM_LocalCell(locals, VM_PackedArrayCell(packed)));
}

// The element pop.v.v of holder[index] writes, index a real (conv.v.i of
// it), as VM_WritableElement finds it.
__attribute__((always_inline)) inline RValue* VM_WritableElementOf(const RValue* index, RValue* holder) {
    if (!index || index->Kind() != VALUE_REAL) return nullptr;
    return VM_WritableElement(holder, VM_ElementIndex(index->val.real));
}
// The element push local J; conv.v.i; pop.v.v local.C[] writes (J and C
// packed).
__attribute__((always_inline)) inline RValue* VM_LocalWritableElement(VMLocals* locals, int32_t packed) {
    return VM_WritableElementOf(VM_LocalCell(locals, VM_PackedIndexCell(packed)), VM_LocalCell(locals, VM_PackedArrayCell(packed)));
}

// The element a real is stored into at index (not negative), overwriting
// nothing counted (VM_WritableElementIf).
inline RValue* VM_WritableRealElement(RValue* value, int32_t index) {
    if (value->Kind() != VALUE_ARRAY) return nullptr;
    return VM_WritableElementIf(value, index, [](uint32_t kind) { return !VM_KindIsCounted(kind); });
}

// Stores the real in value into the element of array at index, where
// VM_WritableRealElement finds it writable; false, with nothing written,
// where it does not.
__attribute__((always_inline)) inline bool VM_StoreRealInElement(RValue* array, double index, const RValue* value) {
    int32_t at = VM_ElementIndex(index);
    RValue* element = at < 0 ? nullptr : VM_WritableRealElement(array, at);
    if (!element) return false;
    element->val.real = value->val.real;
    element->flags = value->flags & ~static_cast<uint32_t>(VALUE_FLAG_OWNED);
    element->kind = value->kind;
    return true;
}
