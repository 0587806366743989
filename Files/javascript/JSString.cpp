// String: the constructor over String.prototype (the methods come with the
// String library).
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSStandardObjects.h"
#include "Files/javascript/JSThrow.h"

namespace {

void StringCall(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue text;
    RValue_InitUnset(&text);
    if (argc > 0 && JS_ToString(text, args[0]) == JS_STATUS_OK) {
        RValue_Free(&result);
        result = text;
        return;
    }
    RValue_Free(&text);
    RValue_Free(&result);
    RValue_InitString(&result, "");
}

void StringConstruct(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    RValue text;
    RValue_InitUnset(&text);
    StringCall(text, self, other, argc, args);
    if (JS_ExceptionPending()) return;
    RValue_Free(&result);
    RValue_InitObject(&result, JS_NewStringObject(text));
    RValue_Free(&text);
}

}  // namespace

void JS_InitStringObject(QBObjectBase*) {
    QBObjectBase* string =
        JS_NewConstructor(StringCall, StringConstruct, 1, g_JSStringPrototype, JS_ATTR_NONE, JS_ATTR_NONE);
    JS_AddGlobal("String", string);
}
