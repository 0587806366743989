// The package writer's check of the calls in assembler text: a name that
// is no builtin of the runner, no script and no extension function of the
// package would make the runner refuse the package at load, far from the
// line that caused it.
#pragma once

#include <string>
#include <vector>

#include "tools/PackageWriter/PackageModel.h"

namespace packagewriter {

// False, with "line N: ..." and the nearest known name in error (a builtin,
// a script or an extension function, saying which), for the first call to
// such a name. Names declared with ".unbound" pass, and so do names starting
// with one of hostPrefixes (functions the program that plays the package
// adds, as tests add their own).
bool CheckNamedCalls(const PackageDesc& desc, const std::vector<std::string>& hostPrefixes, std::string& error);

}  // namespace packagewriter
