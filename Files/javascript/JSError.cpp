#include "Files/javascript/JSError.h"

#include <string>

#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSLibrarySetup.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSThrow.h"

namespace {

// The text of a property of the error, "" when it cannot be had; false
// when a getter or conversion threw.
bool PropertyText(QBObjectBase* error, const char* name, std::string* out) {
    RValue value, text;
    RValue_InitUndefined(&value);
    if (JS_Get(error, value, name) == JS_STATUS_THROWN) return false;
    if (value.Kind() == VALUE_UNSET) RValue_InitUndefined(&value);
    RValue_InitUnset(&text);
    int32_t status = JS_ToString(text, value);
    if (status == JS_STATUS_OK) {
        const char* t = RValue_GetString(&text);
        *out = t ? t : "";
    }
    RValue_Free(&text);
    return status != JS_STATUS_THROWN;
}

}  // namespace

void JS_Error_prototype_toString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    QBObjectBase* o = JS_ThisOf(self);
    if (!o || !JS_HasClass(o, "Error")) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    std::string name, message;
    if (!PropertyText(o, "name", &name) || !PropertyText(o, "message", &message)) return;
    std::string text = name.empty() ? message : message.empty() ? name : name + ": " + message;
    RValue_Free(&result);
    RValue_InitString(&result, text.c_str());
}

namespace {

// One error kind: its prototype inherits from parent and carries its own
// copy of toString.
void MakeErrorKind(const char* name, BuiltinHandler construct, QBObjectBase*& prototype, QBObjectBase* parent) {
    QBObjectBase* p = JS_NewPlainObjectRecord();
    prototype = p;
    JS_SetInternalString(p, JS_CLASS, "Error");
    JS_SetInternalObject(p, JS_PROTOTYPE, parent);
    p->AddPropertyString("name", name, JS_ATTR_NONE);
    p->AddPropertyString("message", "", JS_ATTR_NONE);
    JS_AddMethod(p, "toString", JS_Error_prototype_toString, 0, JS_ATTR_NONE);
    JS_AddGlobal(name, JS_MakeConstructor(construct, 0, construct, p, JS_ATTR_WC, JS_ATTR_NONE));
}

}  // namespace

void JS_InitErrors() {
    MakeErrorKind("Error", JS_Error_Construct, g_JSErrorPrototype, g_JSObjectPrototype);
    MakeErrorKind("EvalError", JS_EvalError_Construct, g_JSEvalErrorPrototype, g_JSErrorPrototype);
    MakeErrorKind("RangeError", JS_RangeError_Construct, g_JSRangeErrorPrototype, g_JSErrorPrototype);
    MakeErrorKind("ReferenceError", JS_ReferenceError_Construct, g_JSReferenceErrorPrototype, g_JSErrorPrototype);
    MakeErrorKind("SyntaxError", JS_SyntaxError_Construct, g_JSSyntaxErrorPrototype, g_JSErrorPrototype);
    MakeErrorKind("TypeError", JS_TypeError_Construct, g_JSTypeErrorPrototype, g_JSErrorPrototype);
    MakeErrorKind("URIError", JS_URIError_Construct, g_JSURIErrorPrototype, g_JSErrorPrototype);
}
