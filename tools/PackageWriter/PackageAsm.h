// Code for a package from assembler text: the bytecode assembler builds the
// instructions, and this bridge turns what it resolved to ids (variables,
// functions, strings) back into names and uses, which the writer links into
// the package's reference chains and string table.
#pragma once

#include <string>

#include "tools/PackageWriter/PackageModel.h"

namespace packagewriter {

// Appends the text's code records (and a script for each ".script") to
// desc, with a debug-file entry mapping each instruction to its line for
// the records no [debug] section describes. Calls to names the runner does
// not know here are kept by name (the loader binds them) and listed in
// desc.namedCalls. False with "asm line N: ..." in error.
bool AddAssembly(const std::string& text, PackageDesc& desc, std::string& error);

}  // namespace packagewriter
