#include "Files/javascript/JSJson.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <json-c/json.h>

#include "Files/IO/JsonToMap.h"
#include "Files/javascript/JSArray.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSLibrary.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSStandardObjects.h"
#include "Files/javascript/JSThrow.h"

namespace {

constexpr uint32_t kEWC = VALUE_FLAG_ENUMERABLE | VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE;

}  // namespace

void JS_ObjectFromJson(json_object* json, RValue& result) {
    QBObjectBase* o = JS_NewPlainObjectRecord();
    RValue_Free(&result);
    RValue_InitObject(&result, o);
    if (json_object_get_type(json) != json_type_object) return;
    json_object_object_foreach(json, key, member) {
        // Member names are the text's: none may reach an internal entry.
        if (!member || json_object_get_type(member) == json_type_null || JS_IsInternalName(key)) continue;
        RValue value;
        RValue_InitUndefined(&value);
        JS_ValueFromJson(member, value);
        o->AddPropertyValue(key, &value, kEWC);
        RValue_Free(&value);
    }
}

void JS_ValueFromJson(json_object* json, RValue& out) {
    // The tokener caps nesting (JSON_MAX_PARSE_DEPTH), so this recursion is bounded.
    switch (json_object_get_type(json)) {
    case json_type_object:
        JS_ObjectFromJson(json, out);
        return;
    case json_type_array: {
        size_t n = json_object_array_length(json);
        std::vector<RValue> elements(n);
        for (size_t i = 0; i < n; ++i) {
            RValue_InitUndefined(&elements[i]);
            JS_ValueFromJson(json_object_array_get_idx(json, i), elements[i]);
        }
        JS_ArrayCreate(out, static_cast<int>(n), elements.data());
        for (RValue& e : elements) RValue_Free(&e);
        return;
    }
    case json_type_null:
        RValue_Free(&out);
        out.val.v64 = 0, out.flags = 0, out.kind = VALUE_NULL;
        return;
    default:
        Json_ToValue(json, &out);
        return;
    }
}

void JS_JSON_parse(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue text, undefined;
    RValue_InitUnset(&text);
    RValue_InitUndefined(&undefined);
    int32_t status = JS_ToString(text, argc > 0 ? args[0] : undefined);
    if (status != JS_STATUS_OK) {
        RValue_Free(&text);
        if (status != JS_STATUS_THROWN) JS_ThrowTypeError("Could not convert JSON.parse argument to string before parsing");
        return;
    }
    const char* t = RValue_GetString(&text);
    if (!t) t = "";
    size_t length = std::strlen(t);
    json_tokener* tokener = length < 0x7FFFFFFF ? json_tokener_new_ex(JSON_MAX_PARSE_DEPTH) : nullptr;
    // The terminating zero goes in too: it tells the tokener that a number
    // or literal at the very end is complete.
    json_object* parsed = tokener ? json_tokener_parse_ex(tokener, t, static_cast<int>(length + 1)) : nullptr;
    bool failed = !tokener || json_tokener_get_error(tokener) != json_tokener_success;
    size_t end = tokener ? json_tokener_get_parse_end(tokener) : 0;
    if (tokener) json_tokener_free(tokener);
    if (!failed && end < length) {
        char message[128];
        std::snprintf(message, sizeof message, "JSON.parse - unexpected non-whitespace character at pos %d of input",
                      static_cast<int>(end));
        JS_ThrowSyntaxError(message);
    } else if (failed) {
        JS_ThrowSyntaxError("JSON.parse - error parsing input data");
    } else {
        JS_ValueFromJson(parsed, result);
    }
    json_object_put(parsed);
    RValue_Free(&text);
}

void JS_InitJsonObject(QBObjectBase*) {
    QBObjectBase* json = JS_NewPrototypeObject("Object");
    JS_AddMethod(json, "parse", JS_JSON_parse, 0, JS_ATTR_WC);
    JS_AddMethod(json, "stringify", JS_JsonStringify, 0, JS_ATTR_WC);
    JS_AddGlobal("JSON", json);
}
