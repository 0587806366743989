// Writes a complete game package from a PackageDesc: the chunks in the order
// the editor writes them, every name in the string table, and the variable
// and function reference chains exactly as the loader follows them, for the
// older layout (format 14 and below, older opcode numbering) and the
// shared-bytecode layout (format 15 and up).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/PackageWriter/PackageModel.h"

namespace packagewriter {

// False with a message when the description cannot be written (an unknown
// code, object or parent name; an instruction with no older form).
bool WritePackage(const PackageDesc& desc, std::vector<uint8_t>& out, std::string& error);
bool WritePackageFile(const PackageDesc& desc, const std::string& path, std::string& error);

// The older opcode numbering of one instruction word (the reverse of the
// loader's remap); false when the instruction has no older form.
bool ToOldOpcode(uint32_t word, uint32_t& out);

}  // namespace packagewriter
