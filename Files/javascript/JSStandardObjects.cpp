/*
 * Fills the global object with the standard library: constructors, prototype methods, global
 * functions and constants, and the "cl" object that shows the engine's own builtins.
 * JS_InitStandardObjects has the core make the prototypes first, then runs the Init steps, which
 * complete those prototypes and hang constructors on the global object, and last registers a
 * garbage marker for the objects kept in this file's globals. The steps share a few helpers that
 * wrap a handler as a function object, tie a constructor to its prototype and publish it under a
 * name. JS_FreeStandardObjects drops the library's pointers and leaves the collection to the
 * core's teardown.
 */
#include "Files/javascript/JSStandardObjects.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "Files/Code/Constants.h"
#include "Files/Code/VMGarbage.h"
#include "Files/Object/QBObjectBase.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/javascript/JSArray.h"
#include "Files/javascript/JSCallObjects.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSFunction.h"
#include "Files/javascript/JSLibrary.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSPrimitiveThis.h"
#include "Files/javascript/JSRuntime.h"
#include "Files/javascript/JSThrow.h"

// Set during JS_InitStandardObjects and null again after JS_FreeStandardObjects. While the library
// is up, MarkLibraryRoots keeps the objects behind these three alive.
QBObjectBase* g_JSBuiltinsObject = nullptr;
QBObjectBase* g_JSRegExpPrototype = nullptr;
QBObjectBase* g_JSObjectConstructor = nullptr;
// The runtime's not-a-number: every bit set but the sign.
constexpr double kAllBitsNaN = std::bit_cast<double>(uint64_t{0x7FFFFFFFFFFFFFFF});
double g_JSDateNaN = kAllBitsNaN;
namespace {

// The list is read from the globals at each call, so a collection sees what they hold at that
// moment.
void MarkLibraryRoots(void*) {
    for (QBObjectBase* o : {g_JSBuiltinsObject, g_JSRegExpPrototype, g_JSObjectConstructor})
        if (o) VM_GarbageMarkObject(o);
}

// The Function constructor makes nothing; Function.prototype called answers undefined.
void FunctionDoesNothing(RValue&, CInstance*, CInstance*, int, RValue*) {}
// Replaces whatever result held, where FunctionDoesNothing leaves result as the caller set it.
void FunctionPrototypeCall(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_Free(&result);
    RValue_InitUndefined(&result);
}

void InitFunction(QBObjectBase* global) {
    QBObjectBase* prototype = g_JSFunctionPrototype;
    // The core made Function.prototype as a plain record, not through JS_NewNativeFunction, so the
    // extensible mark, the routine that makes it callable and its length are added by hand.
    JS_SetInternalReal(prototype, JS_EXTENSIBLE, 1.0);
    JS_SetInternalPointer(prototype, JS_CALL_CPP, reinterpret_cast<void*>(FunctionPrototypeCall));
    JS_SetLength(prototype, 0);
    JS_AddMethod(prototype, "toString", JS_Function_prototype_toString, 0, JS_ATTR_WC);
    JS_AddMethod(prototype, "apply", JS_Function_prototype_apply, 1, JS_ATTR_WC);
    JS_AddMethod(prototype, "call", JS_Function_prototype_call, 1, JS_ATTR_WC);
    JS_AddMethod(prototype, "bind", JS_Unimplemented, 0, JS_ATTR_WC);
    QBObjectBase* function =
        JS_NewConstructor(FunctionDoesNothing, FunctionDoesNothing, 0, prototype, JS_ATTR_WC, JS_ATTR_NONE);
    JS_AddGlobal("Function", function);
    (void)global;
}

// "cl": every builtin function as a function object, the named constants
// as copies taken now, and the global builtin variables as accessors.
QBObjectBase* BuildBuiltinsObject() {
    // Reads the function, constant and variable tables as they stand, so whatever should appear in
    // "cl" has to be registered before JS_InitStandardObjects runs.
    QBObjectBase* cl = JS_NewPlainObjectRecord();
    for (int32_t i = 0; i < Function_Count(); ++i) {
        const char* name = nullptr;
        BuiltinHandler handler = nullptr;
        int32_t argumentCount = 0;
        Function_GetEntry(i, &name, &handler, &argumentCount, nullptr);
        if (!name || !handler || JS_IsInternalName(name)) continue;
        QBObjectBase* function = JS_NewNativeFunction(handler, argumentCount, false);
        // The mark is the row in the function table, not a count of functions added: if row 0 is
        // skipped, the function of row 1 is still marked 1.
        JS_MarkBuiltin(function, i);
        cl->AddPropertyObject(name, function, JS_ATTR_E);
    }
    for (int32_t i = 0; i < g_Constants.count; ++i) {
        const char* name = g_Constants.names[i];
        // "global" is left out here; JS_InitCoreObjects has already put a property of that name on
        // the global object, holding the object itself.
        if (!name || std::strcmp(name, "global") == 0 || JS_IsInternalName(name)) continue;
        cl->AddPropertyValue(name, &g_Constants.values[i], JS_ATTR_E);
    }
    for (int32_t i = 0; i < BuiltinVariable_Count(); ++i) {
        const BuiltinVariable* v = BuiltinVariable_Get(i);
        // Takes the names that BuildInstanceAccessors passes over, so a builtin variable appears
        // either here or on the instances, not on both.
        if (!v || !IsBuiltinVariableName(v->name)) continue;
        // A variable that cannot be set gets a null setter, so its accessor has only the reading
        // half.
        cl->AddPropertyObject(v->name, JS_NewAccessorObject(v->getter, v->canSet ? v->setter : nullptr), JS_ATTR_E);
    }
    return cl;
}

void InitGlobalObject(QBObjectBase* global) {
    RValue undefined;
    RValue_InitUndefined(&undefined);
    // Without attribute bits undefined, NaN and Infinity are neither writable, deletable nor
    // listed by for-in.
    global->AddPropertyValue("undefined", &undefined, JS_ATTR_NONE);
    global->AddPropertyReal("NaN", kAllBitsNaN, JS_ATTR_NONE);
    global->AddPropertyReal("Infinity", std::numeric_limits<double>::infinity(), JS_ATTR_NONE);
    JS_AddMethod(global, "isNaN", JS_Global_isNaN, 0, JS_ATTR_WC);
    JS_AddMethod(global, "isFinite", JS_Global_isFinite, 0, JS_ATTR_WC);
    JS_AddMethod(global, "parseInt", JS_Global_parseInt, 0, JS_ATTR_WC);
    JS_AddMethod(global, "parseFloat", JS_Global_parseFloat, 0, JS_ATTR_WC);
    for (const char* name : {"decodeURI", "decodeURIComponent", "encodeURI", "encodeURIComponent"})
        JS_AddMethod(global, name, JS_Unimplemented, 0, JS_ATTR_WC);
    g_JSBuiltinsObject = BuildBuiltinsObject();
    global->AddPropertyObject("cl", g_JSBuiltinsObject, JS_ATTR_E);
    // Name lookup goes on to the engine's builtins after the global object.
    global->outerScope = g_JSBuiltinsObject;
    // "cl" ends the scope chain. Since the global object comes before it, a global property with
    // the name of a builtin function hides that function in name lookup.
    g_JSBuiltinsObject->outerScope = nullptr;
}

void InitObject(QBObjectBase* global) {
    QBObjectBase* prototype = g_JSObjectPrototype;
    JS_AddMethod(prototype, "toLocaleString", JS_Object_prototype_toLocaleString, 0, JS_ATTR_WC);
    // Calling Object and constructing with it go through separate routines, whereas Array uses one
    // for both. The prototype's other methods were added by the core.
    QBObjectBase* object = JS_NewConstructor(JS_Object_Call, JS_Object_Construct, 1, prototype, JS_ATTR_WC, JS_ATTR_WC);
    struct Entry {
        const char* name;
        BuiltinHandler routine;
        int32_t length;
    };
    const Entry functions[] = {
        {"getPrototypeOf", JS_Object_getPrototypeOf, 1},
        {"getOwnPropertyDescriptor", JS_Object_getOwnPropertyDescriptor, 2},
        {"getOwnPropertyNames", JS_Object_getOwnPropertyNames, 1},
        {"create", JS_Object_create, 2},
        {"defineProperty", JS_Object_defineProperty, 3},
        {"defineProperties", JS_Object_defineProperties, 2},
        {"seal", JS_Object_seal, 1},
        {"freeze", JS_Object_freeze, 1},
        {"preventExtensions", JS_Object_preventExtensions, 1},
        {"isSealed", JS_Object_isSealed, 1},
        {"isFrozen", JS_Object_isFrozen, 1},
        {"isExtensible", JS_Object_isExtensible, 1},
        {"keys", JS_Object_keys, 1},
    };
    // These go on the constructor, not on the prototype, so they are reached as Object.keys(o) and
    // ordinary objects do not inherit them.
    for (const Entry& e : functions) JS_AddMethod(object, e.name, e.routine, e.length, JS_ATTR_WC);
    g_JSObjectConstructor = object;
    JS_AddGlobal("Object", object);
    (void)global;
}

void InitArray(QBObjectBase*) {
    QBObjectBase* prototype = g_JSArrayPrototype;
    struct Entry {
        const char* name;
        BuiltinHandler routine;
        int32_t length;
    };
    // toString, unshift, indexOf and lastIndexOf are there from the core.
    const Entry methods[] = {
        {"toLocaleString", JS_Array_prototype_toLocaleString, 0},
        {"concat", JS_Array_prototype_concat, 1},
        {"join", JS_Array_prototype_join, 0},
        {"pop", JS_Array_prototype_pop, 0},
        {"push", JS_Array_prototype_push, 1},
        {"reverse", JS_Array_prototype_reverse, 0},
        {"shift", JS_Array_prototype_shift, 0},
        {"slice", JS_Array_prototype_slice, 2},
        {"sort", JS_Array_prototype_sort, 1},
        {"splice", JS_Array_prototype_splice, 2},
        {"every", JS_Array_prototype_every, 1},
        {"some", JS_Array_prototype_some, 1},
        {"forEach", JS_Array_prototype_forEach, 1},
        {"map", JS_Array_prototype_map, 1},
        {"filter", JS_Array_prototype_filter, 1},
        {"reduce", JS_Array_prototype_reduce, 1},
        {"reduceRight", JS_Array_prototype_reduceRight, 1},
    };
    // The last column of the table becomes each function's length, as seen by scripts, and does
    // not limit how many arguments a call may pass.
    for (const Entry& e : methods) JS_AddMethod(prototype, e.name, e.routine, e.length, JS_ATTR_WC);
    // Array(3) and new Array(3) reach the same routine. With no attribute bits on either side,
    // Array.prototype and its constructor property are both fixed.
    QBObjectBase* array =
        JS_NewConstructor(JS_Array_Construct, JS_Array_Construct, 0, prototype, JS_ATTR_NONE, JS_ATTR_NONE);
    JS_AddMethod(array, "isArray", JS_Array_isArray, 0, JS_ATTR_NONE);
    JS_AddGlobal("Array", array);
}

void InitRegExp(QBObjectBase*) {
    // This prototype is not in the core's table, so MarkLibraryRoots has to keep it alive and
    // JS_FreeStandardObjects has to clear it.
    g_JSRegExpPrototype = JS_NewPrototypeObject("RegExp");
    for (const char* name : {"toString", "exec", "test"})
        JS_AddMethod(g_JSRegExpPrototype, name, JS_Unimplemented, 0, JS_ATTR_WC);
    QBObjectBase* regexp =
        JS_NewConstructor(JS_Unimplemented, JS_Unimplemented, 0, g_JSRegExpPrototype, JS_ATTR_WC, JS_ATTR_NONE);
    JS_AddGlobal("RegExp", regexp);
}

}  // namespace

// ---- building blocks ----

QBObjectBase* JS_AddMethod(QBObjectBase* on, const char* name, BuiltinHandler routine, int32_t length,
                           uint32_t flags) {
    // The new function inherits from Function.prototype, so JS_InitCoreObjects must have run
    // before methods are added.
    QBObjectBase* f = JS_NewNativeFunction(routine, length, false);
    on->AddPropertyObject(name, f, flags);
    return f;
}

// Links both ways: the function's cell 0 holds the prototype, and the prototype gets a
// "constructor" property holding the function. The two flag arguments set the attributes of those
// links separately, in that order. With a null prototype neither link is made.
QBObjectBase* JS_NewConstructor(BuiltinHandler call, BuiltinHandler construct, int32_t length,
                                QBObjectBase* prototype, uint32_t prototypeCellFlags, uint32_t constructorFlags) {
    QBObjectBase* f = JS_NewNativeFunction(call, length, false);
    // F_JS_new looks for this entry on the function itself, so with a null construct the function
    // can be called but new throws a TypeError.
    if (construct) JS_SetInternalPointer(f, JS_CONSTRUCT, reinterpret_cast<void*>(construct));
    if (prototype) {
        RValue* cell = f->Cell(0);
        // The cell's old content is released before the prototype takes its place, and the
        // attribute bits are set once the new value is in.
        RValue_Free(cell);
        RValue_InitObject(cell, prototype);
        cell->flags = prototypeCellFlags;
        prototype->AddPropertyObject("constructor", f, constructorFlags);
    }
    return f;
}

// Leaves the parent as JS_NewPlainObjectRecord set it up, where the core's NewPrototype names it
// explicitly.
QBObjectBase* JS_NewPrototypeObject(const char* cls) {
    QBObjectBase* p = JS_NewPlainObjectRecord();
    JS_SetInternalString(p, JS_CLASS, cls);
    return p;
}

// Does nothing without a global object. The names it adds are not enumerable, writable or
// configurable.
void JS_AddGlobal(const char* name, QBObjectBase* object) {
    if (g_GlobalObject) g_GlobalObject->AddPropertyObject(name, object, JS_ATTR_NONE);
}

void JS_SetLength(QBObjectBase* object, double length) { object->AddPropertyReal("length", length, JS_ATTR_NONE); }

void JS_Unimplemented(RValue&, CInstance*, CInstance*, int, RValue*) {
    JS_ThrowReferenceError("unimplemented function");
}

// ---- the library ----

void JS_InitStandardObjects() {
    // The prototypes, the runtime's hooks and the global object's internals.
    JS_InitCoreObjects();
    QBObjectBase* global = g_GlobalObject;
    // Without a global object the core prototypes exist but the library is not built and its
    // marker is not registered.
    if (!global) return;
    InitFunction(global);
    InitGlobalObject(global);
    InitObject(global);
    InitArray(global);
    JS_InitStringObject(global);
    JS_InitMathObject(global);
    JS_InitBooleanObject(global);
    JS_InitErrorObjects(global);
    JS_InitNumberObject(global);
    JS_InitDateObject(global);
    InitRegExp(global);
    JS_InitJsonObject(global);
    // Registered once the library is complete. Removing it first keeps a repeated start from
    // registering the marker twice.
    VM_RemoveGarbageRoots(MarkLibraryRoots, nullptr);
    VM_AddGarbageRoots(MarkLibraryRoots, nullptr);
}

// The core's teardown comes last because it runs the collection: an object still held by this
// file's roots, a spare call object or the scope link could otherwise outlive the prototypes it
// refers to.
void JS_FreeStandardObjects() {
    VM_RemoveGarbageRoots(MarkLibraryRoots, nullptr);
    // Spare arguments objects and objects lent as this hold prototypes that go now.
    JS_FreeSpareCallObjects();
    JS_FreeSpareThisObjects();
    // Compared before g_JSBuiltinsObject is cleared below; an outer scope that is some other
    // object is left in place.
    if (g_GlobalObject && g_GlobalObject->outerScope == g_JSBuiltinsObject) g_GlobalObject->outerScope = nullptr;
    g_JSBuiltinsObject = nullptr;
    g_JSRegExpPrototype = nullptr;
    g_JSObjectConstructor = nullptr;
    JS_FreeCoreObjects();
}
