// The text form of a value, as show_message, draw_text and the other
// builtins that print a value show it.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Files/Code/RValue.h"
#include "Files/Code/RValueInternal.h"
#include "Platform/MemoryManager.h"

namespace {

RValueObjectTextHook g_objectTextHook = nullptr;

// Print generations guard against arrays (and objects) that contain
// themselves: whatever was marked at or after the outermost call's
// generation is being printed already.
int32_t g_printGeneration = 0;
int32_t g_printBase = 0;
int32_t g_printDepth = 0;

int32_t NextGeneration() {
    // Wraps to 1 instead of overflowing; marks left from before the wrap can
    // at worst make an array print as empty once.
    g_printGeneration = g_printGeneration == INT32_MAX ? 1 : g_printGeneration + 1;
    return g_printGeneration;
}

// Room for the longest text of a number: the largest real in the fixed
// form is 309 digits, a sign, the point and two decimals.
constexpr size_t kNumberTextSize = 320;

// The number texts, written without the printf family (to_chars gives the
// same digits: the shortest integer form, and the fixed form rounded from
// the exact binary value) and without a NUL; the result is the length.
int32_t WriteInteger(char* out, int64_t v) {
    return static_cast<int32_t>(std::to_chars(out, out + kNumberTextSize, v).ptr - out);
}

int32_t WriteReal(char* out, double d) {
    if (std::isnan(d)) {
        memcpy(out, "NaN", 3);
        return 3;
    }
    // Whole numbers print without decimals. Only reals inside the int64
    // range can be truncated; larger ones print in the fixed form.
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && d == std::trunc(d)) {
        return WriteInteger(out, static_cast<int64_t>(d));
    }
    return static_cast<int32_t>(std::to_chars(out, out + kNumberTextSize, d, std::chars_format::fixed, 2).ptr - out);
}

// The text of the kinds that print as a number or a fixed word into out
// (kNumberTextSize bytes, no NUL): its length, or -1 for every other kind.
int32_t WriteScalar(char* out, const RValue* value) {
    switch (value->Kind()) {
    case VALUE_REAL: return WriteReal(out, value->val.real);
    case VALUE_INT32: return WriteInteger(out, value->val.v32);
    case VALUE_INT64: return WriteInteger(out, value->val.v64);
    case VALUE_BOOL:
        out[0] = value->val.real != 0.0 ? '1' : '0';
        return 1;
    case VALUE_UNDEFINED:
        memcpy(out, "undefined", 9);
        return 9;
    default: return -1;
    }
}

void AppendScalar(char** cursor, char** buffer, int32_t* capacity, const RValue* value) {
    char text[kNumberTextSize + 1];
    int32_t n = WriteScalar(text, value);
    text[n] = '\0';
    StringBuilder_Append(cursor, buffer, capacity, text);
}

void AppendArray(char** cursor, char** buffer, int32_t* capacity, RefArray* array, int32_t generation) {
    StringBuilder_Append(cursor, buffer, capacity, "{ ");
    if (array != nullptr && array->visitMark < g_printBase) {
        array->visitMark = generation;
        for (int32_t r = 0; r < array->rowCount; ++r) {
            const ArrayRow& row = array->rows[r];
            StringBuilder_Append(cursor, buffer, capacity, "{ ");
            for (int32_t c = 0; c < row.length; ++c) {
                if (c > 0) StringBuilder_Append(cursor, buffer, capacity, ",");
                RValue_AppendText(cursor, buffer, capacity, &row.items[c]);
            }
            StringBuilder_Append(cursor, buffer, capacity, " }, ");
        }
    }
    StringBuilder_Append(cursor, buffer, capacity, " }");
}

}  // namespace

void RValue_SetObjectTextHook(RValueObjectTextHook hook) { g_objectTextHook = hook; }

void StringBuilder_Append(char** cursor, char** buffer, int32_t* capacity, const char* text) {
    if (text == nullptr) text = "";
    size_t length = strlen(text);
    int64_t used = *buffer == nullptr ? 0 : *cursor - *buffer;
    int64_t needed = used + static_cast<int64_t>(length) + 1;
    if (*buffer == nullptr || needed > *capacity) {
        int64_t grown = 2 * static_cast<int64_t>(*capacity);
        if (grown < needed + 1) grown = needed + 1;
        *buffer = static_cast<char*>(MEM_REALLOC(*buffer, static_cast<size_t>(grown)));
        *capacity = static_cast<int32_t>(grown);
        *cursor = *buffer + used;
    }
    memcpy(*cursor, text, length + 1);
    *cursor += length;
}

void RValue_AppendText(char** cursor, char** buffer, int32_t* capacity, const RValue* value) {
    int32_t generation = NextGeneration();
    if (g_printDepth == 0) g_printBase = generation;
    ++g_printDepth;
    char text[64];
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        AppendScalar(cursor, buffer, capacity, value);
        break;
    case VALUE_STRING:
        if (value->val.str != nullptr && value->val.str->text != nullptr) {
            StringBuilder_Append(cursor, buffer, capacity, value->val.str->text);
        }
        break;
    case VALUE_ARRAY:
        AppendArray(cursor, buffer, capacity, value->val.arr, generation);
        break;
    case VALUE_PTR:
        snprintf(text, sizeof text, "%p", value->val.ptr);
        StringBuilder_Append(cursor, buffer, capacity, text);
        break;
    case VALUE_OBJECT:
        if (value->val.obj == nullptr) {
            StringBuilder_Append(cursor, buffer, capacity, "null");
        } else if (g_objectTextHook != nullptr) {
            g_objectTextHook(cursor, buffer, capacity, value->val.obj, g_printBase, generation);
        }
        break;
    default:
        // Null, vectors, matrix, accessor, iterator: no text.
        break;
    }
    --g_printDepth;
}

char* RValue_ToText(const RValue* value) {
    char* buffer = nullptr;
    char* cursor = nullptr;
    int32_t capacity = 0;
    StringBuilder_Append(&cursor, &buffer, &capacity, "");
    RValue_AppendText(&cursor, &buffer, &capacity, value);
    return buffer;
}

RefString* RValue_TextRecord(const RValue* value) {
    if (value->Kind() == VALUE_STRING) {
        // Texts never change once made: the string's own record serves.
        const RefString* own = value->val.str;
        if (own != nullptr && own->text != nullptr) return RefString_AddRef(value->val.str);
        return RefString_NewOfLength(0);
    }
    char text[kNumberTextSize];
    int32_t n = WriteScalar(text, value);
    if (n < 0) {
        char* printed = RValue_ToText(value);
        RefString* record = RefString_New(printed);
        MEM_FREE(printed);
        return record;
    }
    RefString* record = RefString_NewOfLength(n);
    memcpy(record->text, text, static_cast<size_t>(n));
    return record;
}
