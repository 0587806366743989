// What the readers of a long script string learn of its text, learned once
// and kept with the string record (RefString::measure) for as long as the
// record lives: the bytes before its first zero byte, whether every byte is
// ASCII, and, for a text that is not, where its characters start (the
// script's 16-bit model: one start in every kMarkStride characters) and its
// UTF-16 units for the object runtime (JSStringUnits makes and keeps those).
// A record whose text grew in place since it was measured (s += t, the only
// change a record's text ever sees) is measured on from where the measure
// stopped, so that appending to a text while reading it stays linear.
//
// Cost: measuring reads the text once; afterwards a character's position
// costs at most kMarkStride - 1 characters decoded, its length nothing,
// whatever the text's length. Texts below kMeasuredBytes are read where
// they stand and never measured.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

constexpr int32_t kMeasuredBytes = 256;

struct TextMeasure {
    int32_t length;  // the record's length when the measure was last brought up to date
    int32_t bytes;   // bytes before the first zero byte: the text as C code reads it
    bool ascii;      // every one of the record's length bytes is below 0x80

    // The characters of the first `bytes` bytes, when not all ASCII (the
    // starts are kept from the first read by position on): their count,
    // and marks[k], the start of character k * kMarkStride.
    int32_t characters;
    int32_t markedBytes;  // the bytes those cover
    int32_t* marks;       // null until the first read by position
    int32_t markCount;

    // The object runtime's UTF-16 units of all length bytes, when not all
    // ASCII (null until it reads them): unitBytes of the text decoded into
    // unitCount units; the last code point began at lastStart, after
    // unitsBeforeLast units (a text that grows is decoded on from there).
    uint16_t* units;
    int64_t unitCount;
    int64_t unitsBeforeLast;
    int32_t unitBytes;
    int32_t lastStart;
};

constexpr int32_t kMarkStride = 16;

// Whether every one of the bytes is below 0x80 (eight at a time).
bool Text_AllAscii(const char* text, int64_t bytes);
// The record's measure, made or brought up to date (the character starts
// not yet). The record must have text.
TextMeasure* TextMeasure_Of(RefString* record);
// Frees a measure and what it keeps (the record's release calls it).
void TextMeasure_Free(TextMeasure* measure);

// A script string read by character (the 16-bit model of the UTF-8
// routines) through its measure, or in place when it is short. Made for one
// builtin's call: it holds no reference, so the value must outlive it.
class ScriptText {
public:
    // value: a string value; any other value, or a string without a record
    // or text, is no text (Text() null, every count 0).
    explicit ScriptText(const RValue* value);

    const char* Text() const { return m_text; }
    int32_t Bytes() const { return m_bytes; }
    // Every byte below 0x80, so that character i is byte i. (A long text
    // with a zero byte inside its record answers false whatever it holds.)
    bool Ascii() const;
    int32_t Length() const;
    // The start of character p (p >= 0); the terminator from Length() on.
    const char* At(int64_t p) const;

private:
    const char* m_text = nullptr;
    int32_t m_bytes = 0;
    TextMeasure* m_measure = nullptr;  // long texts only
};
