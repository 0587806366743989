// Safe argument access for the file family's builtins: an index past the
// arguments the call passed reads as undefined, never past the array.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

const RValue* Arg(RValue* args, int argc, int i);
// The text of a string argument; null for any other kind or a missing one.
const char* ArgText(RValue* args, int argc, int i);
// Numbers: a real, int, bool or numeric text; 0 otherwise.
double ArgReal(RValue* args, int argc, int i);
// Truncated toward zero; NaN gives 0, values out of range saturate.
int32_t ArgInt(RValue* args, int argc, int i);

void Result_SetReal(RValue& result, double value);
void Result_SetText(RValue& result, const char* text);

// One registration table per builtin family.
struct FileBuiltin {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;  // -1: any number
};
void FileBuiltins_Register(const FileBuiltin* table, int32_t count);

#define FILE_HANDLER(name)                                                                                  \
    void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, [[maybe_unused]] int argc, \
              [[maybe_unused]] RValue* args)
