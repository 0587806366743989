// Base64 with the standard alphabet and '=' padding, over plain bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes Base64_Encode writes for n source bytes, terminator included.
constexpr size_t Base64_EncodedSize(size_t n) { return (n + 2) / 3 * 4 + 1; }
// A decode buffer that always suffices for a text of the given length
// (terminator included).
constexpr size_t Base64_DecodeCapacity(size_t textLength) { return textLength * 3 / 4 + 4; }

// Writes the base64 text of n bytes and a terminator; out holds
// Base64_EncodedSize(n) bytes. Returns the text length.
size_t Base64_Encode(const void* source, size_t n, char* out);

// Decodes from the start of text up to the first '=', the first character
// outside the alphabet, or the end. Writes at most outSize - 1 bytes, then a
// zero byte when terminate is set and there is room. Returns the number of
// data bytes written.
size_t Base64_Decode(const char* text, size_t outSize, uint8_t* out, bool terminate);
