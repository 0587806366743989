/*
 * Compares the MD5 and SHA-1 digests of files on disk with those Python's hashlib computes for the
 * same files. Each test makes a temporary file, has both sides digest it and removes it. A digest
 * that cannot be made becomes the text "<failed>", which no hexadecimal digest can equal.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "Files/Support/FileDigest.h"
#include "Files/Support/MD5.h"
#include "Files/Support/SHA1.h"
#include "PythonReference.h"

namespace {

std::string Md5Of(const std::string& path) {
    uint8_t digest[16];
    if (!FileDigest_MD5(path.c_str(), digest)) return "<failed>";
    char hex[33];
    MD5_ToHex(digest, hex);
    return hex;
}

std::string Sha1Of(const std::string& path) {
    uint32_t digest[5];
    if (!FileDigest_SHA1(path.c_str(), digest)) return "<failed>";
    // Five words of eight digits each, and the terminator.
    char hex[41];
    SHA1_ToHex(digest, hex);
    return hex;
}

// A file of n pattern bytes, or a sparse file of n zero bytes.
std::string MakeFile(int64_t n, bool sparse) {
    // An array and not a literal, because mkstemp writes the chosen name over the X characters.
    char path[] = "/tmp/digestXXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    if (sparse) {
        // Extending an empty file this way yields zero bytes without writing them out.
        EXPECT_EQ(ftruncate(fd, n), 0);
    } else {
        std::string bytes(size_t(n), '\0');
        for (int64_t i = 0; i < n; ++i) bytes[size_t(i)] = char((i * 31 + 5) & 0xFF);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(n));
    }
    close(fd);
    return path;
}

void ExpectMatchesHashlib(const std::string& path) {
    std::string output;
    REQUIRE_PYTHON("import hashlib\n"
                   "m, s = hashlib.md5(), hashlib.sha1()\n"
                   "f = open(\"" + path + "\", \"rb\")\n"
                   "for chunk in iter(lambda: f.read(1 << 20), b\"\"):\n"
                   "  m.update(chunk); s.update(chunk)\n"
                   "print(m.hexdigest(), s.hexdigest())\n",
                   &output);
    std::istringstream in(output);
    std::string md5, sha1;
    in >> md5 >> sha1;
    EXPECT_EQ(Md5Of(path), md5);
    EXPECT_EQ(Sha1Of(path), sha1);
}

}  // namespace

TEST(FileDigest, MatchesHashlibAcrossChunkEdges) {
    // The sizes sit just below, on and just above 64 KiB; 300000 is four such blocks and a
    // remainder of 37856 bytes.
    for (int64_t n : {0, 1, 65535, 65536, 65537, 300000}) {
        std::string path = MakeFile(n, false);
        ExpectMatchesHashlib(path);
        unlink(path.c_str());
    }
    EXPECT_EQ(Md5Of("/nonexistent/file"), "<failed>");
    EXPECT_EQ(Sha1Of("/nonexistent/file"), "<failed>");
}

// Digesting more than 4 GiB takes tens of seconds; it runs when
// RUNNER_LARGE_FILE_TESTS is set.
TEST(FileDigest, FilesBeyondFourGiBAreDigestedWhole) {
    if (std::getenv("RUNNER_LARGE_FILE_TESTS") == nullptr) GTEST_SKIP() << "set RUNNER_LARGE_FILE_TESTS to run";
    // A length kept in 32 bits would wrap to 3 here.
    std::string path = MakeFile((int64_t(1) << 32) + 3, true);
    ExpectMatchesHashlib(path);
    unlink(path.c_str());
}
