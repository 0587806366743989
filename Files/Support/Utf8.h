// UTF-8 primitives of the script's 16-bit character model: a code point is
// U+0000..U+FFFF in one to three bytes. Everything that walks script text by
// characters goes through these.
#pragma once

#include <cstdint>

// Bytes of the sequence that a lead byte starts (1, 2 or 3). Only the lead
// decides; continuation bytes are not checked.
inline int UTF8_SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    return (lead & 0x20) ? 3 : 2;
}

// Decodes one code point and advances the cursor past it. A sequence cut
// short by the terminator decodes with the missing bytes as zero and leaves
// the cursor on the terminator.
uint16_t UTF8_DecodeChar(const char** cursor);
inline uint16_t UTF8_DecodeChar(char** cursor) {
    return UTF8_DecodeChar(const_cast<const char**>(cursor));
}
// Writes 1 to 3 bytes for the low 16 bits of c (no terminator); advances.
void UTF8_EncodeChar(char** cursor, uint32_t c);
// Bytes UTF8_EncodeChar writes for c.
int UTF8_EncodedLength(uint32_t c);

// Code points before the terminator; 0 for null.
int32_t UTF8_Length(const char* text);
// The position after skipping up to n code points (stops at the terminator).
const char* UTF8_Skip(const char* text, int32_t n);
// 0 when the first n code points are equal, else the difference of the
// first unequal pair (0 at a text's end).
int32_t UTF8_CompareN(const char* a, const char* b, int32_t n);
// 0 when equal ignoring the case of A-Z; otherwise a non-zero difference
// whose sign is not an ordering.
int32_t UTF8_CompareNoCase(const char* a, const char* b);
// First position of needle in text, or null. An empty needle is found at the
// start of a non-empty text.
const char* UTF8_Find(const char* text, const char* needle);
