// The debug-information file a package may carry beside it: per code entry
// a source text and a line table (bytecode offset to position in the text).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/PackageWriter/PackageModel.h"

namespace packagewriter {

// The file's bytes: "FORM", then the DBGI and SCPT chunks, one entry per
// code entry of the package (0 where the description gives nothing). False
// with a message when a [debug] section names no code entry.
bool WriteDebugFile(const PackageDesc& desc, std::vector<uint8_t>& out, std::string& error);
// The debug file's path for a package path: everything from the last "." is
// replaced by ".qbdebug".
std::string DebugFilePath(const std::string& packagePath);

}  // namespace packagewriter
