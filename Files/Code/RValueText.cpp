// The text form of a value, as show_message, draw_text and the other
// builtins that print a value show it.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Files/Code/RValue.h"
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

void AppendReal(char** cursor, char** buffer, int32_t* capacity, double d) {
    char text[400];
    if (std::isnan(d)) {
        StringBuilder_Append(cursor, buffer, capacity, "NaN");
        return;
    }
    // Whole numbers print without decimals. Only reals inside the int64
    // range can be truncated; larger ones print in the fixed form.
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && d == std::trunc(d)) {
        snprintf(text, sizeof text, "%lld", static_cast<long long>(d));
    } else {
        snprintf(text, sizeof text, "%.2f", d);
    }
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
        AppendReal(cursor, buffer, capacity, value->val.real);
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
    case VALUE_UNDEFINED:
        StringBuilder_Append(cursor, buffer, capacity, "undefined");
        break;
    case VALUE_INT32:
        snprintf(text, sizeof text, "%d", value->val.v32);
        StringBuilder_Append(cursor, buffer, capacity, text);
        break;
    case VALUE_INT64:
        snprintf(text, sizeof text, "%lld", static_cast<long long>(value->val.v64));
        StringBuilder_Append(cursor, buffer, capacity, text);
        break;
    case VALUE_BOOL:
        StringBuilder_Append(cursor, buffer, capacity, value->val.real != 0.0 ? "1" : "0");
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
