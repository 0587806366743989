// Function.prototype.toString, apply and call: calls with a chosen `this`.
#include <cstdio>
#include <optional>
#include <vector>

#include "Files/Variable/VariableAccess.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSFunction.h"
#include "Files/javascript/JSLibrary.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSPrimitiveThis.h"
#include "Files/javascript/JSThrow.h"

namespace {

constexpr double kMaxApplyArguments = 65536;

// The `this` of a call of f: objects as they are, strings, numbers and
// booleans made objects (lent to a routine that only reads its this), and
// the innermost scope object for undefined, null and everything else.
QBObjectBase* ChooseThis(const RValue& v, QBObjectBase* f, std::optional<JSPrimitiveThis>& primitive) {
    if (v.Kind() == VALUE_OBJECT && v.val.obj) return v.val.obj;
    // Undefined and null have no object form: the scope object stands in.
    if (JS_IsPrimitive(v)) {
        primitive.emplace(v, JS_NativeRoutineOf(f));
        if (primitive->Object()) return primitive->Object();
    }
    return g_ScopeChain;
}

}  // namespace

void JS_Function_prototype_toString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    QBObjectBase* f = JS_ThisOf(self);
    if (!f || !JS_HasClass(f, "Function")) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    RValue_Free(&result);
    RValue_InitString(&result, "function () {}");
}

void JS_Function_prototype_apply(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    QBObjectBase* f = JS_ThisOf(self);
    if (!JS_IsCallableObject(f)) {
        JS_ThrowTypeError("Using Function.prototype.apply on a non-callable object");
        return;
    }
    RValue undefined;
    RValue_InitUndefined(&undefined);
    std::optional<JSPrimitiveThis> primitive;
    QBObjectBase* thisObject = ChooseThis(argc > 0 ? args[0] : undefined, f, primitive);
    const RValue& list = argc > 1 ? args[1] : undefined;
    if (list.Kind() == VALUE_UNDEFINED || list.Kind() == VALUE_NULL || (list.Kind() == VALUE_OBJECT && !list.val.obj)) {
        JS_Call(thisObject, result, f, 0, nullptr);
        if (primitive) primitive->Returned(result);
        return;
    }
    if (list.Kind() != VALUE_OBJECT) {
        JS_ThrowTypeError("Second argument to Function.prototype.apply is not an object");
        return;
    }
    RValue length;
    if (JS_Get(list.val.obj, length, "length") != 0) return;
    RValue n;
    RValue_InitReal(&n, 0.0);
    JS_ToUint32(n, length);
    // The count comes from a script: a length past any call's reach is refused.
    if (n.val.real > kMaxApplyArguments) {
        JS_ThrowRangeError("Too many arguments to Function.prototype.apply");
        return;
    }
    // The values are copies that hold their own references while the call runs.
    std::vector<RValue> values;
    values.reserve(static_cast<size_t>(n.val.real));
    for (uint32_t i = 0; i < static_cast<uint32_t>(n.val.real); ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%u", i);
        RValue v, copy;
        if (JS_Get(list.val.obj, v, name) != 0) {
            for (RValue& held : values) RValue_Free(&held);
            return;
        }
        RValue_Copy(&copy, &v);
        values.push_back(copy);
    }
    JS_Call(thisObject, result, f, static_cast<int>(values.size()), values.data());
    if (primitive) primitive->Returned(result);
    for (RValue& held : values) RValue_Free(&held);
}

void JS_Function_prototype_call(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    QBObjectBase* f = JS_ThisOf(self);
    if (!JS_IsCallableObject(f)) {
        JS_ThrowTypeError("Using Function.prototype.call on a non-callable object");
        return;
    }
    RValue undefined;
    RValue_InitUndefined(&undefined);
    std::optional<JSPrimitiveThis> primitive;
    QBObjectBase* thisObject = ChooseThis(argc > 0 ? args[0] : undefined, f, primitive);
    JS_Call(thisObject, result, f, argc > 1 ? argc - 1 : 0, argc > 1 ? args + 1 : nullptr);
    if (primitive) primitive->Returned(result);
}
