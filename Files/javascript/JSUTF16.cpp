/*
 * Converts between UTF-8 bytes, code points and UTF-16 units. UTF8Cursor::Next decodes one
 * sequence at a time and always moves forward, while JS_UTF16ToUTF8 joins surrogate pairs and
 * writes them through JS_EncodeUTF8. Both directions let a lone surrogate through in three bytes,
 * so such a unit survives the round trip. TextBuffer is a separate helper that owns a growing
 * block.
 */
#include "Files/javascript/JSUTF16.h"

#include <cstring>

#include "Platform/MemoryManager.h"

namespace {
constexpr uint32_t kReplacement = 0xFFFD;
}  // namespace

// Writes no terminator. Surrogates are not refused: 0xD800 becomes ED A0 80. A value of 0x200000
// or more does not fit in four bytes, so nothing is written and 0 is returned.
int JS_EncodeUTF8(uint32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    if (c < 0x200000) {
        out[0] = static_cast<char>(0xF0 | (c >> 18));
        out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (c & 0x3F));
        return 4;
    }
    return 0;
}

void UTF8Cursor::Init(const char* text) { Init(text, text ? static_cast<int64_t>(std::strlen(text)) : 0); }

void UTF8Cursor::Init(const char* text, int64_t bytes) {
    start = position = text;
    length = text ? bytes : 0;
}

uint32_t UTF8Cursor::Next() {
    // A zero byte in the text also reads as 0, so loops should test AtEnd.
    if (AtEnd()) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(position);
    int64_t left = start + length - position;
    uint32_t lead = p[0];
    int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) {
        ++position;
        return kReplacement;
    }
    if (extra == 0) {
        ++position;
        return lead;
    }
    // Keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three further bytes. C3 A9
    // gives 3, then 3 << 6 | 0x29 = 0xE9.
    uint32_t c = lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        if (i >= left || (p[i] & 0xC0) != 0x80) {
            // The offending byte is not consumed: E2 41 reads as U+FFFD and then as "A".
            position += i;  // the bytes read so far are one bad sequence
            return kReplacement;
        }
        c = (c << 6) | (p[i] & 0x3F);
    }
    position += extra + 1;
    // Overlong forms and values no code point has are not text either. A
    // surrogate's three-byte form is: it is how a lone code unit (from
    // fromCharCode or half a sliced pair) is stored, and it reads back as
    // that unit.
    static const uint32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    if (c < kMinimum[extra] || c > 0x10FFFF) return kReplacement;
    return c;
}

void JS_UTF16ToUTF8(const uint16_t* units, int64_t length, RValue& result, int64_t start, int64_t count) {
    if (!units || start < 0) start = 0;
    if (start > length) start = length;
    // Comparing count with the units left avoids overflow in start + count.
    int64_t end = count > length - start ? length : start + (count > 0 ? count : 0);
    // Three bytes per unit are enough, since a pair needs only four for its two units.
    char* buffer = static_cast<char*>(MEM_ALLOC_CLEAR(size_t(3 * (end - start) + 1)));
    char* out = buffer;
    for (int64_t i = start; i < end; ++i) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < end) {
            uint32_t low = units[i + 1];
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else {
                continue;  // a high surrogate before another unit is dropped
            }
        }
        out += JS_EncodeUTF8(c, out);
    }
    RValue_Free(&result);
    // No length is passed, so a zero unit ends the resulting string early.
    RValue_InitString(&result, buffer);
    MEM_FREE(buffer);
}

// Makes room for n bytes after the current text plus a terminator, and leaves length for the
// caller to advance. From empty, n = 6 allocates 9; at length 5 another 6 do not fit, so it grows
// to 13. Growing moves the text, so earlier pointers into it become invalid.
char* TextBuffer::Reserve(int64_t n) {
    if (capacity - length - 1 < n) {
        int64_t grown = (capacity ? capacity : n) * 3 / 2;
        if (grown < n + length + 1) grown = (n + length + 1) * 3 / 2;
        char* block = static_cast<char*>(MEM_ALLOC_CLEAR(size_t(grown)));
        if (text) std::memcpy(block, text, size_t(length + 1));
        MEM_FREE(text);
        text = block;
        capacity = grown;
    }
    return text + length;
}

void TextBuffer::Append(const char* more) {
    if (!more) return;
    int64_t n = static_cast<int64_t>(std::strlen(more));
    // The extra byte is for the terminator, which is copied with the text but not counted in
    // length.
    char* at = Reserve(n + 1);
    std::memcpy(at, more, size_t(n + 1));
    length += n;
}

void TextBuffer::Free() {
    MEM_FREE(text);
    text = nullptr;
    capacity = length = 0;
}
