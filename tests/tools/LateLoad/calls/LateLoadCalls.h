// Calls into a late-loaded library (libcurl) made from a static library of
// the test, as the runner's own libraries make theirs.
#pragma once

#include <string>

// curl's own formatter: integer, pointer and floating-point arguments of a
// variable argument list, all carried across the stub's first call.
std::string LateLoadCalls_Format(int number, const char* text, double first, double second);
// A plain call with one integer argument.
std::string LateLoadCalls_ErrorText(int code);
