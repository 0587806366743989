// Texts as the object runtime's String methods count them: UTF-16 code
// units beside the runtime's UTF-8 strings (JSStringUnits reads a string by
// them), a bounded UTF-8 cursor, and a text builder.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

// Reads code points from UTF-8 text within its length. Invalid or
// truncated sequences read as U+FFFD and never step past the end; the
// three-byte form of a surrogate reads as the surrogate's value.
struct UTF8Cursor {
    const char* start = nullptr;
    const char* position = nullptr;
    int64_t length = 0;
    void Init(const char* text);
    void Init(const char* text, int64_t bytes);
    uint32_t Next();  // 0 at the end
    bool AtEnd() const { return position >= start + length; }
};

// Writes c as UTF-8 at out (up to four bytes; a lone surrogate takes the
// three-byte form of its value); the bytes written.
int JS_EncodeUTF8(uint32_t c, char* out);

// result becomes a new string of the UTF-8 form of units start..start+count-1
// of the length units (the range clamped to them): a pair of surrogates is
// one code point, a high surrogate before any other unit is dropped, and a
// lone surrogate takes the three-byte form of its value.
void JS_UTF16ToUTF8(const uint16_t* units, int64_t length, RValue& result, int64_t start, int64_t count);

// A growable text buffer, kept zero-terminated.
struct TextBuffer {
    char* text = nullptr;
    int64_t capacity = 0;
    int64_t length = 0;
    char* Reserve(int64_t n);
    void Append(const char* more);
    void Free();
};

