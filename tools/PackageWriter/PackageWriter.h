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
// Also writes "audiogroupN.dat" beside the package for every group N >= 1
// whose sounds carry audio, and the debug file when the description has
// [debug] sections.
bool WritePackageFile(const PackageDesc& desc, const std::string& path, std::string& error);
// The audio index of each sound (-1 without audio) and the audio entries of
// one container: group 0 is the package's AUDO chunk.
std::vector<int32_t> AudioIndices(const PackageDesc& desc);
std::vector<const std::vector<uint8_t>*> AudioEntries(const PackageDesc& desc, int32_t group);
// The bytes of an audio-group file: two words, then the AUDO chunk whose
// offsets count from the start of the file.
std::vector<uint8_t> WriteAudioGroupFile(const PackageDesc& desc, int32_t group);

// The older opcode numbering of one instruction word (the reverse of the
// loader's remap); false when the instruction has no older form.
bool ToOldOpcode(uint32_t word, uint32_t& out);

}  // namespace packagewriter
