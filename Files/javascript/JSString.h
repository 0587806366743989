// String objects and the String constructor and methods of the object
// runtime. Methods that count characters count UTF-16 code units; split,
// replace and localeCompare work on the UTF-8 bytes.
#pragma once

#include "Files/Code/Function.h"

class QBObjectBase;

// A String object holding the text (shared with the value), one enumerable
// index property per UTF-16 code unit, and "length". The index properties
// have no entries of their own until the game deletes or defines one; the
// property walks meet them through the two routines below.
QBObjectBase* JS_NewStringObject(const RValue& text);
// The "[[GetOwnProperty]]" of String objects: indices read their characters.
void JS_StringGetOwnProperty(QBObjectBase* object, RValue& out, const char* name);
// A member read on a string: out becomes what reading name of a String
// object of the text gives (a copy, flags 0), without making the object,
// which nothing could then reach; false when the read needs the object.
bool JS_StringReadMember(const RValue& text, const char* name, RValue* out);
// Its "[[Delete]]" and "[[DefineOwnProperty]]" while the index properties
// have no entries: the defaults, once a name of an index has made them.
void JS_StringDelete(QBObjectBase* object, RValue& out, const char* name, bool strict);
int32_t JS_StringDefineOwnProperty(QBObjectBase* object, const char* name, const RValue& descriptor, bool throwFlag);
// How many index properties the object holds without entries (0 for any
// other object): they are named "0", "1", ..., and a walk meets them where
// their entries would stand (JSProperty.h).
int64_t JS_StringUnstoredIndexCount(const QBObjectBase* object);
bool JS_StringHoldsUnstoredIndices(const QBObjectBase* object);
// The value such a property holds as stored (undefined, every attribute),
// or null when the name is none of them.
const RValue* JS_StringUnstoredIndex(const QBObjectBase* object, const char* name);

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
