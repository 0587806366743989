// The package writer's text description: sections per resource kind, one
// "key = value" or directive per line. The format is described in README.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/PackageWriter/PackageModel.h"

namespace packagewriter {

// Fills desc from the text. baseDir resolves relative file names (textures).
// False with "line N: ..." in error.
bool ParseDescription(const std::string& text, const std::string& baseDir, PackageDesc& desc, std::string& error);
bool ParseDescriptionFile(const std::string& path, PackageDesc& desc, std::string& error);

// Word helpers the section parsers share: a quoted word's text, integers
// (decimal or 0x), reals, and a file's bytes.
std::string Text(const std::string& w);
bool Int(const std::string& w, int64_t& out);
bool Real(const std::string& w, double& out);
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out);

}  // namespace packagewriter
