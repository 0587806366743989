// Numbers of the object runtime: the Number function and constructor, the
// Number.prototype methods and the digit routines behind toString with a
// radix.
#pragma once

#include <cstddef>

#include "Files/Code/Function.h"

// Digits in radix 2 to 36, lower case, zero-terminated, cut to fit
// capacity bytes: the integer digits of a non-negative integral double
// (at least one), and the digits of a fraction 0 <= x < 1 (none for 0).
void JS_RadixIntegerDigits(double x, int radix, char* out, size_t capacity);
void JS_RadixFractionDigits(double x, int radix, char* out, size_t capacity);
// True when the double's sign bit is clear (+0 yes, -0 no).
bool JS_SignBitClear(double x);

void JS_Number_Call(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Number_Construct(RValue& result, CInstance* function, CInstance* self, int argc, RValue* args);
void JS_Number_prototype_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Number_prototype_toLocaleString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Number_prototype_valueOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Number_prototype_toFixed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Number_prototype_toExponential(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Number_prototype_toPrecision(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
