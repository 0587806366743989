// MD5 message digest: incremental context over bytes. Used by the digest
// builtins (strings, files, buffers).
#pragma once

#include <cstddef>
#include <cstdint>

struct MD5Context {
    uint32_t count[2];  // message length in bits, low word first
    uint32_t state[4];  // A, B, C, D
    uint8_t input[64];  // the block being filled
    uint8_t digest[16]; // valid after MD5_Final
};

void MD5_Init(MD5Context* context);
void MD5_Update(MD5Context* context, const void* bytes, size_t length);
void MD5_Final(MD5Context* context);

// One-shot digest of a byte range.
void MD5_Digest(const void* bytes, size_t length, uint8_t out[16]);
// 32 lower-case hexadecimal digits and a terminator (out holds 33 bytes).
void MD5_ToHex(const uint8_t digest[16], char out[33]);
