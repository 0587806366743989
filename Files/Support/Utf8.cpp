/*
 * Converts between UTF-8 bytes and 16-bit code points, and builds counting, skipping, comparing
 * and searching on the decoder. The text walks move a cursor through it, so they agree on where a
 * character starts and stop at the terminator. No state is kept and nothing is allocated; returned
 * positions point into the caller's text.
 */
#include "Files/Support/Utf8.h"

uint16_t UTF8_DecodeChar(const char** cursor) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(*cursor);
    unsigned lead = p[0];
    int length = UTF8_SequenceLength(static_cast<unsigned char>(lead));
    if (length == 1) {
        *cursor += 1;
        return uint16_t(lead);
    }
    // Never step over a terminator: a short sequence stops where the text ends.
    unsigned b1 = p[1];
    unsigned b2 = (length == 3 && b1 != 0) ? p[2] : 0;
    // A three-byte lead followed by one byte and the terminator consumes 2, so the cursor lands on
    // the terminator and a caller's loop ends there.
    int consumed = b1 == 0 ? 1 : (length == 3 && b2 == 0 ? 2 : length);
    *cursor += consumed;
    // C3 A9 gives 3 << 6 | 0x29, which is 0xE9.
    if (length == 2) return uint16_t((lead & 0x1F) << 6 | (b1 & 0x3F));
    return uint16_t((lead & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F));
}

int UTF8_EncodedLength(uint32_t c) {
    c &= 0xFFFF;
    return c < 0x80 ? 1 : (c < 0x800 ? 2 : 3);
}

void UTF8_EncodeChar(char** cursor, uint32_t c) {
    c &= 0xFFFF;
    unsigned char* p = reinterpret_cast<unsigned char*>(*cursor);
    if (c < 0x80) {
        p[0] = uint8_t(c);
        *cursor += 1;
    } else if (c < 0x800) {
        p[0] = uint8_t(0xC0 + (c >> 6 & 0x1F));
        p[1] = uint8_t(0x80 + (c & 0x3F));
        *cursor += 2;
    } else {
        // 0x20AC splits into 2, 0x02 and 0x2C and is written as E2 82 AC.
        p[0] = uint8_t(0xE0 + (c >> 12 & 0x0F));
        p[1] = uint8_t(0x80 + (c >> 6 & 0x3F));
        p[2] = uint8_t(0x80 + (c & 0x3F));
        *cursor += 3;
    }
}

int32_t UTF8_Length(const char* text) {
    if (text == nullptr) return 0;
    int32_t count = 0;
    while (*text) {
        UTF8_DecodeChar(&text);
        ++count;
    }
    return count;
}

const char* UTF8_Skip(const char* text, int32_t n) {
    while (n-- > 0 && *text) UTF8_DecodeChar(&text);
    return text;
}

int32_t UTF8_CompareN(const char* a, const char* b, int32_t n) {
    while (*a && *b && n > 0) {
        const char* nextA = a;
        const char* nextB = b;
        // The real cursors move only after a match, so a and b still stand on the unequal pair
        // when the difference is taken.
        if (UTF8_DecodeChar(&nextA) != UTF8_DecodeChar(&nextB)) break;
        a = nextA;
        b = nextB;
        --n;
    }
    // This test must precede the decoding below, which would otherwise compare the pair after the
    // nth.
    if (n <= 0) return 0;
    int32_t ca = *a ? UTF8_DecodeChar(&a) : 0;
    int32_t cb = *b ? UTF8_DecodeChar(&b) : 0;
    return ca - cb;
}

namespace {
inline uint16_t FoldAsciiUpper(uint16_t c) { return (c >= 'A' && c <= 'Z') ? uint16_t(c + 32) : c; }
}  // namespace

int32_t UTF8_CompareNoCase(const char* a, const char* b) {
    while (*a) {
        const char* nextA = a;
        const char* nextB = b;
        uint16_t ca = UTF8_DecodeChar(&nextA);
        uint16_t cb = *b ? UTF8_DecodeChar(&nextB) : 0;
        if (FoldAsciiUpper(ca) != FoldAsciiUpper(cb)) break;
        a = nextA;
        b = nextB;
    }
    // The difference uses the unfolded characters: "a" against "B" gives 97 - 66 = 31.
    int32_t ca = *a ? UTF8_DecodeChar(&a) : 0;
    int32_t cb = *b ? UTF8_DecodeChar(&b) : 0;
    return ca - cb;
}

const char* UTF8_Find(const char* text, const char* needle) {
    if (text == nullptr || needle == nullptr) return nullptr;
    int32_t m = UTF8_Length(needle);
    if (m == 0) return *text ? text : nullptr;
    // The comparison at a position starts with its first character, which
    // is decoded here once: positions whose first character differs are
    // passed over without it.
    const char* rest = needle;
    const uint16_t first = UTF8_DecodeChar(&rest);
    for (const char* p = text; *p;) {
        const char* at = p;
        // Decoding moves p on by one character whether or not it matches, while at keeps the
        // candidate's start.
        if (UTF8_DecodeChar(&p) == first && UTF8_CompareN(at, needle, m) == 0) return at;
    }
    return nullptr;
}
