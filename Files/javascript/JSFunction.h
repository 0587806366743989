// Function objects: what makes an object callable, calls of script and
// native functions, accessor getters and setters, the arguments object,
// construction and instanceof.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

class CCode;
class QBObjectBase;

bool JS_IsCallableObject(const QBObjectBase* object);
bool JS_IsCallable(const RValue& value);
// 0, or 2 when an exception is pending after the call. thisObject may be null.
int32_t JS_Call(QBObjectBase* thisObject, RValue& result, QBObjectBase* function, int argc, RValue* args);
// The native routine a call of function runs; null for a script function
// and for what is no function.
BuiltinHandler JS_NativeRoutineOf(const QBObjectBase* function);
// 1 without calling when the callee is not an object.
int32_t JS_CallValue(QBObjectBase* thisObject, RValue& result, const RValue& callee, int argc, RValue* args);
void JS_CallGetter(QBObjectBase* thisObject, RValue& out, const RValue& accessor);
void JS_CallSetter(QBObjectBase* thisObject, const RValue& value, const RValue& accessor);

// A function object made for an entry of the builtin table remembers it:
// its handler reads its registered count of arguments by position, so
// every call through the object gives it at least that many (undefined
// for the ones the call lacks).
void JS_MarkBuiltin(QBObjectBase* function, int32_t index);
// The entry the function object was made for, or null.
const BuiltinFunction* JS_BuiltinOf(const QBObjectBase* function);

// A new activation object for a call of a script function object whose
// code (verified) is code: its outer scope is the function's "[[Scope]]",
// its cell 0 the arguments object where anything can see one. The call
// takes it over (VM_LOCALS_ACTIVATION).
QBObjectBase* JS_NewActivationObject(QBObjectBase* function, CCode* code, int argc, RValue* args);
// The same with the function's "[[Scope]]" read already (JS_ScopeOf).
QBObjectBase* JS_NewActivationObject(QBObjectBase* function, CCode* code, QBObjectBase* scope, int argc,
                                     RValue* args);
QBObjectBase* JS_ScopeOf(const QBObjectBase* function);
// Runs a script function's code (which has bytecode) with this as self and
// other, in an activation of the given scope: a call of the function once
// its this is exposed. Code that fails to verify runs nothing.
void JS_RunScriptCode(QBObjectBase* thisObject, RValue& result, QBObjectBase* function, CCode* code,
                      QBObjectBase* scope, int argc, RValue* args);
void JS_CreateArgumentsObject(RValue& result, QBObjectBase* function, int argc, RValue* args, bool strict);
// The element cells of an arguments object for a call with argc arguments
// of a function whose "length" is declared: the arguments, or the declared
// count when that is more (a damaged or script-made length cannot make it
// huge).
int32_t JS_ArgumentCells(double declared, int argc);
void JS_ArgumentsGetOwnProperty(QBObjectBase* object, RValue& out, const char* name);

// "@@script_ref@@": the function object of a script.
void F_JS_script_ref(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// "[[Construct]]" routines are called with the function in self.
void JS_ScriptConstruct(RValue& result, CInstance* function, CInstance* self, int argc, RValue* args);
// 0 not an instance, 1 an instance, 2 the function's "prototype" is no object.
int32_t JS_DefaultHasInstance(QBObjectBase* function, const RValue& value);
