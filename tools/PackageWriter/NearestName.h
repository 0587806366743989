// How far one name is from another: the writer's refusals of a name that
// nothing defines suggest the nearest name that something does.
#pragma once

#include <cstddef>
#include <string>

namespace packagewriter {

// The number of characters inserted, deleted or replaced to turn a into b.
size_t EditDistance(const std::string& a, const char* b);

}  // namespace packagewriter
