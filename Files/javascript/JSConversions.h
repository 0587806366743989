// The object runtime's type conversions: number, text, boolean, primitive,
// object and the 32-bit integer forms that the operators use.
//
// Conversions return a status: 0 done, 1 the value could not be converted
// (the caller throws its own TypeError), 2 an exception is pending.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

class QBObjectBase;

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

// ---- objects ----
// hint: VALUE_REAL, VALUE_INT32 or VALUE_INT64 ask for a number,
// VALUE_STRING for a text; anything else asks for a text of a "Date" and a
// number of every other object.
int32_t F_JS_ToPrimitive(RValue& out, const RValue& value, int32_t hint);
int32_t JS_Object_DefaultValue(QBObjectBase* object, RValue& out, int32_t hint);
// 0 with out an object (numbers, texts and bools wrapped); 1 for values
// without an object form.
int32_t F_JS_ToObject(RValue& out, const RValue& value);
// As F_JS_ToObject for the Object constructor: 1 for undefined and null.
int32_t JS_ToObjectForConstructor(RValue& result, QBObjectBase* function, CInstance* self, int argc,
                                  const RValue& value);
// Objects only: 0 with out the object; every other kind 1 (numbers and
// texts with a console line that they are not wrapped here).
int32_t JS_ToObjectStub(RValue& out, const RValue& value);
double JS_ToInteger(const RValue& value);
uint32_t JS_DoubleExponentBits(double d);
// The typeof text of a value.
const char* JS_TypeofText(const RValue& value);

// Wrapper objects of primitives.
QBObjectBase* JS_NewBooleanObject(bool value);
QBObjectBase* JS_NewNumberObject(double value);

// Builtins: "@@typeof@@", the global isNaN and isFinite, Boolean called and constructed.
void F_JS_typeof(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Global_isNaN(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Global_isFinite(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Boolean_Call(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_BooleanConstruct(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
