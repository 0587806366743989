// The native routines of the standard library that JS_InitStandardObjects
// hangs on Object, Function.prototype, Array, Array.prototype and the
// global object. All have the builtin-handler shape; self is `this`.
#pragma once

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

// Declares native handlers of one shared shape, so that each can be installed as a method and
// called the same way. The value goes out through result, and a failure is a pending script
// exception instead of a return code, so a caller has to look for one before using result. The
// Function.prototype routines take the function they work on from self, while the global number
// parsers ignore self and other and read only args. Entries of args exist only up to argc.
class QBObjectBase;

// ---- Object ----
void JS_Object_Call(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Object_Construct(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Object_getPrototypeOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Object_getOwnPropertyDescriptor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Object_getOwnPropertyNames(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Object_create(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Object_defineProperty(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Object_defineProperties(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Object_seal(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// By the language's rules a frozen object is a sealed one whose data properties are read-only as
// well; sealing alone leaves writable values writable.
void JS_Object_freeze(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Object_preventExtensions(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Object_isSealed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Object_isFrozen(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Object_isExtensible(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Object_keys(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Object_prototype_toLocaleString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// ---- Function.prototype ----
void JS_Function_prototype_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Calls self with args[0] as this and the elements of args[1] as arguments, read by the names "0",
// "1" and on up to its "length". A missing, undefined or null list means a call without arguments;
// another non-object is a TypeError, and a length above 65536 a RangeError. An exception while
// reading the list ends it before the call.
void JS_Function_prototype_apply(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Passes on what follows args[0], so call(t, 1, 2) runs self with two arguments and this set to t.
// With no arguments, or undefined or null first, this is the innermost scope object.
void JS_Function_prototype_call(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// ---- Array ----
void JS_Array_Construct(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Array_prototype_toLocaleString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Array_prototype_concat(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Array_prototype_join(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Array_prototype_pop(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Array_prototype_push(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Array_prototype_reverse(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Array_prototype_shift(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Array_prototype_slice(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Array_prototype_splice(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Array_prototype_sort(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Array_prototype_every(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Array_prototype_some(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Array_prototype_forEach(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Array_prototype_map(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Array_prototype_filter(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Array_prototype_reduce(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Folds from the last element down, as the language defines it: subtracting over 1, 2, 3 without a
// start value gives 3 - 2 - 1 = 0, where reduce gives -4.
void JS_Array_prototype_reduceRight(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// ---- global functions ----
void JS_Global_parseInt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Reads the longest number at the start of the text, with a point as decimal separator in any
// locale: "3.5abc" gives 3.5. A number too large for a double, such as "1e999", gives NaN and not
// infinity.
void JS_Global_parseFloat(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// ---- the JSON bridge ----
// JSON.stringify: the JSON text of argument 0's enumerable own properties.
void JS_JsonStringify(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

