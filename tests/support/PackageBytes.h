// Game packages as bytes in memory, written by the package writer from a
// text description and then damaged or read word by word by the loader
// tests. Words are little-endian, as the package stores them.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Runner/ChunkTag.h"
#include "Files/Runner/RunnerForm.h"
#include "tools/PackageWriter/PackageText.h"
#include "tools/PackageWriter/PackageWriter.h"

namespace packagebytes {

inline uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline void SetWord(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
inline void Put(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// File offset of a chunk's body in written bytes, or 0.
inline size_t FindChunk(const std::vector<uint8_t>& b, const char (&tag)[5]) {
    for (size_t at = 8; at + 8 <= b.size(); at += 8 + Word(b, at + 4))
        if (Word(b, at) == ChunkTag(tag)) return at + 8;
    return 0;
}

// The package the description makes; false with the writer's reason.
inline bool WriteFromText(const std::string& text, std::vector<uint8_t>& bytes, std::string& error) {
    packagewriter::PackageDesc desc;
    return packagewriter::ParseDescription(text, ".", desc, error) && packagewriter::WritePackage(desc, bytes, error);
}

// Loading the bytes from memory fails in words that hold the message;
// whatever the loader kept is freed again.
inline void ExpectLoadRefused(const std::vector<uint8_t>& bytes, const char* message) {
    EXPECT_FALSE(Runner_LoadPackageFromMemory(bytes.data(), bytes.size()));
    EXPECT_NE(std::string(Loader_Error()).find(message), std::string::npos) << Loader_Error();
    Game_FreeData();
}

}  // namespace packagebytes
