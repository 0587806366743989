// Code-point routines over script strings (UTF-8, 16-bit model) shared by
// the string builtins and other subsystems. Texts they return are new
// memory-manager blocks that the caller frees.
#pragma once

#include <cstdint>

struct RValue;
class ScriptText;

// The value's text form as a new text (caller frees).
char* Value_ToNewString(const RValue* value);
// 0-based code-point position of needle in text; -1 when absent, or when
// either is missing or empty.
int32_t String_PosUTF8(const char* needle, const char* text);
// String_PosUTF8 of a measured text: the same answer, found in one pass of
// the C library's search when the text and the needle are both ASCII.
int32_t String_PosInText(const char* needle, const ScriptText& text);
// The occurrences of needle in text, overlapping ones included: each search
// resumes one character after the start of the last find (an empty needle
// is found at every character). Both must be present.
int32_t String_CountInText(const char* needle, const ScriptText& text);
// *out (released first) becomes a new string of the code points start ..
// start + count - 1 of text, clamped to the text: empty when start is at or
// beyond its end, count is 0 or less, or there is no text.
void String_SubstringUTF8(RValue* out, const ScriptText& text, int64_t start, int32_t count);
// Removes code points index .. index + count - 1 (0-based) in place;
// nothing for an index outside the text or count <= 0.
void String_DeleteWorker(char* text, int32_t index, int32_t count);
// *out (freed first) becomes text with the first (or every) occurrence of
// needle replaced; an empty needle is never found.
void String_ReplaceWorker(char** out, const char* text, const char* needle, const char* replacement, bool all);
