// Value comparison of the containers and the mark rules.
#include "Files/Support/DS_Value.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Support/DS_Tables.h"
#include "Platform/MemoryManager.h"

double g_DsPrecision = 0.00000001;

void Ds_SetPrecision(double x) { g_DsPrecision = std::fabs(x); }

int32_t Ds_TruncateToInt32(double x) {
    // Written as a negated range test so that NaN, which fails both comparisons, takes the
    // INT32_MIN path too. The bounds lie one past each end because the fraction is dropped
    // afterwards: -2147483648.9 still truncates to a valid -2147483648.
    if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(x);
}

int64_t Ds_TruncateToInt64(double x) {
    // The lower bound can be inclusive here, unlike in the 32-bit version: no double lies between
    // -2^63 - 1 and -2^63, so no fraction can be lost there.
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(x);
}

namespace {

// Integers order by their exact values: a wrapping difference would put
// 2147483647 before -1 and make a sort or a minimum depend on how far apart
// the values are.
int32_t Sign(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// The difference is taken at single precision, so reals that round to the
// same single compare equal whatever the tolerance. A NaN difference is
// neither below the tolerance nor negative: it compares as "after".
int32_t WithTolerance(float d, double precision) {
    if (precision > std::fabs(static_cast<double>(d))) return 0;
    return d < 0.0f ? -1 : 1;
}

int32_t CompareText(const RValue* a, const RValue* b) {
    if (a->val.str == nullptr || b->val.str == nullptr) return 1;
    const char* x = a->val.str->text != nullptr ? a->val.str->text : "";
    const char* y = b->val.str->text != nullptr ? b->val.str->text : "";
    int c = strcmp(x, y);  // strcmp compares as unsigned char
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Two kinds below 16 share one switch label that keeps their order: 1 and 2 give 18, 2 and 1 give
// 33.
constexpr uint32_t Pair(uint32_t a, uint32_t b) { return a * 16 + b; }

}  // namespace

int32_t DsValue_Compare(const RValue* a, const RValue* b, double precision) {
    const uint32_t ka = a->Kind();
    const uint32_t kb = b->Kind();
    switch (Pair(ka, kb)) {
    case Pair(VALUE_REAL, VALUE_REAL):
    case Pair(VALUE_REAL, VALUE_BOOL):
    case Pair(VALUE_BOOL, VALUE_REAL):
    case Pair(VALUE_BOOL, VALUE_BOOL): {
        // Both sides are narrowed before the subtraction, so 16777217 against 16777216 gives a
        // difference of 0 and compares equal.
        float d = static_cast<float>(static_cast<float>(a->val.real) - static_cast<float>(b->val.real));
        return WithTolerance(d, precision);
    }
    case Pair(VALUE_REAL, VALUE_INT32):
        // Only the integer is narrowed first; the real stays double until the difference is taken.
        // The mirrored case below has to round the same way, or swapping the operands could change
        // more than the sign.
        return WithTolerance(static_cast<float>(a->val.real - static_cast<float>(b->val.v32)), precision);
    case Pair(VALUE_INT32, VALUE_REAL):
        return WithTolerance(static_cast<float>(static_cast<float>(a->val.v32) - b->val.real), precision);
    case Pair(VALUE_REAL, VALUE_INT64):
    case Pair(VALUE_BOOL, VALUE_INT64):
        // No tolerance applies against a 64-bit integer: the real loses its fraction, so 2.9
        // equals 2. NaN and reals out of range are read as INT64_MIN.
        return Sign(Ds_TruncateToInt64(a->val.real), b->val.v64);
    case Pair(VALUE_INT64, VALUE_REAL):
    case Pair(VALUE_INT64, VALUE_BOOL):
        return Sign(a->val.v64, Ds_TruncateToInt64(b->val.real));
    case Pair(VALUE_INT64, VALUE_INT64):
        return Sign(a->val.v64, b->val.v64);
    case Pair(VALUE_INT64, VALUE_INT32):
        return Sign(a->val.v64, b->val.v32);
    case Pair(VALUE_INT32, VALUE_INT64):
        return Sign(a->val.v32, b->val.v64);
    case Pair(VALUE_INT32, VALUE_INT32):
        return Sign(a->val.v32, b->val.v32);
    case Pair(VALUE_INT32, VALUE_BOOL):
        return Sign(a->val.v32, Ds_TruncateToInt32(b->val.real));
    case Pair(VALUE_BOOL, VALUE_INT32):
        return Sign(Ds_TruncateToInt32(a->val.real), b->val.v32);
    case Pair(VALUE_STRING, VALUE_STRING):
        return CompareText(a, b);
    case Pair(VALUE_PTR, VALUE_PTR): {
        uintptr_t x = reinterpret_cast<uintptr_t>(a->val.ptr);
        uintptr_t y = reinterpret_cast<uintptr_t>(b->val.ptr);
        if (x == y) return 0;
        // The higher address comes first, the reverse of the numeric cases.
        return x < y ? 1 : -1;
    }
    case Pair(VALUE_UNDEFINED, VALUE_UNDEFINED):
        return 0;
    default:
        // A real comes before a kind it has no case with, from either side: real against string
        // gives -1, string against real gives 1.
        return ka == VALUE_REAL ? -1 : 1;
    }
}

uint32_t DsValue_SingleKey(double d) {
    float f = static_cast<float>(d);
    // Tested after narrowing and before the bit mapping. +infinity maps to 0xFF800000, so this key
    // stays above it.
    if (std::isnan(f)) return 0xFFFFFFFFu;
    if (f == 0.0f) f = 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    // Negative singles have all bits flipped because their magnitude bits grow as the value falls;
    // the others only get the top bit set. Thus -1 gives 0x407FFFFF, 0 gives 0x80000000 and 1
    // gives 0xBF800000.
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

bool DsValue_DestroyMarkedChild(const RValue* value) {
    if ((value->kind & 0xFFFFu) != 0 || (value->kind & VALUE_MARK_BITS) == 0) return false;
    DsKind kind = (value->kind & VALUE_MARK_MAP) != 0 ? DS_KIND_MAP : DS_KIND_LIST;
    // The result is ignored because a marked value counts as marked even when its id is no longer
    // live. The child is only queued; Ds_CollectDestroyed deletes it later.
    DsTable_Detach(kind, Ds_TruncateToInt32(value->val.real));
    return true;
}

// ---- slot storage ----

RValue* DsSlots_New(int32_t n) {
    if (n <= 0) return nullptr;
    return static_cast<RValue*>(MEM_ALLOC_CLEAR(sizeof(RValue) * static_cast<size_t>(n)));
}

void DsSlots_Free(RValue* slots, int32_t n) {
    if (slots == nullptr) return;
    for (int32_t i = 0; i < n; ++i) {
        // Marks are not looked at here. A list or map owned through a marked real must be detached
        // with DsValue_DestroyMarkedChild beforehand, since its id is lost with the slot.
        if (DsValue_HoldsReference(&slots[i])) DsSlot_Release(&slots[i]);
    }
    MEM_FREE(slots);
}

RValue* DsSlots_Grow(RValue* slots, int32_t* have, int32_t want) {
    if (want <= *have) return slots;
    // Doubling in 64 bits keeps a large capacity from overflowing before the cap. With 8 slots,
    // wanting 9 gives 16 and wanting 40 gives 40.
    int64_t grown = std::max<int64_t>(want, std::min<int64_t>(int64_t(*have) * 2, INT32_MAX));
    // The manager zero-fills what a reallocation adds, and a zero-filled
    // slot is the real 0.
    slots = static_cast<RValue*>(MEM_REALLOC(slots, sizeof(RValue) * static_cast<size_t>(grown)));
    *have = static_cast<int32_t>(grown);
    return slots;
}
