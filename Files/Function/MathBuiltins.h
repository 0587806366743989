// Handlers of the math family (type tests, arrays, random and maths,
// strings, geometry). Private to Files/Function: RegisterMathFunctions lists
// them once, in registration order; tests call them directly.
#pragma once

#include "Files/Code/Function.h"

// Expands to one handler declaration, with the semicolon supplied at each use. Definitions may
// leave parameters unnamed, but their types must match this list, or they become separate
// overloads and the declared handler stays undefined.
#define MATH_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// Type tests and arrays.
MATH_BUILTIN(F_IsBool); MATH_BUILTIN(F_IsReal); MATH_BUILTIN(F_IsString); MATH_BUILTIN(F_IsArray);
MATH_BUILTIN(F_IsUndefined); MATH_BUILTIN(F_IsInt32); MATH_BUILTIN(F_IsInt64); MATH_BUILTIN(F_IsPtr);
MATH_BUILTIN(F_IsVec3); MATH_BUILTIN(F_IsVec4); MATH_BUILTIN(F_IsMatrix);
MATH_BUILTIN(F_ArrayLength1D); MATH_BUILTIN(F_ArrayLength2D); MATH_BUILTIN(F_ArrayHeight2D);
// The three setters share one write path and need exactly three arguments: F_ArraySet leaves
// result alone, Pre returns the value written and Post the element it replaced.
MATH_BUILTIN(F_ArrayGet); MATH_BUILTIN(F_ArraySet); MATH_BUILTIN(F_ArraySetPre); MATH_BUILTIN(F_ArraySetPost);
// Row and column are packed into one index first. The getter needs exactly three arguments and the
// setters four.
MATH_BUILTIN(F_ArrayGet2D); MATH_BUILTIN(F_ArraySet2D); MATH_BUILTIN(F_ArraySet2DPre); MATH_BUILTIN(F_ArraySet2DPost);

// Random and maths.
MATH_BUILTIN(F_Random); MATH_BUILTIN(F_RandomRange); MATH_BUILTIN(F_IRandom); MATH_BUILTIN(F_IRandomRange);
MATH_BUILTIN(F_RandomUseOldVersion); MATH_BUILTIN(F_RandomSetSeed); MATH_BUILTIN(F_RandomGetSeed);
MATH_BUILTIN(F_Randomize);
MATH_BUILTIN(F_Abs); MATH_BUILTIN(F_Round); MATH_BUILTIN(F_Floor); MATH_BUILTIN(F_Ceil); MATH_BUILTIN(F_Sign);
MATH_BUILTIN(F_Frac); MATH_BUILTIN(F_Sqrt); MATH_BUILTIN(F_Sqr); MATH_BUILTIN(F_Exp); MATH_BUILTIN(F_Ln);
MATH_BUILTIN(F_Log2); MATH_BUILTIN(F_Log10);
MATH_BUILTIN(F_Sin); MATH_BUILTIN(F_Cos); MATH_BUILTIN(F_Tan); MATH_BUILTIN(F_ArcSin); MATH_BUILTIN(F_ArcCos);
MATH_BUILTIN(F_ArcTan); MATH_BUILTIN(F_ArcTan2);
MATH_BUILTIN(F_DSin); MATH_BUILTIN(F_DCos); MATH_BUILTIN(F_DTan); MATH_BUILTIN(F_DArcSin); MATH_BUILTIN(F_DArcCos);
MATH_BUILTIN(F_DArcTan); MATH_BUILTIN(F_DArcTan2);
MATH_BUILTIN(F_DegToRad); MATH_BUILTIN(F_RadToDeg); MATH_BUILTIN(F_Power); MATH_BUILTIN(F_LogN);
MATH_BUILTIN(F_Mean); MATH_BUILTIN(F_Median); MATH_BUILTIN(F_Clamp); MATH_BUILTIN(F_Lerp);
MATH_BUILTIN(F_MathSetEpsilon); MATH_BUILTIN(F_MathGetEpsilon);

// Conversions and strings.
MATH_BUILTIN(F_Real); MATH_BUILTIN(F_String); MATH_BUILTIN(F_Int64); MATH_BUILTIN(F_Ptr);
// F_Chr encodes a code point while F_AnsiChar emits one raw byte: 233 becomes the bytes C3 A9 from
// the first and E9 from the second.
MATH_BUILTIN(F_StringFormat); MATH_BUILTIN(F_Chr); MATH_BUILTIN(F_AnsiChar); MATH_BUILTIN(F_Ord);
MATH_BUILTIN(F_StringLength); MATH_BUILTIN(F_StringPos); MATH_BUILTIN(F_StringCopy); MATH_BUILTIN(F_StringCharAt);
// Past the end F_StringOrdAt gives -1, but F_StringByteAt clamps to the last byte. Bytes read as
// signed, so E9 comes back as -23.
MATH_BUILTIN(F_StringOrdAt); MATH_BUILTIN(F_StringByteLength); MATH_BUILTIN(F_StringByteAt);
// F_StringInsert clamps its position to the text's ends, while F_StringSetByteAt reports a
// position outside the text and returns the text unchanged.
MATH_BUILTIN(F_StringSetByteAt); MATH_BUILTIN(F_StringDelete); MATH_BUILTIN(F_StringInsert);
MATH_BUILTIN(F_StringLower); MATH_BUILTIN(F_StringUpper); MATH_BUILTIN(F_StringRepeat);
// These keep ASCII characters only: from "a1é" they give "a", "1" and "a1".
MATH_BUILTIN(F_StringLetters); MATH_BUILTIN(F_StringDigits); MATH_BUILTIN(F_StringLettersDigits);
// Argument order differs: the replacers take the text first, F_StringCount takes the needle first,
// as F_StringPos does.
MATH_BUILTIN(F_StringReplace); MATH_BUILTIN(F_StringReplaceAll); MATH_BUILTIN(F_StringCount);

// Geometry, min/max and choose.
MATH_BUILTIN(F_PointDistance); MATH_BUILTIN(F_PointDistance3D); MATH_BUILTIN(F_PointDirection);
MATH_BUILTIN(F_LengthDirX); MATH_BUILTIN(F_LengthDirY); MATH_BUILTIN(F_DotProduct); MATH_BUILTIN(F_DotProduct3D);
MATH_BUILTIN(F_DotProductNormalised); MATH_BUILTIN(F_DotProduct3DNormalised); MATH_BUILTIN(F_AngleDifference);
MATH_BUILTIN(F_Min); MATH_BUILTIN(F_Max); MATH_BUILTIN(F_Choose);

#undef MATH_BUILTIN

// Registers the family in the builtin-function table (start-up, once).
void RegisterMathFunctions();
