// Conversions that involve objects: default values, wrapper objects,
// typeof, and the global number tests.
#include <cmath>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/ScriptError.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSFunction.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSString.h"
#include "Files/javascript/JSThrow.h"
#include "Files/javascript/JSUTF16.h"

namespace {

// Starts from a plain object and overrides its prototype and class; the primitive value is left
// for the caller to set. A null prototype falls back to g_JSObjectPrototype.
QBObjectBase* NewWrapper(const char* cls, QBObjectBase* prototype) {
    QBObjectBase* o = JS_NewPlainObjectRecord();
    JS_SetInternalObject(o, JS_PROTOTYPE, prototype ? prototype : g_JSObjectPrototype);
    JS_SetInternalString(o, JS_CLASS, cls);
    return o;
}


// n starts as a real 0, so a conversion that writes nothing yields 0.
double NumberOf(const RValue& v) {
    RValue n;
    RValue_InitReal(&n, 0.0);
    JS_ToNumber(n, v);
    return n.val.real;
}

void SetBool(RValue& result, bool b) {
    RValue_Free(&result);
    RValue_InitBool(&result, b);
}

}  // namespace

int32_t F_JS_ToPrimitive(RValue& out, const RValue& value, int32_t hint) {
    if (JS_IsPrimitive(value)) {
        // The copy is taken before out is freed, so out and value may be the same RValue.
        RValue copy;
        RValue_Copy(&copy, &value);
        RValue_Free(&out);
        out = copy;
        return JS_STATUS_OK;
    }
    if (value.Kind() == VALUE_OBJECT && value.val.obj) return JS_Object_DefaultValue(value.val.obj, out, hint);
    Builtin_Error("unhandled type for F_JS_ToPrimitive");
    return JS_STATUS_FAILED;
}

// Calls the object's own conversion methods, toString first for a string hint and valueOf first
// for a numeric one. With another hint a Date prefers text and the rest prefer valueOf. The first
// primitive answer wins. When neither method gives one, the status is JS_STATUS_FAILED and raising
// an error is left to the caller.
int32_t JS_Object_DefaultValue(QBObjectBase* object, RValue& out, int32_t hint) {
    bool wantsText = hint == VALUE_STRING;
    if (hint != VALUE_REAL && hint != VALUE_INT32 && hint != VALUE_INT64 && hint != VALUE_STRING)
        wantsText = JS_HasClass(object, "Date");
    const char* names[2] = {wantsText ? "toString" : "valueOf", wantsText ? "valueOf" : "toString"};
    for (const char* name : names) {
        RValue f;
        // The lookup may run a getter, so it can throw before anything is called.
        if (JS_Get(object, f, name) == JS_STATUS_THROWN) return JS_STATUS_THROWN;
        // A missing or uncallable method is no error: the other name still gets its turn.
        if (f.Kind() != VALUE_OBJECT || !JS_IsCallable(f)) continue;
        RValue result;
        RValue_InitUndefined(&result);
        if (JS_Call(object, result, f.val.obj, 0, nullptr) == JS_STATUS_THROWN) {
            RValue_Free(&result);
            return JS_STATUS_THROWN;
        }
        if (JS_IsPrimitive(result)) {
            RValue_Free(&out);
            // The value moves into out, so result is not freed on this path.
            out = result;
            return JS_STATUS_OK;
        }
        RValue_Free(&result);
    }
    return JS_STATUS_FAILED;
}

QBObjectBase* JS_NewBooleanObject(bool value) {
    QBObjectBase* o = NewWrapper("Boolean", g_JSBooleanPrototype);
    // The truth value is held as a real, 1 or 0.
    JS_SetInternalReal(o, JS_PRIMITIVE_VALUE, value ? 1.0 : 0.0);
    JS_GivePrototypeCell(o);
    return o;
}

QBObjectBase* JS_NewNumberObject(double value) {
    QBObjectBase* o = NewWrapper("Number", g_JSNumberPrototype);
    JS_SetInternalReal(o, JS_PRIMITIVE_VALUE, value);
    return o;
}

// Wraps a primitive in a new object and hands an object back as itself, so identity is kept. On
// failure out is left untouched.
int32_t F_JS_ToObject(RValue& out, const RValue& value) {
    QBObjectBase* o = nullptr;
    switch (value.Kind()) {
    case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: o = JS_NewNumberObject(NumberOf(value)); break;
    case VALUE_STRING: o = JS_NewStringObject(value); break;
    case VALUE_BOOL: o = JS_NewBooleanObject(value.val.real != 0.0); break;
    case VALUE_OBJECT: o = value.val.obj; break;
    case VALUE_UNDEFINED: case VALUE_NULL: return JS_STATUS_FAILED;
    default: Builtin_Error("unhandled type (%d) for F_JS_ToObject", static_cast<int>(value.Kind())); return JS_STATUS_FAILED;
    }
    if (!o) return JS_STATUS_FAILED;
    // Freed only once the wrapper exists, since value may be out itself.
    RValue_Free(&out);
    RValue_InitObject(&out, o);
    return JS_STATUS_OK;
}

int32_t JS_ToObjectForConstructor(RValue& result, QBObjectBase*, CInstance*, int, const RValue& value) {
    switch (value.kind) {
    case VALUE_REAL: case VALUE_INT32: case VALUE_STRING: case VALUE_BOOL: case VALUE_OBJECT:
        return F_JS_ToObject(result, value);
    case VALUE_UNDEFINED: case VALUE_NULL: return JS_STATUS_FAILED;
    default: Builtin_Error("Calling ToObject on an unhandled type %d", static_cast<int>(value.kind)); return 0;
    }
}

// Rounds toward zero; NaN becomes 0.
double JS_ToInteger(const RValue& value) {
    double n = NumberOf(value);
    if (std::isnan(n)) return 0.0;
    // Infinities pass through, and so does a zero with its sign.
    if (std::isinf(n) || n == 0.0) return n;
    // For -2.7, floor(2.7) is 2 and the answer -2, where floor(-2.7) would give -3.
    return n < 0 ? -std::floor(-n) : std::floor(n);
}

// Gives the 11 exponent bits without sign or fraction: 1.0 gives 0x3FF. All ones mark an infinity
// or NaN, answered by 0x7FF00001, which no finite number can produce.
uint32_t JS_DoubleExponentBits(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    uint32_t exponent = static_cast<uint32_t>((bits >> 52) & 0x7FF);
    return exponent == 0x7FF ? 0x7FF00001u : exponent;
}

const char* JS_TypeofText(const RValue& value) {
    switch (value.Kind()) {
    case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: return "number";
    case VALUE_STRING: return "string";
    case VALUE_UNDEFINED: case VALUE_UNSET: return "undefined";
    case VALUE_OBJECT:
        // The null test comes first, so a null object pointer reads as "object" and is not asked
        // whether it is callable.
        return value.val.obj && JS_IsCallableObject(value.val.obj) ? "function" : "object";
    case VALUE_NULL: return "object";
    case VALUE_BOOL: return "boolean";
    default: return "[[unknown]]";
    }
}

void F_JS_typeof(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Stands in for a missing argument, which then reads as "undefined".
    RValue unset;
    RValue_InitUnset(&unset);
    RValue_Free(&result);
    RValue_InitString(&result, JS_TypeofText(argc > 0 ? args[0] : unset));
}

void JS_Global_isNaN(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // A missing argument counts as undefined, which converts to NaN, so isNaN() is true.
    RValue undefined;
    RValue_InitUndefined(&undefined);
    SetBool(result, std::isnan(NumberOf(argc > 0 ? args[0] : undefined)));
}

void JS_Global_isFinite(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue undefined;
    RValue_InitUndefined(&undefined);
    // One comparison rules out NaN and both infinities.
    SetBool(result, JS_DoubleExponentBits(NumberOf(argc > 0 ? args[0] : undefined)) != 0x7FF00001u);
}

// Gives a bare bool, false without an argument, whereas JS_BooleanConstruct wraps the same answer
// in an object.
void JS_Boolean_Call(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetBool(result, argc > 0 && JS_ToBoolean(args[0]));
}

void JS_BooleanConstruct(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The argument is converted before result is freed, in case they share a cell.
    QBObjectBase* o = JS_NewBooleanObject(argc > 0 && JS_ToBoolean(args[0]));
    RValue_Free(&result);
    RValue_InitObject(&result, o);
}

int32_t JS_ToObjectStub(RValue& out, const RValue& value) {
    switch (value.Kind()) {
    case VALUE_OBJECT:
        RValue_Free(&out);
        RValue_InitObject(&out, value.val.obj);
        return JS_STATUS_OK;
    case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL:
        g_OutputConsole.Output("should be converting this to a Boolean or Number but they don't exist yet\n");
        return JS_STATUS_FAILED;
    case VALUE_STRING:
        g_OutputConsole.Output("should be converting this to a String but they don't exist yet\n");
        return JS_STATUS_FAILED;
    case VALUE_UNDEFINED: case VALUE_NULL: return JS_STATUS_FAILED;
    default: Builtin_Error("unhandled type for F_JS_ToObject"); return JS_STATUS_FAILED;
    }
}
