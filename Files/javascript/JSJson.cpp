#include "Files/javascript/JSJson.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/IO/JsonReader.h"
#include "Files/IO/JsonToMap.h"
#include "Files/Variable/VariableList.h"
#include "Files/javascript/JSArray.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSLibrary.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSStandardObjects.h"
#include "Files/javascript/JSThrow.h"

namespace {

constexpr uint32_t kEWC = VALUE_FLAG_ENUMERABLE | VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE;

// The runtime's values of a text as the JSON reader reads it: objects are
// plain objects, arrays arrays. What json-c's tree held is kept exactly: a
// member name given twice holds its first place and its last value, and a
// member whose value is null at the end of its object is left out (while
// the object is read, null holds the place for a later value). Member
// names of internal entries are left out: no text reaches one.
class ValueBuilder : public JsonBuilder {
public:
    void* BeginObject() override {
        QBObjectBase* o = JS_NewPlainObjectRecord();
        m_objects.push_back({o, {}});
        return o;
    }
    void* BeginArray() override {
        QBObjectBase* a = JS_NewArrayObject();
        m_arrays.push_back({a, {}});
        return a;
    }

    void Member(void* object, const char* name, JsonRead& value) override {
        auto* o = static_cast<QBObjectBase*>(object);
        if (JS_IsInternalName(name)) {
            Release(value);
            return;
        }
        RValue v;
        if (value.kind == JsonRead::kNull) {
            v.val.v64 = 0, v.flags = 0, v.kind = VALUE_NULL;
            m_objects.back().nulls.emplace_back(name);
        } else {
            Take(value, &v);
        }
        o->AddPropertyValue(name, &v, kEWC);
        RValue_Free(&v);
    }

    // An array's elements wait until its end, so that its storage is made at its size.
    void Element(void*, JsonRead& value) override {
        RValue v;
        Take(value, &v);
        m_arrays.back().elements.push_back(v);
    }

    void EndObject(void* object) override {
        auto* o = static_cast<QBObjectBase*>(object);
        for (const std::string& name : m_objects.back().nulls) {
            if (CVariableListNode* node = o->properties->FindByName(name.c_str());
                node && node->value.Kind() == VALUE_NULL) {
                o->properties->RemoveNode(node);
            } else if (RValue* cell = JS_PropertyCell(o, name.c_str()); cell && cell->Kind() == VALUE_NULL) {
                RValue_Free(cell);
                RValue_InitUnset(cell);
            }
        }
        m_objects.pop_back();
    }
    void EndArray(void* array) override {
        std::vector<RValue>& elements = m_arrays.back().elements;
        if (!elements.empty()) {
            QBObjectBase* storage = JS_ArrayStorage(static_cast<QBObjectBase*>(array));
            JS_ArraySetLength(storage, static_cast<int64_t>(elements.size()));
            for (size_t i = 0; i < elements.size(); ++i) JS_ArrayStorageSet(storage, static_cast<int64_t>(i), elements[i]);
        }
        for (RValue& v : elements) RValue_Free(&v);
        m_arrays.pop_back();
    }

    // Objects made go with the collector; an array given up mid-way lets
    // go of what it was given.
    void Release(JsonRead& value) override {
        if (value.kind == JsonRead::kScalar) RValue_Free(&value.scalar);
        if (value.kind == JsonRead::kObject && !m_objects.empty() && m_objects.back().object == value.made)
            m_objects.pop_back();
        if (value.kind == JsonRead::kArray && !m_arrays.empty() && m_arrays.back().array == value.made) {
            for (RValue& v : m_arrays.back().elements) RValue_Free(&v);
            m_arrays.pop_back();
        }
        value = JsonRead{};
    }

    static void Take(JsonRead& value, RValue* out) {
        if (value.kind == JsonRead::kScalar) *out = value.scalar;
        else if (value.kind == JsonRead::kNull) out->val.v64 = 0, out->flags = 0, out->kind = VALUE_NULL;
        else RValue_InitObject(out, static_cast<QBObjectBase*>(value.made));
        value = JsonRead{};
    }

private:
    // The objects and arrays being read, innermost last: an object's names
    // whose value was null when last given, an array's elements so far.
    struct OpenObject {
        void* object;
        std::vector<std::string> nulls;
    };
    struct OpenArray {
        void* array;
        std::vector<RValue> elements;
    };
    std::vector<OpenObject> m_objects;
    std::vector<OpenArray> m_arrays;
};

}  // namespace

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
    // The text's terminating zero is read too: it tells that a number or
    // literal at the very end is complete.
    ValueBuilder builder;
    JsonReadResult read = Json_Read(t, length, true, JSON_MAX_PARSE_DEPTH, builder);
    if (read.ok && read.end < length) {
        builder.Release(read.value);
        char message[128];
        std::snprintf(message, sizeof message, "JSON.parse - unexpected non-whitespace character at pos %d of input",
                      static_cast<int>(read.end));
        JS_ThrowSyntaxError(message);
    } else if (!read.ok) {
        JS_ThrowSyntaxError("JSON.parse - error parsing input data");
    } else {
        RValue value;
        ValueBuilder::Take(read.value, &value);
        RValue_Free(&result);
        result = value;
    }
    RValue_Free(&text);
}

void JS_InitJsonObject(QBObjectBase*) {
    QBObjectBase* json = JS_NewPrototypeObject("Object");
    JS_AddMethod(json, "parse", JS_JSON_parse, 0, JS_ATTR_WC);
    JS_AddMethod(json, "stringify", JS_JsonStringify, 0, JS_ATTR_WC);
    JS_AddGlobal("JSON", json);
}
