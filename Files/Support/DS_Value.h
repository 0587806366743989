// How the containers hold values: the slot store and release rules, the two
// mark bits by which a list or map owns nested lists and maps, the one value
// comparison every container search and sort uses, and its tolerance.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

// Set in the kind word of a real that holds a ds_list / ds_map id owned by
// the list or map that stores it. Both set counts as a map.
constexpr uint32_t VALUE_MARK_LIST = 0x40000000u;
constexpr uint32_t VALUE_MARK_MAP = 0x80000000u;
constexpr uint32_t VALUE_MARK_BITS = VALUE_MARK_LIST | VALUE_MARK_MAP;

// The tolerance of DsValue_Compare (ds_set_precision); 1e-8 at start.
extern double g_DsPrecision;
void Ds_SetPrecision(double x);

// -1, 0 or 1: a before, equal to or after b.
int32_t DsValue_Compare(const RValue* a, const RValue* b, double precision);

// A real as the comparison reads it, its single, as an unsigned integer in
// the single's order: -0 as 0, NaN above +infinity. Reals of one key
// compare equal to each other (but for infinities and NaN), and the
// comparison of a real with a real grows with the key.
uint32_t DsValue_SingleKey(double d);

// Whether releasing the value has something to do.
inline bool DsValue_HoldsReference(const RValue* v) {
    const uint32_t k = v->Kind();
    return k == VALUE_STRING || k == VALUE_ARRAY || (k == VALUE_PTR && (v->flags & VALUE_FLAG_OWNED) != 0);
}

// Slot store: the slot's old value is released, then the whole kind word,
// the flags and the payload are copied (a mark travels with the value).
// Numbers over a slot that holds no reference, the common case, skip the
// general assignment.
inline void DsSlot_Store(RValue* slot, const RValue* value) {
    const uint32_t k = value->Kind();
    if ((k == VALUE_REAL || k == VALUE_BOOL || k == VALUE_INT32 || k == VALUE_INT64) && !DsValue_HoldsReference(slot)) {
        slot->val.v64 = value->val.v64;
        slot->flags = value->flags & ~static_cast<uint32_t>(VALUE_FLAG_OWNED);
        slot->kind = value->kind;
        return;
    }
    RValue_Assign(slot, value);
}
// Slot release: the slot becomes undefined.
inline void DsSlot_Release(RValue* slot) { RValue_Free(slot); }

// A zero-filled slot array of n values in manager memory (null for n = 0).
RValue* DsSlots_New(int32_t n);
// Releases slots [0, n) and frees the array.
void DsSlots_Free(RValue* slots, int32_t n);
// Makes a slot array hold at least `want` slots (new ones zero-filled; it
// never shrinks). The storage at least doubles when it grows, so a run of
// small growth steps copies each slot only a few times; *have is updated.
// Each container keeps its own capacity count, set by its growth rule.
RValue* DsSlots_Grow(RValue* slots, int32_t* have, int32_t want);

// A value handed back to a script: a copy without its mark.
inline void DsValue_CopyUnmarked(RValue* out, const RValue* stored) {
    RValue_Assign(out, stored);
    out->kind &= KIND_MASK;
}

// When the value is a marked real, detaches the list or map it owns (when
// that id is still live) for destruction (DsTable_Detach). Returns whether
// the value was marked.
bool DsValue_DestroyMarkedChild(const RValue* value);

// Truncation toward zero as the x86 conversion does it: NaN and values out
// of range give the "integer indefinite" (the lowest value), never UB.
int32_t Ds_TruncateToInt32(double x);
int64_t Ds_TruncateToInt64(double x);
