/*
 * Builds the core of the object runtime at start-up, takes it down at game end, and answers the
 * builtins that compiled code calls for literals, this, scopes, new and instanceof.
 * JS_InitCoreObjects makes the prototypes parent first, stores them in shared globals, gives the
 * global object its internals, then registers a garbage marker and a text hook.
 * JS_InitStandardObjects calls it before adding the rest of the library, and
 * JS_FreeStandardObjects ends with JS_FreeCoreObjects, which drops roots and pointers before a
 * last collection. The handlers read operands from args, leave their answer in result, and return
 * normally after a JS_Throw call.
 */
#include "Files/javascript/JSRuntime.h"

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/VM.h"
#include "Files/Code/VMGarbage.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableList.h"
#include "Files/Variable/VariableNames.h"
#include "Files/javascript/JSArray.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSError.h"
#include "Files/javascript/JSFunction.h"
#include "Files/javascript/JSNativeFunctions.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSProperty.h"
#include "Files/javascript/JSStringUnits.h"
#include "Files/javascript/JSThrow.h"

namespace {

// Literal properties get all three bits through kEWC, while kWC leaves out enumerable so that the
// built-in methods given it stay out of for-in listings.
constexpr uint32_t kEWC = VALUE_FLAG_ENUMERABLE | VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE;
constexpr uint32_t kWC = VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE;

// The argument count goes to Function_Add and is no limit for the handlers: @@NewObject@@ is
// registered with 0 yet works through the argc it is called with, and @@new@@, registered with 1,
// passes on whatever follows the constructor.
struct EntryBuiltin {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
};

// Rows are registered from top to bottom and the header promises that order, so a row put in the
// middle moves the place of those after it.
const EntryBuiltin kEntryBuiltins[] = {
    {"$ERROR", F_JS_Error, 1},
    {"ERROR", F_JS_Error, 1},
    {"testFailed", F_JS_Error, 1},
    {"@@typeof@@", F_JS_typeof, 1},
    {"@@new@@", F_JS_new, 1},
    {"@@delete@@", F_JS_delete, 1},
    {"@@try_hook@@", F_JS_try_hook, 2},
    {"@@try_unhook@@", F_JS_try_unhook, 0},
    {"@@throw@@", F_JS_throw, 1},
    {"@@finish_catch@@", F_JS_finish_catch, 0},
    {"@@finish_finally@@", F_JS_finish_finally, 0},
    {"@@script_ref@@", F_JS_script_ref, 0},
    {"@@instanceof@@", F_JS_instanceof, 2},
    {"@@This@@", F_JS_This, 0},
    {"@@GlobalScope@@", F_JS_GlobalScope, 0},
    {"@@NewArray@@", F_JS_NewArray, 0},
    {"@@NewObject@@", F_JS_NewObject, 0},
    {"@@NewProperty@@", F_JS_NewProperty, 0},
    {"@@ForInIterator@@", F_JS_ForInIterator, 0},
    {"@@ForInIteratorGetNext@@", F_JS_ForInIteratorGetNext, 0},
    {"@@ForInIteratorDelete@@", F_JS_ForInIteratorDelete, 0},
};

// Holds the addresses of the globals, not their values, because the prototypes are made later and
// cleared again. The one list serves both marking and clearing, so a new core prototype has to be
// entered here to be kept alive by MarkRuntimeRoots and forgotten at game end.
QBObjectBase** const kPrototypes[] = {
    &g_JSObjectPrototype, &g_JSFunctionPrototype, &g_JSArrayPrototype, &g_JSBooleanPrototype,
    &g_JSNumberPrototype, &g_JSStringPrototype, &g_JSDatePrototype, &g_JSErrorPrototype,
    &g_JSEvalErrorPrototype, &g_JSRangeErrorPrototype, &g_JSReferenceErrorPrototype, &g_JSSyntaxErrorPrototype,
    &g_JSTypeErrorPrototype, &g_JSURIErrorPrototype,
};

// Run during a collection. Prototypes that are null are skipped, and the thrown value is marked so
// that an exception still waiting to be caught survives.
void MarkRuntimeRoots(void*) {
    for (QBObjectBase** p : kPrototypes)
        if (*p) VM_GarbageMarkObject(*p);
    if (QBObjectBase* length = JS_ArrayLengthAccessorIfMade()) VM_GarbageMarkObject(length);
    VM_GarbageMarkValue(&g_JSThrownValue);
}

// Objects being printed, so that an object that holds itself prints once.
std::vector<QBObjectBase*> s_printing;

// JS_ToString can run toString methods that come back here, so s_printing works as a stack: if the
// text of A needs B and B needs A again, the inner A finds itself listed and appends nothing,
// while B still prints. A failed conversion appends nothing either, and the object is popped in
// both cases.
void AppendObjectText(char** cursor, char** buffer, int32_t* capacity, QBObjectBase* object, int32_t, int32_t) {
    for (QBObjectBase* o : s_printing)
        if (o == object) return;
    s_printing.push_back(object);
    RValue value, text;
    RValue_InitObject(&value, object);
    RValue_InitUnset(&text);
    if (JS_ToString(text, value) == JS_STATUS_OK) StringBuilder_Append(cursor, buffer, capacity, RValue_GetString(&text));
    RValue_Free(&text);
    s_printing.pop_back();
}

void Method(QBObjectBase* on, const char* name, BuiltinHandler routine, int32_t length, uint32_t flags) {
    QBObjectBase* f = JS_NewNativeFunction(routine, length, false);
    on->AddPropertyObject(name, f, flags);
}

// A null prototype is passed just for Object.prototype, where the chain ends.
QBObjectBase* NewPrototype(const char* cls, QBObjectBase* prototype) {
    QBObjectBase* p = JS_NewPlainObjectRecord();
    JS_SetInternalObject(p, JS_PROTOTYPE, prototype);
    JS_SetInternalString(p, JS_CLASS, cls);
    return p;
}

// These prototypes share the internal class "Error" and differ by their name property. The flags
// of 0 leave name, message and toString neither enumerable, writable nor configurable, unlike the
// kWC methods of the other prototypes.
QBObjectBase* NewErrorPrototype(const char* name, QBObjectBase* prototype) {
    QBObjectBase* p = NewPrototype("Error", prototype);
    p->AddPropertyString("name", name, 0);
    p->AddPropertyString("message", "", 0);
    Method(p, "toString", JS_Error_prototype_toString, 0, 0);
    return p;
}

}  // namespace

void JS_RegisterVMBuiltins() {
    for (const EntryBuiltin& b : kEntryBuiltins) Function_Add(b.name, b.handler, b.argumentCount, true);
}

void JS_InitCoreObjects() {
    // The global reads null while Object.prototype itself is being made, so nothing in that step
    // can pick up one left from an earlier start.
    g_JSObjectPrototype = nullptr;
    QBObjectBase* object = NewPrototype("Object", nullptr);
    g_JSObjectPrototype = object;
    // Function.prototype first: every method made from here on is a
    // function object that inherits call and apply from it.
    g_JSFunctionPrototype = NewPrototype("[[Function]]", object);
    Method(object, "toString", JS_Object_prototype_toString, 0, kWC);
    Method(object, "valueOf", JS_Object_prototype_valueOf, 0, kWC);
    Method(object, "hasOwnProperty", JS_Object_prototype_hasOwnProperty, 0, kWC);
    Method(object, "isPrototypeOf", JS_Object_prototype_isPrototypeOf, 0, kWC);
    Method(object, "propertyIsEnumerable", JS_Object_prototype_propertyIsEnumerable, 0, kWC);
    // InitArray adds the remaining array methods to this same object later.
    g_JSArrayPrototype = NewPrototype("[[Array]]", object);
    Method(g_JSArrayPrototype, "toString", JS_Array_prototype_toString, 0, kWC);
    Method(g_JSArrayPrototype, "unshift", JS_Array_prototype_unshift, 1, kWC);
    Method(g_JSArrayPrototype, "indexOf", JS_Array_prototype_indexOf, 1, kWC);
    Method(g_JSArrayPrototype, "lastIndexOf", JS_Array_prototype_lastIndexOf, 1, kWC);
    g_JSBooleanPrototype = NewPrototype("Boolean", object);
    g_JSNumberPrototype = NewPrototype("Number", object);
    g_JSStringPrototype = NewPrototype("[[String]]", object);
    g_JSDatePrototype = NewPrototype("Date", object);
    g_JSErrorPrototype = NewErrorPrototype("Error", object);
    // The specific errors take g_JSErrorPrototype as their parent, so it must be set by now. From
    // TypeError.prototype the chain runs on to Error.prototype and then Object.prototype.
    g_JSEvalErrorPrototype = NewErrorPrototype("EvalError", g_JSErrorPrototype);
    g_JSRangeErrorPrototype = NewErrorPrototype("RangeError", g_JSErrorPrototype);
    g_JSReferenceErrorPrototype = NewErrorPrototype("ReferenceError", g_JSErrorPrototype);
    g_JSSyntaxErrorPrototype = NewErrorPrototype("SyntaxError", g_JSErrorPrototype);
    g_JSTypeErrorPrototype = NewErrorPrototype("TypeError", g_JSErrorPrototype);
    g_JSURIErrorPrototype = NewErrorPrototype("URIError", g_JSErrorPrototype);

    // The global object is an object of the runtime too.
    if (QBObjectBase* global = g_GlobalObject) {
        // Set by hand, since the global object is not made by NewPrototype: its parent, class and
        // extensible mark, and the default routines for reading, deleting and defining own
        // properties.
        JS_SetInternalObject(global, JS_PROTOTYPE, object);
        JS_SetInternalString(global, JS_CLASS, "Object");
        JS_SetInternalReal(global, JS_EXTENSIBLE, 1.0);
        JS_SetInternalPointer(global, JS_GET_OWN_PROPERTY, reinterpret_cast<void*>(JS_DefaultGetOwnProperty));
        JS_SetInternalPointer(global, JS_DELETE, reinterpret_cast<void*>(JS_DefaultDelete));
        JS_SetInternalPointer(global, JS_DEFINE_OWN_PROPERTY, reinterpret_cast<void*>(JS_DefaultDefineOwnProperty));
        // The global object now holds itself, so code that walks its properties must expect a
        // cycle.
        global->AddPropertyObject("global", global, VALUE_FLAG_ENUMERABLE);
    }
    // Removed before being added, so that a second start without a teardown between them does not
    // leave the marker registered twice.
    VM_RemoveGarbageRoots(MarkRuntimeRoots, nullptr);
    VM_AddGarbageRoots(MarkRuntimeRoots, nullptr);
    RValue_SetObjectTextHook(AppendObjectText);
}

// The order matters: roots, text hook, waiting exception and shared pointers go before the
// collection, so that none of them keeps an object alive or is left pointing at a freed one. The
// caller has to drop the library's own roots first for the same reason.
void JS_FreeCoreObjects() {
    VM_RemoveGarbageRoots(MarkRuntimeRoots, nullptr);
    JS_ForgetBuiltinVariableAccessors();
    RValue_SetObjectTextHook(nullptr);
    JS_ClearException();
    for (QBObjectBase** p : kPrototypes) *p = nullptr;
    JS_ForgetArrayLengthAccessor();
    JS_ForgetKeptNatives();
    // What the runtime made is unreachable now that its roots are gone (at
    // game end the global object is gone too): one collection frees it.
    bool wasOn = g_ObjectRuntimeMode;
    // Forced on for this one collection and put back afterwards, so the caller's setting is
    // unchanged.
    g_ObjectRuntimeMode = true;
    VM_CollectGarbage();
    g_ObjectRuntimeMode = wasOn;
    JS_FreeStringUnits();
    JS_FreeClassNames();
    VariableList_FreeNodePool();
}

// ---- entry builtins of literals and operators ----

void F_JS_NewObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    JS_NewPlainObject(result, nullptr, nullptr, 0, nullptr);
    QBObjectBase* o = result.val.obj;
    // Arguments come as name and value pairs. A last name without a value is ignored: with argc 5
    // the pairs at 0 and 2 are stored and args[4] is not read.
    for (int k = 0; k + 1 < argc; k += 2) {
        const char* name = RValue_GetString(&args[k]);
        // Literal keys never reach the internal entries.
        if (!name || JS_IsInternalName(name)) continue;
        // Named cells start at 2, so a lower slot, or none, sends the name to the property list
        // instead.
        int32_t slot = Variable_FindSlotForObject(o, name);
        RValue copy;
        RValue_Copy(&copy, &args[k + 1]);
        // The value is written straight into the object without [[DefineOwnProperty]], so the
        // attribute bits must be set here; they replace the flags that came with the source value.
        copy.flags = kEWC;
        if (RValue* cell = slot >= 2 ? o->Cell(slot) : nullptr) {
            // Plain assignment hands the copy over to the cell, so the old content is freed first
            // and copy must not be freed afterwards.
            RValue_Free(cell);
            *cell = copy;
            continue;
        }
        // A name given twice keeps the later value.
        CVariableListNode* node = o->properties->FindByName(name);
        // For {a: 1, a: 2}, when the name has no cell, the first pair links a node and the second
        // finds it, frees its 1 and puts in 2, so the list keeps one entry.
        if (!node) {
            node = CVariableList::AllocNodeByName(name);
            o->properties->LinkNode(node);
        }
        RValue_Free(&node->value);
        node->value = copy;
    }
}

// The halves cross over: args[1] fills cell 0 and args[0] fills cell 1. With a single argument
// only cell 1 can be filled.
void F_JS_NewProperty(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    QBObjectBase* accessor = JS_NewAccessorRecord();
    // Halves that are no function objects stay absent.
    if (argc > 1 && args[1].Kind() == VALUE_OBJECT && JS_IsCallable(args[1])) {
        accessor->cells[0].val.obj = args[1].val.obj;
        accessor->cells[0].kind = VALUE_ACCESSOR;
    }
    if (argc > 0 && args[0].Kind() == VALUE_OBJECT && JS_IsCallable(args[0])) {
        accessor->cells[1].val.obj = args[0].val.obj;
        accessor->cells[1].kind = VALUE_ACCESSOR;
    }
    RValue_Free(&result);
    RValue_InitObject(&result, accessor);
}

void F_JS_This(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    RValue_Free(&result);
    // Clears the full 64 bits first, so that no old bits stay beside the pointer where pointers
    // are narrower.
    result.val.v64 = 0;
    result.val.obj = reinterpret_cast<QBObjectBase*>(self);
    result.kind = self ? VALUE_OBJECT : VALUE_UNDEFINED;
}

void F_JS_GlobalScope(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_Free(&result);
    result.val.v64 = 0;
    // This is the current scope chain, which need not be the global object itself.
    result.val.obj = g_ScopeChain;
    result.kind = g_ScopeChain ? VALUE_OBJECT : VALUE_UNDEFINED;
}

// result becomes undefined before the checks, so a failing path leaves undefined behind, and so
// does a construct routine that writes nothing, such as the one of the Function constructor.
void F_JS_new(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    RValue_Free(&result);
    RValue_InitUndefined(&result);
    // No argument at all is a constructor that does not exist.
    if (argc < 1 || args[0].Kind() == VALUE_UNSET) {
        JS_ThrowReferenceError("Trying to find a constructor which does not exist");
        return;
    }
    QBObjectBase* f = JS_ObjectOf(args[0]);
    if (!f) {
        JS_ThrowTypeError("Trying to construct something which isn't an object");
        return;
    }
    // Only the constructor's own routine counts, never an inherited one.
    RValue* construct = JS_InternalOwn(f, JS_CONSTRUCT);
    if (!construct || construct->Kind() != VALUE_PTR || !construct->val.ptr) {
        JS_ThrowTypeError("Trying to construct something that isn't a function");
        return;
    }
    // The constructor arrives as self and the caller's self as other. For new F(1, 2) argc is 3
    // here, and the routine gets argc 2 with args starting at the 1.
    reinterpret_cast<BuiltinHandler>(construct->val.ptr)(result, JS_AsSelf(f), self, argc - 1, args + 1);
}

// Arguments: the right-hand side (the constructor), then the left-hand side.
void F_JS_instanceof(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue unset;
    RValue_InitUnset(&unset);
    const RValue& right = argc > 0 ? args[0] : unset;
    const RValue& left = argc > 1 ? args[1] : unset;
    // Missing operands are reported, left side first, before result is touched; the failures
    // further down leave false in it.
    if (left.Kind() == VALUE_UNSET) {
        JS_ThrowReferenceError("lhs of instanceof does not exist");
        return;
    }
    if (right.Kind() == VALUE_UNSET) {
        JS_ThrowReferenceError("rhs of instanceof does not exist");
        return;
    }
    RValue_Free(&result);
    RValue_InitBool(&result, false);
    if (right.Kind() != VALUE_OBJECT) {
        JS_ThrowTypeError("Trying to look for instances of something which isn't an object");
        return;
    }
    QBObjectBase* f = right.val.obj;
    // An object value with a null pointer answers false without a throw.
    if (!f) return;
    // Internal entries are out of the property namespace: ask the chain directly.
    RValue* found = JS_InternalFind(f, JS_HAS_INSTANCE);
    if (found && found->Kind() == VALUE_PTR && found->val.ptr) {
        // The routine answers 1 for an instance and 2 for a left side that is no object; other
        // answers count as false.
        int32_t answer = reinterpret_cast<JSHasInstanceRoutine>(found->val.ptr)(f, left);
        if (answer == 2) JS_ThrowTypeError("Left-hand side of instanceof is not an object");
        else RValue_InitBool(&result, answer == 1);
        return;
    }
    // Message (1) means the entry is a pointer but null, message (2) that it is absent or of
    // another kind.
    if (found && found->Kind() == VALUE_PTR) JS_ThrowTypeError("Trying to find instances of something which isn't a function (1)");
    else JS_ThrowTypeError("Trying to find instances of something which isn't a function (2)");
}

void F_JS_NewArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { JS_ArrayCreate(result, argc, args); }
