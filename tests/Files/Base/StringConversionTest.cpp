/*
 * Checks the conversions between byte strings and 16-bit strings, which work unit by unit and know
 * nothing of encodings. Each returns a new block from MemoryManager that the caller frees with
 * MEM_FREE, or null for null input. Some tests compare BytesInUse before and after a call to pin
 * the block's size.
 */
#include <gtest/gtest.h>

#include "Files/Base/Common.h"
#include "Platform/MemoryManager.h"

namespace {

TEST(StringConversion, ToWideSignExtendsEachByte) {
    char16_t* w = String_ToWide("A\xE9z");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w[0], u'A');
    // 0xE9 is negative as a signed char, so widening fills the high byte with ones.
    EXPECT_EQ(w[1], char16_t{0xFFE9});  // 0xFF high byte, 0xE9 low byte
    EXPECT_EQ(w[2], u'z');
    EXPECT_EQ(w[3], char16_t{0});
    EXPECT_TRUE(MemoryManager::IsAllocated(w));
    MEM_FREE(w);
}

TEST(StringConversion, ToWideBlockIsTwiceTheLengthPlusTwo) {
    int64_t bytes = MemoryManager::BytesInUse();
    char16_t* w = String_ToWide("hello");
    // Five characters and the terminator, two bytes each: 5 * 2 + 2 = 12.
    EXPECT_EQ(MemoryManager::BytesInUse(), bytes + 12);
    MEM_FREE(w);
    char16_t* empty = String_ToWide("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], 0);
    MEM_FREE(empty);
    EXPECT_EQ(String_ToWide(nullptr), nullptr);
}

TEST(StringConversion, ToWideDoesNoUtf8Decoding) {
    char16_t* w = String_ToWide("\xE2\x82\xAC");  // the euro sign in UTF-8: three units
    EXPECT_EQ(w[0], char16_t{0xFFE2});
    EXPECT_EQ(w[1], char16_t{0xFF82});
    EXPECT_EQ(w[2], char16_t{0xFFAC});
    EXPECT_EQ(w[3], 0);
    MEM_FREE(w);
}

TEST(StringConversion, FromWideKeepsTheLowByte) {
    const char16_t units[] = {0x20AC, u'a', 0xFFE9, 0};
    int64_t bytes = MemoryManager::BytesInUse();
    char* s = String_FromWide(units);
    // One byte for each of the three units and one for the terminator; 0x20AC keeps only 0xAC.
    EXPECT_EQ(MemoryManager::BytesInUse(), bytes + 4);
    EXPECT_EQ(static_cast<unsigned char>(s[0]), 0xACu);
    EXPECT_EQ(s[1], 'a');
    EXPECT_EQ(static_cast<unsigned char>(s[2]), 0xE9u);
    EXPECT_EQ(s[3], '\0');
    MEM_FREE(s);
    EXPECT_EQ(String_FromWide(nullptr), nullptr);
}

TEST(StringConversion, RoundTripOfBytes) {
    char text[256];
    // Zero is left out because it would end the string. Bytes from 0x80 up gain a 0xFF high byte
    // on the way out and lose it on the way back.
    for (int i = 1; i < 256; ++i) text[i - 1] = static_cast<char>(i);
    text[255] = '\0';
    char16_t* w = String_ToWide(text);
    char* back = String_FromWide(w);
    EXPECT_STREQ(back, text);
    MEM_FREE(w);
    MEM_FREE(back);
}

}  // namespace
