/*
 * Builds the text of an error object and registers the error constructors as globals. The toString
 * handler reads name and message through one helper that can run script getters, so either read
 * can throw; it then stops with the exception pending and its result untouched. Setup only pairs
 * constructors with existing prototypes, so those must be in place first.
 */
#include "Files/javascript/JSError.h"

#include <string>

#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSStandardObjects.h"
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
    // Any status other than OK and THROWN leaves out as the caller passed it, here an empty
    // string, and still counts as success.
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
    // Name "TypeError" with message "x" gives "TypeError: x"; an empty name gives "x", an empty
    // message "TypeError", and both empty an empty text.
    std::string text = name.empty() ? message : message.empty() ? name : name + ": " + message;
    RValue_Free(&result);
    RValue_InitString(&result, text.c_str());
}

void JS_InitErrorObjects(QBObjectBase*) {
    // The prototypes (with their name, message and toString) are the core's.
    struct Kind {
        const char* name;
        BuiltinHandler construct;
        QBObjectBase* prototype;
    };
    // Not static: the table takes the prototype pointers as they stand at this call.
    const Kind kinds[] = {
        {"Error", JS_Error_Construct, g_JSErrorPrototype},
        {"EvalError", JS_EvalError_Construct, g_JSEvalErrorPrototype},
        {"RangeError", JS_RangeError_Construct, g_JSRangeErrorPrototype},
        {"ReferenceError", JS_ReferenceError_Construct, g_JSReferenceErrorPrototype},
        {"SyntaxError", JS_SyntaxError_Construct, g_JSSyntaxErrorPrototype},
        {"TypeError", JS_TypeError_Construct, g_JSTypeErrorPrototype},
        {"URIError", JS_URIError_Construct, g_JSURIErrorPrototype},
    };
    for (const Kind& k : kinds)
        JS_AddGlobal(k.name, JS_NewConstructor(k.construct, k.construct, 0, k.prototype, JS_ATTR_WC, JS_ATTR_NONE));
}
