// JSON text of script objects, written straight into one growing text in
// the layout json-c gives its spaced form (what json_encode writes too):
// "{ \"a\": 1, \"b\": [ 1, 2 ] }", "{ }" and "[ ]" when empty. The cost is
// the text's length plus one property walk and lookup per member.
#include <cmath>
#include <cstring>
#include <string>

#include <json-c/json.h>

#include "Files/IO/JsonToMap.h"
#include "Files/Object/QBObjectBase.h"
#include "Files/Support/DS_Value.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSFunction.h"
#include "Files/javascript/JSLibrary.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSProperty.h"
#include "Files/javascript/JSStandardObjects.h"

namespace {

// A name or string value in double quotes, escaped as json-c escapes it:
// backspace, tab, line feed, form feed, carriage return, the double quote,
// the slash and the backslash by their letters, other control characters
// as \u00xx; every other byte as it is.
void AppendQuoted(std::string& out, const char* text) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    const char* run = text;
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= ' ' && c != '"' && c != '\\' && c != '/') continue;
        out.append(run, p);
        run = p + 1;
        switch (c) {
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        default: {
            const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            out.append(escaped, sizeof escaped);
        }
        }
    }
    out += run;
    out += '"';
}

void AppendObject(std::string& out, QBObjectBase* o, int32_t depth);

// Numbers are written as the runtime writes them ("1", "0.1"); values that
// JSON has no number for are null. A nested object (not a function) is
// written with its own members, down to the depth json_encode also stops
// at: a cycle ends there as null. Other kinds are written as json_encode
// writes them (undefined as an empty object).
void AppendValue(std::string& out, const RValue& value, int32_t depth) {
    if (QBObjectBase* nested = JS_ObjectOf(value)) {
        if (JS_IsCallableObject(nested) || depth >= JSON_MAX_ENCODE_DEPTH) out += "null";
        else AppendObject(out, nested, depth + 1);
        return;
    }
    if (!(value.kind & (VALUE_MARK_MAP | VALUE_MARK_LIST))) {
        switch (value.Kind()) {
        case VALUE_REAL: {
            if (!std::isfinite(value.val.real)) {
                out += "null";
                return;
            }
            char text[JS_NUMBER_TEXT_SIZE];
            JS_NumberToText(value.val.real, text);
            out += text;
            return;
        }
        case VALUE_STRING: {
            const char* text = RValue_GetString(&value);
            AppendQuoted(out, text ? text : "");
            return;
        }
        case VALUE_UNDEFINED:
            out += "{ }";
            return;
        default:
            break;
        }
    }
    json_object* json = Json_FromValue(&value);
    out += json ? json_object_to_json_string_ext(json, JSON_C_TO_STRING_SPACED) : "null";
    json_object_put(json);
}

// The enumerable own properties in the order the object keeps them, an
// accessor giving its getter's result.
void AppendObject(std::string& out, QBObjectBase* o, int32_t depth) {
    out += '{';
    bool first = true;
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
        out += first ? " " : ", ";
        first = false;
        AppendQuoted(out, name.c_str());
        out += ": ";
        AppendValue(out, value, depth);
    }
    out += " }";
}

}  // namespace

void JS_JsonStringify(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // A value that is no object is written as that value.
    std::string text;
    if (argc > 0) AppendValue(text, args[0], 0);
    else text = "null";
    RValue_Free(&result);
    RValue_InitString(&result, text.c_str());
}
