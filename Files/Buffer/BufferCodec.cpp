/*
 * Converts script values to the little-endian bytes a buffer stores and back, and copies byte runs
 * into and out of a ring. Buffer_Encode takes a number's length from Buffer_SizeOfType and packs
 * it into the result's own small storage, while for text it only points at the value's characters.
 * Buffer_Decode reverses the numeric part. The two ring functions know nothing of types; they wrap
 * any run of bytes around the end of the storage. No state is kept between calls.
 */
#include "Files/Buffer/BufferCodec.h"

#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/RealTruncate.h"

namespace {

// The number a value carries for the numeric types. The buffer builtins
// pass reals and bools; other kinds count as 0.
double ValueNumber(const RValue* value) {
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return value->val.real;
    case VALUE_INT32:
        return value->val.v32;
    case VALUE_INT64:
        return static_cast<double>(value->val.v64);
    default:
        return 0.0;
    }
}

// Lowest byte first whatever the machine's order: 0x1234 with length 2 gives 34 12. Bits above the
// length are dropped.
void StoreLittleEndian(uint8_t* out, uint64_t bits, int32_t length) {
    for (int32_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

uint64_t LoadLittleEndian(const uint8_t* in, int32_t length) {
    uint64_t bits = 0;
    // Widened before the shift, because a byte promotes only to int and shifts of 32 or more would
    // be undefined.
    for (int32_t i = 0; i < length; ++i) bits |= static_cast<uint64_t>(in[i]) << (8 * i);
    return bits;
}

}  // namespace

// Text types have no fixed size and give 0, like unknown types.
int32_t Buffer_SizeOfType(int32_t type) {
    switch (type) {
    case buffer_u8:
    case buffer_s8:
    case buffer_bool:
        return 1;
    case buffer_u16:
    case buffer_s16:
    case buffer_f16:
        return 2;
    case buffer_u32:
    case buffer_s32:
    case buffer_f32:
        return 4;
    case buffer_f64:
    case buffer_u64:
        return 8;
    default:
        return 0;
    }
}

// On success bytes points either into encoded itself or at the value's text, so it holds only
// while both stay alive and unchanged.
bool Buffer_Encode(int32_t type, const RValue* value, bool allowRaw, BufferEncoded* encoded) {
    encoded->bytes = encoded->small;
    encoded->length = Buffer_SizeOfType(type);
    double d = 0.0;
    // A u64 stays out of the double, which is exact only up to 2^53.
    if (type != buffer_string && type != buffer_text && type != buffer_u64) d = ValueNumber(value);
    switch (type) {
    case buffer_u8:
    case buffer_s8:
    case buffer_u16:
    case buffer_s16:
    case buffer_s32:
        // Values out of range wrap by losing high bytes: 300 as u8 is 0x12C and stores 0x2C, or
        // 44.
        StoreLittleEndian(encoded->small, static_cast<uint32_t>(Real_TruncateToInt32(d)), encoded->length);
        return true;
    case buffer_u32:
        // Goes through 64 bits because u32 values above 2147483647 do not fit an int32.
        StoreLittleEndian(encoded->small, static_cast<uint64_t>(Real_TruncateToInt64(d)), 4);
        return true;
    case buffer_f32: {
        float f = static_cast<float>(d);
        uint32_t bits;
        memcpy(&bits, &f, 4);
        StoreLittleEndian(encoded->small, bits, 4);
        return true;
    }
    case buffer_f64: {
        uint64_t bits;
        memcpy(&bits, &d, 8);
        StoreLittleEndian(encoded->small, bits, 8);
        return true;
    }
    case buffer_bool:
        // Exactly 0.5 stores 0.
        encoded->small[0] = d > 0.5 ? 1 : 0;
        return true;
    case buffer_u64:
        // The 64 bits are taken without looking at the value's kind, so the caller must allow it
        // explicitly.
        if (!allowRaw) return false;
        StoreLittleEndian(encoded->small, static_cast<uint64_t>(value->val.v64), 8);
        return true;
    case buffer_string:
    case buffer_text: {
        if (value->Kind() != VALUE_STRING) return false;
        const char* text = RValue_GetString(value);
        if (text == nullptr) text = "";
        // Only buffer_string stores the closing zero: "abc" takes 4 bytes, as buffer_text 3.
        size_t length = strlen(text) + (type == buffer_string ? 1 : 0);
        if (length > static_cast<size_t>(BUFFER_MAX_SIZE)) return false;
        encoded->bytes = reinterpret_cast<const uint8_t*>(text);
        encoded->length = static_cast<int32_t>(length);
        return true;
    }
    default:
        return false;
    }
}

// The caller must supply at least the type's size in bytes; no length is checked here.
double Buffer_Decode(int32_t type, const uint8_t* bytes) {
    switch (type) {
    case buffer_u8:
    case buffer_bool:
        return bytes[0];
    case buffer_s8:
        return static_cast<int8_t>(bytes[0]);
    case buffer_u16:
        return static_cast<uint16_t>(LoadLittleEndian(bytes, 2));
    case buffer_s16:
        // The narrowing cast restores the sign: FE FF loads as 65534 and becomes -2.
        return static_cast<int16_t>(LoadLittleEndian(bytes, 2));
    case buffer_u32:
        return static_cast<uint32_t>(LoadLittleEndian(bytes, 4));
    case buffer_s32:
        return static_cast<int32_t>(LoadLittleEndian(bytes, 4));
    case buffer_f32: {
        uint32_t bits = static_cast<uint32_t>(LoadLittleEndian(bytes, 4));
        float f;
        memcpy(&f, &bits, 4);
        return f;
    }
    case buffer_f64: {
        uint64_t bits = LoadLittleEndian(bytes, 8);
        double d;
        memcpy(&d, &bits, 8);
        return d;
    }
    default:
        return 0.0;
    }
}

// With size 8, offset 6 and length 4, two bytes go to 6 and 7 and two to 0 and 1. A run longer
// than the ring overwrites its own beginning.
void Buffer_WriteRing(uint8_t* ring, int32_t size, int32_t offset, const uint8_t* bytes, int32_t length) {
    if (size <= 0) return;
    // The remainder keeps the offset's sign, so -1 in a ring of 8 is moved up to 7.
    int32_t at = offset % size;
    if (at < 0) at += size;
    while (length > 0) {
        int32_t piece = length < size - at ? length : size - at;
        memcpy(ring + at, bytes, static_cast<size_t>(piece));
        bytes += piece;
        length -= piece;
        at = 0;
    }
}

// Wraps as Buffer_WriteRing does; a length beyond size repeats the ring's contents. With a size of
// 0 or less the output is left untouched.
void Buffer_ReadRing(const uint8_t* ring, int32_t size, int32_t offset, uint8_t* bytes, int32_t length) {
    if (size <= 0) return;
    int32_t at = offset % size;
    if (at < 0) at += size;
    while (length > 0) {
        int32_t piece = length < size - at ? length : size - at;
        memcpy(bytes, ring + at, static_cast<size_t>(piece));
        bytes += piece;
        length -= piece;
        at = 0;
    }
}
