// The package writer's text description: sections per resource kind, one
// "key = value" or directive per line. The format is described in README.md.
#pragma once

#include <string>

#include "tools/PackageWriter/PackageModel.h"

namespace packagewriter {

// Fills desc from the text. baseDir resolves relative file names (textures).
// False with "line N: ..." in error.
bool ParseDescription(const std::string& text, const std::string& baseDir, PackageDesc& desc, std::string& error);
bool ParseDescriptionFile(const std::string& path, PackageDesc& desc, std::string& error);

}  // namespace packagewriter
