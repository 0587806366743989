/*
 * Checks the MD5 and SHA-1 code against published vectors and against Python's hashlib, and checks
 * that feeding a message in pieces gives the same digest as one call. The hex helpers run the
 * one-call functions and return text, which the tests compare. Pattern supplies the longer
 * messages, and its formula is repeated in the Python program, so the two must be changed
 * together.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Files/Support/MD5.h"
#include "Files/Support/SHA1.h"
#include "PythonReference.h"

namespace {

std::string Md5Hex(const std::string& message) {
    uint8_t digest[16];
    MD5_Digest(message.data(), message.size(), digest);
    // 32 hex digits and the terminator.
    char hex[33];
    MD5_ToHex(digest, hex);
    return hex;
}

std::string Sha1Hex(const std::string& message) {
    uint32_t digest[5];
    EXPECT_TRUE(SHA1_Digest(message.data(), message.size(), digest));
    // 40 hex digits for five 32-bit words, and the terminator.
    char hex[41];
    SHA1_ToHex(digest, hex);
    return hex;
}

// Deterministic test bytes that cover every byte value.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    // As 131 is odd, 256 steps in a row reach all 256 values; the first are 7, 138 and 13.
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + 7) & 0xFF);
    return s;
}

}  // namespace

TEST(MD5, Rfc1321TestSuite) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [message, digest] : cases) EXPECT_EQ(Md5Hex(message), digest) << '"' << message << '"';
    // A million bytes run through many blocks in a single call.
    EXPECT_EQ(Md5Hex(std::string(1000000, 'a')), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(SHA1, Fips180TestVectors) {
    EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(Sha1Hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Digests, PieceByPieceEqualsOneCall) {
    std::string message = Pattern(1000);
    MD5Context md5;
    MD5_Init(&md5);
    SHA1Context sha;
    SHA1_Reset(&sha);
    // Pieces of uneven sizes cross the 64-byte block edges at every offset.
    for (size_t at = 0, piece = 1; at < message.size(); at += piece, piece = piece % 70 + 1) {
        // The last piece is cut to what is left: pieces of 1 to 44 bytes make 990, so the piece of
        // 45 shrinks to 10.
        size_t n = std::min(piece, message.size() - at);
        MD5_Update(&md5, message.data() + at, n);
        SHA1_Input(&sha, message.data() + at, n);
    }
    MD5_Final(&md5);
    // Stops the test on failure, since the digest read below counts only after a result of 1.
    ASSERT_EQ(SHA1_Result(&sha), 1);
    char md5Hex[33], shaHex[41];
    MD5_ToHex(md5.digest, md5Hex);
    SHA1_ToHex(sha.digest, shaHex);
    EXPECT_EQ(md5Hex, Md5Hex(message));
    EXPECT_EQ(shaHex, Sha1Hex(message));
}

TEST(SHA1, InputAfterResultCorruptsTheContext) {
    SHA1Context sha;
    SHA1_Reset(&sha);
    SHA1_Input(&sha, "abc", 3);
    ASSERT_EQ(SHA1_Result(&sha), 1);
    EXPECT_EQ(SHA1_Result(&sha), 1);  // asking again is harmless
    // Input returns nothing that is checked here; the misuse shows at the next SHA1_Result, which
    // gives 0.
    SHA1_Input(&sha, "d", 1);
    EXPECT_EQ(SHA1_Result(&sha), 0);
}

TEST(Digests, MatchPythonHashlibAroundBlockEdges) {
    // Lengths around the 55/56/64-byte padding edges and several blocks.
    const std::vector<size_t> lengths = {1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 4097};
    std::string program =
        "import hashlib\n"
        "for n in (" ;
    // The comma left after the last number is valid in a Python tuple.
    for (size_t n : lengths) program += std::to_string(n) + ",";
    program +=
        "):\n"
        "  b = bytes(((i*131+7)&255) for i in range(n))\n"
        "  print(hashlib.md5(b).hexdigest(), hashlib.sha1(b).hexdigest())\n";
    std::string output;
    REQUIRE_PYTHON(program, &output);
    std::istringstream lines(output);
    for (size_t n : lengths) {
        std::string md5, sha1;
        // Each line holds the two digests in the order Python prints them, one line per length, so
        // this loop must go through the lengths in the same order as the program.
        lines >> md5 >> sha1;
        std::string message = Pattern(n);
        EXPECT_EQ(Md5Hex(message), md5) << n;
        EXPECT_EQ(Sha1Hex(message), sha1) << n;
    }
}
