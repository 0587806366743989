// Code-point routines over script strings (UTF-8, 16-bit model) shared by
// the string builtins and other subsystems. Texts they return are new
// memory-manager blocks that the caller frees.
#pragma once

#include <cstdint>

struct RValue;

// The value's text form as a new text (caller frees).
char* Value_ToNewString(const RValue* value);
// 0-based code-point position of needle in text; -1 when absent, or when
// either is missing or empty.
int32_t String_PosUTF8(const char* needle, const char* text);
// *out (freed first) becomes the code points start .. start + count - 1 of
// text, clamped to the text.
void String_SubstringUTF8(char** out, const char* text, int32_t start, int32_t count);
// Removes code points index .. index + count - 1 (0-based) in place;
// nothing for an index outside the text or count <= 0.
void String_DeleteWorker(char* text, int32_t index, int32_t count);
// *out (freed first) becomes text with the first (or every) occurrence of
// needle replaced; an empty needle is never found.
void String_ReplaceWorker(char** out, const char* text, const char* needle, const char* replacement, bool all);
