// Reference-counted strings, and the copy and release of whole values.
#include "Files/Code/RValue.h"

#include <cstring>

#include "Files/Code/RValueInternal.h"
#include "Files/Code/RefStringAdopt.h"
#include "Files/Support/TextMeasure.h"
#include "Platform/MemoryManager.h"

// ---- strings ----

char* String_DuplicateWithLength(const char* text, int32_t* length) {
    if (text == nullptr) {
        if (length != nullptr) *length = 0;
        return nullptr;
    }
    size_t n = strlen(text);
    char* copy = static_cast<char*>(MEM_ALLOC(n + 1));
    memcpy(copy, text, n + 1);
    if (length != nullptr) *length = static_cast<int32_t>(n);
    return copy;
}

RefString* RefString_NewOfLength(int32_t n) {
    if (n < 0) n = 0;
    // One block: the text follows the record, so that a new string costs
    // one allocation and one free.
    RefString* record = static_cast<RefString*>(MEM_ALLOC(sizeof(RefString) + static_cast<size_t>(n) + 1));
    record->text = reinterpret_cast<char*>(record + 1);
    record->text[n] = '\0';
    record->count = 1;
    record->length = n;
    record->measure = nullptr;
    return record;
}

RefString* RefString_New(const char* text) {
    if (text == nullptr) {
        RefString* record = static_cast<RefString*>(MEM_ALLOC(sizeof(RefString)));
        record->text = nullptr;
        record->length = 0;
        record->count = 1;
        record->measure = nullptr;
        return record;
    }
    size_t n = strlen(text);
    RefString* record = RefString_NewOfLength(static_cast<int32_t>(n));
    memcpy(record->text, text, n);
    return record;
}

RefString* RefString_Adopt(char* text, int32_t length) {
    RefString* record = static_cast<RefString*>(MEM_ALLOC(sizeof(RefString)));
    record->text = text;
    record->count = 1;
    record->length = length;
    record->measure = nullptr;
    return record;
}

void RefString_Init(RefString* record, int32_t n) {
    if (n < 0) n = 0;
    record->text = static_cast<char*>(MEM_ALLOC_CLEAR(static_cast<size_t>(n) + 1));
    record->length = n;
    record->count = 1;
    record->measure = nullptr;
}

RefString* RefString_AddRef(RefString* record) {
    if (record != nullptr) ++record->count;
    return record;
}

void RefString_Release(RefString* record) {
    if (--record->count <= 0) {
        if (record->measure != nullptr) TextMeasure_Free(record->measure);
        if (record->text != reinterpret_cast<char*>(record + 1)) MEM_FREE(record->text);
        MEM_FREE(record);
    }
}

RefString* RefString_ReleaseOrNull(RefString* record) {
    if (record != nullptr) RefString_Release(record);
    return nullptr;
}

const char* RValue_GetString(const RValue* value) {
    if (value->Kind() != VALUE_STRING || value->val.str == nullptr) return nullptr;
    return value->val.str->text;
}

int32_t String_BoundedLength(const char* text, int32_t n) {
    if (text == nullptr || n <= 0) return 0;
    const void* end = memchr(text, 0, static_cast<size_t>(n));
    return end == nullptr ? n : static_cast<int32_t>(static_cast<const char*>(end) - text);
}

void RValue_InitString(RValue* value, const char* text) {
    value->val.v64 = 0;
    value->val.str = RefString_New(text);
    value->flags = 0;
    value->kind = VALUE_STRING;
}

void RValue_SetString(RValue* value, const char* text) {
    // The text may belong to the old payload: make the new record first.
    RefString* record = RefString_New(text);
    RValue_Free(value);
    value->val.str = record;
    value->kind = VALUE_STRING;
}

void RValue_SetStringRecordCopy(RValue* value, const RefString* record) {
    // Our own copy of the text: the holder may replace or free its record
    // while this value lives on.
    RefString* copy = static_cast<RefString*>(MEM_ALLOC(sizeof(RefString)));
    copy->count = 1;
    copy->measure = nullptr;
    if (record == nullptr || record->text == nullptr) {
        copy->text = nullptr;
        copy->length = 0;
    } else {
        copy->text = String_DuplicateWithLength(record->text, &copy->length);
    }
    RValue_Free(value);
    value->val.str = copy;
    value->kind = VALUE_STRING;
}

// ---- owned pointers ----

void OwnedPayload_Delete(OwnedPayload* payload) {
    if (payload == nullptr) return;
    void* block = dynamic_cast<void*>(payload);
    payload->~OwnedPayload();
    MEM_FREE(block);
}

// ---- copy and release ----

void RValue_CopyRetained(RValue* destination, const RValue* source) {
    destination->kind = source->kind;
    destination->flags = source->flags;
    switch (source->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT64:
    case VALUE_STRING:
    case VALUE_PTR:
    case VALUE_OBJECT:
    case VALUE_INT32:
    case VALUE_ITERATOR:
        // All 8 bytes: pointers are stored whole.
        destination->val.v64 = source->val.v64;
        break;
    case VALUE_ARRAY:
        destination->val.v64 = source->val.v64;
        if (source->val.arr != nullptr && source->val.arr->owner == nullptr) source->val.arr->owner = destination;
        break;
    default:
        // vec3, undefined, vec4, matrix, accessor, null: no payload travels.
        break;
    }
    destination->flags &= ~static_cast<uint32_t>(VALUE_FLAG_OWNED);
}

void RValue_Copy(RValue* destination, const RValue* source) {
    RValue_RetainPayload(source);
    RValue_CopyRetained(destination, source);
}

void RefArray_Release(RefArray* array, const RValue* holder) {
    if (array->owner == holder) array->owner = nullptr;
    if (--array->count > 0) return;
    for (int32_t r = 0; r < array->rowCount; ++r) {
        ArrayRow& row = array->rows[r];
        // Only what holds a reference is released: the items go with the row,
        // so resetting each to undefined would write the whole array again.
        for (int32_t c = 0; c < row.length; ++c) {
            const uint32_t kind = row.items[c].kind & KIND_MASK;
            if (kind >= VALUE_STRING && kind <= VALUE_PTR) RValue_FreeSlow(&row.items[c]);
        }
        MEM_FREE(row.items);
    }
    MEM_FREE(array->rows);
    MEM_FREE(array);
}

void RValue_FreeSlow(RValue* value) {
    switch (value->Kind()) {
    case VALUE_STRING:
        RefString_ReleaseOrNull(value->val.str);
        break;
    case VALUE_ARRAY:
        if (value->val.arr != nullptr) RefArray_Release(value->val.arr, value);
        break;
    case VALUE_PTR:
        if ((value->flags & VALUE_FLAG_OWNED) != 0) OwnedPayload_Delete(static_cast<OwnedPayload*>(value->val.ptr));
        break;
    default:
        break;
    }
    value->val.v64 = 0;
    value->flags = 0;
    value->kind = VALUE_UNDEFINED;
}

void RValue_Assign(RValue* destination, const RValue* source) {
    if (destination == source) return;
    // Take the source's reference before the destination lets go: the source
    // may be kept alive only by what the destination holds.
    RValue held;
    held.val.v64 = source->val.v64;
    held.flags = source->flags;
    held.kind = source->kind;
    RValue_RetainPayload(&held);
    RValue_Free(destination);
    RValue_CopyRetained(destination, &held);
}
