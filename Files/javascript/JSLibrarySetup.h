// Building blocks of the standard library's set-up: methods, constructors
// and their prototypes, and the names put on the global object.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"

class QBObjectBase;

constexpr uint32_t JS_ATTR_NONE = 0;
constexpr uint32_t JS_ATTR_WC = VALUE_FLAG_WRITABLE | VALUE_FLAG_CONFIGURABLE;

// A method: a native function object of that length stored under name.
void JS_AddMethod(QBObjectBase* on, const char* name, BuiltinHandler routine, int32_t length, uint32_t flags);
// The prototype a standard object keeps in prototype: the one already made
// is reused (it is already linked where objects look for it), else a new
// plain object; either way its "[[Class]]" and "[[Prototype]]" are set.
QBObjectBase* JS_StandardPrototype(QBObjectBase*& prototype, const char* className, QBObjectBase* parent);
// A constructor: call is its call routine, construct its "[[Construct]]";
// prototype goes into its cell 0 with cellFlags and gets "constructor"
// with constructorFlags.
QBObjectBase* JS_MakeConstructor(BuiltinHandler call, int32_t length, BuiltinHandler construct,
                                 QBObjectBase* prototype, uint32_t cellFlags, uint32_t constructorFlags);
// A property of the global object (no attributes).
void JS_AddGlobal(const char* name, QBObjectBase* object);
// Throws ReferenceError "unimplemented function".
void JS_Unimplemented(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
