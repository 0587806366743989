// The Math object's functions.
#pragma once

#include "Files/Code/Function.h"

// Declares the native handlers behind Math, plus the power function on plain doubles that the pow
// handler uses. The handlers share one signature: they read argc values from args, ignore self and
// other, and replace result with a real number. Too few arguments give NaN, except that max and
// min of nothing give -Infinity and Infinity, and random takes none. If an argument does not
// convert, an exception is pending and result is left as it was, so a caller must check for the
// exception before it uses result.
void JS_Math_abs(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Math_acos(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Math_asin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Math_atan(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Math_atan2(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Math_ceil(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Math_cos(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Math_exp(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Math_floor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Math_log(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Math_max(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Math_min(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Math_pow(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Math_random(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Math_round(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Math_sin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Math_sqrt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Math_tan(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The pow of the language on doubles (NaN, infinities and signed zeros as
// the language has them, then the C library's pow).
double JS_Pow(double x, double y);
