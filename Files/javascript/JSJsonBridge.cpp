// JSON text of script objects and script objects of JSON values.
#include <cmath>
#include <string>

#include <json-c/json.h>

#include "Files/IO/JsonToMap.h"
#include "Files/Object/QBObjectBase.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSFunction.h"
#include "Files/javascript/JSLibrary.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSProperty.h"
#include "Files/javascript/JSStandardObjects.h"

namespace {

json_object* JsonOfObject(QBObjectBase* o, int32_t depth);

// Numbers are written as the runtime writes them ("1", "0.1"); values that
// JSON has no number for are null. A nested object (not a function) is
// written with its own members, down to the depth json_encode also stops
// at: a cycle ends there as null.
json_object* JsonOf(const RValue& value, int32_t depth) {
    if (QBObjectBase* nested = JS_ObjectOf(value)) {
        if (JS_IsCallableObject(nested) || depth >= JSON_MAX_ENCODE_DEPTH) return nullptr;
        return JsonOfObject(nested, depth + 1);
    }
    if (value.Kind() != VALUE_REAL) return Json_FromValue(&value);
    if (!std::isfinite(value.val.real)) return nullptr;
    char text[JS_NUMBER_TEXT_SIZE];
    JS_NumberToText(value.val.real, text);
    return json_object_new_double_s(value.val.real, text);
}

// The enumerable own properties, an accessor giving its getter's result.
json_object* JsonOfObject(QBObjectBase* o, int32_t depth) {
    json_object* out = json_object_new_object();
    JSPropertyIterator it;
    JS_PropertyIterator_Init(&it, o, VALUE_FLAG_ENUMERABLE);
    std::string name;
    while (JS_PropertyIterator_Next(&it, &name)) {
        RValue value;
        JS_GetProperty(o, value, name.c_str());
        if (JS_IsAccessorObject(value)) {
            RValue accessor = value;
            RValue_InitUndefined(&value);
            JS_CallGetter(o, value, accessor);
        }
        json_object_object_add(out, name.c_str(), JsonOf(value, depth));
    }
    return out;
}

}  // namespace

void JS_JsonStringify(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    json_object* out = nullptr;
    // A value that is no object is written as that value.
    if (argc > 0) out = JsonOf(args[0], 0);
    const char* text = out ? json_object_to_json_string_ext(out, JSON_C_TO_STRING_SPACED) : "null";
    RValue_Free(&result);
    RValue_InitString(&result, text);
    if (out) json_object_put(out);
}
