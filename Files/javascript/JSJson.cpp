// JSON: the object with parse and stringify (the JSON bridge).
#include <json-c/json.h>

#include "Files/IO/JsonToMap.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSLibrary.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSStandardObjects.h"
#include "Files/javascript/JSThrow.h"

namespace {

void JsonParse(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue text;
    RValue_InitUnset(&text);
    if (argc < 1 || JS_ToString(text, args[0]) != JS_STATUS_OK) {
        RValue_Free(&text);
        if (!JS_ExceptionPending()) JS_ThrowTypeError("Could not convert JSON.parse argument to string before parsing");
        return;
    }
    json_object* json = Json_ParseWhole(RValue_GetString(&text) ? RValue_GetString(&text) : "");
    RValue_Free(&text);
    RValue value;
    RValue_InitUndefined(&value);
    if (json && json_object_get_type(json) == json_type_object) JS_ObjectFromJson(json, value);
    else if (!json || !Json_ToValue(json, &value)) {
        if (json) json_object_put(json);
        JS_ThrowSyntaxError("JSON.parse - error parsing input data");
        return;
    }
    if (json) json_object_put(json);
    RValue_Free(&result);
    result = value;
}

}  // namespace

void JS_InitJsonObject(QBObjectBase*) {
    QBObjectBase* json = JS_NewPrototypeObject("Object");
    JS_AddMethod(json, "parse", JsonParse, 0, JS_ATTR_WC);
    JS_AddMethod(json, "stringify", JS_JsonStringify, 0, JS_ATTR_WC);
    JS_AddGlobal("JSON", json);
}
