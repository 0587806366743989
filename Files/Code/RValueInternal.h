// Helpers shared by the value files of this folder; not for other folders.
#pragma once

#include "Files/Code/RValue.h"
#include "Files/Code/RefStringAdopt.h"

// Takes the reference a copy of the value holds (string count, array count).
// Inline: the interpreter's pushes take it on their own paths.
inline void RValue_RetainPayload(const RValue* value) {
    switch (value->Kind()) {
    case VALUE_STRING:
        if (value->val.str) ++value->val.str->count;
        break;
    case VALUE_ARRAY:
        if (value->val.arr) ++value->val.arr->count;
        break;
    default:
        break;
    }
}
// Copies kind word, flags and payload of a value whose reference is already
// taken, applying the owner rule of arrays and dropping the owned flag.
void RValue_CopyRetained(RValue* destination, const RValue* source);
// Drops the reference that holder has on array; frees it at 0.
void RefArray_Release(RefArray* array, const RValue* holder);
