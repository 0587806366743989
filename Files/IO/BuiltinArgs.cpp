/*
 * Turns the loosely typed arguments of a script call into C text and numbers and stores the
 * answers back; the readers all go through Arg, so bounds are checked in one place.
 */
#include "Files/IO/BuiltinArgs.h"

#include "Files/Code/RealTruncate.h"

namespace {
// One constant with static lifetime, so Arg can hand out its address and its callers need no null
// test.
const RValue kUndefined = {{0}, 0, VALUE_UNDEFINED};
}

const RValue* Arg(RValue* args, int argc, int i) {
    if (args == nullptr || i < 0 || i >= argc) return &kUndefined;
    return &args[i];
}

const char* ArgText(RValue* args, int argc, int i) {
    const RValue* v = Arg(args, argc, i);
    if (v->Kind() != VALUE_STRING) return nullptr;
    const char* text = RValue_GetString(v);
    // A string value without text reads as "", so that null keeps the one meaning "not a string".
    return text != nullptr ? text : "";
}

double ArgReal(RValue* args, int argc, int i) {
    const RValue* v = Arg(args, argc, i);
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return v->val.real;
    case VALUE_INT32:
        return v->val.v32;
    case VALUE_INT64:
        return static_cast<double>(v->val.v64);
    case VALUE_STRING:
        return RValue_ToReal(v);
    default:
        return 0.0;
    }
}

int32_t ArgInt(RValue* args, int argc, int i) {
    return Real_TruncateToInt32(ArgReal(args, argc, i));
}

void Result_SetReal(RValue& result, double value) {
    RValue_Free(&result);
    RValue_InitReal(&result, value);
}

void Result_SetText(RValue& result, const char* text) { RValue_SetString(&result, text != nullptr ? text : ""); }

void FileBuiltins_Register(const FileBuiltin* table, int32_t count) {
    for (int32_t i = 0; i < count; ++i) Function_Add(table[i].name, table[i].handler, table[i].argumentCount, true);
}
