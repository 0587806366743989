// Reading and writing value-stack entries. Entries are as small as their
// type (4 or 8 bytes for numbers), so they need not be aligned: every access
// goes through memcpy, which compiles to a plain load or store.
#pragma once

#include <cstdint>
#include <cstring>

#include "Files/Code/RValue.h"
#include "Files/Code/RValueInternal.h"

template <typename T>
inline T VM_Read(const uint8_t* p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}
template <typename T>
inline void VM_Write(uint8_t* p, const T& v) {
    memcpy(p, &v, sizeof v);
}

// Entry sizes by VMDataType: 8 for ".d"/".l", 16 for ".v", 8 for ".s" and
// ".ds" (a whole RefString pointer), 4 for ".f", ".i", ".b" and ".e", 0 above.
extern const int32_t g_VMStackEntrySizes[16];

// Kinds whose copy or release touches a reference count or an owned pointer.
inline bool VM_KindIsCounted(uint32_t kind) {
    uint32_t k = kind & KIND_MASK;
    return k == VALUE_STRING || k == VALUE_ARRAY || k == VALUE_PTR;
}
// Moves 16 value bytes as two 8-byte halves. Values are often written a
// field at a time just before they are read back; a single 16-byte load of
// them cannot take its bytes from those pending stores and stalls.
inline void VM_Move16(void* dst, const void* src) {
    uint64_t lo, hi;
    memcpy(&lo, src, 8);
    memcpy(&hi, static_cast<const uint8_t*>(src) + 8, 8);
    __asm__("" : "+r"(lo), "+r"(hi));
    memcpy(dst, &lo, 8);
    memcpy(static_cast<uint8_t*>(dst) + 8, &hi, 8);
}

// Stores a value that was just built a field at a time (by a getter, a
// builtin, an Init call) field by field, so that each load takes its bytes
// from one pending store.
inline void VM_StoreValue(uint8_t* slot, const RValue& v) {
    memcpy(slot, &v.val.v64, 8);
    memcpy(slot + 8, &v.flags, 4);
    memcpy(slot + 12, &v.kind, 4);
}

// Copies a value into a stack slot (the slot holds nothing).
inline void VM_CopyValueTo(uint8_t* slot, const RValue* src) {
    // Most values carry no count: asked first, in one test.
    if (!VM_KindIsCounted(src->kind)) {
        VM_Move16(slot, src);
        return;
    }
    // A string or an array gains a count, a pointer none; the copy owns
    // nothing. An array without a holder is left without one: a stack entry
    // is no lasting holder (the array's first lasting one takes it).
    uint32_t kind = src->kind;
    uint64_t payload = src->val.v64;
    RValue_RetainPayload(src);
    uint32_t flags = src->flags & ~static_cast<uint32_t>(VALUE_FLAG_OWNED);
    memcpy(slot, &payload, 8);
    memcpy(slot + 8, &flags, 4);
    memcpy(slot + 12, &kind, 4);
}
// Releases a value in place that the caller overwrites at once (a cell
// given a new value or left unset): an array still held elsewhere, and not
// by this value, only loses a count, and the value is left as it was.
inline void VM_ReleaseValue(RValue* value) {
    if ((value->kind & KIND_MASK) == VALUE_ARRAY) {
        RefArray* array = value->val.arr;
        if (array && array->count > 1 && array->owner != value) {
            --array->count;
            return;
        }
    }
    RValue_Free(value);
}
// Releases the value held in a stack slot.
// The kind is looked at first: most entries hold nothing to release.
inline void VM_FreeValueAt(uint8_t* slot) {
    uint32_t kind;
    memcpy(&kind, slot + 12, 4);
    // Most entries are reals: asked in a test of its own, kept apart from
    // the range test, into which it would fold.
    if ((kind & KIND_MASK) == VALUE_REAL) [[likely]] return;
    __asm__("" : "+r"(kind));
    if (!VM_KindIsCounted(kind)) return;
    // An array still held elsewhere only loses a count (the entry is not
    // the holder a release would clear).
    if ((kind & KIND_MASK) == VALUE_ARRAY) {
        RefArray* array = VM_Read<RefArray*>(slot);
        if (array && array->count > 1) {
            --array->count;
            return;
        }
    }
    RValue v;
    memcpy(&v, slot, sizeof v);
    RValue_Free(&v);
}

// A new string record (count 1) whose text the caller fills: length bytes
// and the terminating NUL.
RefString* VM_NewStringOfLength(int32_t length);
