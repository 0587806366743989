// The package writer's checks of the names code uses: a call of a name
// that is no builtin of the runner, no script and no extension function of
// the package, or a builtin variable the runner does not have, would make
// the runner refuse the package at load, far from the line that caused it.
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

// False, with "line N: ..." and the nearest of the runner's builtin
// variables in error, for the first use of a builtin variable (builtin.NAME,
// "var builtin NAME") that the runner's table does not have. The table
// must be filled (Runner_RegisterBuiltinVariables) while this runs.
bool CheckBuiltinVariables(const PackageDesc& desc, std::string& error);

// The runner plays sounds through the audio_* builtins only when the
// package's options turn the new audio system on; otherwise every such call
// answers as if nothing played, and nothing is logged. "line N: ..." for
// the first call of an audio_* builtin in a package whose options leave that
// flag off, naming the line that turns it on; empty when there is none.
std::string NewAudioWarning(const PackageDesc& desc);

}  // namespace packagewriter
