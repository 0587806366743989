// JSON.stringify's text and Object.seal / Object.freeze's attributes over
// random objects, each against a model of the steps: the text json-c
// writes for a tree of json-c objects made member by member from the
// property walk, and a definition of every property with fewer attributes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <json-c/json.h>

#include "Files/Code/ScriptError.h"
#include "Files/IO/JsonToMap.h"
#include "Files/Variable/VariableList.h"
#include "Files/javascript/JSArray.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSFunction.h"
#include "Files/javascript/JSLibrary.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSProperty.h"
#include "Files/javascript/JSThrow.h"
#include "support/JSCoreFixture.h"

namespace {

constexpr uint32_t kEWC = VALUE_FLAG_ENUMERABLE | VALUE_FLAG_WRITABLE | VALUE_FLAG_CONFIGURABLE;

class JsonAndAttributes : public JSCoreTest {
protected:
    std::mt19937 random{105};
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

    std::string Text() {
        // Control characters, the escaped ones, UTF-8 and plain letters.
        static const char kBytes[] = "ab\"\\/\b\f\n\r\t\x01\x1f\x7f\xc3\xa9 z";
        std::string s;
        for (int n = Pick(6); n > 0; --n) s += kBytes[Pick(sizeof kBytes - 1)];
        return s;
    }
    double Number() {
        static const double kNumbers[] = {0.0, -0.0, 1.0, -7.0, 0.1, 1.0 / 3.0, 123456789.0, 1e21, 1e-7, -2.5e-300,
                                          9007199254740993.0, std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity()};
        if (Pick(2)) return Pick(2000000) - 1000000;
        return kNumbers[Pick(sizeof kNumbers / sizeof kNumbers[0])];
    }
    RValue Value(int depth) {
        RValue v;
        switch (Pick(depth > 2 ? 8 : 10)) {
        case 0: case 1: case 2: RValue_InitReal(&v, Number()); break;
        case 3: case 4: RValue_InitString(&v, Text().c_str()); break;
        case 5: RValue_InitUndefined(&v); break;
        case 6: v.val.v64 = 0, v.flags = 0, v.kind = VALUE_NULL; break;
        case 7: RValue_InitBool(&v, Pick(2)); break;
        case 8: RValue_InitObject(&v, Object(depth + 1)); break;
        default: RValue_InitObject(&v, Array(depth + 1)); break;
        }
        return v;
    }
    QBObjectBase* Object(int depth) {
        QBObjectBase* o = JS_NewPlainObjectRecord();
        for (int n = Pick(7); n > 0; --n) {
            RValue v = Value(depth);
            // Some properties hidden from the walk.
            o->AddPropertyValue((Pick(2) ? "k" + std::to_string(Pick(40)) : Text()).c_str(), &v,
                                Pick(6) ? kEWC : VALUE_FLAG_WRITABLE);
            RValue_Free(&v);
        }
        return o;
    }
    QBObjectBase* Array(int depth) {
        QBObjectBase* a = JS_NewArrayObject();
        const int n = Pick(6);
        QBObjectBase* storage = JS_ArrayStorage(a);
        JS_ArraySetLength(storage, n);
        for (int i = 0; i < n; ++i) {
            RValue v = Value(depth);
            JS_ArrayStorageSet(storage, i, v);
            RValue_Free(&v);
        }
        return a;
    }

    static std::string Stringify(const RValue& value) {
        RValue result, arg = value;
        RValue_InitUndefined(&result);
        JS_JsonStringify(result, nullptr, nullptr, 1, &arg);
        std::string text = RValue_GetString(&result);
        RValue_Free(&result);
        return text;
    }
};

// The model: a json-c object per script object, a member per enumerable
// own property in the walk's order (the value as the property read gives
// it, numbers as the runtime writes them, non-finite ones and functions
// null, a nested object down to the encoding depth), written by json-c.
json_object* ModelOf(const RValue& value, int32_t depth);
json_object* ModelOfObject(QBObjectBase* o, int32_t depth) {
    json_object* out = json_object_new_object();
    JSPropertyIterator it;
    JS_PropertyIterator_Init(&it, o, VALUE_FLAG_ENUMERABLE);
    std::string name;
    while (JS_PropertyIterator_Next(&it, &name)) {
        RValue value;
        JS_GetProperty(o, value, name.c_str());
        json_object_object_add(out, name.c_str(), ModelOf(value, depth));
    }
    return out;
}
json_object* ModelOf(const RValue& value, int32_t depth) {
    if (QBObjectBase* o = JS_ObjectOf(value))
        return JS_IsCallableObject(o) || depth >= JSON_MAX_ENCODE_DEPTH ? nullptr : ModelOfObject(o, depth + 1);
    if (value.Kind() != VALUE_REAL) return Json_FromValue(&value);
    if (!std::isfinite(value.val.real)) return nullptr;
    char text[JS_NUMBER_TEXT_SIZE];
    JS_NumberToText(value.val.real, text);
    return json_object_new_double_s(value.val.real, text);
}
// json-c's spaced text of a model (null for none), the model let go.
std::string Written(json_object* json) {
    std::string text = json ? json_object_to_json_string_ext(json, JSON_C_TO_STRING_SPACED) : "null";
    json_object_put(json);
    return text;
}
std::string ModelText(const RValue& value) { return Written(ModelOf(value, 0)); }

TEST_F(JsonAndAttributes, StringifyWritesTheTextJsonCWritesForTheMembers) {
    for (int round = 0; round < 400; ++round) {
        RValue v = Value(0);
        ASSERT_EQ(Stringify(v), ModelText(v)) << "round " << round;
        RValue_Free(&v);
    }
    // A cycle ends in null where the nesting stops; no argument is null.
    QBObjectBase* cycle = JS_NewPlainObjectRecord();
    RValue self;
    RValue_InitObject(&self, cycle);
    cycle->AddPropertyValue("c", &self, kEWC);
    EXPECT_EQ(Stringify(self), ModelText(self));
    EXPECT_NE(Stringify(self).find("{ \"c\": null }"), std::string::npos);
    RValue nothing;
    RValue_InitUndefined(&nothing);
    RValue none;
    RValue_InitUndefined(&none);
    JS_JsonStringify(none, nullptr, nullptr, 0, &nothing);
    EXPECT_STREQ(RValue_GetString(&none), "null");
    RValue_Free(&none);
}

// An element's or a property's getter that changes what the walk meets
// after it: it deletes "4" (an element, or a name), gives "5" a new value
// and answers a text. The object it works on is the one being written.
QBObjectBase* g_changed = nullptr;
void ChangingGetter(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue out, value;
    JS_Delete(g_changed, out, "4", false);
    RValue_InitString(&value, "later");
    JS_Put(g_changed, value, "5", false);
    RValue_Free(&value);
    RValue_Free(&result);
    RValue_InitString(&result, "got");
}
RValue Getter() {
    RValue accessor;
    RValue_InitObject(&accessor, JS_NewAccessorRecord());
    accessor.val.obj->cells[0].val.obj = JS_NewNativeFunction(ChangingGetter, 0, false);
    accessor.val.obj->cells[0].kind = VALUE_ACCESSOR;
    accessor.flags = kEWC;
    return accessor;
}

// The model written with the getters run as a property read runs them.
json_object* ModelReadOf(const RValue& value, int32_t depth) {
    QBObjectBase* o = JS_ObjectOf(value);
    if (!o) return ModelOf(value, depth);
    json_object* out = json_object_new_object();
    JSPropertyIterator it;
    JS_PropertyIterator_Init(&it, o, VALUE_FLAG_ENUMERABLE);
    for (std::string name; JS_PropertyIterator_Next(&it, &name);) {
        // A getter's result is the reader's (the getter may delete itself).
        const bool getter = JS_IsAccessorObject(*JS_OwnStoredValue(o, name.c_str()));
        RValue v;
        JS_Get(o, v, name.c_str());
        json_object_object_add(out, name.c_str(), ModelReadOf(v, depth + 1));
        if (getter) RValue_Free(&v);
    }
    return out;
}
std::string ModelTextRead(const RValue& value) { return Written(ModelReadOf(value, 0)); }

TEST_F(JsonAndAttributes, StringifyReadsHolesGettersAndLongArraysAsThePropertyWalkDoes) {
    // Arrays with holes, an element or a property whose getter deletes and
    // changes what comes after it, and enumerable names beside the elements.
    for (int round = 0; round < 60; ++round) {
        std::string texts[2];
        const int n = 1 + Pick(12), getterAt = Pick(n + 2), holes = Pick(3);
        const bool array = Pick(3) != 0;
        const uint32_t seed = uint32_t(random());
        for (int twin = 0; twin < 2; ++twin) {
            std::mt19937 again(seed);
            QBObjectBase* o = array ? JS_NewArrayObject() : JS_NewPlainObjectRecord();
            if (array) JS_ArraySetLength(JS_ArrayStorage(o), n);
            for (int i = 0; i < n; ++i) {
                if (holes && again() % (holes + 1) == 0) continue;
                RValue v = i == getterAt ? Getter() : RValue{};
                if (i != getterAt) RValue_InitReal(&v, double(again() % 1000) / (again() % 2 ? 1 : 8));
                v.flags = kEWC;
                if (array) JS_ArrayStorageSet(JS_ArrayStorage(o), i, v);
                else o->AddPropertyValue(std::to_string(i).c_str(), &v, kEWC);
                RValue_Free(&v);
            }
            RValue named = Getter();
            if (getterAt == n) o->AddPropertyValue("name", &named, kEWC);
            RValue_Free(&named);
            RValue t;
            RValue_InitString(&t, "x");
            o->AddPropertyValue("tail", &t, kEWC);
            RValue_Free(&t);
            RValue arg;
            RValue_InitObject(&arg, o);
            g_changed = o;
            texts[twin] = twin == 0 ? Stringify(arg) : ModelTextRead(arg);
        }
        ASSERT_EQ(texts[0], texts[1]) << "round " << round;
    }
    // A long array (its text made and handed back in spans) of whole,
    // fractional, huge and negative-zero numbers, strings and holes.
    QBObjectBase* a = JS_NewArrayObject();
    constexpr int kLong = 150000;
    JS_ArraySetLength(JS_ArrayStorage(a), kLong);
    for (int i = 0; i < kLong; ++i) {
        if (Pick(9) == 0) continue;
        RValue v;
        if (Pick(5) == 0) RValue_InitString(&v, Text().c_str());
        else RValue_InitReal(&v, Pick(3) ? Pick(2000000) - 1000000.0 : Number());
        v.flags = kEWC;
        JS_ArrayStorageSet(JS_ArrayStorage(a), i, v);
        RValue_Free(&v);
    }
    RValue arg;
    RValue_InitObject(&arg, a);
    EXPECT_EQ(Stringify(arg), ModelText(arg));
}

// The model of seal and freeze: each own property's stored value defined
// again with fewer attributes, a refusal ending it in a TypeError.
bool ModelRestrict(QBObjectBase* o, uint32_t clear) {
    std::vector<std::string> names;
    JSPropertyIterator it;
    JS_PropertyIterator_Init(&it, o, 0);
    for (std::string name; JS_PropertyIterator_Next(&it, &name);) names.push_back(name);
    for (const std::string& name : names) {
        RValue d;
        JS_GetOwnPropertyStored(o, d, name.c_str());
        d.flags &= ~clear;
        const int32_t answer = JS_DefineOwnProperty(o, name.c_str(), d, true);
        if (answer != 1) return false;
    }
    JS_SetInternalReal(o, JS_EXTENSIBLE, 0.0);
    return true;
}

std::string Attributes(QBObjectBase* o) {
    std::string out = o->IsExtensible() ? "x;" : ";";
    JSPropertyIterator it;
    JS_PropertyIterator_Init(&it, o, 0);
    for (std::string name; JS_PropertyIterator_Next(&it, &name);) {
        RValue d;
        JS_GetOwnPropertyStored(o, d, name.c_str());
        out += name + "=" + std::to_string(d.Kind()) + ":" + std::to_string(d.flags & kEWC) + ";";
    }
    return out;
}

// What seal and freeze leave, from what Attributes showed before: every
// own property of the same kind with its attributes less those cleared,
// and no more extensions.
std::string ModelCleared(const std::string& before, uint32_t clear) {
    std::string out = ";";
    size_t at = before.find(';') + 1;
    while (at < before.size()) {
        const size_t colon = before.find(':', at), end = before.find(';', colon);
        const uint32_t flags = uint32_t(std::stoul(before.substr(colon + 1, end - colon - 1)));
        out += before.substr(at, colon + 1 - at) + std::to_string(flags & ~clear) + ";";
        at = end + 1;
    }
    return out;
}

TEST_F(JsonAndAttributes, SealAndFreezeClearTheAttributesOfEachPropertyAndNeverRefuse) {
    const uint32_t kFlags[] = {0, VALUE_FLAG_ENUMERABLE, VALUE_FLAG_WRITABLE, VALUE_FLAG_CONFIGURABLE, kEWC,
                               VALUE_FLAG_ENUMERABLE | VALUE_FLAG_CONFIGURABLE};
    for (int round = 0; round < 300; ++round) {
        // Twin objects: the same properties, the same attributes.
        QBObjectBase* twins[2] = {JS_NewPlainObjectRecord(), JS_NewPlainObjectRecord()};
        for (int n = Pick(8); n > 0; --n) {
            RValue v;
            switch (Pick(5)) {
            case 0: RValue_InitReal(&v, Number()); break;
            case 1: RValue_InitUndefined(&v); break;
            case 2: RValue_InitBool(&v, Pick(2)); break;
            case 3: RValue_InitObject(&v, JS_NewAccessorRecord()); break;
            default: RValue_InitString(&v, Text().c_str()); break;
            }
            const std::string name = "p" + std::to_string(Pick(12));
            const uint32_t flags = kFlags[Pick(6)];
            for (QBObjectBase* o : twins) o->AddPropertyValue(name.c_str(), &v, flags);
            RValue_Free(&v);
        }
        // Sealed (as a redefinition of each property would, stopping at a
        // refusal) or frozen before, or not extensible: a second pass meets
        // properties that already lack the attributes.
        const int before = Pick(4);
        for (QBObjectBase* o : twins) {
            if (before == 1) ModelRestrict(o, VALUE_FLAG_CONFIGURABLE);
            if (before == 2) JS_SetInternalReal(o, JS_EXTENSIBLE, 0.0);
            if (before == 3) ModelRestrict(o, VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE);
        }
        const bool freeze = Pick(2);
        const uint32_t clear = freeze ? VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE : VALUE_FLAG_CONFIGURABLE;
        const std::string expected = ModelCleared(Attributes(twins[1]), clear);
        RValue result, arg;
        RValue_InitUndefined(&result);
        RValue_InitObject(&arg, twins[0]);
        (freeze ? JS_Object_freeze : JS_Object_seal)(result, nullptr, nullptr, 1, &arg);
        const bool thrown = JS_ExceptionPending() || g_JSException.inFlight;
        JS_ClearException();
        // Whatever the values (NaN, bools, undefined on an object that no
        // longer extends) and however fixed the properties were already.
        EXPECT_FALSE(thrown) << "round " << round;
        EXPECT_EQ(Attributes(twins[0]), expected) << "round " << round;
        EXPECT_EQ(result.Kind(), VALUE_OBJECT);
        EXPECT_EQ(result.val.obj, twins[0]);
    }
}

TEST_F(JsonAndAttributes, SealAndFreezeOfManyPropertiesReachEachOneAndNoInternalEntry) {
    // Big enough to be walked bucket by bucket: names, whole numbers and
    // internal entries (which keep what they hold), some already fixed.
    const uint32_t kFlags[] = {0, VALUE_FLAG_WRITABLE, VALUE_FLAG_CONFIGURABLE, kEWC};
    for (const bool freeze : {false, true}) {
        QBObjectBase* o = JS_NewPlainObjectRecord();
        for (int i = 0; i < 20000; ++i) {
            RValue v;
            RValue_InitReal(&v, i);
            const std::string name = Pick(3) ? "k" + std::to_string(i) : std::to_string(i);
            o->AddPropertyValue(name.c_str(), &v, kFlags[Pick(4)]);
            if (i % 5000 == 0) o->AddPropertyValue(("[[Mine" + std::to_string(i) + "]]").c_str(), &v, kEWC);
        }
        const uint32_t clear = freeze ? VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE : VALUE_FLAG_CONFIGURABLE;
        const std::string expected = ModelCleared(Attributes(o), clear);
        RValue result, arg;
        RValue_InitUndefined(&result);
        RValue_InitObject(&arg, o);
        (freeze ? JS_Object_freeze : JS_Object_seal)(result, nullptr, nullptr, 1, &arg);
        EXPECT_FALSE(JS_ExceptionPending());
        EXPECT_EQ(Attributes(o), expected);
        for (int i = 0; i < 20000; i += 5000) {
            const CVariableListNode* internal = o->properties->FindByName(("[[Mine" + std::to_string(i) + "]]").c_str());
            ASSERT_NE(internal, nullptr);
            EXPECT_EQ(internal->value.flags & kEWC, kEWC) << i;
        }
    }
}

}  // namespace
