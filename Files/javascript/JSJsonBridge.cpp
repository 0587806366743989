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

// Numbers are written as the runtime writes them ("1", "0.1"); values that
// JSON has no number for are null.
json_object* JsonOf(const RValue& value) {
    if (value.Kind() != VALUE_REAL) return Json_FromValue(&value);
    if (!std::isfinite(value.val.real)) return nullptr;
    char text[JS_NUMBER_TEXT_SIZE];
    JS_NumberToText(value.val.real, text);
    return json_object_new_double_s(value.val.real, text);
}

}  // namespace

void JS_JsonStringify(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    json_object* out = nullptr;
    QBObjectBase* o = argc > 0 ? JS_ObjectOf(args[0]) : nullptr;
    if (o) {
        out = json_object_new_object();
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
            json_object_object_add(out, name.c_str(), JsonOf(value));
        }
    } else if (argc > 0) {
        // A value that is no object is written as that value.
        out = JsonOf(args[0]);
    }
    const char* text = out ? json_object_to_json_string_ext(out, JSON_C_TO_STRING_SPACED) : "null";
    RValue_Free(&result);
    RValue_InitString(&result, text);
    if (out) json_object_put(out);
}
