/*
 * Tests the encoding that ties a map's text to one machine: an 80-character header derived from a
 * machine identifier and a key, followed by base64 of the text. One test rederives the header in
 * Python, and the others encode, then decode under the same, a changed or an unusable identifier.
 * The identifier source and the key are process-wide, so g_FakeId must be set before anything asks
 * for a header.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Support/Base64.h"
#include "Files/Support/DsMapSecure.h"
#include "Platform/MemoryManager.h"
#include "PythonReference.h"

namespace {

const char* g_FakeId = nullptr;
// Returns a new MEM_ALLOC block on each call, so a later change of g_FakeId leaves earlier copies
// alone.
char* FakeMachineId() {
    size_t n = std::strlen(g_FakeId);
    char* copy = static_cast<char*>(MEM_ALLOC(n + 1));
    std::memcpy(copy, g_FakeId, n + 1);
    return copy;
}

class DsMapSecure : public ::testing::Test {
protected:
    // Without this reset, a fake identifier or changed key would leak into the next test.
    void TearDown() override {
        DsMapSecure_SetMachineIdSource(nullptr);
        DsMapSecure_SetKey(DsMapSecureKey{});
    }
    // Needs a usable identifier: BuildHeader can return null, which std::string must not be given.
    static std::string Header() {
        char* h = DsMapSecure_BuildHeader();
        std::string out = h;
        MEM_FREE(h);
        return out;
    }
};

}  // namespace

TEST_F(DsMapSecure, HeaderMatchesAnIndependentDerivation) {
    // The derivation redone with Python's hashlib, for several identifiers
    // (a byte above 0x7F included, whose signed value is negative).
    const char* ids[] = {"0123456789abcdef0123456789abcdef", "NOT SUPPORTED", "x", ("ab\xC3\xA9" "cd")};
    // Left at its defaults, which are also the values in force here, so Python gets the same index
    // and mixes.
    DsMapSecureKey key;
    for (const char* id : ids) {
        g_FakeId = id;
        DsMapSecure_SetMachineIdSource(FakeMachineId);
        std::string header = Header();
        // Two SHA-1 digests of five 32-bit words, eight hex digits a word: 2 * 5 * 8 = 80.
        ASSERT_EQ(header.size(), 80u);
        EXPECT_EQ(header.find_first_not_of("0123456789abcdef"), std::string::npos);

        std::string hex;
        for (const char* p = id; *p; ++p) {
            char two[3];
            snprintf(two, sizeof two, "%02x", unsigned(uint8_t(*p)));
            hex += two;
        }
        std::string output;
        // The byte at i picks the position p where the three-digit number N is inserted. In the
        // six-byte identifier a byte 0xC3 counts as -61, fmod gives -1, and p becomes 5. The
        // header then alternates words of the two digests.
        REQUIRE_PYTHON("import hashlib, struct, math\n"
                       "m = bytes.fromhex(\"" + hex + "\")\n"
                       "L = len(m)\n"
                       "s = lambda b: b - 256 if b > 127 else b\n"
                       "i = " + std::to_string(key.index) + " % L\n"
                       "p = int(math.fmod(s(m[i]), L))\n"
                       "p = p + L if p < 0 else p\n"
                       "n = s(m[p]) ^ (" + std::to_string(key.oddMix) + " if p % 2 else " + std::to_string(key.evenMix) + ")\n"
                       "N = (\"%03d\" % n).encode()\n"
                       "a = struct.unpack(\">5I\", hashlib.sha1(m[:p] + N + m[p:] + b\"\\0\").digest())\n"
                       "b = struct.unpack(\">5I\", hashlib.sha1(N + b\"\\0\").digest())\n"
                       "print(\"\".join(\"%08x%08x\" % (a[k], b[k]) for k in range(5)))\n",
                       &output);
        EXPECT_EQ(header + "\n", output) << id;
    }
}

TEST_F(DsMapSecure, FilesRoundTripOnlyOnTheSameMachine) {
    g_FakeId = "machine-one";
    DsMapSecure_SetMachineIdSource(FakeMachineId);
    const char* json = "{ \"score\": 12.000000 }";
    int32_t length = 0;
    uint8_t* file = DsMapSecure_Encode(json, &length);
    std::string body(reinterpret_cast<char*>(file) + 80, size_t(length - 80));
    // The explicit length keeps the terminating zero, 23 bytes for 22 characters.
    std::string terminated(json, std::strlen(json) + 1);
    std::vector<char> expected(Base64_EncodedSize(terminated.size()));
    Base64_Encode(terminated.data(), terminated.size(), expected.data());
    EXPECT_EQ(body, expected.data()) << "the base64 covers the text and its zero byte";

    char* back = DsMapSecure_Decode(file, length);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back, json);
    MEM_FREE(back);

    // A changed header, another machine, or a short file: no content.
    file[5] = file[5] == 'a' ? 'b' : 'a';
    EXPECT_EQ(DsMapSecure_Decode(file, length), nullptr);
    g_FakeId = "machine-two";
    // This overwrites length, which from here on describes other.
    uint8_t* other = DsMapSecure_Encode(json, &length);
    g_FakeId = "machine-one";
    EXPECT_EQ(DsMapSecure_Decode(other, length), nullptr);
    // One byte short of a full header.
    EXPECT_EQ(DsMapSecure_Decode(other, 79), nullptr);
    MEM_FREE(other);
    MEM_FREE(file);

    // A different built-in key is a different header.
    std::string before = Header();
    DsMapSecureKey key;
    // For "machine-one", index 3 picks 'h' (104), and 104 % 11 puts the number at position 5.
    key.index = 3;
    DsMapSecure_SetKey(key);
    EXPECT_NE(Header(), before);
}

// Such machines would otherwise share one key and read each other's files.
TEST_F(DsMapSecure, MachinesWithoutAnIdentifierBindNothing) {
    g_FakeId = "NOT SUPPORTED";
    DsMapSecure_SetMachineIdSource(FakeMachineId);
    int32_t length = 0;
    uint8_t* file = DsMapSecure_Encode("{}", &length);
    // "NOT SUPPORTED" counts as an ordinary identifier, so this file is valid until the identifier
    // changes.
    ASSERT_NE(file, nullptr);
    g_FakeId = "";
    EXPECT_EQ(DsMapSecure_BuildHeader(), nullptr);
    EXPECT_EQ(DsMapSecure_Encode("{}", &length), nullptr);
    EXPECT_EQ(DsMapSecure_Decode(file, length), nullptr);
    MEM_FREE(file);
    // Null brings back the real source, whose text depends on the host, so only its form is
    // checked.
    DsMapSecure_SetMachineIdSource(nullptr);
    char* id = DsMapSecure_ReadMachineId();
    EXPECT_GT(std::strlen(id), 0u);
    EXPECT_EQ(std::strcspn(id, "\r\n"), std::strlen(id)) << "no line break kept";
    MEM_FREE(id);
}
