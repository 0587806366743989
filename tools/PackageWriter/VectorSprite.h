// Vector sprite data in the package writer: the lines of a [sprite] section
// that describe it, and its bytes (the record's tail, or a ".qbs" file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/PackageWriter/PackageModel.h"

namespace packagewriter {

// Takes one "key = values" line of a sprite section when the key is a
// vector key (handled set); false with a message for a malformed one.
bool VectorLine(SpriteDesc& s, const std::string& key, const std::vector<std::string>& values,
                const std::string& baseDir, bool& handled, std::string& error);

// Whether every mask of the sprite has its size (height rows of width
// cells); false naming the first that does not, at its line.
bool CheckSpriteMasks(const SpriteDesc& s, std::string& error);

// The vector data of a kind 1 sprite, masks included; false with a message
// when the masks do not match the sprite's size.
bool WriteVectorData(const SpriteDesc& s, std::vector<uint8_t>& out, std::string& error);

}  // namespace packagewriter
