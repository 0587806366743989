// The escapes of quoted text, one set for the assembler's strings and the
// package writer's descriptions: \" \\ \n \r \t \0 and \xHH (two hex
// digits). Any other backslash is refused rather than read as the letter
// after it, which would turn "\r\n" into "r" and a newline unnoticed.
#pragma once

#include <cstddef>
#include <string>

// Reads the escape whose backslash stands just before text[at]: appends its
// character to out and moves at past the escape. False, with the reason in
// error, for an escape outside the set (at is left on it).
bool TextEscape_Read(const std::string& text, size_t& at, std::string& out, std::string& error);
