// String objects and the String constructor and methods of the object
// runtime. Methods that count characters count UTF-16 code units; split,
// replace and localeCompare work on the UTF-8 bytes.
#pragma once

#include "Files/Code/Function.h"

class QBObjectBase;

// A String object holding the text (its UTF-16 copy, one enumerable index
// property per code unit, "length").
QBObjectBase* JS_NewStringObject(const RValue& text);
// The "[[GetOwnProperty]]" of String objects: indices read their characters.
void JS_StringGetOwnProperty(QBObjectBase* object, RValue& out, const char* name);

void JS_String_Call(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_Construct(RValue& result, CInstance* function, CInstance* self, int argc, RValue* args);
void JS_String_fromCharCode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

void JS_String_prototype_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_prototype_charAt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_prototype_charCodeAt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_prototype_concat(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_prototype_indexOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_prototype_lastIndexOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_prototype_localeCompare(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_prototype_slice(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_prototype_substring(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_prototype_toLowerCase(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_prototype_toUpperCase(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_prototype_trim(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_prototype_split(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_prototype_replace(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
