// The package writer's check of the resources a description gives by
// number: a number that names no resource is written as given, and the
// runner then skips what refers to it (an instance of no object is never
// placed) or draws nothing, without a word.
#pragma once

#include <string>

#include "tools/PackageWriter/PackageModel.h"

namespace packagewriter {

// False, with "line N: ..." naming the record and its key in error, for the
// first number that names no resource of its kind (a negative one passes
// where the key allows no resource).
bool CheckResourceNumbers(const PackageDesc& desc, std::string& error);

}  // namespace packagewriter
