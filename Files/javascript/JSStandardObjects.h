// The object runtime's standard library: the constructors, their prototype
// objects and the global functions, hung on the global object once at
// start-up when a package turns the object runtime on.
//
// JS_InitStandardObjects builds the library by calling one init routine per
// standard object in a fixed order. Each routine below that takes the
// global object lives in a file of its own (JSString.cpp, JSMath.cpp,
// JSBoolean.cpp, JSNumber.cpp, JSError.cpp, JSDate.cpp, JSJson.cpp) and adds
// its constructor or object to the global object with JS_AddGlobal; the
// helpers here are what they build with.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

class QBObjectBase;

// Attribute sets of the library's properties.
constexpr uint32_t JS_ATTR_NONE = 0;
constexpr uint32_t JS_ATTR_E = VALUE_FLAG_ENUMERABLE;
constexpr uint32_t JS_ATTR_WC = VALUE_FLAG_WRITABLE | VALUE_FLAG_CONFIGURABLE;
constexpr uint32_t JS_ATTR_EWC = JS_ATTR_WC | VALUE_FLAG_ENUMERABLE;

// Runtime references the other routines build on (beside the prototypes of
// JSObject.h). Replaced whenever the library is built again.
extern QBObjectBase* g_JSBuiltinsObject;    // "cl": the engine's builtins as properties
extern QBObjectBase* g_JSRegExpPrototype;
extern QBObjectBase* g_JSObjectConstructor;
// The not-a-number the date routines return (every mantissa bit set).
extern double g_JSDateNaN;

// Builds the whole library; runs when a package turns the object runtime on.
void JS_InitStandardObjects();
// Forgets the library (game end); the collector owns the objects.
void JS_FreeStandardObjects();

// ---- building blocks ----
// A native function object stored on an object under a name.
QBObjectBase* JS_AddMethod(QBObjectBase* on, const char* name, BuiltinHandler routine, int32_t length,
                           uint32_t flags);
// A constructor: a native function whose "[[Construct]]" is construct (none
// when null), whose cell 0 ("prototype") holds prototype with the given
// attributes, and whose prototype gets "constructor" = it with
// constructorFlags.
QBObjectBase* JS_NewConstructor(BuiltinHandler call, BuiltinHandler construct, int32_t length,
                                QBObjectBase* prototype, uint32_t prototypeCellFlags, uint32_t constructorFlags);
// A prototype object: a plain object whose "[[Class]]" is cls.
QBObjectBase* JS_NewPrototypeObject(const char* cls);
// Stores a standard object on the global object under its name, no attributes.
void JS_AddGlobal(const char* name, QBObjectBase* object);
// Sets an object's (own, existing or new) property "length" with no attributes.
void JS_SetLength(QBObjectBase* object, double length);

// Every standard name offered without an implementation: throws a
// ReferenceError "unimplemented function".
void JS_Unimplemented(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// ---- the standard objects built in files of their own ----
// Each fills its prototype (the global of JSObject.h, where there is one)
// and adds its constructor or object to global.
void JS_InitStringObject(QBObjectBase* global);
void JS_InitMathObject(QBObjectBase* global);
void JS_InitBooleanObject(QBObjectBase* global);
void JS_InitErrorObjects(QBObjectBase* global);
void JS_InitNumberObject(QBObjectBase* global);
void JS_InitDateObject(QBObjectBase* global);
void JS_InitJsonObject(QBObjectBase* global);
