/*
 * Checks the CRC-32 of strings and of counted bytes against fixed values, a byte-by-byte sum and
 * python's zlib. The sum is zlib's without the closing inversion, so it is the complement of
 * zlib's figure and an empty input leaves the starting value 0xFFFFFFFF. One list of expected
 * values serves both the string and the data function, which holds them to the same results. The
 * byte-by-byte sum reads the shared lookup table, whose entries have a test of their own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Platform/CRC32.h"

namespace {

// Expected values: zlib.crc32(x) ^ 0xFFFFFFFF, printed by
// tools/reference/crc32_reference.py.
struct Case {
    const char* text;
    uint32_t crc;
};
const Case kCases[] = {
    {"", 0xFFFFFFFFu},
    {"a", 0x174841BCu},
    {"abc", 0xCADBBE3Du},
    {"123456789", 0x340BC6D9u},
    {"message digest", 0xDFEA6280u},
    {"abcdefghijklmnopqrstuvwxyz", 0xB3D8AF42u},
    {"The quick brown fox jumps over the lazy dog", 0xBEB05CC6u},
    {"obj_player", 0xF3619FBDu},
    {"x", 0x7323E97Cu},
    {"\x80" "\xff" "\xfe" " high bytes", 0x9B693E1Fu},
    {"%d %s %%", 0xB80FCC22u},
};

TEST(CRC32, TableIsTheReflectedPolynomialTable) {
    const uint32_t* table = CRC32_BuildTable();
    // The builder hands out the shared table itself, not a copy.
    EXPECT_EQ(table, CRC32Table);
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t v = i;
        // One step per bit, lowest first. For 128, seven shifts bring the bit down to 1 and the
        // eighth yields the polynomial, so entry 128 is 0xEDB88320.
        for (int k = 0; k < 8; ++k) v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
        ASSERT_EQ(table[i], v) << i;
    }
}

TEST(CRC32, StringsMatchZlibWithoutFinalInversion) {
    for (const Case& c : kCases) EXPECT_EQ(CRC32_OfString(c.text), c.crc) << '"' << c.text << '"';
}

TEST(CRC32, DataOfATextEqualsTheText) {
    for (const Case& c : kCases) EXPECT_EQ(CRC32_OfData(c.text, std::strlen(c.text)), c.crc) << '"' << c.text << '"';
}

TEST(CRC32, NullAndEmpty) {
    EXPECT_EQ(CRC32_OfString(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_OfString(""), 0xFFFFFFFFu);
    // With length 0 the pointer must not be read, so null is allowed here.
    EXPECT_EQ(CRC32_OfData(nullptr, 0), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_OfData("abc", 0), 0xFFFFFFFFu);
}

TEST(CRC32, DataGoesPastNulBytes) {
    const unsigned char bytes[] = {'a', 0, 'b'};
    // The string function stops at the zero byte after 'a', while the data function goes by its
    // count and takes in all three bytes.
    EXPECT_NE(CRC32_OfData(bytes, 3), CRC32_OfString("a"));
    EXPECT_EQ(CRC32_OfData(bytes, 1), CRC32_OfString("a"));
}

// Several bytes are taken a step: every length and start against the
// byte-by-byte definition over the table.
TEST(CRC32, EveryLengthAndStartMatchesTheByteByByteSum) {
    unsigned char data[64];
    // As 37 is odd, the 64 bytes all differ, so one that is skipped or read twice shows up in the
    // sum.
    for (int i = 0; i < 64; ++i) data[i] = static_cast<unsigned char>(i * 37 + 11);
    // Eight starts cover every offset within an 8-byte word, and the lengths from 0 up reach each
    // leftover at the end.
    for (size_t start = 0; start < 8; ++start) {
        for (size_t length = 0; start + length <= sizeof data; ++length) {
            uint32_t expected = 0xFFFFFFFFu;
            for (size_t i = start; i < start + length; ++i) expected = (expected >> 8) ^ CRC32Table[(expected ^ data[i]) & 0xFFu];
            ASSERT_EQ(CRC32_OfData(data + start, length), expected) << start << "+" << length;
        }
    }
}

// Against python3's zlib when it is there, on data the table above lacks.
TEST(CRC32, MatchesPythonOnLongerData) {
    // The command also fails when python3 is there but lacks zlib, and the test is skipped then
    // too.
    if (std::system("python3 -c 'import zlib' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    std::string path = testing::TempDir() + "crc32_python.txt";
    // 1000 bytes of i * 7 + 3.
    std::string cmd = "python3 -c 'import zlib; print(zlib.crc32(bytes((i * 7 + 3) & 255 for i in range(1000))) ^ "
                      "0xFFFFFFFF)' > " + path;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    unsigned long expected = 0;
    ASSERT_EQ(std::fscanf(f, "%lu", &expected), 1);
    std::fclose(f);
    unsigned char data[1000];
    // The cast keeps the low eight bits, as "& 255" does in the command; the two formulas must
    // stay alike.
    for (int i = 0; i < 1000; ++i) data[i] = static_cast<unsigned char>(i * 7 + 3);
    EXPECT_EQ(CRC32_OfData(data, sizeof data), static_cast<uint32_t>(expected));
}

}  // namespace
