// SHA-1 in the shape of the RFC 3174 reference: 80-word schedule, four
// 20-step rounds, big-endian words, and a context that refuses input once
// final so a caller cannot silently digest a message twice.
#include "Files/Support/SHA1.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kInitial[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
constexpr uint32_t kRoundConstant[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};

inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void SHA1_ProcessBlock(SHA1Context* context, const uint8_t* block) {
    uint32_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = uint32_t(block[4 * t]) << 24 | uint32_t(block[4 * t + 1]) << 16 | uint32_t(block[4 * t + 2]) << 8 |
               uint32_t(block[4 * t + 3]);
    for (int t = 16; t < 80; ++t) w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = context->digest[0], b = context->digest[1], c = context->digest[2], d = context->digest[3],
             e = context->digest[4];
    // The four rounds as separate loops, so each has its own function
    // without a branch per step.
    auto step = [&](uint32_t f, uint32_t k, uint32_t word) {
        uint32_t temp = RotateLeft(a, 5) + f + e + word + k;
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = temp;
    };
    for (int t = 0; t < 20; ++t) step((b & c) | (~b & d), kRoundConstant[0], w[t]);
    for (int t = 20; t < 40; ++t) step(b ^ c ^ d, kRoundConstant[1], w[t]);
    for (int t = 40; t < 60; ++t) step((b & c) | (b & d) | (c & d), kRoundConstant[2], w[t]);
    for (int t = 60; t < 80; ++t) step(b ^ c ^ d, kRoundConstant[3], w[t]);
    context->digest[0] += a;
    context->digest[1] += b;
    context->digest[2] += c;
    context->digest[3] += d;
    context->digest[4] += e;
}

void SHA1_ProcessBlock(SHA1Context* context) {
    SHA1_ProcessBlock(context, context->messageBlock);
    context->blockIndex = 0;
}

void SHA1_PadMessage(SHA1Context* context) {
    // 0x80, zeros to byte 56 (through an extra block when the length no
    // longer fits), then the bit length big-endian.
    context->messageBlock[context->blockIndex++] = 0x80;
    if (context->blockIndex > 56) {
        while (context->blockIndex < 64) context->messageBlock[context->blockIndex++] = 0;
        SHA1_ProcessBlock(context);
    }
    while (context->blockIndex < 56) context->messageBlock[context->blockIndex++] = 0;
    for (int i = 0; i < 4; ++i) {
        context->messageBlock[56 + i] = uint8_t(context->lengthHigh >> (24 - 8 * i));
        context->messageBlock[60 + i] = uint8_t(context->lengthLow >> (24 - 8 * i));
    }
    SHA1_ProcessBlock(context);
}

}  // namespace

void SHA1_Reset(SHA1Context* context) {
    context->lengthLow = context->lengthHigh = 0;
    context->blockIndex = 0;
    context->computed = 0;
    context->corrupted = 0;
    for (int i = 0; i < 5; ++i) context->digest[i] = kInitial[i];
}

void SHA1_Input(SHA1Context* context, const void* bytes, size_t length) {
    if (length == 0) return;
    if (context->computed || context->corrupted) {
        context->corrupted = 1;
        return;
    }
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    while (length > 0) {
        size_t take = 64 - size_t(context->blockIndex);
        if (take > length) take = length;
        // The bit count is 64 bits over two words; overflowing it makes the
        // digest meaningless, so the context refuses to finish.
        uint64_t bits = (uint64_t(context->lengthHigh) << 32 | context->lengthLow);
        uint64_t added = uint64_t(take) * 8u;
        if (bits + added < bits) {
            context->corrupted = 1;
            return;
        }
        bits += added;
        context->lengthLow = uint32_t(bits);
        context->lengthHigh = uint32_t(bits >> 32);
        if (context->blockIndex == 0 && take == 64) {
            SHA1_ProcessBlock(context, in);  // a whole block straight from the input
        } else {
            std::memcpy(context->messageBlock + context->blockIndex, in, take);
            context->blockIndex += int32_t(take);
            if (context->blockIndex == 64) SHA1_ProcessBlock(context);
        }
        in += take;
        length -= take;
    }
}

int SHA1_Result(SHA1Context* context) {
    if (context->corrupted) return 0;
    if (!context->computed) {
        SHA1_PadMessage(context);
        context->lengthLow = context->lengthHigh = 0;
        context->computed = 1;
    }
    return 1;
}

bool SHA1_Digest(const void* bytes, size_t length, uint32_t out[5]) {
    SHA1Context context;
    SHA1_Reset(&context);
    SHA1_Input(&context, bytes, length);
    if (!SHA1_Result(&context)) return false;
    for (int i = 0; i < 5; ++i) out[i] = context.digest[i];
    return true;
}

void SHA1_ToHex(const uint32_t digest[5], char out[41]) {
    for (int i = 0; i < 5; ++i) std::snprintf(out + 8 * i, 9, "%08x", unsigned(digest[i]));
}
