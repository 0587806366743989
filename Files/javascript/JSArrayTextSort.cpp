// Array.prototype.sort without a comparison function over values none of
// which is an object. The default comparison converts both values to text at
// every comparison (n log n conversions, each a text made and released);
// converting a number, a string, a boolean or null runs no code of the
// game's and always gives the same text, so each value's text is made once
// here and the keys are sorted with the quicksort's own steps and the same
// comparison (undefined last, then the texts byte by byte), leaving every
// value, equal ones included, where the comparison made per pair would.
// An object's conversion may run the game's code, which must see each
// comparison: arrays holding one keep the comparison made per pair.
#include "Files/javascript/JSArray.h"

#include <cstring>
#include <vector>

#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSQuickSort.h"

namespace {

// A value's text (null for undefined) and its place among the values. head
// holds the text's first eight bytes, the first in the highest byte and
// zeros after its end, so that comparing heads as numbers orders them as
// the bytes do; most numbers' texts end within it.
struct TextKey {
    uint64_t head;
    const char* text;
    int64_t index;
};

uint64_t HeadOf(const char* text) {
    uint64_t head = 0;
    int i = 0;
    for (; i < 8 && text[i]; ++i) head = head << 8 | static_cast<unsigned char>(text[i]);
    // The empty text's head is 0; a shift by the whole width is undefined.
    return i == 0 ? 0 : head << (8 * (8 - i));
}

int32_t CompareKeys(const TextKey& a, const TextKey& b) {
    if (!a.text) return b.text ? 1 : 0;
    if (!b.text) return -1;
    if (a.head != b.head) return a.head < b.head ? -1 : 1;
    // Equal heads: both texts end within them (equal), or both go on.
    if ((a.head & 0xFF) == 0) return 0;
    int c = std::strcmp(a.text + 8, b.text + 8);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

bool JS_ArraySortPrimitivesByText(RValue* values, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        if (values[i].Kind() == VALUE_OBJECT) return false;
    std::vector<RValue> texts(static_cast<size_t>(n));
    std::vector<TextKey> keys(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        RValue& text = texts[size_t(i)];
        RValue_InitUnset(&text);
        TextKey& key = keys[size_t(i)];
        key.index = i;
        key.text = nullptr;
        key.head = 0;
        if (values[i].Kind() == VALUE_UNDEFINED || values[i].Kind() == VALUE_UNSET) continue;
        JS_ToString(text, values[i]);
        key.text = RValue_GetString(&text) ? RValue_GetString(&text) : "";
        key.head = HeadOf(key.text);
    }
    JS_QuickSortThreeWay(keys.data(), 0, n - 1, CompareKeys);
    // Values are moved as they are (no reference changes).
    std::vector<RValue> sorted(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) sorted[size_t(i)] = values[keys[size_t(i)].index];
    for (int64_t i = 0; i < n; ++i) values[i] = sorted[size_t(i)];
    for (RValue& text : texts) RValue_Free(&text);
    return true;
}
