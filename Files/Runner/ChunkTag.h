// Chunk tags of the game package. A tag is four ASCII characters read as a
// little-endian 32-bit word, so "GEN8" is stored as the bytes G, E, N, 8.
#pragma once

#include <cstdint>

constexpr uint32_t ChunkTag(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) | uint32_t(uint8_t(name[1])) << 8 | uint32_t(uint8_t(name[2])) << 16 |
           uint32_t(uint8_t(name[3])) << 24;
}

// The four tag characters as text for log lines; non-printable bytes show as '?'.
struct ChunkTagText {
    char text[5];
};
inline ChunkTagText ChunkTag_Text(uint32_t tag) {
    ChunkTagText t{};
    for (int i = 0; i < 4; ++i) {
        char c = char((tag >> (8 * i)) & 0xFF);
        t.text[i] = (c >= 32 && c < 127) ? c : '?';
    }
    t.text[4] = 0;
    return t;
}

constexpr uint32_t kTagFORM = ChunkTag("FORM");
// "FORM" in the other byte order, which the loader accepts as well.
constexpr uint32_t kTagFORMSwapped = ChunkTag("MROF");
