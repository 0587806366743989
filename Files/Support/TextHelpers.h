// Small text conventions shared by message and drawing texts.
#pragma once

#include <cstdint>

// '#' is a line break in shown text and "\#" a literal '#'. Rewrites the
// UTF-8 text in place (a '#' becomes byte 13); returns the code points
// written, 0 for null.
int32_t String_HashToNewline(char* text);
