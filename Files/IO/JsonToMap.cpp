// JSON <-> ds_map and ds_list over json-c.
#include "Files/IO/JsonToMap.h"

#include <json-c/json.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Files/Code/RValue.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Tables.h"
#include "Files/Support/DS_Value.h"
#include "Platform/MemoryManager.h"

namespace {

json_object* FromValue(const RValue* value, int32_t depth);

// Reals are written with six decimals, as the stored files always had them.
// Infinities and NaN get the spellings the reader takes back: "%f" would
// give "inf" or "-nan", and the whole text would then fail to decode.
json_object* NewReal(double d) {
    if (std::isnan(d)) return json_object_new_double_s(d, "NaN");
    if (std::isinf(d)) return json_object_new_double_s(d, d > 0 ? "Infinity" : "-Infinity");
    char text[512];
    snprintf(text, sizeof text, "%f", d);
    return json_object_new_double_s(d, text);
}

// The member name of a real key: the decimal text of the key truncated to
// an integer, exact at any size (1e20 is "100000000000000000000"), so two
// keys outside the int64 range keep two members. NaN and the infinities,
// which have no integer, are named as the reals' spellings above: no finite
// key gives those texts.
const char* RealKeyName(double d, char* name, size_t size) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    const double whole = std::trunc(d);
    if (whole >= -9223372036854775808.0 && whole < 9223372036854775808.0) {
        snprintf(name, size, "%lld", static_cast<long long>(whole));
    } else {
        snprintf(name, size, "%.0f", whole);  // beyond 2^53 every double is whole, and printed exactly
    }
    return name;
}

json_object* FromMap(int32_t index, int32_t depth) {
    CDS_Map* map = DsMap_Lookup(index);
    if (map == nullptr || depth > JSON_MAX_ENCODE_DEPTH) return nullptr;
    json_object* object = json_object_new_object();
    for (DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->Next(e)) {
        char name[400];  // the longest whole double has 309 digits
        const char* key;
        if (e->key.Kind() == VALUE_STRING) {
            key = RValue_GetString(&e->key);
            if (key == nullptr) key = "";
        } else if (e->key.Kind() == VALUE_REAL || e->key.Kind() == VALUE_BOOL) {
            key = RealKeyName(e->key.val.real, name, sizeof name);
        } else if (e->key.Kind() == VALUE_INT64) {
            // By its number, as the text form writes it, and whole: through a
            // real, a large one would lose its last digits.
            snprintf(name, sizeof name, "%lld", static_cast<long long>(e->key.val.v64));
            key = name;
        } else if (e->key.Kind() == VALUE_INT32) {
            snprintf(name, sizeof name, "%d", e->key.val.v32);
            key = name;
        } else {
            continue;  // arrays, pointers and the like have no JSON name
        }
        json_object_object_add(object, key, FromValue(&e->value, depth + 1));
    }
    return object;
}

json_object* FromList(int32_t index, int32_t depth) {
    CDS_List* list = DsList_Lookup(index);
    if (list == nullptr || depth > JSON_MAX_ENCODE_DEPTH) return nullptr;
    json_object* array = json_object_new_array();
    for (int32_t i = 0; i < list->Size(); ++i) json_object_array_add(array, FromValue(list->GetValue(i), depth + 1));
    return array;
}

json_object* FromValue(const RValue* value, int32_t depth) {
    if (value->kind & VALUE_MARK_MAP) return FromMap(Ds_TruncateToInt32(value->val.real), depth);
    if (value->kind & VALUE_MARK_LIST) return FromList(Ds_TruncateToInt32(value->val.real), depth);
    switch (value->Kind()) {
    case VALUE_REAL:
        return NewReal(value->val.real);
    case VALUE_STRING: {
        const char* text = RValue_GetString(value);
        return json_object_new_string(text != nullptr ? text : "");
    }
    case VALUE_ARRAY: {
        // Row after row: a two-dimensional array becomes one flat array.
        json_object* array = json_object_new_array();
        const RefArray* a = value->val.arr;
        if (a != nullptr && depth <= JSON_MAX_ENCODE_DEPTH) {
            for (int32_t r = 0; r < a->rowCount; ++r) {
                for (int32_t c = 0; c < a->rows[r].length; ++c) {
                    json_object_array_add(array, FromValue(&a->rows[r].items[c], depth + 1));
                }
            }
        }
        return array;
    }
    case VALUE_PTR: {
        char text[32];
        snprintf(text, sizeof text, "%p", value->val.ptr);
        return json_object_new_string(text);
    }
    case VALUE_UNDEFINED:
        return json_object_new_object();
    case VALUE_INT32:
        return json_object_new_int64(value->val.v32);
    case VALUE_INT64:
        return json_object_new_int64(value->val.v64);
    case VALUE_BOOL:
        return json_object_new_boolean(value->val.real > 0.5);
    default:
        return nullptr;
    }
}

void StoreMarked(RValue* out, int32_t index, uint32_t mark) {
    RValue_InitReal(out, index);
    out->kind |= mark;
}

// The value a member or element becomes; false when it has none (a null
// member). Nested containers are made here and owned by the caller's slot.
bool ToStored(json_object* json, RValue* out) {
    switch (json_object_get_type(json)) {
    case json_type_object:
        StoreMarked(out, Json_ToDsMap(json), VALUE_MARK_MAP);
        return true;
    case json_type_array:
        StoreMarked(out, Json_ToDsList(json), VALUE_MARK_LIST);
        return true;
    default:
        return Json_ToValue(json, out);
    }
}

void FillMap(CDS_Map* map, json_object* object) {
    json_object_object_foreach(object, key, member) {
        if (member == nullptr || json_object_get_type(member) == json_type_null) continue;
        RValue name;
        RValue_InitString(&name, key);
        // The first of a repeated name is kept. Looked for once: making the
        // value adds nothing to this map, so the name is still absent after.
        if (!map->Exists(&name)) {
            RValue value;
            RValue_InitUndefined(&value);
            if (ToStored(member, &value)) map->Append(&name, &value);
            RValue_Free(&value);
        }
        RValue_Free(&name);
    }
}

}  // namespace

json_object* Json_FromValue(const RValue* value) { return FromValue(value, 0); }
json_object* Json_FromDsMap(int32_t map) { return FromMap(map, 0); }

char* DsMap_ToJsonText(int32_t map) {
    json_object* object = Json_FromDsMap(map);
    if (object == nullptr) return nullptr;
    const char* text = json_object_to_json_string_ext(object, JSON_C_TO_STRING_SPACED);
    size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(MEM_ALLOC(n));
    memcpy(copy, text, n);
    json_object_put(object);
    return copy;
}

bool Json_ToValue(json_object* json, RValue* out) {
    switch (json_object_get_type(json)) {
    case json_type_null:
        RValue_Free(out);
        RValue_InitUndefined(out);
        return true;
    case json_type_boolean:
        RValue_Free(out);
        RValue_InitReal(out, json_object_get_boolean(json) ? 1.0 : 0.0);
        return true;
    case json_type_double:
        RValue_Free(out);
        RValue_InitReal(out, json_object_get_double(json));
        return true;
    case json_type_int:
        RValue_Free(out);
        RValue_InitReal(out, static_cast<double>(json_object_get_int64(json)));
        return true;
    case json_type_string:
        RValue_SetString(out, json_object_get_string(json));
        return true;
    default:
        return false;
    }
}

int32_t Json_ToDsMap(json_object* object) {
    CDS_Map* map = MEM_NEW(CDS_Map);
    if (json_object_get_type(object) == json_type_object) FillMap(map, object);
    return DsTable_Add(DS_KIND_MAP, map);
}

int32_t Json_ToDsList(json_object* array) {
    CDS_List* list = MEM_NEW(CDS_List);
    if (json_object_get_type(array) == json_type_array) {
        size_t n = json_object_array_length(array);
        for (size_t i = 0; i < n; ++i) {
            json_object* element = json_object_array_get_idx(array, i);
            RValue value;
            RValue_InitReal(&value, 0.0);
            if (element != nullptr && json_object_get_type(element) != json_type_null) ToStored(element, &value);
            list->Add(&value);
            RValue_Free(&value);
        }
    }
    return DsTable_Add(DS_KIND_LIST, list);
}

int32_t Json_ToDsList(json_object* object, const char* memberName) {
    if (memberName == nullptr) return Json_ToDsList(object);
    json_object* member = nullptr;
    if (json_object_get_type(object) == json_type_object) json_object_object_get_ex(object, memberName, &member);
    return Json_ToDsList(member);
}

json_object* Json_ParseWhole(const char* text) {
    if (text == nullptr) return nullptr;
    size_t length = strlen(text);
    if (length > 0x7FFFFFFF) return nullptr;
    json_tokener* tokener = json_tokener_new_ex(JSON_MAX_PARSE_DEPTH);
    json_object* value = json_tokener_parse_ex(tokener, text, static_cast<int>(length));
    bool whole = json_tokener_get_error(tokener) == json_tokener_success;
    if (whole) {
        for (size_t i = tokener->char_offset; i < length; ++i) {
            char c = text[i];
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') whole = false;
        }
    }
    json_tokener_free(tokener);
    if (!whole) {
        json_object_put(value);
        return nullptr;
    }
    return value;
}

void Json_ReleaseParsed(json_object* parsed, size_t textLength) {
    // About 25 bytes of text a block: a quarter of a megabyte makes some
    // ten thousand.
    constexpr size_t kLongText = 256 * 1024;
    json_object_put(parsed);
    if (textLength >= kLongText) MemoryManager::ReturnFreeMemory();
}

int32_t Json_TextToDsMap(const char* text, int32_t map) {
    json_object* object = Json_ParseWhole(text);
    if (object == nullptr || json_object_get_type(object) != json_type_object) {
        json_object_put(object);
        return -1;
    }
    int32_t result = -1;
    if (map < 0) {
        result = Json_ToDsMap(object);
    } else if (CDS_Map* existing = DsMap_Lookup(map)) {
        FillMap(existing, object);
    }
    Json_ReleaseParsed(object, strlen(text));
    return result;
}
