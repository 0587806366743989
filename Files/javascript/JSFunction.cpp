/*
 * Calls the runtime's function objects, whether their body is script code or a native handler, and
 * builds what a call needs. JS_Call is the common path: a script body gets an activation object
 * linked to the scope stored on the function and runs in the interpreter, while a native handler
 * is called directly, with missing arguments padded. Construction of script functions and
 * accessors that are ordinary functions come through it too. What a function is stands in internal
 * properties on the object, which F_JS_script_ref fills in for a closure. A throw travels as the
 * pending exception, which the call routines report as status 2.
 */
#include "Files/javascript/JSFunction.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMLocals.h"
#include "Files/Code/VMVerify.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Script/Script_Main.h"
#include "Files/javascript/JSArray.h"
#include "Files/javascript/JSCallObjects.h"
#include "Files/javascript/JSNativeFunctions.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSProperty.h"
#include "Files/javascript/JSThrow.h"
#include "Files/Debug/Profiler.h"

namespace {

constexpr uint32_t kWC = VALUE_FLAG_WRITABLE | VALUE_FLAG_CONFIGURABLE;
constexpr uint32_t kEWC = kWC | VALUE_FLAG_ENUMERABLE;
// A function's "length" sizes the element storage of its arguments
// objects; a damaged or script-made length cannot make it huge.
constexpr double kMaxDeclaredArguments = 4096;

template <typename T>
T RoutineOf(const QBObjectBase* object, const char* name) {
    // A property that exists but holds a null pointer gives null here, just as a missing one does;
    // closures carry such a null JS_CALL_CPP.
    RValue* v = JS_InternalOwn(object, name);
    return v && v->Kind() == VALUE_PTR ? reinterpret_cast<T>(v->val.ptr) : nullptr;
}

int32_t Status() { return JS_ExceptionPending() ? 2 : 0; }

CCode* CodeOf(QBObjectBase* function) {
    RValue* v = JS_InternalOwn(function, JS_CODE);
    return v && v->Kind() == VALUE_PTR ? static_cast<CCode*>(v->val.ptr) : nullptr;
}

// Runs a script function object's code with this as self and other.
void RunScript(QBObjectBase* thisObject, RValue& result, QBObjectBase* function, int argc, RValue* args) {
    CCode* code = CodeOf(function);
    // With no code to run, result stays as the caller set it, which is why callers here start it
    // as undefined.
    if (!code || !code->bytecode || code->bytecode->size <= 0) return;
    JS_RunScriptCode(thisObject, result, function, code, JS_ScopeOf(function), argc, args);
}

// A builtin's handler given fewer arguments than it was registered with
// reads the call's own and undefined for the rest. Afterwards the caller's
// array holds what the handler left in the call's own entries, as an
// array the handler had read in place would; the rest are released.
[[gnu::cold]] void CallPadded(BuiltinHandler routine, CInstance* self, RValue& result, int argc, RValue* args,
                              int32_t wanted) {
    std::vector<RValue> padded(static_cast<size_t>(wanted));
    for (RValue& v : padded) RValue_InitUndefined(&v);
    const size_t own = static_cast<size_t>(argc > 0 ? argc : 0);
    // The values are moved over bytewise, without RValue_Copy, so both arrays name the same
    // contents during the call. With argc 1 and wanted 3 the handler sees its argument and two
    // undefined cells, but is still told argc 1. Afterwards entry 0 goes back to args and only
    // entries 1 and 2 are freed; freeing entry 0 as well would release a value the caller still
    // holds.
    if (own > 0) std::memcpy(padded.data(), args, own * sizeof(RValue));
    routine(result, self, self, argc, padded.data());
    if (own > 0) std::memcpy(args, padded.data(), own * sizeof(RValue));
    for (size_t i = own; i < padded.size(); ++i) RValue_Free(&padded[i]);
}

}  // namespace

// The index is written to both places JS_BuiltinOf reads, the internal property and the kept
// record, so that either way of looking finds the same builtin.
void JS_MarkBuiltin(QBObjectBase* function, int32_t index) {
    JS_SetInternalReal(function, JS_BUILTIN, index);
    JS_KeptNativeSetBuiltin(function, index);
}

const BuiltinFunction* JS_BuiltinOf(const QBObjectBase* function) {
    // A kept record settles the answer: a negative index there means no builtin, and the internal
    // property is not consulted.
    if (const JSKeptNative* kept = JS_KeptNative(function))
        return kept->builtin >= 0 ? Function_Get(kept->builtin) : nullptr;
    RValue* index = JS_InternalOwn(function, JS_BUILTIN);
    return index && index->Kind() == VALUE_REAL ? Function_Get(static_cast<int32_t>(index->val.real)) : nullptr;
}

bool JS_IsCallableObject(const QBObjectBase* object) {
    // Only the presence of the properties is tested, not what they hold. An object with nothing
    // but JS_CALL_CPP_BUILTIN is not callable here, though JS_CallGetter and JS_CallSetter can run
    // it.
    return object && (JS_InternalOwn(object, JS_CALL_SCRIPT) || JS_InternalOwn(object, JS_CALL_CPP));
}

bool JS_IsCallable(const RValue& value) {
    switch (value.Kind()) {
    case VALUE_REAL: case VALUE_STRING: case VALUE_UNDEFINED: case VALUE_UNSET:
    case VALUE_INT32: case VALUE_INT64: case VALUE_NULL: case VALUE_BOOL: return false;
    case VALUE_OBJECT: return JS_IsCallableObject(value.val.obj);
    // Kinds not listed above, script arrays and raw pointers among them, raise an error instead of
    // quietly counting as not callable.
    default: Builtin_Error("unhandled type for JS_IsCallable"); return false;
    }
}

QBObjectBase* JS_ScopeOf(const QBObjectBase* function) {
    RValue* scope = JS_InternalOwn(function, JS_SCOPE);
    return scope && scope->Kind() == VALUE_OBJECT ? scope->val.obj : nullptr;
}

QBObjectBase* JS_NewActivationObject(QBObjectBase* function, CCode* code, int argc, RValue* args) {
    return JS_NewActivationObject(function, code, JS_ScopeOf(function), argc, args);
}

QBObjectBase* JS_NewActivationObject(QBObjectBase* function, CCode* code, QBObjectBase* scope, int argc,
                                     RValue* args) {
    // The largest of the three counts wins, and never less than 1, because cell 0 is where the
    // arguments object goes. With a global count of 0, localsCount 3 and 5 bytecode locals, 5
    // cells are taken.
    int32_t cells = g_VMLocalsCellCount > 1 ? g_VMLocalsCellCount : 1;
    if (code->localsCount > cells) cells = code->localsCount;
    if (code->bytecode && code->bytecode->locals > cells) cells = code->bytecode->locals;
    // Only the call's own code reaches the object until a closure captures
    // it: like any run's locals it is taken from the code or the pool, and
    // goes back there when the call returns.
    QBObjectBase* activation = VM_TakeLocalsFor(code, cells);
    if (scope) activation->outerScope = scope;
    // The arguments object is made where something can see it: code that
    // reads it or an argument through it, closures made by the code, or the
    // debugger's view of the locals. A call of any other code could not tell
    // it from one that was made, so none is.
    const bool watched = Debug_IsConnected();
    if (code->needsCallObject || watched) {
        // A script function's "length" is its code's declared count, and
        // stays so: it is defined neither writable nor configurable.
        QBObjectBase* call =
            JS_NewCallObject(function, code->argumentCount, argc, args, code->letsCallObjectOut || watched);
        RValue_InitObject(&activation->cells[0], call);
        // Without the configurable flag: script may assign to the arguments cell but not delete or
        // redefine it.
        activation->cells[0].flags = VALUE_FLAG_ENUMERABLE | VALUE_FLAG_WRITABLE;
    }
    return activation;
}

void JS_RunScriptCode(QBObjectBase* thisObject, RValue& result, QBObjectBase* function, CCode* code,
                      QBObjectBase* scope, int argc, RValue* args) {
    // Verified first: the code says whether the call object is wanted.
    if (!code->verified && !VM_EnsureVerified(code)) return;
    QBObjectBase* activation = JS_NewActivationObject(function, code, scope, argc, args);
    CInstance* self = JS_AsSelf(thisObject);
    // Lives to the end of the function, so the profile covers the whole run of the code.
    ProfileScope profiled(PROFILE_CODE, uint32_t(code->codeIndex));
    VM_ExecuteCode(code, self, self, &result, activation, argc, args, VM_EXECUTE_ACTIVATION, nullptr);
}

int32_t JS_Call(QBObjectBase* thisObject, RValue& result, QBObjectBase* function, int argc, RValue* args) {
    // Nothing is called for a null function, but an exception already pending is still reported.
    if (!function) return Status();
    // The script body is looked for first, since a closure has both properties, its JS_CALL_CPP
    // being null. Result is not cleared on any branch: a caller that wants undefined from a
    // function returning nothing must set it beforehand, as the accessor and constructor routines
    // here do.
    if (RValue* script = JS_InternalOwn(function, JS_CALL_SCRIPT); script && script->Kind() == VALUE_PTR) {
        JS_ExposeThis(thisObject);
        RunScript(thisObject, result, function, argc, args);
    } else if (BuiltinHandler routine = RoutineOf<BuiltinHandler>(function, JS_CALL_CPP)) {
        JS_ExposeThis(thisObject, routine);
        CInstance* self = JS_AsSelf(thisObject);
        const BuiltinFunction* entry = JS_BuiltinOf(function);
        if (entry) g_CurrentFunctionName = entry->name;
        // Handlers may read up to their registered number of arguments without checking argc, so a
        // shorter call must not hand them the caller's own array.
        if (entry && argc < entry->argumentCount) CallPadded(routine, self, result, argc, args, entry->argumentCount);
        else routine(result, self, self, argc, args);
        // A routine that returns its this hands it on.
        if (result.Kind() == VALUE_OBJECT && result.val.obj == thisObject) JS_ExposeThis(thisObject);
    } else {
        JS_ExposeThis(thisObject);
    }
    return Status();
}

BuiltinHandler JS_NativeRoutineOf(const QBObjectBase* function) {
    if (!function) return nullptr;
    if (const JSKeptNative* kept = JS_KeptNative(function)) return kept->routine;
    RValue* script = JS_InternalOwn(function, JS_CALL_SCRIPT);
    // A script pointer rules out a native routine, in the same order of preference as JS_Call.
    return script && script->Kind() == VALUE_PTR ? nullptr : RoutineOf<BuiltinHandler>(function, JS_CALL_CPP);
}

int32_t JS_CallValue(QBObjectBase* thisObject, RValue& result, const RValue& callee, int argc, RValue* args) {
    // Status 1 means the callee is no object at all. An object without a call routine gets through
    // to JS_Call, which runs nothing and reports only a pending exception, so test with
    // JS_IsCallable where that matters.
    if (callee.Kind() != VALUE_OBJECT) return 1;
    return JS_Call(thisObject, result, callee.val.obj, argc, args);
}

void JS_CallGetter(QBObjectBase* thisObject, RValue& out, const RValue& accessor) {
    if (!JS_IsAccessorObject(accessor)) return;
    RValue* cell = accessor.val.obj->Cell(0);
    // Cell 0 of an accessor object holds the getter and cell 1 the setter. A property with only a
    // setter reads as undefined, whereas a value that is no accessor leaves out untouched.
    if (!cell || cell->Kind() != VALUE_ACCESSOR || !cell->val.obj) {
        RValue_InitUndefined(&out);
        return;
    }
    QBObjectBase* getter = cell->val.obj;
    RValue_InitUndefined(&out);
    JS_ExposeThis(thisObject);
    // A script or native function calls as any other call does.
    if (JS_InternalOwn(getter, JS_CALL_SCRIPT) || RoutineOf<BuiltinHandler>(getter, JS_CALL_CPP)) {
        // The status is dropped here; a getter that threw shows only in the pending exception,
        // which the caller has to check.
        JS_Call(thisObject, out, getter, 0, nullptr);
    } else if (auto read = RoutineOf<BuiltinVariableGetter>(getter, JS_CALL_CPP_BUILTIN)) {
        read(JS_AsSelf(thisObject), 0, &out);
    }
}

void JS_CallSetter(QBObjectBase* thisObject, const RValue& value, const RValue& accessor) {
    if (!JS_IsAccessorObject(accessor)) return;
    RValue* cell = accessor.val.obj->Cell(1);
    if (!cell || cell->Kind() != VALUE_ACCESSOR || !cell->val.obj) return;
    QBObjectBase* setter = cell->val.obj;
    JS_ExposeThis(thisObject);
    // The argument is a plain duplicate of value because calls take a writable array. It is not
    // freed below, as the contents remain the caller's; only the setter's return value is
    // released.
    RValue argument = value, discarded;
    RValue_InitUndefined(&discarded);
    if (JS_InternalOwn(setter, JS_CALL_SCRIPT) || RoutineOf<BuiltinHandler>(setter, JS_CALL_CPP)) {
        JS_Call(thisObject, discarded, setter, 1, &argument);
    } else if (auto write = RoutineOf<BuiltinVariableSetter>(setter, JS_CALL_CPP_BUILTIN)) {
        write(JS_AsSelf(thisObject), 0, &argument);
    }
    RValue_Free(&discarded);
}

int32_t JS_ArgumentCells(double declared, int argc) {
    // Both tests are written negated so that NaN, which fails every comparison, becomes 0. Only
    // the declared count is capped: declared 1e9 with argc 3 gives 4096 cells, declared 2 with
    // argc 5 gives 5, and a call with 5000 arguments still gets 5000.
    if (!(declared > 0)) declared = 0;
    if (!(declared <= kMaxDeclaredArguments)) declared = kMaxDeclaredArguments;
    if (argc < 0) argc = 0;
    return static_cast<int32_t>(declared > argc ? declared : argc);
}

void JS_CreateArgumentsObject(RValue& result, QBObjectBase* function, int argc, RValue* args, bool strict) {
    if (argc < 0) argc = 0;
    JS_NewPlainObject(result, nullptr, nullptr, 0, nullptr);
    QBObjectBase* o = result.val.obj;
    JS_SetInternalReal(o, JS_EXTENSIBLE, 1.0);
    JS_SetInternalPointer(o, JS_GET_OWN_PROPERTY, reinterpret_cast<void*>(JS_ArgumentsGetOwnProperty));
    JS_SetInternalString(o, JS_CLASS, "Arguments");
    // Records the arguments really passed, while the storage may be larger: declared 3 and argc 1
    // give length 1 over three cells, the last two undefined.
    o->AddPropertyReal("length", argc, kWC);
    double declared = 0;
    if (function) {
        RValue length;
        JS_GetProperty(function, length, "length");
        // A length of any other kind counts as 0, and the storage is then sized by argc alone.
        if (length.Kind() == VALUE_REAL) declared = length.val.real;
    }
    QBObjectBase* storage = QBObjectBase_Alloc(JS_ArgumentCells(declared, argc), VALUE_UNDEFINED);
    for (int i = argc - 1; i >= 0; --i) {
        RValue_Copy(&storage->cells[i], &args[i]);
        storage->cells[i].flags = kEWC;
    }
    RValue_InitObject(o->Cell(1), storage);
    // Strict code gets no callee property.
    if (!strict && function) {
        RValue callee;
        RValue_InitObject(&callee, function);
        callee.flags = kWC;
        JS_DefineOwnProperty(o, "callee", callee, false);
    }
}

void JS_ArgumentsGetOwnProperty(QBObjectBase* object, RValue& out, const char* name) {
    int64_t index = 0;
    RValue* storage = object->Cell(1);
    // An index within the storage is answered from its cell, attributes included. Other names,
    // such as "length" and "callee", and indexes past the end go to the ordinary property lookup.
    if (JS_IndexOfName(name, &index) && storage && storage->Kind() == VALUE_OBJECT && storage->val.obj &&
        index < storage->val.obj->count) {
        out = storage->val.obj->cells[index];
        return;
    }
    JS_DefaultGetOwnProperty(object, out, name);
}

void F_JS_script_ref(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) return;
    double id = args[0].Kind() == VALUE_REAL ? args[0].val.real : static_cast<double>(QBGetInt32(args, 0));
    // Tested as a double before the cast below, because converting an out-of-range double to
    // int32_t is undefined in C++. The negated form also turns NaN away. An id of
    // FUNCTION_ID_SCRIPT_BASE + 7 names script 7.
    if (!(id >= FUNCTION_ID_SCRIPT_BASE && id < FUNCTION_ID_SCRIPT_BASE + 1e9)) return;
    CScript* script = Script_Data(static_cast<int32_t>(id) - FUNCTION_ID_SCRIPT_BASE);
    if (!script) return;
    JS_NewPlainObject(result, nullptr, nullptr, 0, nullptr);
    QBObjectBase* f = result.val.obj;
    JS_SetInternalObject(f, JS_PROTOTYPE, g_JSFunctionPrototype);
    JS_SetInternalString(f, JS_CLASS, "Function");
    JS_SetInternalReal(f, JS_EXTENSIBLE, 1.0);
    JS_SetInternalPointer(f, JS_CALL_CPP, nullptr);
    JS_SetInternalPointer(f, JS_HAS_INSTANCE, reinterpret_cast<void*>(JS_DefaultHasInstance));
    // The closure keeps the running call's locals: the interpreter must not
    // free them when the call returns; the collector reclaims them.
    VMExecContext* context = g_VMCurrentContext;
    if (context) VM_ExposeLocals(context->locals);
    // This is the scope JS_ScopeOf returns when the closure is called; it becomes the outerScope
    // of the new activation, through which the body reaches the variables of the enclosing call.
    // Outside any running code it is null.
    JS_SetInternalObject(f, JS_SCOPE, context ? context->locals : nullptr);
    if (context && context->locals) context->localsRetained = VM_LOCALS_RETAINED;
    JS_SetInternalPointer(f, JS_FORMAL_PARAMETERS, nullptr);
    CCode* code = script->GetCode();
    JS_SetInternalPointer(f, JS_CODE, code);
    // Marks the function as a script one for JS_Call; the code that runs is taken from JS_CODE, so
    // the two must be set together.
    JS_SetInternalPointer(f, JS_CALL_SCRIPT, script);
    f->AddPropertyReal("length", code ? code->argumentCount : 0, 0);
    JS_SetInternalPointer(f, JS_CONSTRUCT, reinterpret_cast<void*>(JS_ScriptConstruct));
    JS_GivePrototypeCell(f);
}

void JS_ScriptConstruct(RValue& result, CInstance* functionSelf, CInstance*, int argc, RValue* args) {
    QBObjectBase* f = JS_ThisOf(functionSelf);
    JS_NewPlainObject(result, nullptr, nullptr, 0, nullptr);
    QBObjectBase* created = result.val.obj;
    // Cell 0 of a function is its prototype property. If script has put a non-object there, the
    // new object gets a null prototype.
    RValue* prototype = f ? f->Cell(0) : nullptr;
    JS_SetInternalObject(created, JS_PROTOTYPE,
                         prototype && prototype->Kind() == VALUE_OBJECT ? prototype->val.obj : nullptr);
    if (f && JS_InternalOwn(f, JS_CALL_SCRIPT)) {
        RValue discarded;
        RValue_InitUndefined(&discarded);
        // The object is already in result before the body runs with it as this, so result holds it
        // even when the body throws.
        JS_Call(created, discarded, f, argc, args);
        RValue_Free(&discarded);
    }
}

int32_t JS_DefaultHasInstance(QBObjectBase* function, const RValue& value) {
    // The answers are 1 for an instance, 0 for none, and 2 when the function has no prototype
    // object to compare with. A value that is not an object gives 0 before the function is looked
    // at.
    if (value.Kind() != VALUE_OBJECT || !value.val.obj) return 0;
    RValue* cell = function ? function->Cell(0) : nullptr;
    if (!cell || cell->Kind() != VALUE_OBJECT || !cell->val.obj) return 2;
    int32_t steps = 0;
    // The walk starts at the value's prototype, not the value, so a function's own prototype
    // object is not an instance of it by itself. The step limit ends the walk on a chain that
    // loops back on itself, with the answer 0.
    for (QBObjectBase* p = JS_PrototypeOf(value.val.obj); p && steps < 100000; p = JS_PrototypeOf(p), ++steps)
        if (p == cell->val.obj) return 1;
    return 0;
}
