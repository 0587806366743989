// The script value: a 16-byte record of payload, flags and kind, with the
// reference-counted string and copy-on-write two-dimensional array behind it.
// Values have no constructor or destructor of their own: whoever holds one
// releases it with RValue_Free before overwriting or discarding it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/ColdCall.h"

struct RefString;
struct RefArray;
struct TextMeasure;
class QBObjectBase;
class IBuffer;

enum RValueKind : uint32_t {
    VALUE_REAL = 0,
    VALUE_STRING = 1,
    VALUE_ARRAY = 2,
    VALUE_PTR = 3,
    VALUE_VEC3 = 4,
    VALUE_UNDEFINED = 5,
    VALUE_OBJECT = 6,
    VALUE_INT32 = 7,
    VALUE_VEC4 = 8,
    VALUE_MATRIX = 9,
    VALUE_INT64 = 10,
    VALUE_ACCESSOR = 11,
    VALUE_NULL = 12,
    VALUE_BOOL = 13,
    VALUE_ITERATOR = 14,
    VALUE_UNSET = 0x00FFFFFF,
};

constexpr uint32_t KIND_MASK = 0x00FFFFFFu;
// Only kinds 0 to 3 can hold something to release.
constexpr uint32_t KIND_RELEASE_TEST = 0x00FFFFFCu;

enum RValueFlags : uint32_t {
    VALUE_FLAG_ENUMERABLE = 1,
    VALUE_FLAG_CONFIGURABLE = 2,
    VALUE_FLAG_WRITABLE = 4,
    // A VALUE_PTR payload deleted through its virtual destructor on release.
    VALUE_FLAG_OWNED = 8,
};

// Objects that a VALUE_PTR owns (VALUE_FLAG_OWNED) derive from this. They
// are built in manager memory (MEM_NEW) and released by OwnedPayload_Delete.
struct OwnedPayload {
    virtual ~OwnedPayload() = default;
};

// Deletes an owned payload built with MEM_NEW: the virtual destructor runs,
// then the manager block of the most-derived object is freed (a base
// subobject need not start the block).
void OwnedPayload_Delete(OwnedPayload* payload);

// Payload: 8 bytes for every kind. Pointers are stored whole; nothing
// truncates them to 32 bits.
union RValuePayload {
    double real;
    int64_t v64;
    int32_t v32;
    RefString* str;
    RefArray* arr;
    void* ptr;
    QBObjectBase* obj;
};

struct RValue {
    RValuePayload val;
    uint32_t flags;
    uint32_t kind;  // low 24 bits: RValueKind; the upper 8 are carried, never read

    uint32_t Kind() const { return kind & KIND_MASK; }
};
static_assert(sizeof(RValue) == 16, "values are 16 bytes");

struct RefString {
    char* text;   // NUL-terminated UTF-8 in manager memory; may be null
    int32_t count;
    int32_t length;  // strlen of the text (no NUL inside): comparisons and hashes trust it
    // What readers by position learned of a long text (Files/Support/
    // TextMeasure.h); null until one reads it. Freed with the record.
    TextMeasure* measure;
};

struct ArrayRow {
    int32_t length;
    RValue* items;
};

struct RefArray {
    int32_t count;
    ArrayRow* rows;
    const RValue* owner;  // identity only; never dereferenced
    int32_t visitMark;
    int32_t rowCount;
};

// One index carries both coordinates: row * 32000 + column.
constexpr int32_t ARRAY_ROW_STRIDE = 32000;
constexpr int32_t ARRAY_INDEX_NONE = static_cast<int32_t>(0x80000000u);

struct ArrayIndexError {
    bool flag;
    int32_t row;
    int32_t column;
    int32_t rowCount;   // 0 when the value is not an array
    int32_t rowLength;  // -1 when the row does not exist
};
extern ArrayIndexError g_ArrayIndexError;

// Two reals within this distance are equal (math_set_epsilon).
extern double g_MathEpsilon;

// ---- strings ----
RefString* RefString_New(const char* text);
void RefString_Init(RefString* record, int32_t n);
char* String_DuplicateWithLength(const char* text, int32_t* length);
RefString* RefString_AddRef(RefString* record);
void RefString_Release(RefString* record);
RefString* RefString_ReleaseOrNull(RefString* record);
const char* RValue_GetString(const RValue* value);
int32_t String_BoundedLength(const char* text, int32_t n);
void RValue_InitString(RValue* value, const char* text);
void RValue_SetString(RValue* value, const char* text);
void RValue_SetStringRecordCopy(RValue* value, const RefString* record);

// ---- construction of simple values (old payload not looked at) ----
inline void RValue_InitReal(RValue* v, double d) { v->val.v64 = 0; v->val.real = d; v->flags = 0; v->kind = VALUE_REAL; }
inline void RValue_InitUndefined(RValue* v) { v->val.v64 = 0; v->flags = 0; v->kind = VALUE_UNDEFINED; }
inline void RValue_InitUnset(RValue* v) { v->val.v64 = 0; v->flags = 0; v->kind = VALUE_UNSET; }
inline void RValue_InitInt32(RValue* v, int32_t i) { v->val.v64 = 0; v->val.v32 = i; v->flags = 0; v->kind = VALUE_INT32; }
inline void RValue_InitInt64(RValue* v, int64_t i) { v->val.v64 = i; v->flags = 0; v->kind = VALUE_INT64; }
inline void RValue_InitBool(RValue* v, bool b) { v->val.real = b ? 1.0 : 0.0; v->flags = 0; v->kind = VALUE_BOOL; }
inline void RValue_InitPtr(RValue* v, void* p) { v->val.v64 = 0; v->val.ptr = p; v->flags = 0; v->kind = VALUE_PTR; }
inline void RValue_InitObject(RValue* v, QBObjectBase* o) { v->val.v64 = 0; v->val.obj = o; v->flags = 0; v->kind = VALUE_OBJECT; }

// ---- copy and release ----
// For a destination that holds nothing. A copy of an owned pointer borrows
// it: VALUE_FLAG_OWNED stays with the source, so the pointee has exactly one
// owner and is deleted once.
void RValue_Copy(RValue* destination, const RValue* source);
RUNNER_COLD_CALL void RValue_FreeSlow(RValue* value);
inline void RValue_Free(RValue* value) {
    if ((value->kind & KIND_RELEASE_TEST) == 0) {
        RValue_FreeSlow(value);
    } else {
        value->val.v64 = 0;
        value->flags = 0;
        value->kind = VALUE_UNDEFINED;
    }
}
// Release, then copy: the assignment of a whole value. The source may live
// inside the destination (an element of its array, or the value itself).
void RValue_Assign(RValue* destination, const RValue* source);

// ---- arrays ----
RefArray* RefArray_New(const RValue* owner);
RefArray* RefArray_Clone(const RefArray* array, const RValue* owner);
// Arrays stored as elements of arrays so far. Such storage may come to hold
// itself, which no count frees: a leak check over a run (the fuzz targets)
// leaves such runs out.
extern int64_t g_ArrayElementArrays;
bool RValue_ArrayGet(RValue* out, RValue* src, int32_t index);
void RValue_ArraySet(RValue* dst, const RValue* src, int32_t index);
bool RefArray_SetElement(RValue* arrayValue, const RValue* src, int32_t index);

// ---- comparison, hashing, text, buffers, conversions ----
bool RValue_Equals(const RValue* a, const RValue* b);
int32_t RValue_Hash(const RValue* value);
void StringBuilder_Append(char** cursor, char** buffer, int32_t* capacity, const char* text);
void RValue_AppendText(char** cursor, char** buffer, int32_t* capacity, const RValue* value);
// The text form as a new manager block (caller frees).
char* RValue_ToText(const RValue* value);
// The text form as a string record the caller holds one reference to: a
// string's own record, or one new record written straight from a number.
RefString* RValue_TextRecord(const RValue* value);
// The text form of a non-null object comes from the object runtime, which
// installs this hook: it appends the object's "toString" result unless the
// object was already visited in this print (its print mark at or above
// baseGeneration; it marks the object with generation otherwise). While no
// hook is installed objects append nothing.
using RValueObjectTextHook = void (*)(char** cursor, char** buffer, int32_t* capacity, QBObjectBase* object,
                                      int32_t baseGeneration, int32_t generation);
void RValue_SetObjectTextHook(RValueObjectTextHook hook);
void RValue_Serialise(const RValue* value, IBuffer* buffer);
// The value's old contents are released first. False on a malformed or
// truncated record; the value is then undefined and nothing leaks.
bool RValue_Deserialise(RValue* value, IBuffer* buffer);
double RValue_ToReal(const RValue* value);
intptr_t RValue_ToPtr(const RValue* value);
int64_t RValue_ToInt64(const RValue* value);
