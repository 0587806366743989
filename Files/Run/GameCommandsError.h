// The game commands' error texts: a message followed by a number.
#pragma once

#include <cstdint>

// text followed by n in decimal, in one buffer that each call overwrites.
const char* Command_FormatError(const char* text, int32_t n);
