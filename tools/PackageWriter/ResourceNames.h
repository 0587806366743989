// The resources a description's keys name: each kind's sections, by name or
// by number (a section's place among those of its kind).
#pragma once

#include <string>
#include <vector>

#include "tools/PackageWriter/PackageModel.h"

namespace packagewriter {

// "sprite", "audio group", ...: the kind as the writer's messages name it.
const char* ResourceKindName(ResourceKind kind);
// The names of the kind's resources in index order. Audio group 0 is the
// default group, there without an [audiogroup] section.
std::vector<std::string> ResourceNames(const PackageDesc& desc, ResourceKind kind);
size_t ResourceCount(const PackageDesc& desc, ResourceKind kind);
// "(the sprites are 0 to 3)", "(the only room is 0)", "(there is no
// [sprite] section)": what a key's number could have been.
std::string ResourceRange(const PackageDesc& desc, ResourceKind kind);

}  // namespace packagewriter
