// The object runtime's type conversions of primitive values: number, text,
// boolean and the 32-bit integer forms that the operators use.
//
// Conversions return a status: 0 done, 1 the value could not be converted
// (the caller throws its own TypeError), 2 an exception is pending.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

constexpr int32_t JS_STATUS_OK = 0;
constexpr int32_t JS_STATUS_FAILED = 1;
constexpr int32_t JS_STATUS_THROWN = 2;

// out becomes a real. Kinds outside the conversions' domain (arrays,
// pointers, vectors, ...) leave out as the caller initialised it.
int32_t JS_ToNumber(RValue& out, const RValue& value);
// out becomes a string value.
int32_t JS_ToString(RValue& out, const RValue& value);
bool JS_ToBoolean(const RValue& value);
// out becomes a real holding the number as a signed / unsigned 32-bit integer.
int32_t JS_ToInt32(RValue& out, const RValue& value);
int32_t JS_ToUint32(RValue& out, const RValue& value);

// White space as the number syntax skips it.
bool JS_IsWhiteSpace(uint32_t codePoint);

// Lays out a double as the shortest text that reads back as the same
// double ("NaN", "Infinity", "-Infinity", "0" for either zero). buffer
// holds at least JS_NUMBER_TEXT_SIZE bytes.
constexpr int32_t JS_NUMBER_TEXT_SIZE = 256;
void JS_NumberToText(double d, char* buffer);
