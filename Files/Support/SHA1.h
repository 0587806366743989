// SHA-1 message digest (FIPS 180-1): incremental context over bytes. Used by
// the digest builtins and by the header of machine-bound map files.
#pragma once

#include <cstddef>
#include <cstdint>

struct SHA1Context {
    uint32_t digest[5];     // H0..H4; the digest once SHA1_Result succeeded
    uint32_t lengthLow;     // message length in bits
    uint32_t lengthHigh;
    uint8_t messageBlock[64];
    int32_t blockIndex;     // bytes in messageBlock
    int32_t computed;       // 1 once padded and final
    int32_t corrupted;      // 1 after input to a final context or a length overflow
};

void SHA1_Reset(SHA1Context* context);
// Input after SHA1_Result marks the context corrupted.
void SHA1_Input(SHA1Context* context, const void* bytes, size_t length);
// 0 for a corrupted context, else 1 with the digest in H0..H4.
int SHA1_Result(SHA1Context* context);

// One-shot digest of a byte range; false when the context went corrupt.
bool SHA1_Digest(const void* bytes, size_t length, uint32_t out[5]);
// The five words as 40 lower-case hexadecimal digits and a terminator.
void SHA1_ToHex(const uint32_t digest[5], char out[41]);
