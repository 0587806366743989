// The object model of the object runtime: objects are QBObjectBase records
// whose named list holds their properties and, under names that begin with
// "[[", their internal properties and methods (the six every object has,
// "[[Prototype]]", "[[Class]]", "[[Extensible]]" and its three routines,
// are held in fields of the record, read and written as the entries would
// be, and met by walks where the entries would stand). Internal entries are kept
// out of the script-visible namespace: every property operation below
// treats such a name as no property at all, so no name that a script, a
// literal or a JSON text supplies can read, replace or delete one. Only the
// runtime reads and writes them, through the JS_Internal... routines.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"
#include "Files/Object/QBObjectBase.h"
#include "Files/Variable/BuiltinVariable.h"

// Internal property names.
#define JS_PROTOTYPE "[[Prototype]]"
#define JS_CLASS "[[Class]]"
#define JS_EXTENSIBLE "[[Extensible]]"
#define JS_PRIMITIVE_VALUE "[[PrimitiveValue]]"
#define JS_SCOPE "[[Scope]]"
#define JS_FORMAL_PARAMETERS "[[FormalParameters]]"
#define JS_CODE "[[Code]]"
#define JS_GET_OWN_PROPERTY "[[GetOwnProperty]]"
#define JS_DEFINE_OWN_PROPERTY "[[DefineOwnProperty]]"
#define JS_DELETE "[[Delete]]"
#define JS_CALL_SCRIPT "[[Call_Script]]"
#define JS_CALL_CPP "[[Call_Cpp]]"
#define JS_CALL_CPP_BUILTIN "[[Call_Cpp_Builtin]]"
// The builtin-table index of a function object made for a builtin.
#define JS_BUILTIN "[[Builtin]]"
#define JS_CONSTRUCT "[[Construct]]"
#define JS_HAS_INSTANCE "[[HasInstance]]"

// Internal method shapes.
using JSGetOwnPropertyRoutine = void (*)(QBObjectBase* object, RValue& out, const char* name);
using JSDefineOwnPropertyRoutine = int32_t (*)(QBObjectBase* object, const char* name, const RValue& descriptor,
                                               bool throwFlag);
using JSDeleteRoutine = void (*)(QBObjectBase* object, RValue& out, const char* name, bool strict);
using JSHasInstanceRoutine = int32_t (*)(QBObjectBase* function, const RValue& value);

// The prototypes the runtime builds on (made by JS_InitCoreObjects; the
// standard library fills them with their methods).
extern QBObjectBase* g_JSObjectPrototype;
extern QBObjectBase* g_JSFunctionPrototype;
extern QBObjectBase* g_JSArrayPrototype;
extern QBObjectBase* g_JSBooleanPrototype;
extern QBObjectBase* g_JSNumberPrototype;
extern QBObjectBase* g_JSStringPrototype;
extern QBObjectBase* g_JSDatePrototype;
extern QBObjectBase* g_JSErrorPrototype;
extern QBObjectBase* g_JSEvalErrorPrototype;
extern QBObjectBase* g_JSRangeErrorPrototype;
extern QBObjectBase* g_JSReferenceErrorPrototype;
extern QBObjectBase* g_JSSyntaxErrorPrototype;
extern QBObjectBase* g_JSTypeErrorPrototype;
extern QBObjectBase* g_JSURIErrorPrototype;

// Builds the prototypes above, installs the runtime's hooks (object text,
// collector roots) and makes the global object an object of the runtime.
// Runs when a package turns the object runtime on; JS_FreeCoreObjects
// forgets them at game end (the collector owns the objects).
void JS_InitCoreObjects();
void JS_FreeCoreObjects();

// ---- internal entries ----
bool JS_IsInternalName(const char* name);
// The object's own entry, or null.
RValue* JS_InternalOwn(const QBObjectBase* object, const char* name);
// The own entry, else the first one along the "[[Prototype]]" chain.
RValue* JS_InternalFind(const QBObjectBase* object, const char* name);
// Sets an entry (flags 0) whatever the object's extensibility; the value is copied.
void JS_SetInternal(QBObjectBase* object, const char* name, const RValue& value);
void JS_SetInternalObject(QBObjectBase* object, const char* name, QBObjectBase* value);  // null: null
void JS_SetInternalPointer(QBObjectBase* object, const char* name, void* value);
void JS_SetInternalString(QBObjectBase* object, const char* name, const char* value);
void JS_SetInternalReal(QBObjectBase* object, const char* name, double value);
// The internal method routine found on the object or its chain, or null.
void* JS_InternalRoutine(const QBObjectBase* object, const char* name);
// The six commonest internal properties are held in the object's own fields
// (QBObjectBase::jsHeld), each standing where its entry would: the oldest
// of its bucket. The buckets where the object holds one (bit b for bucket
// b), and the k-th held there (its name, and its value through *value,
// valid for a few calls), or null.
uint64_t JS_HeldInternalBuckets(const QBObjectBase* object);
const char* JS_HeldInternalName(const QBObjectBase* object, int32_t bucket, int32_t k, const RValue** value);
QBObjectBase* JS_PrototypeOf(const QBObjectBase* object);
// The "[[Class]]" text, "" when there is none.
const char* JS_ClassOf(const QBObjectBase* object);
// The class names objects hold by index go when the runtime's objects do.
void JS_FreeClassNames();
bool JS_HasClass(const QBObjectBase* object, const char* className);
// Objects reached through a value of kind object, null otherwise.
inline QBObjectBase* JS_ObjectOf(const RValue& v) { return v.Kind() == VALUE_OBJECT ? v.val.obj : nullptr; }
// Handlers receive the this object in their self argument.
inline QBObjectBase* JS_ThisOf(CInstance* self) { return reinterpret_cast<QBObjectBase*>(self); }
inline CInstance* JS_AsSelf(QBObjectBase* object) { return reinterpret_cast<CInstance*>(object); }

// ---- property access ----
// The cell that holds an own property of that name, null when the object
// keeps it in its named list: the cell of the name's slot, where every
// slot but 1 holds a property (1 keeps the element storage of arrays and
// arguments objects; "prototype" is slot 0). The global object's cells are
// its global variables, every one of them a property.
RValue* JS_PropertyCell(QBObjectBase* object, const char* name);
void JS_GetOwnProperty(QBObjectBase* object, RValue& out, const char* name);
void JS_DefaultGetOwnProperty(QBObjectBase* object, RValue& out, const char* name);
// The own property as stored: an accessor property gives its accessor
// object instead of running the getter (descriptors, seal and freeze).
void JS_GetOwnPropertyStored(QBObjectBase* object, RValue& out, const char* name);
void JS_GetProperty(QBObjectBase* object, RValue& out, const char* name);
// Answers 2 when a getter left an exception pending, else 0.
int32_t JS_Get(QBObjectBase* object, RValue& out, const char* name);
bool JS_CanPut(QBObjectBase* object, const char* name);
void JS_Put(QBObjectBase* object, const RValue& value, const char* name, bool throwFlag);

// ---- objects ----
// A new object with cells for every instance-variable slot (at least the
// two fixed ones), all unset.
QBObjectBase* JS_NewObjectRecord();
// BuiltinHandler: result becomes a new plain object. Also the default "[[Construct]]".
void JS_NewPlainObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
QBObjectBase* JS_NewPlainObjectRecord();
// The same with the given "[[Prototype]]" (null: none).
QBObjectBase* JS_NewPlainObjectRecord(QBObjectBase* prototype);
// A plain object made an array ("[[Class]]" "Array", the array's own
// "[[GetOwnProperty]]" and "[[DefineOwnProperty]]"), without its "length".
QBObjectBase* JS_NewArrayRecord(QBObjectBase* prototype);
// The "prototype" shape of functions, Boolean and Error objects: cell 0
// holds a fresh object whose "constructor" is owner (bits WC).
void JS_GivePrototypeCell(QBObjectBase* owner);

// ---- accessors ----
QBObjectBase* JS_NewAccessorRecord();  // two unset cells, the accessor kind
QBObjectBase* JS_NewAccessorObject(BuiltinVariableGetter getter, BuiltinVariableSetter setter);
QBObjectBase* JS_NewBuiltinAccessorFunction(void* routine, int32_t length);
bool JS_IsAccessorObject(const RValue& value);

bool JS_IsPrimitive(const RValue& value);
bool IsBuiltinVariableName(const char* name);

// Object.prototype members (the standard library registers them).
void JS_Object_prototype_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Object_prototype_valueOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Object_prototype_hasOwnProperty(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Object_prototype_isPrototypeOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Object_prototype_propertyIsEnumerable(RValue& result, CInstance* self, CInstance* other, int argc,
                                              RValue* args);
// A native function object around a handler (no "[[Construct]]").
QBObjectBase* JS_NewNativeFunction(BuiltinHandler routine, int32_t length, bool withConstruct);
