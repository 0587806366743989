/*
 * Turns bytes into base64 text and back, 3 bytes to 4 characters at a time. Encoding looks up
 * 6-bit pieces in the alphabet; decoding maps characters back through Base64_Value and stops at
 * the first one without a position, so padding needs no case of its own.
 */
#include "Files/Support/Base64.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Alphabet position of c, or -1 for a character that ends the text.
int Base64_Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

size_t Base64_Encode(const void* source, size_t n, char* out) {
    const uint8_t* in = static_cast<const uint8_t*>(source);
    char* o = out;
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        uint8_t b0 = in[i], b1 = in[i + 1], b2 = in[i + 2];
        *o++ = kAlphabet[b0 >> 2];
        *o++ = kAlphabet[(b0 & 3) << 4 | b1 >> 4];
        *o++ = kAlphabet[(b1 & 15) << 2 | b2 >> 6];
        *o++ = kAlphabet[b2 & 63];
    }
    // One or two bytes are left, with zero bits filling the last character used. The single byte
    // 77 gives positions 19 and 16, so "TQ==".
    if (i < n) {
        uint8_t b0 = in[i], b1 = i + 1 < n ? in[i + 1] : 0;
        *o++ = kAlphabet[b0 >> 2];
        *o++ = kAlphabet[(b0 & 3) << 4 | b1 >> 4];
        *o++ = i + 1 < n ? kAlphabet[(b1 & 15) << 2] : '=';
        *o++ = '=';
    }
    *o = '\0';
    return size_t(o - out);
}

size_t Base64_Decode(const char* text, size_t outSize, uint8_t* out, bool terminate) {
    if (out == nullptr || outSize == 0) return 0;
    size_t room = outSize - 1;
    size_t written = 0;
    auto put = [&](int byte) {
        // Bytes beyond the room are dropped while decoding runs on, so the result counts the bytes
        // stored, not those the text holds.
        if (written < room) out[written++] = uint8_t(byte);
    };
    int group[4];
    int have = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) {
        int v = Base64_Value(*p);
        if (v < 0) break;
        group[have++] = v;
        if (have == 4) {
            // "TWFu" has positions 19, 22, 5 and 46, which give the bytes 77, 97 and 110.
            put(group[0] << 2 | group[1] >> 4);
            put((group[1] & 15) << 4 | group[2] >> 2);
            put((group[2] & 3) << 6 | group[3]);
            have = 0;
        }
    }
    // A trailing group of 2 or 3 characters carries 1 or 2 bytes; a single
    // leftover character carries no whole byte.
    if (have >= 2) put(group[0] << 2 | group[1] >> 4);
    if (have == 3) put((group[1] & 15) << 4 | group[2] >> 2);
    if (terminate && written < room) out[written] = 0;
    return written;
}
