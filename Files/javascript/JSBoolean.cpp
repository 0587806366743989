// Boolean: Boolean.prototype's members and the constructor (Boolean called
// and constructed are the conversions').
#include "Files/javascript/JSBoolean.h"

#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSStandardObjects.h"
#include "Files/javascript/JSThrow.h"

namespace {

// Frees what result held before the new string takes its place, so text must not point into
// result's old value.
void SetText(RValue& result, const char* text) {
    RValue_Free(&result);
    RValue_InitString(&result, text);
}

}  // namespace

// Works only on an object of class "Boolean"; a missing this or any other class throws a TypeError
// and leaves result untouched.
void JS_Boolean_prototype_toString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    QBObjectBase* o = JS_ThisOf(self);
    if (!o || !JS_HasClass(o, "Boolean")) {
        JS_ThrowTypeError("Boolean.toString : object is not a Boolean");
        return;
    }
    RValue* v = JS_InternalOwn(o, JS_PRIMITIVE_VALUE);
    // The stored value is read as a number: 0 gives "false", 1 or any other nonzero number "true",
    // and an object without the internal entry "unknown-bool".
    SetText(result, !v ? "unknown-bool" : RValue_ToReal(v) != 0 ? "true" : "false");
}

void JS_Boolean_prototype_valueOf(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    QBObjectBase* o = JS_ThisOf(self);
    if (!o || !JS_HasClass(o, "Boolean")) {
        JS_ThrowTypeError("Boolean.valueOf : object is not a Boolean");
        return;
    }
    RValue* v = JS_InternalOwn(o, JS_PRIMITIVE_VALUE);
    // With no stored value, result stays as the caller passed it and nothing is thrown, unlike
    // toString, which still answers with a text.
    if (!v) return;
    RValue_Free(&result);
    RValue_InitBool(&result, v->val.v64 != 0);
}

// g_JSBooleanPrototype must already be set, as it is used here unchecked.
void JS_InitBooleanObject(QBObjectBase*) {
    QBObjectBase* p = g_JSBooleanPrototype;
    JS_SetInternalReal(p, JS_PRIMITIVE_VALUE, 0);
    JS_AddMethod(p, "toString", JS_Boolean_prototype_toString, 0, JS_ATTR_NONE);
    JS_AddMethod(p, "valueOf", JS_Boolean_prototype_valueOf, 0, JS_ATTR_NONE);
    JS_AddGlobal("Boolean", JS_NewConstructor(JS_Boolean_Call, JS_BooleanConstruct, 0, p, JS_ATTR_WC, JS_ATTR_NONE));
}
