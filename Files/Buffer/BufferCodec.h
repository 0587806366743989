// Encoding of typed values into buffer bytes and back (little-endian);
// private to the buffer files.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

struct BufferEncoded {
    const uint8_t* bytes;  // into small or the value's text
    int32_t length;
    uint8_t small[8];
};

// False for an unsupported type (7, unknown codes) or a text type whose
// value is not a text. allowRaw admits type 12 (Write does; Poke and Fill not).
bool Buffer_Encode(int32_t type, const RValue* value, bool allowRaw, BufferEncoded* encoded);
// The number a non-text type's bytes stand for (types 1-6, 8-10).
double Buffer_Decode(int32_t type, const uint8_t* bytes);
// Copies length bytes into a ring of size bytes starting at offset (taken
// modulo size), wrapping to the start; and the reverse.
void Buffer_WriteRing(uint8_t* ring, int32_t size, int32_t offset, const uint8_t* bytes, int32_t length);
void Buffer_ReadRing(const uint8_t* ring, int32_t size, int32_t offset, uint8_t* bytes, int32_t length);
