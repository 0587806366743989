// Array objects: elements live in a storage object held in cell 1 (its
// cells are the elements, its count the length); properties keyed by a
// value that is no index live in the storage's named list. The arguments
// object uses the same layout.
//
// Lengths and indices come from scripts, so they are bounded: a length
// beyond JS_ARRAY_DENSE_LIMIT, and so a store at an index from it on, is a
// RangeError "Invalid array length".
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

class QBObjectBase;

constexpr int64_t JS_ARRAY_DENSE_LIMIT = 1 << 22;

// Names made of decimal digits only (the empty name is index 0).
bool JS_IndexOfName(const char* name, int64_t* index);

// A new empty array object ("[[Class]]" "Array", its storage and "length").
QBObjectBase* JS_NewArrayObject();
// result becomes an array holding copies of the values.
void JS_ArrayCreate(RValue& result, int argc, const RValue* elements);
// An array's storage (made when first asked for); null for any other object.
QBObjectBase* JS_ArrayStorage(QBObjectBase* array);
// The "length" accessor every array shares: made with a game's first array,
// a root of the collector, forgotten when the runtime's objects go.
QBObjectBase* JS_ArrayLengthAccessor();
QBObjectBase* JS_ArrayLengthAccessorIfMade();
void JS_ForgetArrayLengthAccessor();

// The element storage of an array whose Array methods may work on the cells
// at once, giving what their element-by-element steps give, else null (the
// steps are then taken one by one). Counted: the object is an array and its
// "length" is still the array's own accessor, so the length is the cell
// count. Fast: also, it takes new properties (no store of an element is
// refused) and, with plain, every element is plain (JSElements.h).
class JSElementStorage;
JSElementStorage* JS_ArrayCountedElements(QBObjectBase* object);
JSElementStorage* JS_ArrayFastElements(QBObjectBase* object, bool plain);

bool JS_ArrayGetOwnProperty(const RValue& array, const RValue& key, RValue& out);
void JS_ArrayGetOwnPropertyByName(QBObjectBase* object, RValue& out, const char* name);
void JS_ArrayPutByKey(const RValue& array, const RValue& key, const RValue& value);
int32_t JS_ArrayDefineOwnProperty(QBObjectBase* object, const char* name, const RValue& descriptor, bool throwFlag);
void JS_ArrayPutByName(QBObjectBase* object, const RValue& value, const char* name);
void JS_ArgumentsPutByName(QBObjectBase* object, const RValue& value, const char* name);
// False, storing nothing, for a negative index and for one past the limit
// (which throws the RangeError).
bool JS_ArrayStorageSet(QBObjectBase* storage, int64_t index, const RValue& value);
// Sets the storage's length: new elements undefined, dropped ones released.
void JS_ArraySetLength(QBObjectBase* storage, int64_t length);
// Lengthens the storage to length (at most JS_ARRAY_DENSE_LIMIT) with holes;
// a storage as long or longer is left as it is.
void JS_ArrayGrowWithHoles(QBObjectBase* storage, int64_t length);

// A comparison: <0, 0, >0, or -4 (an exception is pending) / -5 (failed).
// The user's comparison takes its function as a prepared JSCallback.
using JSCompareFn = int32_t (*)(const void* context, const RValue& a, const RValue& b);
int32_t JS_ArrayDefaultCompare(const void* context, const RValue& a, const RValue& b);
int32_t JS_ArrayUserCompare(const void* comparator, const RValue& a, const RValue& b);
// Sorts elements lo..hi in place; 0, or the first error code of a comparison.
int32_t JS_ArrayQuickSort(RValue* elements, int64_t lo, int64_t hi, const void* context, JSCompareFn compare);
// Sorts values 0..n-1 as JS_ArrayQuickSort with JS_ArrayDefaultCompare
// would, each value's text made once: true. False, leaving them as they
// are, when one of them is an object (its conversion may run the game's
// code, which sees every comparison).
bool JS_ArraySortPrimitivesByText(RValue* values, int64_t n);

// Members (the standard library registers them; self is the array).
void JS_Array_length_get(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Array_length_set(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Array_isArray(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Array_prototype_indexOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Array_prototype_lastIndexOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Array_prototype_unshift(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Array_prototype_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
