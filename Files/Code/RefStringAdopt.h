// Strings made elsewhere than the script: a record that takes a finished
// text block instead of copying it.
#pragma once

#include <cstdint>

struct RefString;

// A record (count 1) that takes a text block already made in manager memory,
// whose NUL stands at text[length]: no byte is measured or copied, so a text
// of any size costs one small allocation. The record frees the block.
RefString* RefString_Adopt(char* text, int32_t length);
