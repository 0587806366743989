/*
 * Checks Base64 encoding and decoding against known pairs, broken text, short output buffers and
 * Python's base64 module. Two helpers turn the buffer-based calls into string functions and verify
 * size and terminator on the way, so each test that goes through them checks those too. The
 * short-buffer test calls the decoder directly, because it must choose the output size itself.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Files/Support/Base64.h"
#include "PythonReference.h"

namespace {

std::string Encode(const std::string& bytes) {
    // The size includes the terminator: "Man" needs 4 characters and 1 more. The filler is not
    // zero, so a missing terminator shows.
    std::vector<char> out(Base64_EncodedSize(bytes.size()), '\x7F');
    size_t n = Base64_Encode(bytes.data(), bytes.size(), out.data());
    EXPECT_EQ(n + 1, out.size());
    EXPECT_EQ(out[n], '\0');
    return std::string(out.data(), n);
}

std::string Decode(const std::string& text) {
    std::vector<uint8_t> out(Base64_DecodeCapacity(text.size()), 0xEE);
    size_t n = Base64_Decode(text.c_str(), out.size(), out.data(), true);
    EXPECT_EQ(out[n], 0) << "terminated";
    return std::string(reinterpret_cast<const char*>(out.data()), n);
}

}  // namespace

TEST(Base64, Rfc4648Vectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"M", "TQ=="},
        {"Ma", "TWE="},     {"Man", "TWFu"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(Encode(plain), encoded);
        EXPECT_EQ(Decode(encoded), plain);
    }
}

TEST(Base64, DecodingStopsAtTheFirstCharacterOutsideTheAlphabet) {
    EXPECT_EQ(Decode("TWFu\nTWFu"), "Man");
    EXPECT_EQ(Decode("TWFu TWFu"), "Man");
    // Padding ends the decoding, so the second group is not read.
    EXPECT_EQ(Decode("TWE=TWFu"), "Ma");
    EXPECT_EQ(Decode("TWFuT"), "Man");  // a single leftover character carries no byte
    EXPECT_EQ(Decode("+/+/"), "\xfb\xff\xbf");
}

TEST(Base64, DecodingNeverPassesTheOutputSize) {
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // "Man" would fill all 3 bytes, but only "Ma" is delivered.
    EXPECT_EQ(Base64_Decode("TWFu", 3, out, true), 2u);
    EXPECT_EQ(out[0], 0x4D);
    EXPECT_EQ(out[1], 0x61);
    EXPECT_EQ(out[2], 0xEE) << "no room left for the terminator";
    EXPECT_EQ(Base64_Decode("TWFu", 0, out, true), 0u);
    EXPECT_EQ(Base64_Decode("TWFu", 1, out, true), 0u);
    EXPECT_EQ(out[0], 0x4D) << "size 1 leaves no room for data or terminator";
}

TEST(Base64, AgreesWithPythonBothWays) {
    std::string output;
    REQUIRE_PYTHON(
        "import base64\n"
        "for n in range(0, 40):\n"
        "  b = bytes(((i*97+n)&255) for i in range(n))\n"
        "  print(base64.b64encode(b).decode() or \"-\")\n",
        &output);
    std::istringstream lines(output);
    for (size_t n = 0; n < 40; ++n) {
        std::string expected;
        lines >> expected;
        // An empty line would be skipped by >>, so Python prints "-" for the empty encoding.
        if (expected == "-") expected.clear();
        std::string bytes(n, '\0');
        // Must match the Python formula: n = 2 gives the bytes 2 and 99.
        for (size_t i = 0; i < n; ++i) bytes[i] = char((i * 97 + n) & 255);
        EXPECT_EQ(Encode(bytes), expected) << n;
        EXPECT_EQ(Decode(expected), bytes) << n;
    }
}
