#include "Platform/CRC32.h"

#include <array>
#include <cstring>

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t v = i;
        for (int k = 0; k < 8; ++k) v = (v & 1u) ? (v >> 1) ^ 0xEDB88320u : (v >> 1);
        table[i] = v;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();
static_assert(kTable[1] == 0x77073096u && kTable[255] == 0x2D02EF8Du, "CRC-32 table");

// Tables for four and eight bytes a step: entry i of table k is the CRC of
// byte i followed by k zero bytes, so the bytes of a word are looked up
// side by side instead of one after another (names and map keys are
// mostly a few bytes; each step was a chain of dependent loads).
constexpr std::array<std::array<uint32_t, 256>, 8> MakeSlices() {
    std::array<std::array<uint32_t, 256>, 8> slices{};
    slices[0] = kTable;
    for (size_t k = 1; k < 8; ++k) {
        for (uint32_t i = 0; i < 256; ++i) slices[k][i] = (slices[k - 1][i] >> 8) ^ kTable[slices[k - 1][i] & 0xFFu];
    }
    return slices;
}

constexpr std::array<std::array<uint32_t, 256>, 8> kSlices = MakeSlices();

uint32_t Word(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t Four(uint32_t w) {
    return kSlices[3][w & 0xFFu] ^ kSlices[2][(w >> 8) & 0xFFu] ^ kSlices[1][(w >> 16) & 0xFFu] ^ kSlices[0][w >> 24];
}

}  // namespace

constinit const uint32_t CRC32Table[256] = {
#define E(i) kTable[i]
#define R8(i) E(i), E(i + 1), E(i + 2), E(i + 3), E(i + 4), E(i + 5), E(i + 6), E(i + 7)
#define R64(i) R8(i), R8(i + 8), R8(i + 16), R8(i + 24), R8(i + 32), R8(i + 40), R8(i + 48), R8(i + 56)
    R64(0), R64(64), R64(128), R64(192)
#undef R64
#undef R8
#undef E
};

const uint32_t* CRC32_BuildTable() { return CRC32Table; }

uint32_t CRC32_OfString(const char* text) {
    // The same figure as the bytes before the NUL, taken eight a step.
    return text == nullptr ? 0xFFFFFFFFu : CRC32_OfData(text, std::strlen(text));
}

uint32_t CRC32_OfData(const void* data, size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    auto* p = static_cast<const unsigned char*>(data);
    if (p == nullptr) return crc;
    for (; length >= 8; p += 8, length -= 8) {
        uint32_t low = Word(p) ^ crc;
        crc = kSlices[7][low & 0xFFu] ^ kSlices[6][(low >> 8) & 0xFFu] ^ kSlices[5][(low >> 16) & 0xFFu] ^
              kSlices[4][low >> 24] ^ Four(Word(p + 4));
    }
    if (length >= 4) {
        crc = Four(Word(p) ^ crc);
        p += 4;
        length -= 4;
    }
    for (; length > 0; ++p, --length) crc = (crc >> 8) ^ CRC32Table[(crc ^ *p) & 0xFFu];
    return crc;
}
