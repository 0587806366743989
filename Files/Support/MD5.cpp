// MD5 as RFC 1321 defines it: 64-byte blocks, four rounds of sixteen steps,
// little-endian words, padding with 0x80, zeros and the 64-bit bit count.
#include "Files/Support/MD5.h"

#include <cstring>

namespace {

constexpr uint32_t kInitialState[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};

// Sine-derived additive constants, one per step.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Left-rotation amounts, four per round.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must be 1 to 31, since a shift by 32 is undefined; the amounts in kShift run from 4 to 23.
inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Building the word from single bytes gives the same value on any byte order and needs no
// alignment of p.
inline uint32_t LoadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Mixes one block into the state. Each round uses all sixteen words once, in its own order: in
// round 1, step 16 takes word (5 * 16 + 1) & 15 = 1 and step 17 takes word 6.
void MD5_Transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        int round = i / 16;
        uint32_t f;
        int k;
        switch (round) {
            case 0: f = (b & c) | (~b & d); k = i; break;
            case 1: f = (b & d) | (c & ~d); k = (5 * i + 1) & 15; break;
            case 2: f = b ^ c ^ d; k = (3 * i + 5) & 15; break;
            default: f = c ^ (b | ~d); k = (7 * i) & 15; break;
        }
        // The new word is computed from the old four before they shift along, so the assignments
        // below must keep their order.
        uint32_t next = b + RotateLeft(a + f + kSine[i] + x[k], kShift[round][i & 3]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // The result is added to the state from before the block, which chains each block to those
    // ahead of it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

// The input buffer needs no clearing, because the bit count alone says how many of its bytes are
// in use.
void MD5_Init(MD5Context* context) {
    context->count[0] = context->count[1] = 0;
    std::memcpy(context->state, kInitialState, sizeof kInitialState);
}

void MD5_Update(MD5Context* context, const void* bytes, size_t length) {
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    // Bytes already waiting in input, taken from the count before it is raised below. After 70
    // bytes the count is 560 bits, and (560 >> 3) & 63 gives 6.
    size_t used = (context->count[0] >> 3) & 63;
    // The 64-bit bit count: add length * 8 with the carry into the high word.
    uint64_t bits = (uint64_t(context->count[1]) << 32 | context->count[0]) + uint64_t(length) * 8u;
    context->count[0] = uint32_t(bits);
    context->count[1] = uint32_t(bits >> 32);

    // A partly filled block must be completed first to keep the bytes in order. If the new bytes
    // do not fill it, they just wait there; if they fill it exactly, nothing is left over for the
    // steps below.
    if (used != 0) {
        size_t take = 64 - used;
        if (length < take) {
            std::memcpy(context->input + used, in, length);
            return;
        }
        std::memcpy(context->input + used, in, take);
        MD5_Transform(context->state, context->input);
        in += take;
        length -= take;
    }
    for (; length >= 64; in += 64, length -= 64) MD5_Transform(context->state, in);
    if (length) std::memcpy(context->input, in, length);
}

void MD5_Final(MD5Context* context) {
    uint8_t lengthBytes[8];
    // The length is saved before padding, because MD5_Update counts the padding bytes as well.
    for (int i = 0; i < 4; ++i) {
        lengthBytes[i] = uint8_t(context->count[0] >> (8 * i));
        lengthBytes[4 + i] = uint8_t(context->count[1] >> (8 * i));
    }
    static const uint8_t kPadding[64] = {0x80};
    size_t used = (context->count[0] >> 3) & 63;
    // Pads until 56 bytes of a block are used, so the 8 length bytes complete it. At least one
    // byte is needed for the 0x80: 55 used bytes take 1, while 56 take 64 and spill into another
    // block.
    size_t padLength = used < 56 ? 56 - used : 120 - used;
    MD5_Update(context, kPadding, padLength);
    MD5_Update(context, lengthBytes, 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) context->digest[4 * i + j] = uint8_t(context->state[i] >> (8 * j));
}

void MD5_Digest(const void* bytes, size_t length, uint8_t out[16]) {
    MD5Context context;
    MD5_Init(&context);
    MD5_Update(&context, bytes, length);
    MD5_Final(&context);
    std::memcpy(out, context.digest, 16);
}

void MD5_ToHex(const uint8_t digest[16], char out[33]) {
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 15];
    }
    out[32] = '\0';
}
