// Strings made elsewhere than the script: a record that takes a finished
// text block instead of copying it, and one whose text its maker writes.
#pragma once

#include <cstdint>

struct RefString;

// A record (count 1) that takes a text block already made in manager memory,
// whose NUL stands at text[length]: no byte is measured or copied, so a text
// of any size costs one small allocation. The record frees the block.
RefString* RefString_Adopt(char* text, int32_t length);
// A new record (count 1) with room for n bytes of text and the NUL after
// them, which is set; the caller fills the text.
RefString* RefString_NewOfLength(int32_t n);
